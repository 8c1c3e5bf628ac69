/*
 * Builds three list grids over TVacuumListModel and a column of error labels, and fills them from
 * one TVacuumServices::Status() snapshot on each Refresh. Grid double-clicks go to
 * GridDoubleClicked, and double-clicks on the system error label are caught in eventFilter; both
 * act only in debug mode. An edit reaches the services first, and the page then shows the result,
 * either by a fresh Refresh or by writing the accepted system error into its label.
 */
#include "ui/pages/vacuum_status_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "hub/socket_hub.h"
#include "ui/pages/vacuum_list_model.h"

namespace tarvel::ui::pages {
namespace {

// Builds one read-only grid with hidden headers, single-row selection, 18-pixel rows and
// captionWidth pixels for column 0.
QTableView* Grid(QAbstractItemModel* model, const char* name, int captionWidth) {
  auto* view = new QTableView;
  view->setObjectName(name);
  view->setModel(model);
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setColumnWidth(0, captionWidth);
  view->setColumnWidth(1, 56);
  // Both columns in sight, with room for the scroll bar.
  view->setMinimumWidth(captionWidth + 56 + view->verticalScrollBar()->sizeHint().width() + 4);
  // Example: with a caption width of 120 and a 16-pixel scroll bar hint, the minimum width is 120
  // + 56 + 16 + 4 = 196, so no horizontal scrolling is needed.
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->verticalHeader()->setDefaultSectionSize(18);
  return view;
}

}  // namespace

TVacuumStatusPage::TVacuumStatusPage(hub::TSocketHub& hub, services::TVacuumServices& vacuum,
                                     QWidget* parent)
    : TMonitorPage(parent), hub_(hub), vacuum_(vacuum) {
  setObjectName("TabVacStatus");
  using services::TVacList;
  for (TVacList list : {TVacList::kParts, TVacList::kStatuses, TVacList::kSensors}) {
    // models_ is indexed by the enum's integer value, while the Grid calls below and Refresh use
    // 0, 1 and 2 for parts, statuses and sensors, so they depend on that order.
    models_[static_cast<int>(list)] = new TVacuumListModel(list, this);
  }
  GridVacParts = Grid(models_[0], "GridVacParts", 120);
  GridVacSts = Grid(models_[1], "GridVacSts", 180);
  GridVacSensor = Grid(models_[2], "GridVacSensor", 150);
  const std::pair<QTableView*, TVacList> grids[] = {{GridVacParts, TVacList::kParts},
                                                    {GridVacSts, TVacList::kStatuses},
                                                    {GridVacSensor, TVacList::kSensors}};
  for (const auto& [grid, list] : grids) {
    // The init-capture copies list because a structured binding cannot be captured by a lambda
    // before C++20; the row passed on still counts the title row.
    connect(grid, &QTableView::doubleClicked, this,
            [this, list = list](const QModelIndex& i) { GridDoubleClicked(list, i.row()); });
  }

  auto* values = new QGridLayout;
  LblVacErr1 = AddValueRow(values, 0, "Vac. Error", "LblVacErr1");
  LblVacSysErr1 = AddValueRow(values, 1, "System Error", "LblVacSysErr1");
  LblVacSysErr1->setToolTip("Double click to set (debug mode).");
  // Lets eventFilter see double-clicks on this label.
  LblVacSysErr1->installEventFilter(this);
  EditSysError = new QLineEdit;
  EditSysError->setObjectName("EditSysError");
  EditSysError->setMaxLength(10);
  EditSysError->hide();
  connect(EditSysError, &QLineEdit::returnPressed, this, &TVacuumStatusPage::SystemErrorEntered);
  values->addWidget(EditSysError, 2, 1);
  LblSysErrorNote = new QLabel;
  LblSysErrorNote->setObjectName("LblSysErrorNote");
  values->addWidget(LblSysErrorNote, 3, 0, 1, 2);
  LblVacTimeup = new QLabel;
  LblVacTimeup->setObjectName("LblVacTimeup");
  values->addWidget(LblVacTimeup, 4, 0, 1, 2);
  values->setRowStretch(5, 1);

  auto* h = new QHBoxLayout(this);
  h->addWidget(GridVacParts);
  h->addWidget(GridVacSts);
  h->addWidget(GridVacSensor);
  h->addLayout(values, 1);
}

void TVacuumStatusPage::Refresh() {
  const services::TVacuumStatus s = vacuum_.Status();
  // One snapshot feeds all three models, so the grids show the same moment.
  for (int list = 0; list < 3; ++list) {
    models_[list]->Update(s.reported[static_cast<std::size_t>(list)],
                          s.values[static_cast<std::size_t>(list)]);
  }
  SetTextIfChanged(LblVacErr1, s.errorCode ? QString::number(*s.errorCode) : QString());
  // "%8x" pads to eight columns with spaces, e.g. 0x1A shows as "      1a"; an absent value clears
  // the label.
  SetTextIfChanged(LblVacSysErr1,
                   s.systemError ? QString::asprintf("%8x", *s.systemError) : QString());
  SetTextIfChanged(LblVacTimeup, s.timeUpSeconds
                                     ? QString::asprintf("TimeUp: %dsec ", *s.timeUpSeconds)
                                     : QString());
}

void TVacuumStatusPage::GridDoubleClicked(services::TVacList list, int row) {
  // Row 0 is the title; outside debug mode the grids are only shown.
  if (row < 1 || !hub_.DebugMode()) return;
  using services::TVacList;
  const int index = row - 1;
  // Parts are stepped, statuses stepped and sensors toggled, each at list index row - 1.
  const base::Status st = list == TVacList::kParts      ? vacuum_.StepPartState(index)
                          : list == TVacList::kStatuses ? vacuum_.StepStatus(index)
                                                        : vacuum_.ToggleSensor(index);
  // A row that is not stepped is no news; a record that failed is.
  LblSysErrorNote->setText(st.ok() || st.code() == base::Status::Code::kNotFound
                               ? QString()
                               : QString::fromStdString(st.message()));
  // Refreshes at once, so the changed value shows without waiting for the next refresh.
  Refresh();
}

void TVacuumStatusPage::SystemErrorEntered() {
  const base::Result<std::uint32_t> v = vacuum_.SetSystemError(EditSysError->text().toStdString());
  // On bad text the edit stays open with its text, so the user can correct it and press Enter
  // again.
  if (!v.ok()) {
    LblSysErrorNote->setText(QString::fromStdString(v.status().message()));
    return;
  }
  LblSysErrorNote->clear();
  // Shows the accepted value at once, in the same format Refresh uses.
  LblVacSysErr1->setText(QString::asprintf("%8x", *v));
  EditSysError->hide();
}

bool TVacuumStatusPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LblVacSysErr1 && event->type() == QEvent::MouseButtonDblClick) {
    if (hub_.DebugMode()) {
      EditSysError->show();
      EditSysError->setFocus();
    }
    // The double-click is consumed in every mode, so outside debug mode it has no effect.
    return true;
  }
  return TMonitorPage::eventFilter(watched, event);
}

}  // namespace tarvel::ui::pages

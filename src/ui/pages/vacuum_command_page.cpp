/*
 * Builds the keyword grid, the SEM valve button, the vent and evacuation flags and the degas
 * panel, and keeps them in step with the vacuum services. A grid double-click goes through SendRow
 * and a press of the valve button through SemValveClicked; both send through the vacuum services
 * and then show the recorded keyword and any error text. Refresh lets the valve button follow the
 * FE valve unless valveHold_, which a press sets, is still counting down. Tick mirrors the
 * sequence view into the labels and the degas panel.
 */
#include "ui/pages/vacuum_command_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStringListModel>
#include <QTableView>
#include <QVBoxLayout>

#include "hub/socket_hub.h"
#include "services/vacuum_keywords.h"
#include "services/vacuum_services.h"
#include "ui/controls/orvo_button.h"

namespace tarvel::ui::pages {
namespace {

QString ReadyText(bool ready) {
  return ready ? "Ready" : "N.G.";
}
QString TrueText(bool on) {
  return on ? "True" : "False";
}

}  // namespace

TVacuumCommandPage::TVacuumCommandPage(hub::TSocketHub& hub, services::TVacuumServices& vacuum,
                                       const services::TVacuumKeywords& keywords, QWidget* parent)
    : TMonitorPage(parent), hub_(hub), vacuum_(vacuum), keywords_(keywords) {
  setObjectName("TabVacCommand");
  // Row 0 of the model is the title, so keyword k of Keywords() sits at row k + 1, and SendRow
  // undoes that offset.
  QStringList rows{"Command List"};
  for (const std::string& k : services::TVacuumServices::Keywords()) {
    rows << QString::fromStdString(k);
  }
  commandList_ = new QStringListModel(rows, this);
  GridCommand = new QTableView;
  GridCommand->setObjectName("GridCommand");
  GridCommand->setModel(commandList_);
  GridCommand->horizontalHeader()->hide();
  GridCommand->verticalHeader()->hide();
  GridCommand->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridCommand->setSelectionMode(QAbstractItemView::SingleSelection);
  GridCommand->setColumnWidth(0, 272);
  GridCommand->verticalHeader()->setDefaultSectionSize(18);
  // The grid starts disabled and becomes enabled only through BtnEnableGrid's toggled signal, so
  // no row can be double-clicked until that button is latched down.
  GridCommand->setEnabled(false);
  connect(GridCommand, &QTableView::doubleClicked, this,
          [this](const QModelIndex& i) { SendRow(i.row()); });

  BtnEnableGrid = new controls::TOrvoBtn("Enable Grid");
  BtnEnableGrid->setObjectName("BtnEnableGrid");
  BtnEnableGrid->SetButtonWidth(controls::TORVOButtonWidth::W120);
  BtnEnableGrid->SetLatched(true);
  connect(BtnEnableGrid, &QAbstractButton::toggled, GridCommand, &QWidget::setEnabled);

  BtnVacSemBaking = new controls::TOrvoBtn("SEM Valve Open");
  BtnVacSemBaking->setObjectName("BtnVacSemBaking");
  BtnVacSemBaking->SetButtonWidth(controls::TORVOButtonWidth::W120);
  BtnVacSemBaking->SetLatched(true);
  BtnVacSemBaking->setEnabled(false);
  // A user's press only; the refresh moves the button without a click.
  connect(BtnVacSemBaking, &QAbstractButton::clicked, this, &TVacuumCommandPage::SemValveClicked);

  // "xxx" is the same placeholder that Tick shows while no vacuum keyword has been recorded.
  LblVacCmd = new QLabel("xxx");
  LblVacCmd->setObjectName("LblVacCmd");
  LblVacCmdResult = new QLabel;
  LblVacCmdResult->setObjectName("LblVacCmdResult");
  LblVacCmdResult->setWordWrap(true);

  PblBaseDegas = new QFrame;
  PblBaseDegas->setObjectName("PblBaseDegas");
  PblBaseDegas->setFrameShape(QFrame::Panel);
  auto* degas = new QGridLayout(PblBaseDegas);
  LblDegasVac = AddValueRow(degas, 0, "Vacuum", "LblDegasVac");
  LblDegasIOSReady = AddValueRow(degas, 1, "IOS Ready", "LblDegasIOSReady");
  LblDegasIOSInt = AddValueRow(degas, 2, "IOS Interlock", "LblDegasIOSInt");
  LblDegasSeqNo = AddValueRow(degas, 3, "Degas Seq.", "LblDegasSeqNo");
  LblVentSeq = AddValueRow(degas, 4, "Vent Seq.", "LblVentSeq");
  PblBaseDegas->hide();

  auto* flags = new QGridLayout;
  LblStsVent = AddValueRow(flags, 0, "Vent", "LblStsVent");
  LblStsEvac = AddValueRow(flags, 1, "Evac", "LblStsEvac");
  LblStsVent->setText("False");
  LblStsEvac->setText("False");

  auto* right = new QVBoxLayout;
  right->addWidget(BtnEnableGrid);
  right->addWidget(LblVacCmd);
  right->addWidget(LblVacCmdResult);
  right->addWidget(BtnVacSemBaking);
  right->addLayout(flags);
  right->addWidget(PblBaseDegas);
  right->addStretch(1);
  auto* h = new QHBoxLayout(this);
  h->addWidget(GridCommand);
  h->addLayout(right, 1);
}

// Maps a grid row to its keyword and sends it. Example: with 10 keywords, row 1 sends
// Keywords()[0], row 10 sends the last one, and rows 0 and 11 send nothing.
void TVacuumCommandPage::SendRow(int row) {
  const std::vector<std::string>& list = services::TVacuumServices::Keywords();
  // Row 0 is the grid's title, never a keyword.
  if (row < 1 || row > static_cast<int>(list.size())) return;
  const std::string& keyword = list[static_cast<std::size_t>(row - 1)];
  const base::Status st = vacuum_.SendKeyword(keyword);
  // LblVacCmd shows what the keyword service recorded last, not the row's text; the result label
  // is cleared on success or shows the status message.
  LblVacCmd->setText(QString::fromStdString(keywords_.LastVacuumKeyword()));
  LblVacCmdResult->setText(st.ok() ? QString() : QString::fromStdString(st.message()));
}

void TVacuumCommandPage::SemValveClicked(bool down) {
  // Set before sending, so that the next kValveHold refreshes leave the button as the user pressed
  // it instead of snapping back to the reported FE valve state.
  valveHold_ = kValveHold;
  const base::Status st = vacuum_.SendKeyword(down ? "SE_VOPEN_FE_BAKING" : "SE_VCLOSE_FE_BAKING");
  LblVacCmd->setText(QString::fromStdString(keywords_.LastVacuumKeyword()));
  LblVacCmdResult->setText(st.ok() ? QString() : QString::fromStdString(st.message()));
}

void TVacuumCommandPage::Refresh() {
  const services::TVacuumServices::TFeValve fe = vacuum_.FeValve();
  if (BtnVacSemBaking->isEnabled() != fe.hvMc) BtnVacSemBaking->setEnabled(fe.hvMc);
  // Without high vacuum the button is forced up, even during a hold; with it, the button follows
  // fe.on only once the hold has run out. Trace: a press sets 50, refreshes 1 to 50 leave the
  // button alone while counting down to 0, and refresh 51 follows fe.on again.
  if (!fe.hvMc) {
    BtnVacSemBaking->SetDown(false);
  } else if (valveHold_ < 1) {
    BtnVacSemBaking->SetDown(fe.on);
  }
  // Counts down only while positive, so the counter rests at 0 between presses.
  if (valveHold_ > 0) --valveHold_;
}

void TVacuumCommandPage::Tick() {
  const services::TVacuumSequenceView& v = vacuum_.View();
  const QString last = QString::fromStdString(keywords_.LastVacuumKeyword());
  SetTextIfChanged(LblVacCmd, last.isEmpty() ? QString("xxx") : last);
  SetTextIfChanged(LblStsVent, TrueText(v.panelShown && v.ventRequested));
  SetTextIfChanged(LblStsEvac, TrueText(v.panelShown && v.evacRequested));
  // isVisibleTo(this) reads the panel's state relative to the page, so the check stays correct
  // while the page itself is hidden, where isVisible() would read false and make every tick call
  // setVisible.
  if (PblBaseDegas->isVisibleTo(this) != v.panelShown) PblBaseDegas->setVisible(v.panelShown);
  // While the panel is hidden the degas labels keep their last texts.
  if (!v.panelShown) return;
  SetTextIfChanged(LblDegasVac, ReadyText(v.vacuumReady));
  SetTextIfChanged(LblDegasIOSReady, ReadyText(v.iosReady));
  SetTextIfChanged(LblDegasIOSInt, ReadyText(v.iosInterlock));
  SetTextIfChanged(LblVentSeq, QString::number(v.ventStep));
  SetTextIfChanged(LblDegasSeqNo, QString::number(v.degasShown));
}

}  // namespace tarvel::ui::pages

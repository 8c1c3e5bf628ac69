/*
 * Shows the link's traffic counters, the socket memo and a link-diagnostics grid on one page.
 * TakeSocketDataSnapshot turns the link and hub counters into display strings, and Show writes
 * them to the value labels only where the text changed. Each Refresh takes a fresh snapshot and a
 * fresh diagnostics snapshot. HubChanged reads the per-unit log flags back into the check boxes,
 * and the memo's viewport sends its events through the page's event filter for the common menu.
 */
#include "ui/pages/socket_data_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include "hub/socket_hub.h"

namespace tarvel::ui::pages {
namespace {

QString CountWithErrors(long long count, long long errors) {
  // A count of 120 with 3 errors gives "120(3)".
  return QString("%1(%2)").arg(count).arg(errors);
}

}  // namespace

TSocketDataSnapshot TakeSocketDataSnapshot(const hub::TSocketHub& hub) {
  const link::TOrvoComAna& link = hub.Link();
  TSocketDataSnapshot s;
  s.sent = CountWithErrors(link.SendCount(), link.SendErrorCount());
  s.received = CountWithErrors(link.ReceiveCount(), link.RecvErrorCount());
  s.receiveStatus = QString::fromStdString(link.StatusText());
  s.socketError = QString::number(link.LastSocketError());
  s.socketErrorText = QString::fromStdString(link.LastSocketErrorText());
  // The link manager does not detect repeated frames, so there is no duplicate count to show.
  s.duplicates = "0";
  // Re-entries come from the hub's own counter, not the link's.
  s.reentries = QString::number(hub.SockInCount());
  return s;
}

TSocketDataPage::TSocketDataPage(hub::TSocketHub& hub, const link::TLinkDiagnostics& diagnostics,
                                 QWidget* parent)
    : TMonitorPage(parent), hub_(hub), diagnostics_(diagnostics) {
  setObjectName("ShtNetData");
  auto* v = new QVBoxLayout(this);
  auto* box = new QWidget;
  auto* grid = new QGridLayout(box);
  // One row counter is shared by the AddValueRow calls, and the log row takes the row after the
  // last value row.
  int r = 0;
  TxtSockOut2 = AddValueRow(grid, r++, "Send (errors)", "TxtSockOut2");
  TxtSockIn2 = AddValueRow(grid, r++, "Receive (errors)", "TxtSockIn2");
  LblInErr2 = AddValueRow(grid, r++, "Receive status", "LblInErr2");
  LblSockError2 = AddValueRow(grid, r++, "Socket error", "LblSockError2");
  LblSockError3 = AddValueRow(grid, r++, "", "LblSockError3");
  LblSockTst2 = AddValueRow(grid, r++, "Duplicates", "LblSockTst2");
  LblSockIn2 = AddValueRow(grid, r++, "Re-entries", "LblSockIn2");
  auto* log = new QWidget;
  auto* logRow = new QHBoxLayout(log);
  logRow->addWidget(new QLabel("Comm. Log  "));
  for (std::size_t i = 0; i < kCommLog.size(); ++i) {
    auto* c = new QCheckBox(kCommLog[i].first);
    c->setObjectName(QString("ChkCommLog") + kCommLog[i].first);
    // The unit id is stored as a property so HubChanged can ask the link about each box without a
    // separate table.
    c->setProperty("tag", kCommLog[i].second);
    commLogBoxes_[i] = c;
    logRow->addWidget(c);
    // The lambda captures the unit id by value, so each box switches only its own unit; setChecked
    // in HubChanged does not emit clicked.
    connect(c, &QCheckBox::clicked, this,
            [this, unit = kCommLog[i].second](bool on) { hub_.Link().SetLogged(unit, on); });
  }
  grid->addWidget(log, r, 0, 1, 2);
  v->addWidget(box);
  MemoSocket = new QPlainTextEdit;
  MemoSocket->setObjectName("MemoSocket");
  MemoSocket->setReadOnly(true);
  MemoSocket->setContextMenuPolicy(Qt::NoContextMenu);
  // Mouse events on the memo's viewport reach eventFilter, which offers the common menu.
  MemoSocket->viewport()->installEventFilter(this);
  v->addWidget(MemoSocket, 1);
  mirror_ = std::make_unique<TMemoMirror>(hub_.MemoSocket(), MemoSocket);

  GridLinkDiag = new QTableView;
  GridLinkDiag->setObjectName("GridLinkDiag");
  GridLinkDiag->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridLinkDiag->verticalHeader()->hide();
  GridLinkDiag->setModel(&diagnosticsModel_);
  v->addWidget(GridLinkDiag, 1);
  // Sets the log boxes from the link's current state before any hub change is announced.
  HubChanged();
}

TSocketDataPage::~TSocketDataPage() = default;

void TSocketDataPage::Refresh() {
  Show(TakeSocketDataSnapshot(hub_));
  diagnosticsModel_.Refresh(diagnostics_.Snapshot());
}

void TSocketDataPage::Show(const TSocketDataSnapshot& s) {
  SetTextIfChanged(TxtSockOut2, s.sent);
  SetTextIfChanged(TxtSockIn2, s.received);
  SetTextIfChanged(LblInErr2, s.receiveStatus);
  SetTextIfChanged(LblSockError2, s.socketError);
  SetTextIfChanged(LblSockError3, s.socketErrorText);
  SetTextIfChanged(LblSockTst2, s.duplicates);
  SetTextIfChanged(LblSockIn2, s.reentries);
}

void TSocketDataPage::HubChanged() {
  for (QCheckBox* c : commLogBoxes_) {
    // Signals are blocked while the link's state is copied into the box.
    const QSignalBlocker b(c);
    c->setChecked(hub_.Link().IsLogged(c->property("tag").toInt()));
  }
}

bool TSocketDataPage::eventFilter(QObject* watched, QEvent* event) {
  // The common menu gets first claim on the viewport's events and is handed the hub's socket memo;
  // everything else goes to the base filter.
  return CommonMenuPress(watched, event, MemoSocket->viewport(), &hub_.MemoSocket()) ||
         TMonitorPage::eventFilter(watched, event);
}

}  // namespace tarvel::ui::pages

/*
 * Lays out the Service tab and binds it to the hub. It has two read-only grids backed by the
 * page's own count models, the client-window labels, the message-count switch, and a list widget
 * kept in step with the hub's message lines. Refresh pulls the link's per-unit counters into the
 * request model, and ShowClients pulls the switch state, the counts and the labels from the hub's
 * client state. The constructor sets the list callbacks and the destructor clears them.
 */
#include "ui/pages/service_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/pages/message_count_model.h"
#include "ui/pages/request_count_model.h"

namespace tarvel::ui::pages {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The shared grid setup hides both headers and turns editing off, so each view only displays its
// model.
QTableView* Grid(QAbstractItemModel* model, const char* name) {
  auto* view = new QTableView;
  view->setObjectName(name);
  view->setModel(model);
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return view;
}

}  // namespace

TServicePage::TServicePage(hub::TSocketHub& hub, QWidget* parent)
    : TMonitorPage(parent),
      hub_(hub),
      requestCounts_(new TRequestCountModel(this)),
      messageCounts_(new TMessageCountModel(this)) {
  setObjectName("TabShtService");
  auto* h = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Info. Request"));
  GridInfo = Grid(requestCounts_, "GridInfo");
  left->addWidget(GridInfo);
  h->addLayout(left);

  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("Message Handle Name"));
  LblMsgHdl = new QLabel;
  LblMsgHdl->setObjectName("LblMsgHdl");
  LblHdlNo = new QLabel;
  LblHdlNo->setObjectName("LblHdlNo");
  LblMsgErr = new QLabel;
  LblMsgErr->setObjectName("LblMsgErr");
  auto* handle = new QHBoxLayout;
  handle->addWidget(LblMsgHdl, 1);
  handle->addWidget(LblHdlNo);
  right->addLayout(handle);
  right->addWidget(LblMsgErr);
  GridMsgCnt = Grid(messageCounts_, "GridMsgCnt");
  right->addWidget(GridMsgCnt);
  BtnMsgCntUp = new QPushButton("Msg Count Up");
  BtnMsgCntUp->setObjectName("BtnMsgCntUp");
  BtnMsgCntUp->setCheckable(true);
  right->addWidget(BtnMsgCntUp);
  // The delivery switch is the hub's: down, notifications go to the client window as messages
  // and are counted. The hub announces the change, which comes back through ShowClients.
  connect(BtnMsgCntUp, &QPushButton::toggled, this,
          [this](bool down) { hub_.Clients().SetMessageCountUp(down); });
  right->addWidget(new QLabel("Message"));
  ListMsg = new QListWidget;
  ListMsg->setObjectName("ListMsg");
  right->addWidget(ListMsg);
  h->addLayout(right);

  hub::TMemoLines& list = hub_.ListMsg();
  for (const auto& l : list.Lines()) ListMsg->addItem(Q(l));
  list.OnAdded = [this](const std::string& l) { ListMsg->addItem(Q(l)); };
  // Drops up to n items from the top; the count check stops early once the list widget is empty.
  list.OnRemovedFront = [this](std::size_t n) {
    for (std::size_t i = 0; i < n && ListMsg->count() > 0; ++i) delete ListMsg->takeItem(0);
  };
  list.OnCleared = [this] { ListMsg->clear(); };
  // Sets the switch, the labels and the counts from the hub's current state before the first
  // change arrives.
  ShowClients();
}

TServicePage::~TServicePage() {
  hub::TMemoLines& list = hub_.ListMsg();
  list.OnAdded = nullptr;
  list.OnRemovedFront = nullptr;
  list.OnCleared = nullptr;
}

void TServicePage::Refresh() {
  TRequestCountModel::TCounts counts{};
  for (int i = 0; i < TRequestCountModel::kRows; ++i) {
    // Row i asks for unit id i + 1, so row 0 holds unit 1.
    counts[static_cast<std::size_t>(i)] = hub_.Link().CycleCount(i + 1);
  }
  requestCounts_->Update(counts);
}

void TServicePage::ShowClients() {
  const hub::THubClients& clients = hub_.Clients();
  {
    // Signals are blocked so that showing the hub's state does not send it back to the hub through
    // the toggled handler.
    const QSignalBlocker block(BtnMsgCntUp);
    BtnMsgCntUp->setChecked(clients.MessageCountUp());
  }
  TMessageCountModel::TCounts counts{};
  for (int i = 0; i < TMessageCountModel::kCounted; ++i) {
    // Count slot i holds notification id kNotifyFirstCounted + i.
    counts[static_cast<std::size_t>(i)] = clients.MessageCount(base::kNotifyFirstCounted + i);
  }
  messageCounts_->Update(clients.MessageCountUp(), counts);
  const QString title = Q(clients.ClientWindowTitle());
  // Each label is set only when its text differs, so an unchanged value leaves the label
  // untouched.
  if (LblMsgHdl->text() != title) LblMsgHdl->setText(title);
  const QString handle = QString::number(clients.ClientWindowHandle());
  if (LblHdlNo->text() != handle) LblHdlNo->setText(handle);
  // A last id of zero shows an empty label, not "Message ID: 0".
  const QString last = clients.LastMessageId() != 0
                           ? QString("Message ID: %1").arg(clients.LastMessageId())
                           : QString();
  if (LblMsgErr->text() != last) LblMsgErr->setText(last);
}

}  // namespace tarvel::ui::pages

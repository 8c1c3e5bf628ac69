// TServicePage: the monitor window's "Service" tab, a view over the hub.
//
// "Info. Request" (GridInfo, TRequestCountModel) shows the link manager's request counter per
// unit; "Message Handle Name" shows the client window's title (LblMsgHdl) and handle
// (LblHdlNo), the last notification delivered (LblMsgErr) and the per-id counts (GridMsgCnt,
// TMessageCountModel); "Msg Count Up" (BtnMsgCntUp) is the hub's delivery switch, so a
// client's put and the button show the same state; "Message" (ListMsg) mirrors the hub's
// message list. The page holds no state of its own beyond what it shows. Main thread only; the
// hub is borrowed and outlives the page.
#pragma once

#include <QWidget>

#include "hub/socket_hub.h"
#include "ui/pages/monitor_page.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace tarvel::ui::pages {

class TMessageCountModel;
class TRequestCountModel;

class TServicePage : public TMonitorPage {
  Q_OBJECT

 public:
  explicit TServicePage(hub::TSocketHub& hub, QWidget* parent = nullptr);
  ~TServicePage() override;

  std::string_view Key() const override { return "service"; }
  QString Caption() const override { return "Service"; }
  // The refresh of the page on top: the request counters.
  void Refresh() override;
  // The hub's client-notification state changed: the switch, the labels and the counts.
  void HubChanged() override { ShowClients(); }
  void ShowClients();

  const TRequestCountModel& RequestCounts() const { return *requestCounts_; }
  const TMessageCountModel& MessageCounts() const { return *messageCounts_; }

 private:
  hub::TSocketHub& hub_;
  TRequestCountModel* requestCounts_ = nullptr;
  TMessageCountModel* messageCounts_ = nullptr;
  QTableView* GridInfo = nullptr;
  QTableView* GridMsgCnt = nullptr;
  QPushButton* BtnMsgCntUp = nullptr;
  QLabel* LblMsgHdl = nullptr;
  QLabel* LblHdlNo = nullptr;
  QLabel* LblMsgErr = nullptr;
  QListWidget* ListMsg = nullptr;
};

}  // namespace tarvel::ui::pages

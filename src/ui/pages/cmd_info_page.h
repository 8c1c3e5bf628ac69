// TCmdInfoPage: the "Cmd. Info." page of "Sys.".
//
// "Disp" (BtnCmdInfoDisp) is the hub's switch that lets the automation objects write their
// command lines; MemoCmdInfo mirrors the hub's memo of them (at most 1000 lines), and "Clear"
// (BtnCmdInfoClear) empties it.
#pragma once

#include <memory>

#include "ui/pages/monitor_page.h"

class QPushButton;

namespace tarvel::hub {
class TSocketHub;
}

namespace tarvel::ui::pages {

class TCmdInfoPage : public TMonitorPage {
  Q_OBJECT

 public:
  explicit TCmdInfoPage(hub::TSocketHub& hub, QWidget* parent = nullptr);
  ~TCmdInfoPage() override;

  std::string_view Key() const override { return "cmd"; }
  QString Caption() const override { return "Cmd. Info."; }
  void HubChanged() override;

 private:
  hub::TSocketHub& hub_;
  QPushButton* BtnCmdInfoDisp = nullptr;
  QPlainTextEdit* MemoCmdInfo = nullptr;
  std::unique_ptr<TMemoMirror> mirror_;
};

}  // namespace tarvel::ui::pages

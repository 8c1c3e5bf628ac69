// TSerialPage: the "Serial" tab, the controller console.
//
// "QUIT ORVO" (BtnQuit) and "START ORVO" (BtnRestart) are the hub's console buttons; MemoOS9
// mirrors the hub's console memo, where the hub also says when no console line took a press.
// Nothing is refreshed.
#pragma once

#include <memory>

#include "ui/pages/monitor_page.h"

namespace tarvel::hub {
class TSocketHub;
}

namespace tarvel::ui::pages {

class TSerialPage : public TMonitorPage {
  Q_OBJECT

 public:
  explicit TSerialPage(hub::TSocketHub& hub, QWidget* parent = nullptr);
  ~TSerialPage() override;

  std::string_view Key() const override { return "serial"; }
  QString Caption() const override { return "Serial"; }

 private:
  hub::TSocketHub& hub_;
  QPlainTextEdit* MemoOS9 = nullptr;
  std::unique_ptr<TMemoMirror> mirror_;
};

}  // namespace tarvel::ui::pages

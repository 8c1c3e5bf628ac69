// THardwarePage: the "Hardware" tab, the frame of the hardware sub-pages.
//
// PageHardware holds "Vacuum", "Optics", "Aperture", "Stage", "Beam", "Scan", "Hard3" and
// "Hard2" with their own button tabs; their contents come with their subsystems. A sub-page that
// is a TMonitorPage is refreshed while it is on top. The Scan page's "Status" tab holds
// MemoHist, the hub's scan history, which carries the common popup menu (marking itself for
// "Clear Memo"), and the invalid-frame and AxGen groups (TScanTimersBox).
//
// Which sub-pages are shown is the hub's rule (hub::HardwarePagesShown, by hard type and, on the
// PADO line, the stage type); Tick applies it, so the pages follow the system as soon as its
// hard type is known or changes, not only when the window is shown.
#pragma once

#include <memory>

#include "hub/monitor_actions.h"
#include "ui/pages/monitor_page.h"

class QTabWidget;

namespace tarvel::hub {
class TSocketHub;
}

namespace tarvel::ui::pages {

class THardwarePage : public TMonitorPage {
  Q_OBJECT

 public:
  explicit THardwarePage(hub::TSocketHub& hub, QWidget* parent = nullptr);
  ~THardwarePage() override;

  std::string_view Key() const override { return "hardware"; }
  QString Caption() const override { return "Hardware"; }
  void Refresh() override;
  void Tick() override;

  // The caption of the sub-page on top.
  QString CurrentSubPage() const;
  void ShowSubPages(const hub::THardwarePagesShown& shown);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  hub::TSocketHub& hub_;
  QTabWidget* PageHardware = nullptr;
  QPlainTextEdit* MemoHist = nullptr;
  std::unique_ptr<TMemoMirror> mirror_;
};

}  // namespace tarvel::ui::pages

// THardwarePage: the "Hardware" tab, the composite of the hardware sub-pages.
//
// PageHardware holds "Vacuum", "Optics", "Aperture", "Stage", "Beam", "Scan", "Hard3" and
// "Hard2", each a TMonitorPage placed with one Place line; their contents come with their
// subsystems (until then each is a THardwareSubPage frame with its button tabs). Refresh reaches
// the sub-page on top, Tick and HubChanged every sub-page, each of which passes them on through
// its inner tabs; a sub-page's request for the common popup menu is this page's, and the menu
// items shown are those of the sub-page on top. The Scan page's "Status" tab holds MemoHist, the
// hub's scan history, which carries the common popup menu (marking itself for "Clear Memo"),
// and the invalid-frame and AxGen groups (TScanTimersBox).
//
// Which sub-pages are shown is the hub's rule (hub::HardwarePagesShown, by hard type and, on the
// PADO line, the stage type); Tick applies it, so the pages follow the system as soon as its
// hard type is known or changes, not only when the window is shown.
#pragma once

#include <memory>
#include <vector>

#include "hub/monitor_actions.h"
#include "ui/pages/monitor_page.h"

class QTabWidget;

namespace tarvel::hub {
class TSocketHub;
}
namespace tarvel::services {
struct TServices;
}

namespace tarvel::ui::pages {

class THardwarePage : public TMonitorPage {
  Q_OBJECT

 public:
  THardwarePage(hub::TSocketHub& hub, const services::TServices& services,
                QWidget* parent = nullptr);
  ~THardwarePage() override;

  std::string_view Key() const override { return "hardware"; }
  QString Caption() const override { return "Hardware"; }
  void Refresh() override;
  void Tick() override;
  void HubChanged() override;
  QList<QAction*> MenuItems() const override;
  QList<QAction*> MenuItemsShown() const override;
  std::vector<TMonitorPage*> Selectable() const override;

  // The caption of the sub-page on top.
  QString CurrentSubPage() const;
  void ShowSubPages(const hub::THardwarePagesShown& shown);
  // The sub-page with that key ("vacuum", "optics", "aperture", "stage", "beam", "scan",
  // "hard3", "hard2"), or null.
  TMonitorPage* SubPage(std::string_view key) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Adds `page` as the next sub-page, owned here, and returns it.
  template <typename Page>
  Page* Place(Page* page) {
    PlacePage(page);
    return page;
  }
  void PlacePage(TMonitorPage* page);

  hub::TSocketHub& hub_;
  QTabWidget* PageHardware = nullptr;
  std::vector<TMonitorPage*> subPages_;
  QPlainTextEdit* MemoHist = nullptr;
  std::unique_ptr<TMemoMirror> mirror_;
};

}  // namespace tarvel::ui::pages

/*
 * Builds the hardware page as a tab widget of sub-pages and fans the monitor-page calls out to
 * them: Tick and HubChanged go to every sub-page, Refresh and MenuItemsShown only to the tab on
 * screen, and MenuItems and Selectable gather from all of them. Each placed sub-page's
 * CommonMenuAsked is re-emitted as this page's own. Whether the hard3, hard2, beam and stage tabs
 * are visible follows hub::HardwarePagesShown, applied at construction and again on every Tick.
 * The scan sub-page's first tab holds a read-only view of the hub's history memo, whose mouse
 * events pass through the common-menu press handling.
 */
#include "ui/pages/hardware_page.h"

#include <QAction>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "hub/socket_hub.h"
#include "services/services.h"
#include "ui/pages/hardware_sub_page.h"
#include "ui/pages/scan_timers_box.h"
#include "ui/pages/vacuum_command_page.h"
#include "ui/pages/vacuum_status_page.h"

namespace tarvel::ui::pages {

THardwarePage::THardwarePage(hub::TSocketHub& hub, const services::TServices& services,
                             QWidget* parent)
    : TMonitorPage(parent), hub_(hub) {
  setObjectName("TabShtHardware");
  PageHardware = new QTabWidget(this);
  PageHardware->setObjectName("PageHardware");
  (new QVBoxLayout(this))->addWidget(PageHardware);

  // The sub-pages, one Place each. The frames stand in for the service pages still to come;
  // each carries the common-menu items its page will act on.
  auto* vacuum = Place(new THardwareSubPage("vacuum", "Vacuum", "ShtHardVacuum", "PageVacuum",
                                            {"Status", "Command"}));
  // The vacuum sub-page gets the status and command pages, both working on services.vacuum.
  vacuum->Place(new TVacuumStatusPage(hub_, services.vacuum));
  vacuum->Place(new TVacuumCommandPage(hub_, services.vacuum, services.vacuumKeywords));
  connect(vacuum->AddMenuItem("Clear Vac. Changed Flag"), &QAction::triggered, this,
          [&vac = services.vacuum] { (void)vac.ClearChangedFlags(); });
  auto* optics = Place(new THardwareSubPage("optics", "Optics", "ShtHardOptics", nullptr, {}));
  // The item is tied to hub::MagLockSet; triggering it calls hub::MagUnlock, whose result is
  // dropped.
  connect(optics->AddMenuItem("Mag Unlock", [this] { return hub::MagLockSet(hub_); }),
          &QAction::triggered, this, [this] { (void)hub::MagUnlock(hub_); });
  optics->AddMenuItems("Change AccV ", {"5kV", "10kV", "15kV", "20kV", "25kV", "30kV"});
  Place(new THardwareSubPage("aperture", "Aperture", "ShtHardAperture", nullptr, {}));
  auto* stage = Place(new THardwareSubPage("stage", "Stage", "ShtHardStage", "PageStage",
                                           {"Control", "Parameter", "Parameter2"}));
  stage->AddMenuItem("Force Blanking");
  stage->AddMenuItem("BlankingControl");
  Place(new THardwareSubPage("beam", "Beam", "ShtHardBeam", nullptr, {}));
  auto* scan = Place(new THardwareSubPage("scan", "Scan", "ShtHardScan", "PageScan",
                                          {"Status", "Data", "BitMap"}));
  auto* hard3 =
      Place(new THardwareSubPage("hard3", "Hard3", "ShtHardHard3", "PageHard3",
                                 {"Status/Control", "Data", "Op.Panel", "M.SEM", "Power2"}));
  // Its action, the IOS2 debug window, comes with that window.
  hard3->AddMenuItem("Debug IOS2 Unit", [this] { return hub::Ios2UnitPresent(hub_); });
  Place(new THardwareSubPage("hard2", "Hard2", "ShtHardHard2", nullptr, {}));

  MemoHist = new QPlainTextEdit;
  MemoHist->setObjectName("MemoHist");
  MemoHist->setReadOnly(true);
  // With no context menu of its own, the editor leaves right presses on its viewport to the event
  // filter's common-menu handling.
  MemoHist->setContextMenuPolicy(Qt::NoContextMenu);
  // The filter goes on the viewport because that is where QPlainTextEdit receives its mouse
  // events.
  MemoHist->viewport()->installEventFilter(this);
  // The layout is installed directly on the first tab of the scan sub-page, holding the history
  // view above the scan timers box.
  auto* status = new QVBoxLayout(scan->Tabs()->widget(0));
  status->addWidget(MemoHist);
  status->addWidget(new TScanTimersBox(hub_));
  // Created after the view it fills; owned by the page.
  mirror_ = std::make_unique<TMemoMirror>(hub_.MemoHist(), MemoHist);

  // The first showing and every tick after it apply the hub's choice.
  ShowSubPages(hub::HardwarePagesShown(hub_));
}

THardwarePage::~THardwarePage() = default;

void THardwarePage::PlacePage(TMonitorPage* page) {
  // The tab is captioned with the page's own Caption().
  PageHardware->addTab(page, page->Caption());
  subPages_.push_back(page);
  // Signal-to-signal connection: a sub-page's request is re-emitted unchanged as this page's
  // CommonMenuAsked.
  connect(page, &TMonitorPage::CommonMenuAsked, this, &TMonitorPage::CommonMenuAsked);
}

void THardwarePage::Refresh() {
  for (TMonitorPage* p : subPages_) {
    // Only the sub-page on screen refreshes; hidden tabs are left as they are.
    if (p == PageHardware->currentWidget()) p->Refresh();
  }
}

void THardwarePage::Tick() {
  ShowSubPages(hub::HardwarePagesShown(hub_));
  // Visibility is applied first, then every sub-page ticks, hidden ones included.
  for (TMonitorPage* p : subPages_) p->Tick();
}

void THardwarePage::HubChanged() {
  for (TMonitorPage* p : subPages_) p->HubChanged();
}

QList<QAction*> THardwarePage::MenuItems() const {
  QList<QAction*> out;
  for (TMonitorPage* p : subPages_) out += p->MenuItems();
  return out;
}

QList<QAction*> THardwarePage::MenuItemsShown() const {
  for (TMonitorPage* p : subPages_) {
    // Only the sub-page on screen contributes; if the current widget is not a placed sub-page the
    // list is empty.
    if (p == PageHardware->currentWidget()) return p->MenuItemsShown();
  }
  return {};
}

std::vector<TMonitorPage*> THardwarePage::Selectable() const {
  std::vector<TMonitorPage*> out;
  for (TMonitorPage* p : subPages_) {
    // Flattens the sub-pages' own selectable pages into one list, in tab order.
    for (TMonitorPage* inner : p->Selectable()) out.push_back(inner);
  }
  return out;
}

QString THardwarePage::CurrentSubPage() const {
  return PageHardware->tabText(PageHardware->currentIndex());
}

TMonitorPage* THardwarePage::SubPage(std::string_view key) const {
  for (TMonitorPage* p : subPages_) {
    // Returns the first sub-page with a matching key, or nullptr when none matches.
    if (p->Key() == key) return p;
  }
  return nullptr;
}

void THardwarePage::ShowSubPages(const hub::THardwarePagesShown& shown) {
  const std::pair<std::string_view, bool> wanted[] = {
      {"hard3", shown.hard3}, {"hard2", shown.hard2}, {"beam", shown.beam}, {"stage", shown.stage}};
  for (const auto& [key, visible] : wanted) {
    // For an unknown key SubPage gives nullptr, indexOf gives -1, and that entry is skipped.
    const int i = PageHardware->indexOf(SubPage(key));
    // Visibility is set only when it differs, so the call on every Tick changes nothing while the
    // hub's choice holds.
    if (i >= 0 && PageHardware->isTabVisible(i) != visible) PageHardware->setTabVisible(i, visible);
  }
}

bool THardwarePage::eventFilter(QObject* watched, QEvent* event) {
  // When CommonMenuPress returns true the event is consumed; otherwise it goes to the base filter.
  return CommonMenuPress(watched, event, MemoHist->viewport(), &hub_.MemoHist()) ||
         TMonitorPage::eventFilter(watched, event);
}

}  // namespace tarvel::ui::pages

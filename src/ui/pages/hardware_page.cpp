#include "ui/pages/hardware_page.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include "hub/socket_hub.h"
#include "ui/pages/scan_timers_box.h"

namespace tarvel::ui::pages {
namespace {

struct TSubPage {
  const char* name;
  const char* caption;
  const char* tabsName;  // its own button tabs, if any
  QStringList tabs;
};

const TSubPage kSubPages[] = {
    {"ShtHardVacuum", "Vacuum", "PageVacuum", {"Status", "Command"}},
    {"ShtHardOptics", "Optics", nullptr, {}},
    {"ShtHardAperture", "Aperture", nullptr, {}},
    {"ShtHardStage", "Stage", "PageStage", {"Control", "Parameter", "Parameter2"}},
    {"ShtHardBeam", "Beam", nullptr, {}},
    {"ShtHardScan", "Scan", "PageScan", {"Status", "Data", "BitMap"}},
    {"ShtHardHard3",
     "Hard3",
     "PageHard3",
     {"Status/Control", "Data", "Op.Panel", "M.SEM", "Power2"}},
    {"ShtHardHard2", "Hard2", nullptr, {}},
};

}  // namespace

THardwarePage::THardwarePage(hub::TSocketHub& hub, QWidget* parent)
    : TMonitorPage(parent), hub_(hub) {
  setObjectName("TabShtHardware");
  PageHardware = new QTabWidget(this);
  PageHardware->setObjectName("PageHardware");
  (new QVBoxLayout(this))->addWidget(PageHardware);
  for (const TSubPage& s : kSubPages) {
    auto* w = new QWidget;
    w->setObjectName(s.name);
    auto* v = new QVBoxLayout(w);
    if (s.tabsName) {
      auto* tabs = new QTabWidget;
      tabs->setObjectName(s.tabsName);
      for (const QString& t : s.tabs) tabs->addTab(new QWidget, t);
      v->addWidget(tabs);
      if (std::string_view(s.caption) == "Scan") {
        MemoHist = new QPlainTextEdit;
        MemoHist->setObjectName("MemoHist");
        MemoHist->setReadOnly(true);
        MemoHist->setContextMenuPolicy(Qt::NoContextMenu);
        MemoHist->viewport()->installEventFilter(this);
        auto* status = new QVBoxLayout(tabs->widget(0));
        status->addWidget(MemoHist);
        status->addWidget(new TScanTimersBox(hub_));
        mirror_ = std::make_unique<TMemoMirror>(hub_.MemoHist(), MemoHist);
      }
    }
    PageHardware->addTab(w, s.caption);
  }
  // The first showing and every tick after it apply the hub's choice.
  ShowSubPages(hub::HardwarePagesShown(hub_));
}

THardwarePage::~THardwarePage() = default;

void THardwarePage::Refresh() {
  if (auto* page = qobject_cast<TMonitorPage*>(PageHardware->currentWidget())) page->Refresh();
}

void THardwarePage::Tick() {
  ShowSubPages(hub::HardwarePagesShown(hub_));
}

QString THardwarePage::CurrentSubPage() const {
  return PageHardware->tabText(PageHardware->currentIndex());
}

void THardwarePage::ShowSubPages(const hub::THardwarePagesShown& shown) {
  const std::pair<const char*, bool> wanted[] = {
      {"Hard3", shown.hard3}, {"Hard2", shown.hard2}, {"Beam", shown.beam}, {"Stage", shown.stage}};
  for (int i = 0; i < PageHardware->count(); ++i) {
    for (const auto& [caption, visible] : wanted) {
      if (PageHardware->tabText(i) == caption && PageHardware->isTabVisible(i) != visible) {
        PageHardware->setTabVisible(i, visible);
      }
    }
  }
}

bool THardwarePage::eventFilter(QObject* watched, QEvent* event) {
  return CommonMenuPress(watched, event, MemoHist->viewport(), &hub_.MemoHist()) ||
         TMonitorPage::eventFilter(watched, event);
}

}  // namespace tarvel::ui::pages

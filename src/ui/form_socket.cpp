/*
 * Builds the monitor window as a tab tree of monitor pages over the socket hub and answers the
 * hub's view calls. Place records each page in pages_, and that order drives the menus, ticks,
 * refreshes and key lookups. The common popup menu is built after every page is placed. Each time
 * it opens, it shows only the window's items and those of the pages on top. The constructor
 * registers the window as the hub's view and as the operation log's reporter, and the destructor
 * removes both.
 */
#include "ui/form_socket.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "hub/hub_texts.h"
#include "hub/monitor_actions.h"
#include "ui/controls/operation_log.h"
#include "ui/form_sys_init_data.h"
#include "ui/pages/cmd_info_page.h"
#include "ui/pages/error_info_page.h"
#include "ui/pages/hardware_page.h"
#include "ui/pages/net_ip_page.h"
#include "ui/pages/serial_page.h"
#include "ui/pages/service_page.h"
#include "ui/pages/socket_data_page.h"
#include "ui/pages/system_page.h"
#include "ui/pages/version_info_page.h"

namespace tarvel::ui {
namespace {

// A tab that only holds button tabs of sub-pages.
QTabWidget* AddBranch(QTabWidget* parent, const char* name, const char* tabsName,
                      const QString& caption) {
  // The parent tab widget takes over the branch under `caption`. The returned inner tab widget
  // receives the sub-pages.
  auto* branch = new QWidget;
  branch->setObjectName(name);
  auto* tabs = new QTabWidget(branch);
  tabs->setObjectName(tabsName);
  (new QVBoxLayout(branch))->addWidget(tabs);
  parent->addTab(branch, caption);
  return tabs;
}

}  // namespace

TFormSocket::TFormSocket(hub::TSocketHub& hub, config::TSysInitData& initData,
                         const link::TLinkDiagnostics& diagnostics,
                         const services::TServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      hub_(hub),
      initData_(initData) {
  setObjectName("FormSocket");
  setWindowTitle("ORVO Communication");
  QFont f("Arial");
  f.setBold(true);
  setFont(f);
  resize(742, 467);
  move(10, 400);
  // The default opener ignores the context argument.
  OpenHelp = [](const QString& path, int) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  };

  auto* top = new QVBoxLayout(this);
  PageMain = new QTabWidget(this);
  PageMain->setObjectName("PageMain");
  top->addWidget(PageMain);

  // The page tree. A new page is one more Place line.
  PageSystem = AddBranch(PageMain, "TabShtSystem", "PageSystem", "Sys.");
  systemPage_ = new pages::TSystemPage(hub_, initData_, services.aperture);
  Place(PageSystem, systemPage_);
  Place(PageSystem, new pages::TVersionInfoPage(hub_, initData_));
  Place(PageSystem, new pages::TErrorInfoPage(hub_, initData_));
  Place(PageSystem, new pages::TCmdInfoPage(hub_));
  PageNet = AddBranch(PageMain, "TabShtNetWork", "PageNet", "Net.");
  Place(PageNet, new pages::TNetIPPage(hub_));
  Place(PageNet, new pages::TSocketDataPage(hub_, diagnostics));
  Place(PageMain, new pages::TSerialPage(hub_));
  hardwarePage_ = new pages::THardwarePage(hub_, services);
  Place(PageMain, hardwarePage_);
  Place(PageMain, new pages::TServicePage(hub_));

  // Must follow every Place call, because BuildMenus copies the items of the pages already in
  // pages_.
  BuildMenus();
  PageMain->setCurrentIndex(0);
  PageSystem->setCurrentIndex(0);
  // The hub gets its view only after the pages exist, and HubChanged then lets each page take up
  // the hub's present state.
  hub_.SetView(this);
  HubChanged();
  // A button press that cannot be logged is said in the socket memo (once per failure run).
  controls::TOperationLog::Default().SetReporter([this](const std::string& message) {
    hub_.MemoSocket().Add(hub::StampedLine(message, QDateTime::currentDateTime()));
  });
}

TFormSocket::~TFormSocket() {
  // Removes the reporter and the view first, so neither the log nor the hub calls into a destroyed
  // window.
  controls::TOperationLog::Default().SetReporter({});
  hub_.SetView(nullptr);
}

void TFormSocket::Place(QTabWidget* tabs, pages::TMonitorPage* page) {
  tabs->addTab(page, page->Caption());
  pages_.push_back(page);
  connect(page, &pages::TMonitorPage::CommonMenuAsked, this,
          [this](const QPoint& at, hub::TMemoLines* memo) {
            // A page may ask without a memo, and only a given memo is marked; repeated marks of
            // one memo collapse in the set.
            if (memo) markedMemos_.insert(memo);
            PopupMenuCommon->popup(at);
          });
}

void TFormSocket::BuildMenus() {
  PopupMenuOLE = new QMenu(this);
  PopupMenuOLE->setObjectName("PopupMenuOLE");
  PopupMenuOLE->addAction("Hide OLE Server", this, [this] { hide(); });
  actShowInitData_ = PopupMenuOLE->addAction("Show Init Data", this, [this] { ShowInitData(); });
  PopupMenuOLE->addAction("Show Help", this, [this] { ShowHelp(); });
  connect(PopupMenuOLE, &QMenu::aboutToShow, this,
          [this] { actShowInitData_->setVisible(PageMain->currentIndex() == 0); });

  PopupMenuCommon = new QMenu(this);
  PopupMenuCommon->setObjectName("PopupMenuCommon");
  actAdjustTime_ =
      PopupMenuCommon->addAction("Adjust Time", this, [this] { hub::AdjustControllerTime(hub_); });
  actClearMemo_ = PopupMenuCommon->addAction("Clear Memo", this, [this] { ClearMarkedMemos(); });
  // The pages' own items, after the window's, each shown while its page is on top.
  for (pages::TMonitorPage* p : pages_) PopupMenuCommon->addActions(p->MenuItems());
  connect(PopupMenuCommon, &QMenu::aboutToShow, this, [this] { CommonMenuShown(); });
}

void TFormSocket::SetInitDataWindow(TFormSysInitData* window) {
  initDataWindow_ = window;
}

void TFormSocket::ShowInitData() {
  TFormSysInitData* w = initDataWindow_;
  if (!w) return;
  // The monitor may be gone before the initial-data window is closed at the end.
  w->OnClosed = [self = QPointer<TFormSocket>(this)] {
    if (self) self->show();
  };
  w->move(pos());
  w->show();
  hide();
}

void TFormSocket::InstallDeactivationHandler() {
  // Runs at most once, and not at all without a GUI application object.
  if (deactivationInstalled_ || !qGuiApp) return;
  deactivationInstalled_ = true;
  lastFocusWindow_ = QGuiApplication::focusWindow();
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
    if (w) lastFocusWindow_ = w;
  });
  // Only the step from active to not active counts: inactive to hidden is no new deactivation.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this, wasActive = QGuiApplication::applicationState() ==
                             Qt::ApplicationActive](Qt::ApplicationState s) mutable {
            // wasActive starts from the state at install time and is updated on each change. So
            // active, then inactive, then hidden calls ApplicationDeactivated once.
            const bool active = s == Qt::ApplicationActive;
            if (wasActive && !active) ApplicationDeactivated();
            wasActive = active;
          });
}

void TFormSocket::ApplicationDeactivated() {
  TFormSysInitData* w = initDataWindow_;
  if (w && w->isVisible()) {
    // Qt has already taken the activation away; the window that had the focus last was the
    // active one.
    const bool wasActive =
        w->isActiveWindow() || (lastFocusWindow_ && lastFocusWindow_ == w->windowHandle());
    if (!wasActive) w->close();
  }
  // Runs even when the initial-data window is absent or hidden.
  if (ReassertZUpDialog) ReassertZUpDialog();
}

void TFormSocket::ShowHelp() {
  // The relative name resolves against the current directory. From a directory named bin, it
  // points into a Help folder beside bin.
  const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(kHelpFile));
  QString problem;
  if (!QFileInfo(path).isFile()) {
    problem = "Help file not found: " + path;
  } else if (!OpenHelp || !OpenHelp(path, kHelpContext)) {
    problem = "Help file could not be opened: " + path;
  }
  if (problem.isEmpty()) return;
  hub_.MemoSocket().Add(hub::StampedLine(problem.toStdString(), QDateTime::currentDateTime()));
}

void TFormSocket::CommonMenuShown() {
  // Hiding every item first means the previous top page's items never carry over.
  for (QAction* a : PopupMenuCommon->actions()) a->setVisible(false);
  const QString tab = PageMain->tabText(PageMain->currentIndex());
  if (tab == "Sys.") actAdjustTime_->setVisible(true);
  if (tab == "Net.") actClearMemo_->setVisible(true);
  // On the Hardware tab, Clear Memo is offered only while its Scan sub-page is on top.
  if (tab == "Hardware" && hardwarePage_->CurrentSubPage() == "Scan") {
    actClearMemo_->setVisible(true);
  }
  QWidget* onTop = PageMain->currentWidget();
  for (pages::TMonitorPage* p : pages_) {
    // Skips pages outside the main tab on top. A branch on top counts all its sub-pages, not only
    // the selected one.
    if (p != onTop && !(onTop && onTop->isAncestorOf(p))) continue;
    for (QAction* a : p->MenuItemsShown()) {
      // A part placed after the menu was built brings its items now.
      if (!PopupMenuCommon->actions().contains(a)) PopupMenuCommon->addAction(a);
      a->setVisible(true);
    }
  }
}

void TFormSocket::ClearMarkedMemos() {
  // Clears each marked memo once and forgets every mark, so the next Clear Memo needs fresh right
  // presses.
  for (hub::TMemoLines* memo : markedMemos_) memo->Clear();
  markedMemos_.clear();
}

void TFormSocket::contextMenuEvent(QContextMenuEvent* event) {
  PopupMenuOLE->popup(event->globalPos());
}

void TFormSocket::closeEvent(QCloseEvent* event) {
  // The server keeps running: closing only hides the monitor.
  event->ignore();
  hide();
}

void TFormSocket::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The hub hears of the showing before any page gets its Tick.
  hub_.FormShow();
  for (pages::TMonitorPage* p : pages_) p->Tick();
}

bool TFormSocket::WindowVisible() const {
  return isVisible();
}

bool TFormSocket::WindowHiddenAndMinimised() const {
  return !isVisible() && isMinimized();
}

void TFormSocket::RestoreWindow() {
  showNormal();
  raise();
}

void TFormSocket::HideWindow() {
  hide();
}

void TFormSocket::RestoreApplication() {
  // A hidden window is left hidden; only a visible, minimised one is restored.
  if (isVisible() && isMinimized()) showNormal();
}

void TFormSocket::SelectNetPage() {
  // Index 1 is the Net. branch, by the order in which the constructor adds the tabs.
  PageMain->setCurrentIndex(1);
}

pages::TMonitorPage* TFormSocket::Page(const std::string& key) const {
  for (pages::TMonitorPage* p : pages_) {
    // Searches one level into each page's selectable sub-pages, and the first match in tree order
    // wins.
    if (p->Key() == key) return p;
    for (pages::TMonitorPage* inner : p->Selectable()) {
      if (inner->Key() == key) return inner;
    }
  }
  return nullptr;
}

std::vector<std::string> TFormSocket::PageKeys() const {
  std::vector<std::string> keys;
  for (const pages::TMonitorPage* p : pages_) {
    keys.emplace_back(p->Key());
    for (const pages::TMonitorPage* inner : p->Selectable()) keys.emplace_back(inner->Key());
  }
  return keys;
}

bool TFormSocket::SelectPage(const std::string& name) {
  pages::TMonitorPage* page = Page(name);
  if (!page) return false;
  // Each tab widget on the way up puts the branch holding the page on top.
  for (QWidget* w = page; w && w != this; w = w->parentWidget()) {
    QWidget* stack = w->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs && tabs->indexOf(w) >= 0) tabs->setCurrentWidget(w);
  }
  return true;
}

void TFormSocket::HubChanged() {
  for (pages::TMonitorPage* p : pages_) p->HubChanged();
}

void TFormSocket::RefreshPages() {
  // Ticks reach every page, even when the refresh below is skipped.
  for (pages::TMonitorPage* p : pages_) p->Tick();
  if (!isVisible() || isMinimized() || !hub_.RefreshEnabled()) return;
  if (!hub_.DebugMode() && !hub_.ConnectDown()) return;
  // Every page under the main tab on top; each decides what its refresh shows (the System
  // page whatever PageSystem shows, the hardware frame its sub-page on top).
  QWidget* onTop = PageMain->currentWidget();
  for (pages::TMonitorPage* p : pages_) {
    if (p == onTop || (onTop && onTop->isAncestorOf(p))) p->Refresh();
  }
}

void TFormSocket::ApplyClockCheck(const std::string& controllerClock, const QDateTime& pc) {
  // Passes straight to the System page kept from construction.
  systemPage_->ApplyClockCheck(controllerClock, pc);
}

}  // namespace tarvel::ui

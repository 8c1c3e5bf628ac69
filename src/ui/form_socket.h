// TFormSocket: the monitor window, a view over the hub.
//
// Composes the pages (src/ui/pages, each a pages::TMonitorPage) into the page tree with its five
// tabs and carries the two popup menus. The hub owns every state, rule and timer; the pages show
// its snapshots and call its operations, and the window only answers the hub's THubView
// questions (visible, minimised, raise, refresh) and passes them on to the pages. Closing hides
// the window.
//
// Refresh rule: only while visible, not minimised, the hub allows it and either debug mode is
// on or Connect is down; only the pages under the main tab on top. Every tick and every showing
// also reach every page's Tick. Main thread only; the hub and the configuration holder are
// borrowed and outlive the window.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/sys_init_data.h"
#include "hub/socket_hub.h"
#include "link/link_diagnostics.h"
#include "services/services.h"

class QMenu;
class QTabWidget;
class QWindow;

namespace tarvel::ui {
namespace pages {
class THardwarePage;
class TMonitorPage;
class TSystemPage;
}  // namespace pages

class TFormSysInitData;

class TFormSocket : public QWidget, public hub::THubView {
  Q_OBJECT

 public:
  TFormSocket(hub::TSocketHub& hub, config::TSysInitData& initData,
              const link::TLinkDiagnostics& diagnostics, const services::TServices& services,
              QWidget* parent = nullptr);
  ~TFormSocket() override;

  // THubView
  bool WindowVisible() const override;
  bool WindowHiddenAndMinimised() const override;
  void RestoreWindow() override;
  void RestoreApplication() override;
  void HideWindow() override;
  void SelectNetPage() override;
  void RefreshPages() override;
  void RefreshScanStatus() override {}
  void HubChanged() override;

  // Brings the page with that key to the top: "sys", "version", "error", "cmd", "net", "data",
  // "serial", "hardware", "service"; false (nothing changed) for an unknown key.
  bool SelectPage(const std::string& name);
  // The pages' keys, in tree order.
  std::vector<std::string> PageKeys() const;
  // The page with that key, or null.
  pages::TMonitorPage* Page(const std::string& key) const;
  // The date panel's colour by the controller clock text against the PC clock: yellow when more
  // than 5 s off, button face when in step, only when it is the other of the two; an invalid
  // text changes nothing.
  void ApplyClockCheck(const std::string& controllerClock, const QDateTime& pc);

  // The initial-data window that "Show Init Data" shows in place of this one. Borrowed; null
  // (the default) makes the item do nothing, and a destroyed window reads as null.
  void SetInitDataWindow(TFormSysInitData* window);
  // "Show Init Data": the initial-data window at this window's left and top, this one hidden
  // until that one closes.
  void ShowInitData();

  // Connects ApplicationDeactivated to the application's loss of activation and starts
  // remembering which window had the focus last. Call once, at the end of start-up.
  void InstallDeactivationHandler();
  // Another application became active: closes the initial-data window if it is visible and was
  // not the active window, then runs ReassertZUpDialog.
  void ApplicationDeactivated();
  // Makes the stage Z-up confirmation dialog topmost again (without moving, sizing or
  // activating it) when it is visible; empty until that dialog exists.
  std::function<void()> ReassertZUpDialog;

  // The help file of "Show Help", relative to the current directory, and its context.
  static constexpr const char* kHelpFile = "../Help/Tarvel.Hlp";
  static constexpr int kHelpContext = 3;
  // Opens an existing help file (absolute path) at a context; false when nothing took it. The
  // default hands the file to the desktop's opener, which has no contexts, and does not wait
  // for the viewer.
  std::function<bool(const QString& path, int context)> OpenHelp;
  // "Show Help": opens kHelpFile; a missing file or a failed opener becomes a MemoSocket line
  // with the absolute path.
  void ShowHelp();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Puts `page` under its caption in `tabs` and wires it to the window.
  void Place(QTabWidget* tabs, pages::TMonitorPage* page);
  void BuildMenus();
  void CommonMenuShown();
  void ClearMarkedMemos();

  hub::TSocketHub& hub_;
  config::TSysInitData& initData_;

  QTabWidget* PageMain = nullptr;
  QTabWidget* PageSystem = nullptr;
  QTabWidget* PageNet = nullptr;
  // Every page, in tree order.
  std::vector<pages::TMonitorPage*> pages_;
  pages::TSystemPage* systemPage_ = nullptr;
  pages::THardwarePage* hardwarePage_ = nullptr;

  QMenu* PopupMenuOLE = nullptr;
  QMenu* PopupMenuCommon = nullptr;
  QAction* actShowInitData_ = nullptr;
  QAction* actAdjustTime_ = nullptr;
  QAction* actClearMemo_ = nullptr;
  // The memos a right press marked for "Clear Memo" since it last ran.
  std::set<hub::TMemoLines*> markedMemos_;

  QPointer<TFormSysInitData> initDataWindow_;
  // The last window that had the focus: by the time the application reports its deactivation
  // no window has it any more.
  QPointer<QWindow> lastFocusWindow_;
  bool deactivationInstalled_ = false;
};

}  // namespace tarvel::ui

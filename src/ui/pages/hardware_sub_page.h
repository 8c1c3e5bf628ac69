// THardwareSubPage: one sub-page of the "Hardware" tab, itself a composite of inner pages.
//
// It carries its own button tabs (when it has any) and places inner pages in them, one Place
// each; Refresh reaches the inner page on top, Tick and HubChanged every inner page, and a common
// popup menu asked for by an inner page is asked for by this one. Its common-menu items are the
// ones the window shows while it is on top: those added with AddMenuItem, then the inner page's
// on top. A sub-page whose service page is not built yet is this frame with empty tabs and its
// menu items without actions; its page replaces the frame's contents when it lands.
// Main thread only.
#pragma once

#include <QList>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "ui/pages/monitor_page.h"

class QAction;
class QTabWidget;

namespace tarvel::ui::pages {

class THardwareSubPage : public TMonitorPage {
  Q_OBJECT

 public:
  // `tabsName` names the button tabs (none when empty) holding one empty tab per `tabs` caption.
  THardwareSubPage(std::string key, QString caption, const char* objectName, const char* tabsName,
                   const QStringList& tabs, QWidget* parent = nullptr);

  std::string_view Key() const override { return key_; }
  QString Caption() const override { return caption_; }
  void Refresh() override;
  void Tick() override;
  void HubChanged() override;
  QList<QAction*> MenuItems() const override;
  QList<QAction*> MenuItemsShown() const override;
  std::vector<TMonitorPage*> Selectable() const override { return inner_; }

  // The button tabs, or null.
  QTabWidget* Tabs() const { return tabs_; }
  // Puts `page` in the button tab named by its caption (a new tab when none is), owned here.
  void Place(TMonitorPage* page);
  // A common-menu item of this sub-page (its page connects the action), shown while the
  // sub-page is on top and, when `shownWhen` is given, it answers true.
  QAction* AddMenuItem(const QString& text, std::function<bool()> shownWhen = {});
  // A common-menu sub-menu of this sub-page with the given items.
  QAction* AddMenuItems(const QString& text, const QStringList& items);

 private:
  std::string key_;
  QString caption_;
  QTabWidget* tabs_ = nullptr;
  std::vector<TMonitorPage*> inner_;
  struct TMenuItem {
    QAction* action;
    std::function<bool()> shownWhen;
  };
  std::vector<TMenuItem> menu_;
};

}  // namespace tarvel::ui::pages

/*
 * Builds a sub-page as a vertical layout holding an optional QTabWidget, then lets inner pages
 * take over its tabs by caption. Place swaps a placeholder tab whose text equals the page's
 * caption for the page itself, or appends a new tab, and forwards the page's CommonMenuAsked as
 * this sub-page's own. Refresh and the shown menu items go only to the inner page whose widget is
 * current in the tabs, while Tick, HubChanged and MenuItems reach every inner page in placement
 * order. Menu entries come first from this sub-page's own list, then from its inner pages.
 */
#include "ui/pages/hardware_sub_page.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tarvel::ui::pages {

THardwareSubPage::THardwareSubPage(std::string key, QString caption, const char* objectName,
                                   const char* tabsName, const QStringList& tabs, QWidget* parent)
    : TMonitorPage(parent), key_(std::move(key)), caption_(std::move(caption)) {
  setObjectName(objectName);
  auto* v = new QVBoxLayout(this);
  // A null or empty tabsName builds no tabs here; Place creates an unnamed tab widget on first
  // use.
  if (tabsName && *tabsName) {
    tabs_ = new QTabWidget;
    tabs_->setObjectName(tabsName);
    for (const QString& t : tabs) tabs_->addTab(new QWidget, t);
    v->addWidget(tabs_);
  }
}

void THardwareSubPage::Place(TMonitorPage* page) {
  if (!tabs_) {
    tabs_ = new QTabWidget;
    layout()->addWidget(tabs_);
  }
  // If captions repeat, the last matching tab wins: with tabs "A", "B", "A" and caption "A", at
  // ends as 2.
  int at = -1;
  for (int i = 0; i < tabs_->count(); ++i) {
    if (tabs_->tabText(i) == page->Caption()) at = i;
  }
  if (at >= 0) {
    QWidget* placeholder = tabs_->widget(at);
    tabs_->removeTab(at);
    // deleteLater frees the placeholder once control returns to the event loop, after the tab has
    // been removed.
    placeholder->deleteLater();
    tabs_->insertTab(at, page, page->Caption());
  } else {
    tabs_->addTab(page, page->Caption());
  }
  inner_.push_back(page);
  connect(page, &TMonitorPage::CommonMenuAsked, this, &TMonitorPage::CommonMenuAsked);
}

void THardwareSubPage::Refresh() {
  if (!tabs_) return;
  for (TMonitorPage* p : inner_) {
    if (p == tabs_->currentWidget()) p->Refresh();
  }
}

void THardwareSubPage::Tick() {
  for (TMonitorPage* p : inner_) p->Tick();
}

void THardwareSubPage::HubChanged() {
  for (TMonitorPage* p : inner_) p->HubChanged();
}

QList<QAction*> THardwareSubPage::MenuItems() const {
  QList<QAction*> out;
  for (const TMenuItem& item : menu_) out.push_back(item.action);
  for (TMonitorPage* p : inner_) out += p->MenuItems();
  return out;
}

QList<QAction*> THardwareSubPage::MenuItemsShown() const {
  QList<QAction*> out;
  for (const TMenuItem& item : menu_) {
    // An item with no predicate is always listed; one with a predicate only while it returns true.
    if (!item.shownWhen || item.shownWhen()) out.push_back(item.action);
  }
  for (TMonitorPage* p : inner_) {
    if (tabs_ && p == tabs_->currentWidget()) out += p->MenuItemsShown();
  }
  return out;
}

QAction* THardwareSubPage::AddMenuItem(const QString& text, std::function<bool()> shownWhen) {
  auto* a = new QAction(text, this);
  menu_.push_back({a, std::move(shownWhen)});
  return a;
}

QAction* THardwareSubPage::AddMenuItems(const QString& text, const QStringList& items) {
  auto* menu = new QMenu(text, this);
  for (const QString& item : items) menu->addAction(item);
  // The sub-menu's entries belong to the QMenu, so only its menu action is listed among the
  // common-menu items.
  menu_.push_back({menu->menuAction(), {}});
  return menu->menuAction();
}

}  // namespace tarvel::ui::pages

// TMonitorPage: what one page of the monitor window is to the window that composes it.
//
// A page builds its controls in its constructor, shows hub snapshots and calls hub operations;
// it holds no hub rule and no state beyond what it shows. The window places it in the page
// tree under Caption(), knows it by Key() (SelectPage and `tarvel --page`), and calls
// Refresh() on each main tick while the page's main tab is on top and refreshing is allowed,
// Tick() on every main tick (and when the window is shown), and HubChanged() when the hub's
// state changed. A right press on a control that carries the window's common popup menu is
// announced with CommonMenuAsked. Main thread only; the hub is borrowed and outlives the page.
//
// Adding a page: one source pair under src/ui/pages deriving from TMonitorPage, and one
// placement line in TFormSocket's constructor (a hardware sub-page: in THardwarePage's).
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "hub/memo_lines.h"

class QAction;
class QColor;
class QEvent;
class QGridLayout;
class QLabel;
class QPlainTextEdit;

namespace tarvel::ui::pages {

class TMonitorPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // The page's name for SelectPage and `tarvel --page` ("sys", "net", ...).
  virtual std::string_view Key() const = 0;
  // Its tab caption ("System", "IP Address", ...).
  virtual QString Caption() const = 0;
  // Reads what the page shows from the hub and shows it.
  virtual void Refresh() {}
  // Every main tick and when the window is shown, whatever is on top and visible or not: for
  // what must follow the hub even then.
  virtual void Tick() {}
  // The hub's state that the page's switches show changed.
  virtual void HubChanged() {}
  // Every item this page adds to the window's common popup menu (a composite page: its parts'
  // too), owned by the page; and those of them shown now while it is on top (a composite page
  // answers for its part on top).
  virtual QList<QAction*> MenuItems() const { return {}; }
  virtual QList<QAction*> MenuItemsShown() const { return {}; }
  // The pages inside this one that `--page` can bring to the top by their own key.
  virtual std::vector<TMonitorPage*> Selectable() const { return {}; }

 protected:
  // For a page's event filter: a right press on `control` announces CommonMenuAsked with `memo`
  // (or null) and is taken (true); any other event is left to the caller (false).
  bool CommonMenuPress(QObject* watched, QEvent* event, const QObject* control,
                       hub::TMemoLines* memo);

 signals:
  // A right press at `globalPos` on a control with the common popup menu; `memo` is the hub
  // memo that control shows (what "Clear Memo" would clear), or null.
  void CommonMenuAsked(const QPoint& globalPos, hub::TMemoLines* memo);
};

// Shows a hub memo in a text control: its lines now, then every line added, the front lines
// trimmed and a clear. Unbinds on destruction; one mirror per memo.
class TMemoMirror {
 public:
  TMemoMirror(hub::TMemoLines& memo, QPlainTextEdit* edit);
  ~TMemoMirror();
  TMemoMirror(const TMemoMirror&) = delete;
  TMemoMirror& operator=(const TMemoMirror&) = delete;

 private:
  hub::TMemoLines& memo_;
};

// Small helpers the pages share.
// A caption in column 0 and a new value label named `name` in column 1 of `grid`'s row.
QLabel* AddValueRow(QGridLayout* grid, int row, const QString& caption, const char* name);
void SetTextIfChanged(QLabel* label, const QString& text);
// The panel colour of a frame (its window role, filled).
void SetPanelColour(QWidget* w, const QColor& colour);
QColor ButtonFace();
// Texts the controller sends are CP932; shown as they read, not as raw bytes.
QString FromController(const std::string& cp932);

}  // namespace tarvel::ui::pages

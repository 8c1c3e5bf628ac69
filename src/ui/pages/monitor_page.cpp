/*
 * Holds the shared parts of the monitor pages: the right-press check that raises CommonMenuAsked,
 * the TMemoMirror binding of a hub memo to a text edit, and small label, palette and text helpers.
 * TMemoMirror fills the edit with the memo's current lines, then installs the memo's three
 * callbacks so that added lines, front trims and clears are replayed on the edit. Its destructor
 * removes those callbacks again.
 */
#include "ui/pages/monitor_page.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "base/code_page.h"
#include "hub/memo_lines.h"

namespace tarvel::ui::pages {

bool TMonitorPage::CommonMenuPress(QObject* watched, QEvent* event, const QObject* control,
                                   hub::TMemoLines* memo) {
  if (watched != control || event->type() != QEvent::MouseButtonPress) return false;
  // The static cast rests on the event type checked just above.
  const auto* press = static_cast<QMouseEvent*>(event);
  if (press->button() != Qt::RightButton) return false;
  emit CommonMenuAsked(press->globalPosition().toPoint(), memo);
  return true;
}

TMemoMirror::TMemoMirror(hub::TMemoLines& memo, QPlainTextEdit* edit) : memo_(memo) {
  for (const auto& l : memo.Lines()) edit->appendPlainText(QString::fromStdString(l));
  // The callbacks capture only the edit pointer, so the edit must outlive the mirror that
  // installed them.
  memo.OnAdded = [edit](const std::string& line) {
    edit->appendPlainText(QString::fromStdString(line));
  };
  memo.OnRemovedFront = [edit](std::size_t n) {
    QTextCursor c(edit->document());
    c.movePosition(QTextCursor::Start);
    // Moving n blocks down from the start with the anchor kept selects the first n lines with
    // their line breaks.
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, static_cast<int>(n));
    if (c.atEnd()) c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  };
  memo.OnCleared = [edit] { edit->clear(); };
}

TMemoMirror::~TMemoMirror() {
  // Each callback is cleared so the memo stops calling into the edit once the mirror is gone.
  memo_.OnAdded = nullptr;
  memo_.OnRemovedFront = nullptr;
  memo_.OnCleared = nullptr;
}

QLabel* AddValueRow(QGridLayout* grid, int row, const QString& caption, const char* name) {
  grid->addWidget(new QLabel(caption), row, 0);
  auto* v = new QLabel;
  v->setObjectName(name);
  grid->addWidget(v, row, 1);
  return v;
}

void SetTextIfChanged(QLabel* label, const QString& text) {
  // Equal text is not set again, so refreshing with an unchanged value leaves the label untouched.
  if (label->text() != text) label->setText(text);
}

void SetPanelColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
  // Without autoFillBackground the Window colour would not be painted behind the widget.
  w->setAutoFillBackground(true);
}

QColor ButtonFace() {
  return QApplication::palette().color(QPalette::Button);
}

QString FromController(const std::string& cp932) {
  // The bytes are converted to UTF-8 first, because QString::fromStdString reads UTF-8.
  return QString::fromStdString(base::Cp932ToUtf8(cp932));
}

}  // namespace tarvel::ui::pages

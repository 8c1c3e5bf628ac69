/*
 * Gives the monitor's tool buttons fixed pixel sizes and press logging, and gives TOrvoBtn a
 * caption painted in relief. Pixels turns the size enums into pixel counts. The constructor and
 * both size setters pass those counts to the fixed-size calls, so ButtonHeight and ButtonWidth
 * match the widget's size. TOrvoBtn keeps the base behaviour and only replaces painting: the style
 * draws the frame without text, then ColoursFor picks the two caption colours.
 */
#include "ui/controls/orvo_button.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "ui/controls/operation_log.h"

namespace tarvel::ui::controls {

int Pixels(TORVOButtonHeight h) {
  switch (h) {
    case TORVOButtonHeight::H40:
      return 40;
    case TORVOButtonHeight::H60:
      return 60;
    case TORVOButtonHeight::H80:
      return 80;
  }
  // Reached only for a value outside the listed enumerators, which falls back to the smallest
  // step.
  return 40;
}

int Pixels(TORVOButtonWidth w) {
  switch (w) {
    case TORVOButtonWidth::W40:
      return 40;
    case TORVOButtonWidth::W60:
      return 60;
    case TORVOButtonWidth::W80:
      return 80;
    case TORVOButtonWidth::W120:
      return 120;
    case TORVOButtonWidth::W160:
      return 160;
    case TORVOButtonWidth::W240:
      return 240;
  }
  return 40;
}

TORVOSpeedButton::TORVOSpeedButton(const QString& caption, QWidget* parent) : QToolButton(parent) {
  setText(caption);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setFixedSize(Pixels(width_), Pixels(height_));
}

void TORVOSpeedButton::SetButtonHeight(TORVOButtonHeight h) {
  if (h == height_) return;
  height_ = h;
  setFixedHeight(Pixels(h));
  update();
}

void TORVOSpeedButton::SetButtonWidth(TORVOButtonWidth w) {
  if (w == width_) return;
  width_ = w;
  setFixedWidth(Pixels(w));
  update();
}

void TORVOSpeedButton::SetDown(bool down) {
  if (isChecked() == down) return;
  // setChecked emits toggled only; nothing that sends listens to it.
  setChecked(down);
}

void TORVOSpeedButton::JoinGroup(QButtonGroup* group) {
  SetLatched(true);
  // The button is made checkable before it joins, so an exclusive group can keep one of its
  // members checked.
  group->addButton(this);
}

void TORVOSpeedButton::mousePressEvent(QMouseEvent* event) {
  // The base handler runs first, so the press is handled before the log line is written; the
  // Append result is dropped.
  QToolButton::mousePressEvent(event);
  // The owner is the form the button sits in.
  const QWidget* form = window();
  (void)TOperationLog::Default().Append(text(), objectName(),
                                        form != nullptr ? form->objectName() : QString());
}

TOrvoBtn::TReliefColours TOrvoBtn::ColoursFor(bool enabled, bool down) {
  if (!enabled) {
    return down ? TReliefColours{QColor(0, 255, 0), QColor(0, 128, 0)}
                : TReliefColours{Qt::white, QColor(128, 128, 128)};
  }
  return down ? TReliefColours{QColor(0, 128, 0), QColor(0, 255, 0)}
              : TReliefColours{Qt::white, Qt::black};
}

void TOrvoBtn::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.text.clear();  // the caption is painted below, in relief
  p.drawComplexControl(QStyle::CC_ToolButton, option);

  const bool down = isDown() || isChecked();
  const TReliefColours c = ColoursFor(isEnabled(), down);
  const QFontMetrics fm(font());
  // Centres the caption. For a 40-pixel button and a 20-pixel caption, x = (40 - 20 - 1) / 2 + 1 =
  // 10. y is a baseline, so the ascent is added to the centred top.
  const int x = (width() - fm.horizontalAdvance(text()) - 1) / 2 + 1;
  const int y = (height() - fm.height() - 1) / 2 + 1 + fm.ascent();
  p.setPen(c.shadow);
  // The shadow is drawn first, so the text drawn over it covers all but its lower right edge.
  p.drawText(x + 2, y + 2, text());
  p.setPen(c.text);
  p.drawText(x, y, text());
}

}  // namespace tarvel::ui::controls

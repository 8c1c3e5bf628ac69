/*
 * Paints a label's text twice while AutoSize is on, a shadow copy and a main copy offset by a few
 * pixels; otherwise it leaves plain QLabel painting. EmbossFor picks both colours from the palette
 * and which copy sits at the offset. paintEvent derives the offset from the font size.
 */
#include "ui/controls/orvo_label.h"

#include <QPainter>

namespace tarvel::ui::controls {

TOrvoLabel::TOrvoLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TOrvoLabel::SetAutoSize(bool on) {
  if (on == autoSize_) return;
  autoSize_ = on;
  update();
}

TOrvoLabel::TEmboss TOrvoLabel::EmbossFor(const QColor& font, const QColor& windowText,
                                          const QColor& highlightText, bool enabled,
                                          const QColor& background) {
  // Any other font colour gets its RGB complement as the shadow, e.g. (200, 50, 0) gets (55, 205,
  // 255).
  TEmboss e{font, QColor(255 - font.red(), 255 - font.green(), 255 - font.blue()), false};
  if (font == windowText || font == QColor(Qt::black)) {
    e = {Qt::black, Qt::white, false};
  } else if (font == highlightText || font == QColor(Qt::white)) {
    e = {Qt::white, Qt::black, true};
  }
  if (!enabled) {
    e.main = background;
    e.shadow = Qt::black;
  }
  return e;
}

void TOrvoLabel::paintEvent(QPaintEvent* event) {
  if (!autoSize_) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter p(this);
  const QPalette& pal = palette();
  const TEmboss e =
      EmbossFor(pal.color(QPalette::WindowText), pal.color(QPalette::WindowText),
                pal.color(QPalette::HighlightedText), isEnabled(), pal.color(QPalette::Window));
  if (autoFillBackground()) p.fillRect(rect(), pal.color(QPalette::Window));
  const int pointSize = font().pointSize() > 0 ? font().pointSize() : font().pixelSize();
  // A 12-point font gives 12 / 24 + 1 = 1 pixel and a 24-point font gives 2. A pixel-sized font
  // uses its pixel size instead.
  const int d = pointSize / 24 + 1;
  const QRect r = contentsRect();
  const int flags = static_cast<int>(alignment());
  const QRect atOrigin = r;
  const QRect atOffset = r.translated(d, d);
  p.setPen(e.shadow);
  p.drawText(e.shadowOnTop ? atOffset : atOrigin, flags, text());
  p.setPen(e.main);
  p.drawText(e.shadowOnTop ? atOrigin : atOffset, flags, text());
}

}  // namespace tarvel::ui::controls

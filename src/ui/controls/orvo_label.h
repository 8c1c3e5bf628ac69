// TOrvoLabel: a label whose text is painted embossed while AutoSize is on (the default).
//
// Main and shadow colours come from the font colour: black (or the window-text colour) has a
// white shadow; white (or the highlight-text colour) a black one, drawn in the reverse order;
// any other colour the RGB complement. Disabled: the background colour with a black shadow. The
// offset is font size / 24 + 1 pixels. Main thread only.
#pragma once

#include <QColor>
#include <QLabel>

namespace tarvel::ui::controls {

class TOrvoLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TOrvoLabel(const QString& text = {}, QWidget* parent = nullptr);

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);

  struct TEmboss {
    QColor main;
    QColor shadow;
    bool shadowOnTop;  // the white case: shadow at the offset, main text at the origin
  };
  static TEmboss EmbossFor(const QColor& font, const QColor& windowText,
                           const QColor& highlightText, bool enabled, const QColor& background);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool autoSize_ = true;
};

}  // namespace tarvel::ui::controls

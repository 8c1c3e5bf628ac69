/*
 * Formats a value in exponent notation and paints it as a larger mantissa with "x10", a smaller
 * raised exponent and a unit. ShownText, LayoutWidth and paintEvent each call Format afresh, so
 * the tooltip, the size and the picture follow the same stored fields. Every setter ends in
 * Changed, which refixes the size and tooltip and repaints.
 */
#include "ui/controls/power_label.h"

#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace tarvel::ui::controls {
namespace {

// Bounds that keep a formatted value short whatever a caller puts in the form.
constexpr int kMaxWidth = 40;
constexpr int kMaxPrecision = 17;

QFont Sized(QFont f, int delta) {
  // A font sized in pixels reports point size -1, so 8 points is used as the base then.
  const int size = f.pointSize() > 0 ? f.pointSize() : 8;
  f.setPointSize(size + delta);
  return f;
}

}  // namespace

QString TPowerLabel::CheckedForm(const QString& form) {
  // Accepts up to two width digits and one or two precision digits before 'e', such as "%8.3e" or
  // "%.2e". A form with 'f' or with a flag such as '-' falls back to the default.
  static const QRegularExpression kExponentForm(R"(^%(\d{0,2})\.(\d{1,2})e$)");
  const QRegularExpressionMatch m = kExponentForm.match(form);
  if (!m.hasMatch()) return kDefaultForm;
  if (m.captured(1).toInt() > kMaxWidth || m.captured(2).toInt() > kMaxPrecision) {
    return kDefaultForm;
  }
  return form;
}

std::optional<TPowerLabel::TParts> TPowerLabel::Format(double value, const QString& unitForm,
                                                       bool permitMinus) {
  if (!std::isfinite(value)) return std::nullopt;
  if (!(value > 0) && !permitMinus) return std::nullopt;
  // Only a checked form reaches snprintf, so its one conversion always matches the single double
  // argument.
  const QByteArray form = CheckedForm(unitForm).toLatin1();
  char buf[96];
  const int n = std::snprintf(buf, sizeof buf, form.constData(), value);
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return std::nullopt;
  // Trimming drops the padding a width adds, e.g. "%12.1e" gives "     5.1e-05".
  const QString s = QString::fromLatin1(buf, n).trimmed();
  const qsizetype e = s.indexOf(QLatin1Char('e'));
  if (e < 0) return std::nullopt;
  TParts parts{s.left(e), {}};
  QString exponent = s.mid(e + 1);
  QString sign;
  if (exponent.startsWith('+')) {
    exponent.remove(0, 1);
  } else if (exponent.startsWith('-')) {
    sign = "-";
    exponent.remove(0, 1);
  }
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove(0, 1);
  parts.exponent = sign + exponent;
  return parts;
}

TPowerLabel::TPowerLabel(QWidget* parent) : QWidget(parent) {
  Changed();
}

void TPowerLabel::SetBorderColor(const QColor& c) {
  borderColor_ = c;
  Changed();
}
void TPowerLabel::SetBorderWidth(int w) {
  borderWidth_ = w;
  Changed();
}
void TPowerLabel::SetBorderpenstyle(Qt::PenStyle style) {
  penStyle_ = style;
  Changed();
}
void TPowerLabel::SetShowBorder(bool on) {
  showBorder_ = on;
  Changed();
}
void TPowerLabel::SetWakuDef(bool on) {
  wakuDef_ = on;
  Changed();
}
void TPowerLabel::SetVacData(double v) {
  vacData_ = v;
  Changed();
}
void TPowerLabel::SetUnitForm(const QString& form) {
  unitForm_ = CheckedForm(form);
  Changed();
}
void TPowerLabel::SetUnitTitle(const QString& title) {
  unitTitle_ = title;
  Changed();
}
void TPowerLabel::SetPermitMinus(bool on) {
  permitMinus_ = on;
  Changed();
}

void TPowerLabel::Changed() {
  // The height is the font's point size plus 12, which leaves room for the raised exponent above
  // the big text's baseline at 4 + ascent.
  setFixedSize(LayoutWidth() + 2, QFontInfo(font()).pointSize() + 12);
  setToolTip(ShownText());
  update();
}

QString TPowerLabel::ShownText() const {
  const std::optional<TParts> parts = Format(vacData_, unitForm_, permitMinus_);
  if (!parts) return "*****";
  return parts->mantissa + "x10^" + parts->exponent + " " + unitTitle_;
}

int TPowerLabel::LayoutWidth() const {
  const QFontMetrics big(Sized(font(), 2));
  const QFontMetrics small(font());
  const std::optional<TParts> parts = Format(vacData_, unitForm_, permitMinus_);
  if (!parts) return big.horizontalAdvance("*****");
  return big.horizontalAdvance(parts->mantissa + "x10") + small.horizontalAdvance(parts->exponent) +
         big.horizontalAdvance(unitTitle_);
}

QSize TPowerLabel::sizeHint() const {
  return size();
}

void TPowerLabel::paintEvent(QPaintEvent*) {
  // With ShowBorder off nothing is painted, text included; WakuDef then decides only whether the
  // frame is drawn.
  if (!showBorder_) return;
  QPainter p(this);
  if (wakuDef_) {
    QPen pen(borderColor_, borderWidth_, penStyle_);
    p.setPen(pen);
    // Shrinking the rectangle by one keeps the pen's right and bottom edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  p.setPen(palette().color(QPalette::WindowText));
  const QFont big = Sized(font(), 2);
  const QFontMetrics bigM(big);
  const QFontMetrics smallM(font());
  const std::optional<TParts> parts = Format(vacData_, unitForm_, permitMinus_);
  if (!parts) {
    p.setFont(big);
    p.drawText(0, 4 + bigM.ascent(), "*****");
    return;
  }
  int x = 0;
  p.setFont(big);
  const QString lead = parts->mantissa + "x10";
  p.drawText(x, 4 + bigM.ascent(), lead);
  x += bigM.horizontalAdvance(lead);
  p.setFont(font());
  // The exponent's baseline is its own ascent, so its top meets the widget's top, above the big
  // text.
  p.drawText(x, smallM.ascent(), parts->exponent);
  x += smallM.horizontalAdvance(parts->exponent);
  p.setFont(big);
  p.drawText(x, 4 + bigM.ascent(), unitTitle_);
}

}  // namespace tarvel::ui::controls

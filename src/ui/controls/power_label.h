// TPowerLabel: a pressure as a mantissa, "x10", a raised power of ten and a unit.
//
// The value is formatted with UnitForm, which must be an exponent format "%[w].[p]e" (any other
// text is replaced by "%3.1e"); the exponent loses its "+" and its leading zeros ("5.1E-005"
// shows 5.1 x10 -5). A value of 0 or below shows "*****" unless PermitMinus is set; a value that
// is not finite always does. The frame is drawn while ShowBorder and WakuDef are set. Every
// setter stores its value and repaints at once; the label sizes itself to what it shows.
// Main thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace tarvel::ui::controls {

class TPowerLabel : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kDefaultForm = "%3.1e";

  // The two parts shown, or nullopt for "*****".
  struct TParts {
    QString mantissa;
    QString exponent;
    bool operator==(const TParts&) const = default;
  };
  static std::optional<TParts> Format(double value, const QString& unitForm, bool permitMinus);
  // `form` when it is an exponent format, else the default.
  static QString CheckedForm(const QString& form);

  explicit TPowerLabel(QWidget* parent = nullptr);

  QColor BorderColor() const { return borderColor_; }
  void SetBorderColor(const QColor& c);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int w);
  // Applied to the pen, not stored.
  void SetBorderpenstyle(Qt::PenStyle style);
  bool ShowBorder() const { return showBorder_; }
  void SetShowBorder(bool on);
  bool WakuDef() const { return wakuDef_; }
  void SetWakuDef(bool on);
  double VacData() const { return vacData_; }
  void SetVacData(double v);
  QString UnitForm() const { return unitForm_; }
  void SetUnitForm(const QString& form);
  QString UnitTitle() const { return unitTitle_; }
  void SetUnitTitle(const QString& title);
  bool PermitMinus() const { return permitMinus_; }
  void SetPermitMinus(bool on);

  // What it shows as one line ("5.1x10^-5 Pa", "*****"), for tests and tooltips.
  QString ShownText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Changed();
  int LayoutWidth() const;

  QColor borderColor_ = Qt::black;
  int borderWidth_ = 1;
  Qt::PenStyle penStyle_ = Qt::SolidLine;
  bool showBorder_ = true;
  bool wakuDef_ = true;
  double vacData_ = 5.1E-5;
  QString unitForm_ = kDefaultForm;
  QString unitTitle_ = "Pa";
  bool permitMinus_ = false;
};

}  // namespace tarvel::ui::controls

// TORVOSpeedButton and TOrvoBtn: the monitor window's own buttons.
//
// TORVOSpeedButton is a tool button with fixed size steps (ButtonHeight, ButtonWidth; 40 x 40
// when created) that writes every mouse press, any button, into the operation log after the
// press itself was handled. A latched button (SetLatched) stays down until pressed again; buttons
// that joined one exclusive group release each other when one goes down (until then all may be
// up); a non-exclusive group lets several be down. Setting SetDown from code never emits
// `clicked` (pages follow the machine's state with it on refresh); only a user's press does.
//
// TOrvoBtn paints its caption with a coloured relief: a shadow two pixels down and right, then
// the text, in colours by state (up: white/black; disabled: white/grey; disabled and down:
// lime/green; down: green/lime). Main thread only.
#pragma once

#include <QColor>
#include <QToolButton>

class QButtonGroup;

namespace tarvel::ui::controls {

enum class TORVOButtonHeight { H40, H60, H80 };
enum class TORVOButtonWidth { W40, W60, W80, W120, W160, W240 };

int Pixels(TORVOButtonHeight h);
int Pixels(TORVOButtonWidth w);

class TORVOSpeedButton : public QToolButton {
  Q_OBJECT

 public:
  explicit TORVOSpeedButton(const QString& caption = {}, QWidget* parent = nullptr);

  TORVOButtonHeight ButtonHeight() const { return height_; }
  TORVOButtonWidth ButtonWidth() const { return width_; }
  void SetButtonHeight(TORVOButtonHeight h);
  void SetButtonWidth(TORVOButtonWidth w);

  // A latched button toggles down and up with each press.
  void SetLatched(bool on) { setCheckable(on); }
  bool Down() const { return isChecked(); }
  // Programmatic: no `clicked`, nothing sent.
  void SetDown(bool down);

  // Latched, and one of `group` (exclusive or not, as the group is set).
  void JoinGroup(QButtonGroup* group);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TORVOButtonHeight height_ = TORVOButtonHeight::H40;
  TORVOButtonWidth width_ = TORVOButtonWidth::W40;
};

class TOrvoBtn : public TORVOSpeedButton {
  Q_OBJECT

 public:
  using TORVOSpeedButton::TORVOSpeedButton;

  struct TReliefColours {
    QColor shadow;
    QColor text;
  };
  static TReliefColours ColoursFor(bool enabled, bool down);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarvel::ui::controls

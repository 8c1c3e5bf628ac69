// TForm_StageUpConfirm: the operator's confirmation before the stage sequencer raises Z.
//
// A non-modal dialog on top of every window, without system buttons: caption "Confirmation",
// a yellow panel with the question and "O.K." and "Cancel". Escape answers O.K. (as the
// keyboard always did); a window manager's close counts as Cancel. Asking an upward move of
// less than one micrometre answers O.K. at once without showing anything. The sequencer polls
// Answer() on its steps; Withdraw() hides a dialog whose sequence ended. Main thread only.
#pragma once

#include <QDialog>

#include "sequencers/stage_up_confirm.h"

class QLabel;
class QPushButton;

namespace tarvel::ui {

class TForm_StageUpConfirm final : public QDialog, public sequencers::TStageUpConfirm {
  Q_OBJECT

 public:
  explicit TForm_StageUpConfirm(QWidget* parent = nullptr);

  void Ask(double zTarget, double currentZ) override;
  TAnswer Answer() const override { return answer_; }
  void Withdraw() override;

  QLabel* Message() const { return message_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Finish(TAnswer a);

  TAnswer answer_ = TAnswer::kNone;
  bool withdrawing_ = false;
  QLabel* message_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace tarvel::ui

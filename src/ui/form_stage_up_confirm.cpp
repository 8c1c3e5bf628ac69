/*
 * Shows a non-modal yellow confirmation before the stage moves up, and records the answer in
 * answer_. Ask skips the dialog for moves of less than 0.001 mm. Finish records OK or Cancel from
 * the buttons, Withdraw hides without answering, and closeEvent turns an unanswered close into
 * Cancel.
 */
#include "ui/form_stage_up_confirm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <cstdio>

namespace tarvel::ui {

namespace {
QFont BoldArial() {
  QFont f("Arial");
  f.setPixelSize(19);
  f.setBold(true);
  return f;
}
}  // namespace

TForm_StageUpConfirm::TForm_StageUpConfirm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
  setWindowTitle("Confirmation");
  setModal(false);
  setFixedSize(392, 146);
  auto* panel = new QFrame(this);
  panel->setObjectName("PnlConfirm");
  panel->setGeometry(0, 0, 392, 146);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, Qt::yellow);
  panel->setPalette(pal);
  message_ = new QLabel("Stage Up to OK ?", panel);
  message_->setObjectName("LblMessage");
  message_->setFont(BoldArial());
  message_->setStyleSheet("color: black");
  message_->setGeometry(16, 8, 368, 72);
  ok_ = new QPushButton("O.K.", panel);
  ok_->setObjectName("BtnOK");
  ok_->setFont(BoldArial());
  ok_->setGeometry(40, 96, 120, 40);
  cancel_ = new QPushButton("Cancel", panel);
  cancel_->setObjectName("BtnCancel");
  cancel_->setFont(BoldArial());
  cancel_->setGeometry(232, 96, 120, 40);
  connect(ok_, &QPushButton::clicked, this, [this] { Finish(TAnswer::kOk); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Finish(TAnswer::kCancel); });
}

void TForm_StageUpConfirm::Ask(double zTarget, double currentZ) {
  // Inputs are in thousandths of a millimetre. zTarget 12500 and currentZ 12000 give up = 0.5,
  // shown as "Stage move up to 12.500 (+0.500) mm".
  const double up = (zTarget - currentZ) / 1000.0;
  // A move down, or a move up by less than 0.001 mm, needs no confirmation and counts as OK at
  // once.
  if (up < 0.001) {
    answer_ = TAnswer::kOk;
    return;
  }
  // Cleared before showing, so an earlier answer does not stand for this question.
  answer_ = TAnswer::kNone;
  char buf[128];
  std::snprintf(buf, sizeof buf, "Stage move up to %5.3f (+%5.3f) mm\n     Continue OK ?",
                zTarget / 1000.0, up);
  message_->setText(buf);
  show();
  raise();
  activateWindow();
}

void TForm_StageUpConfirm::Withdraw() {
  withdrawing_ = true;
  hide();
  withdrawing_ = false;
}

void TForm_StageUpConfirm::Finish(TAnswer a) {
  answer_ = a;
  hide();
}

void TForm_StageUpConfirm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Escape finishes with kOk, in place of QDialog's own Escape handling.
    Finish(TAnswer::kOk);
    return;
  }
  QDialog::keyPressEvent(e);
}

void TForm_StageUpConfirm::closeEvent(QCloseEvent* e) {
  // While Withdraw runs, or once an answer exists, the answer is left as it is.
  if (!withdrawing_ && answer_ == TAnswer::kNone) answer_ = TAnswer::kCancel;
  QDialog::closeEvent(e);
}

}  // namespace tarvel::ui

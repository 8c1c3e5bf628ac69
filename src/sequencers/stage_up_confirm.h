// TStageUpConfirm: how the stage sequencer asks the operator before it raises Z.
//
// The sequencer opens a question with the Z target and polls the answer on its next steps;
// nothing waits. The window's dialog (ui/form_stage_up_confirm.h) answers when a display is
// there; THeadlessStageUpConfirm stands in without one and refuses every upward move, saying
// why in the log, so a sequence that needs the operator ends without moving Z. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace tarvel::sequencers {

class TStageUpConfirm {
 public:
  enum class TAnswer { kNone, kOk, kCancel };
  virtual ~TStageUpConfirm() = default;
  // Shows the question for an upward move to `zTarget` from `currentZ` (micrometres).
  virtual void Ask(double zTarget, double currentZ) = 0;
  virtual TAnswer Answer() const = 0;
  // The sequence ended while the question was open: take it down without an answer.
  virtual void Withdraw() = 0;
};

class THeadlessStageUpConfirm final : public TStageUpConfirm {
 public:
  explicit THeadlessStageUpConfirm(std::function<void(const std::string&)> log)
      : log_(std::move(log)) {}
  void Ask(double zTarget, double currentZ) override;
  TAnswer Answer() const override { return TAnswer::kCancel; }
  void Withdraw() override {}

 private:
  std::function<void(const std::string&)> log_;
};

}  // namespace tarvel::sequencers

// TDispatcher: where every complete controller frame goes, and the publication pass after it.
//
// The link manager calls Dispatch once per frame and then PublishChanges, always in that order,
// whatever unit the frame was for. Dispatch gives the frame to the one unit model its unit id
// selects (the table below, built once from TUnitModels); a row marked mode-2-only drops every
// frame whose mode is not 2 before the model sees it. Frames of units without a model, and frames
// without payload, are read and reach no model.
//
// PublishChanges runs the publication pass after every frame: twenty steps in a fixed order,
// each reading one model's test-and-clear flag (a model with nothing new answers false), copying
// what changed into the shared records, raising and clearing the hardware alarms and announcing
// changes through the notification port, which writes the alarm flags and announces only what
// the record took. Every step runs whether or not an earlier one
// found a change. PublishChanges lists the steps and tests their flags; the bodies of the larger
// ones live in publish_units.cpp (stage, aperture, scan, ion) and publish_boards.cpp (the Hard3
// and Hard2 I/O boards, the optics block).
// Besides the twenty, the pass writes the scan words of the monitor record (scan state, running,
// scan state 2) when the scan model flags them, before the scan notifications of step 6, so a
// client told "scan started" reads it running; and the CPD unit report when the CPD model flags
// it.
// Frame listeners (AddFrameListener: tools, tests, diagnostics) see every frame after its model.
//
// Mendings: a magnification code outside the 24-entry field-width table publishes nothing and is
// counted (BadMagCodes); machine data floored into DAC codes saturate. A non-finite real is never
// published in the optics block: that value keeps what it last published. Record writes of a
// step go to each record in as few mutex holds as its writers allow. A step whose record write
// failed (a peer held the mutex past the wait, or there is no record) runs again with the next
// pass, whether or not its model flags a new change, until its write lands; after one such
// time-out in a pass, the retried steps after it wait for the next pass, so a held record costs a
// frame one mutex wait there. Steps that also decide alarms (stage, IOS) publish again with the
// model's next change.
//
// Borrows the models, the records, the link and the notification port, which must outlive it
// (the link and the port may be constructed after it: the references are only used once frames
// flow). Main thread only; nothing
// here waits.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/notification_port.h"
#include "link/frame_receiver.h"
#include "link/publication_link.h"
#include "model/unit_model.h"
#include "model/unit_models.h"
#include "shm/shared_records.h"

namespace tarvel::link {

// The second and third byte of the packed magnification code.
struct TMagCodeBytes {
  std::int32_t second = 0;
  std::int32_t third = 0;
};

class TDispatcher {
 public:
  enum class TModeRule : std::uint8_t {
    kModeTwoOnly,  // the model reads reports only
    kPerItem,      // the model's item handlers check the mode themselves
    kAnyMode,
  };
  struct TRow {
    std::int32_t unit = 0;
    model::TUnitModel* model = nullptr;
    TModeRule rule = TModeRule::kModeTwoOnly;
  };
  static constexpr std::int32_t kMaxUnit = 31;
  using FrameListener = std::function<void(const ReceivedFrame& frame)>;

  static constexpr int kMagCodes = 24;  // entries of the field-width table

  TDispatcher(model::TUnitModels& models, shm::TSharedRecords& records, TPublicationLink& link,
              base::TNotificationPort& notify);
  TDispatcher(const TDispatcher&) = delete;
  TDispatcher& operator=(const TDispatcher&) = delete;

  // `frame` and its spans are valid only during the call. `nowNs` (base::MonotonicNs) is when
  // the link read the frame off its socket; the models and the listeners (FrameTimeNs) take it
  // rather than read the clock again.
  void Dispatch(const ReceivedFrame& frame, std::int64_t nowNs);
  // The same, reading the clock itself.
  void Dispatch(const ReceivedFrame& frame);
  // The monotonic time of the frame being (or last) dispatched; 0 before the first.
  std::int64_t FrameTimeNs() const { return frameNs_; }
  void PublishChanges();

  // The row of `unit`, or nullptr when no model reads that unit.
  const TRow* Row(std::int32_t unit) const;
  // Several listeners may watch; each is called in the order added.
  void AddFrameListener(FrameListener listener) { listeners_.push_back(std::move(listener)); }
  std::int64_t Publications() const { return publications_; }

  // Bit k of `bits` is the reported state of alarm first + k (first..last within 1..150, at
  // most 32 alarms). Raises 1150 or 1151 for each alarm that changes (alarm 9 is held back by
  // the vacuum operation flags; alarm 15 follows the sub-chamber state on every call its bit is
  // set), then one 1145 when any alarm was raised.
  void UpdateAlarmRange(std::uint32_t bits, int first, int last);
  // Publishes a magnification code: field value, packed code, 1138. A code outside 0..23
  // publishes nothing and is counted; returns whether it was published.
  bool ProcessMagCode(std::int32_t code);
  std::int64_t BadMagCodes() const { return badMagCodes_; }
  // The second and third byte of the packed magnification code, as ProcessMagCode left them.
  TMagCodeBytes MagCodeBytes() const { return magCodeBytes_; }
  // A DAC code as a value over low..high (`bits` 1..31; others give low). A code of 2^bits - 1 or
  // more gives high; a negative code falls below low, as the formula does.
  static double DacToValue(std::int32_t code, int bits, double low, double high);
  // floor(v) as a DAC code, saturated to the 32-bit range; nothing for NaN and infinities.
  static std::optional<std::int32_t> FloorToCode(double v);

 private:
  // The bodies of the publication steps that do more than notify, run by PublishChanges when
  // the step's flag was set (the step numbers of PublishChanges).
  void PublishStage();       // 4
  void PublishAperture();    // 5
  void PublishScanWords();   // before 6
  void PublishScanStatus();  // 6
  void PublishIonReport();   // 10
  void PublishIonState();    // 11
  void PublishHard3Power();  // 13
  void PublishHard3Ios();    // 14
  void PublishHard3EGun();   // 15
  void PublishHard3Eos();    // 17
  void PublishHard2();       // 19
  void PublishCpdReport();   // after 20

  bool AlarmSet(int n);
  // Through the port; true when the record took the flag (and so it was announced).
  bool RaiseAlarm(int n, base::TAlarmNotice notice = base::TAlarmNotice::kSet);
  void ClearAlarm(int n);  // 1151 when the record took it
  // Step 4's rule for an alarm that follows a condition, with its flag already read (`set`):
  // raised once when it starts, cleared once when it ends.
  void FollowAlarm(int n, bool on, bool set);
  // The sub-chamber rule of alarm 15; true when it raised the alarm.
  bool SubChamberRule();
  // The optics block (monitor code 9) from the Hard3 boards or the Hard2 values.
  shm::OpticsBlock Hard3OpticsBlock(int board) const;
  shm::OpticsBlock Hard2OpticsBlock() const;
  // Replaces each non-finite value of `block` by the one last published there.
  void KeepFinite(shm::OpticsBlock& block) const;
  // Writes an optics block; remembers its values when it landed.
  base::Status WriteOptics(const shm::OpticsBlock& block);
  std::int32_t PackMagCode(std::int32_t code) const;

  // Steps whose record write failed, run again by the next pass.
  enum TRetry : std::uint8_t {
    kRetryScanWords,
    kRetryIonReport,
    kRetryIonState,
    kRetryPower,
    kRetryEGun,
    kRetryEos,
    kRetryHard2,
    kRetryCpd,
    kRetryCount,
  };
  // Whether a step runs: its model flagged a change (`changed`, already taken) or its last write
  // failed. Clears the retry mark; the step sets it again through Landed. Once a write of this
  // pass timed out on a record's mutex, a due step is put off to the next pass instead.
  bool Due(TRetry step, bool changed);
  void Landed(TRetry step, const base::Status& st);

  model::TUnitModels& models_;
  shm::TSharedRecords& records_;
  TPublicationLink& link_;
  base::TNotificationPort& notify_;
  std::array<TRow, kMaxUnit + 1> rows_{};  // by unit id; a null model: no model reads it
  std::vector<FrameListener> listeners_;
  std::int64_t publications_ = 0;  // passes run
  std::int64_t frameNs_ = 0;       // FrameTimeNs
  std::int64_t badMagCodes_ = 0;
  std::int32_t publishedMagCode_ = 0;  // the packed code ProcessMagCode last published
  TMagCodeBytes magCodeBytes_;
  // The optics values as last published (the extended indexes; 0 before any).
  std::array<double, shm::kOpticsIndexCount> publishedOptics_{};
  std::array<bool, kRetryCount> retry_{};
  bool passWaited_ = false;  // a write of this pass timed out on a mutex
};

}  // namespace tarvel::link

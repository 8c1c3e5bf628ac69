/*
 * Runs the Hard3 page's work without a window, driven by the hub's phase-3, phase-4 and main-tick
 * signals. Phase 3 presses " Load " and copies the optics constants into the monitor record. Each
 * phase-4 step polls board changes and, while " Load " is down, sends one differing constant per
 * step until FinishDownload writes the derived DACs and set values and releases it. Data page
 * writes, the DAC loop check, the wobbler and the bipolar output turn page values into commands.
 * In debug mode the DAC and DO writes go into the model's images.
 */
#include "services/hard3_services.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "config/sys_init_data.h"
#include "hub/socket_hub.h"
#include "link/orvo_commands.h"
#include "model/orvo_hard3_info.h"
#include "model/orvo_monit_sem_info.h"
#include "model/unit_models.h"
#include "shm/shared_records.h"

namespace tarvel::services {
namespace {

using model::TOrvoHard3Info;

constexpr int kMaxWord = 0xFFFF;
constexpr int kEocUnit = 10;
constexpr int kIos2OpticsType = 1;

// Keeps unit * 256 + channel inside 0..4095 for every caller that builds an address from the page.
bool ValidAddress(int unit, int channel) {
  return unit >= 0 && unit < THard3Services::kUnits && channel >= 0 &&
         channel < THard3Services::kChannelsPerUnit;
}

base::Status BadAddress(int unit, int channel) {
  return base::Status::InvalidArgument("Hard3 unit " + std::to_string(unit) + " channel " +
                                       std::to_string(channel) + " is not an I/O channel");
}

// A constant as a DAC count: rounded and kept to a 16-bit word; NaN gives nothing.
std::optional<int> DacCount(double v) {
  // A NaN constant yields no count, so FinishDownload skips that DAC instead of writing a made-up
  // value.
  if (std::isnan(v)) return std::nullopt;
  // Example: 12.6 gives 13, -3 gives 0 and 70000 gives 65535.
  return static_cast<int>(std::clamp(std::round(v), 0.0, static_cast<double>(kMaxWord)));
}

}  // namespace

THard3Services::THard3Services(hub::TSocketHub& hub, model::TOrvoHard3Info& hard3,
                               link::TOrvoCommands& commands)
    : hub_(hub), hard3_(hard3), commands_(commands) {
  // These connections are the only callers of the phase steps and the loop tick, so the object
  // must be constructed before the hub starts stepping.
  connect(&hub, &hub::TSocketHub::Phase3Step, this, [this] { Phase3Step(); });
  connect(&hub, &hub::TSocketHub::Phase4Step, this, [this] { Phase4Step(); });
  connect(&hub, &hub::TSocketHub::MainTick, this, [this] { DacCheckTick(Clock::now()); });
}

std::string THard3Services::DataDir() const {
  base::Result<std::string> dir = hub_.InitData().DataDirOf(hub_.MachineType());
  // A folder lookup that fails becomes an empty string, and every caller reads empty as "no data
  // folder".
  return dir.ok() ? *dir : std::string();
}

// ---- constant data

base::Status THard3Services::PressLoad(bool down) {
  // Releasing only clears the flag; any constants not yet sent stay unsent.
  loadDown_ = down;
  if (!down) return base::Status::Ok();
  model::THard3DataInfo& data = hard3_.DataInfo();
  const std::string dir = DataDir();
  std::error_code ec;
  // The error_code form of exists does not throw; on an error it returns false, so an unreadable
  // folder takes the first-start path too.
  if (!dir.empty() &&
      !std::filesystem::exists(std::filesystem::path(dir) / model::THard3DataInfo::kFileName, ec)) {
    // First start: there is nothing to download, and the controller's constants may not have
    // arrived yet, so the files are written once its machine data has settled, not now.
    loadDown_ = false;
    filesPending_ = true;
    constStatus_ = "no Hard3 constant file yet: written once the controller's constants settle";
    return base::Status::Ok();
  }
  base::Status s = dir.empty() ? base::Status::Unavailable("Hard3 constants: no data folder")
                               : data.LoadConstants(dir);
  // The cursor is reset whether or not the read worked, so the next walk always begins at the
  // first constant.
  data.ResetCursor();
  if (!s.ok()) {
    // A table read in part would send the constants it missed: nothing is downloaded.
    loadDown_ = false;
    constStatus_ = "Hard3 constants not loaded: " + s.message();
    hub_.AddListMessage(constStatus_);
    return s;
  }
  constStatus_.clear();
  return s;
}

base::Status THard3Services::Save() {
  // Mid-download the controller still holds the old values: writing them now would overwrite
  // the file being downloaded.
  if (loadDown_) return base::Status::Unavailable("Hard3 constants are being loaded");
  const std::string dir = DataDir();
  base::Status s = dir.empty() ? base::Status::Unavailable("no data folder")
                               : hard3_.DataInfo().WriteConstantFiles(dir);
  if (!s.ok()) {
    constStatus_ = "Hard3 constants not saved: " + s.message();
    hub_.AddListMessage(constStatus_);
  }
  return s;
}

void THard3Services::Phase3Step() {
  // Machine type 1 takes no constant data: neither the load nor the monitor copy runs.
  if (hub_.MachineType() == 1) return;
  (void)PressLoad(true);
  StoreOpticsConstants();
}

void THard3Services::StoreOpticsConstants() {
  const bool ios2Configured = hub_.InitData().OpticsType() == kIos2OpticsType;
  // In debug mode no boards report, so the configured optics type decides; otherwise it is IOS2
  // only when the IOS2 board is present and the IOS board is absent.
  const bool ios2Unit = hub_.DebugMode() ? ios2Configured
                                         : hard3_.IsBoardPresent(TOrvoHard3Info::kIos2) &&
                                               !hard3_.IsBoardPresent(TOrvoHard3Info::kIos);
  const model::THard3DataInfo& data = hard3_.DataInfo();
  auto c = [&](int unit, int i) { return data.GetConstant(unit, i); };
  base::Status s;
  if (ios2Unit) {
    // An IOS2 board under a configuration that is not IOS2 stores nothing at all, not even the IOS
    // constants.
    if (!ios2Configured) return;
    constexpr int u = TOrvoHard3Info::kIos2;
    // IOS2 takes constants 0, 1, 12 and 13 where IOS takes 0, 1, 2 and 3; both use the model's
    // reference acceleration voltage in third place.
    s = hub_.Records().Monitor.SetHard3Constants(c(u, 0), c(u, 1), hard3_.RefAccV(), c(u, 12),
                                                 c(u, 13));
  } else {
    constexpr int u = TOrvoHard3Info::kIos;
    s = hub_.Records().Monitor.SetHard3Constants(c(u, 0), c(u, 1), hard3_.RefAccV(), c(u, 2),
                                                 c(u, 3));
  }
  if (!s.ok())
    hub_.AddListMessage("Hard3 constants not stored in the monitor record: " + s.message());
}

void THard3Services::Phase4Step() {
  bool appeared = false;
  // The |= form takes every board's flag even after one is found, so no raised flag is left for
  // the next step.
  for (int b = 0; b < TOrvoHard3Info::kBoards; ++b) appeared |= hard3_.TakeBoardChanged(b);
  // One status request covers any number of boards that appeared in the same step.
  if (appeared) (void)commands_.CmdHard3StatusRequest();
  if (hub_.MachineType() != 1) ConstantUpdate();
}

void THard3Services::ConstantUpdate() {
  // Taking the flag clears it, so each settled report is counted once.
  if (hard3_.TakeMachineDataReady()) {
    ++updateCount_;
    // The first settled report is the start-up one; later ones are changes worth keeping.
    if (updateCount_ >= 2 || filesPending_) savePending_ = true;
  }
  // A save asked for during a download waits here until " Load " is released, because Save refuses
  // while it is down.
  if (savePending_ && !loadDown_) {
    savePending_ = false;
    // filesPending_ stays set when the save fails, so the next settled report asks for the save
    // again.
    if (Save().ok()) filesPending_ = false;
  }
  if (!loadDown_) return;
  model::THard3DataInfo& data = hard3_.DataInfo();
  // Only one constant is sent per phase-4 step, which spreads a long download over many steps.
  if (data.NextDifference()) {
    const int unit = data.CursorUnit();
    const int index = data.CursorIndex();
    const double value = data.CursorValue();
    const base::Status s = commands_.CmdHard3MachineData(unit, index, value);
    // What the server last set is the current constant until the controller reports otherwise,
    // so the walk moves on instead of sending the same constant on every tick.
    if (s.ok()) {
      data.SetConstant(unit, index, value);
    } else {
      constStatus_ = "Hard3 constant download stopped: " + s.message();
      loadDown_ = false;
    }
    return;
  }
  // Reached only on a step where " Load " is down and no differing constant is left.
  FinishDownload();
}

void THard3Services::FinishDownload() {
  const model::THard3DataInfo& data = hard3_.DataInfo();
  if (hard3_.IsBoardPresent(TOrvoHard3Info::kIos)) {
    static constexpr std::array<int, 6> kIosDacs = {781, 782, 783, 784, 789, 790};
    for (std::size_t i = 0; i < kIosDacs.size(); ++i) {
      // Constants 4 to 9 of the IOS unit feed the six DACs in order, so the DAC at index 0 gets
      // constant 4.
      const std::optional<int> v =
          DacCount(data.GetConstant(TOrvoHard3Info::kIos, static_cast<int>(i) + 4));
      if (v) (void)commands_.CmdHard3SetDac(kIosDacs[i], *v);
    }
  }
  const std::uint16_t semStatus = hub_.Models().MonitSem.Words()[0];
  // The EOS set values are sent only while bit 0 of the first monitor word is clear.
  if (hard3_.IsBoardPresent(TOrvoHard3Info::kEos) && (semStatus & 1) == 0) {
    // AccV, ExtV, SupV and the filament, each by its own channel's full scale.
    static constexpr std::array<int, 4> kEosConstants = {7, 10, 11, 12};
    for (std::size_t ch = 0; ch < kEosConstants.size(); ++ch) {
      const double v = data.GetConstant(TOrvoHard3Info::kEos, kEosConstants[ch]);
      (void)commands_.CmdMonSemSetV(
          static_cast<std::uint16_t>(ch),
          model::TOrvoMonitSemInfo::EncodeSetValue(static_cast<int>(ch), v));
    }
  }
  (void)PressLoad(false);
}

// ---- Data page

base::Status THard3Services::WriteDac(int unit, int channel, int value) {
  // WriteDac does not check the address itself; DataSet and StartDacCheck check it first. Example:
  // unit 3 channel 10 gives 778.
  const int address = unit * kChannelsPerUnit + channel;
  if (hub_.DebugMode()) {
    hard3_.SetDacImage(address, static_cast<std::uint16_t>(value));
    return base::Status::Ok();
  }
  // The EOC unit's channels 4 and 5 take the wide write.
  if (unit == kEocUnit && (channel == 4 || channel == 5)) {
    return commands_.CmdHard3SetDac2(address, value);
  }
  return commands_.CmdHard3SetDac(address, value);
}

base::Status THard3Services::DataSet(int unit, int kind, int channel, std::int64_t value) {
  if (!ValidAddress(unit, channel)) return BadAddress(unit, channel);
  // The range is checked on the 64-bit value before it is narrowed, so 70000 is refused rather
  // than wrapped.
  if (value < 0 || value > kMaxWord) {
    return base::Status::InvalidArgument("value " + std::to_string(value) +
                                         " is not a 16-bit word");
  }
  const int v = static_cast<int>(value);
  switch (kind) {
    case kDac:
      return WriteDac(unit, channel, v);
    case kDo: {
      const int address = unit * kChannelsPerUnit + channel;
      if (hub_.DebugMode()) {
        hard3_.SetDOImage(address, static_cast<std::uint16_t>(v));
        return base::Status::Ok();
      }
      return commands_.CmdHard3Bits(link::THard3BitOp::kWrite, address, v);
    }
    // ADC, DI, Const and Revision take no word here; constants go through ConstSet instead.
    default:
      return base::Status::InvalidArgument("kind " + std::to_string(kind) +
                                           " takes no word from Data Set");
  }
}

base::Status THard3Services::ConstSet(int unit, int channel, double value) {
  // The bounds here are the constant table's, not the I/O grid's used by DataSet.
  if (unit < 0 || unit >= model::THard3DataInfo::kUnits || channel < 0 ||
      channel >= model::THard3DataInfo::kConstants) {
    return BadAddress(unit, channel);
  }
  if (!std::isfinite(value)) return base::Status::InvalidArgument("constant is not a number");
  // Debug mode accepts the value but stores it nowhere.
  if (hub_.DebugMode()) return base::Status::Ok();
  return commands_.CmdHard3MachineData(unit, channel, value);
}

// ---- DAC loop check

base::Status THard3Services::StartDacCheck(int unit, int kind, int channel, std::int64_t value,
                                           double intervalSeconds, int bits) {
  // Any earlier loop stops first, so a refused start leaves no loop running.
  StopDacCheck();
  if (kind != kDac) return base::Status::InvalidArgument("the DAC loop runs on DAC channels only");
  if (!ValidAddress(unit, channel)) return BadAddress(unit, channel);
  if (bits != 8 && bits != 12 && bits != 14) {
    return base::Status::InvalidArgument("DAC width " + std::to_string(bits) +
                                         " is not 8, 12 or 14 bits");
  }
  // The negated test also refuses NaN, which fails every comparison.
  if (!(intervalSeconds > 0.0) || intervalSeconds > kMaxLoopSeconds) {
    return base::Status::InvalidArgument("DAC loop interval must be above 0 and at most a day");
  }
  if (value < 0 || value > kMaxWord) {
    return base::Status::InvalidArgument("DAC loop start value is not a 16-bit word");
  }
  DacCheck d;
  d.unit = unit;
  d.channel = channel;
  d.address = unit * kChannelsPerUnit + channel;
  // Bits 12 give a limit of 4096, so values run 0..4095.
  d.limit = 1 << bits;
  d.interval =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(intervalSeconds));
  // A tiny interval can truncate to zero clock ticks; one tick keeps the deadline moving forward.
  if (d.interval <= Clock::duration::zero()) d.interval = Clock::duration(1);
  d.deadline = Clock::now() + d.interval;
  dacCheck_ = d;
  // The start value is not written at start; the first tick writes value + 1.
  dacValue_ = static_cast<int>(value);
  return base::Status::Ok();
}

void THard3Services::StopDacCheck() {
  dacCheck_.reset();
}

void THard3Services::SelectionChanged(int unit, int kind) {
  // A kind other than DAC stops the loop, and so does a different unit, whatever the channel.
  if (dacCheck_ && (unit != dacCheck_->unit || kind != kDac)) StopDacCheck();
}

void THard3Services::DacCheckTick(Clock::time_point now) {
  // Example: interval 1 s, deadline 10 s, tick at 13.5 s: the deadline becomes 11, which is still
  // behind, so it is set to 14.5.
  if (!dacCheck_ || now < dacCheck_->deadline) return;
  dacCheck_->deadline += dacCheck_->interval;
  // A late tick steps once and starts the count again from now, not a burst of catch-up writes.
  if (dacCheck_->deadline <= now) dacCheck_->deadline = now + dacCheck_->interval;
  const int next = dacValue_ + 1;
  // A start value at or above the limit also wraps: 0xFFFF with 8 bits gives 0 on the first tick.
  dacValue_ = next >= dacCheck_->limit ? 0 : next;
  const base::Status s = WriteDac(dacCheck_->unit, dacCheck_->channel, dacValue_);
  // A failed write ends the loop and is shown in the list, since no caller receives this status.
  if (!s.ok()) {
    hub_.AddListMessage("DAC loop check stopped: " + s.message());
    StopDacCheck();
  }
}

// ---- wobbler

base::Status THard3Services::StartWobbler(int unit, int channel, int interval, int step, int min,
                                          int max) {
  if (!ValidAddress(unit, channel)) return BadAddress(unit, channel);
  // All four values must fit a 16-bit word; the first one out of range is named in the message.
  for (int v : {interval, step, min, max}) {
    if (v < 0 || v > kMaxWord) {
      return base::Status::InvalidArgument("wobbler value " + std::to_string(v) +
                                           " is not a 16-bit word");
    }
  }
  const int address = unit * kChannelsPerUnit + channel;
  base::Status s = commands_.CmdHard3Wobbler(1, address, max, min, step, interval);
  // The address is kept only when the start was sent, so Stop turns off the wobbler that last
  // started.
  if (s.ok()) settings_.SetWobblerAddress(address);
  return s;
}

base::Status THard3Services::StopWobbler() {
  // Before any successful start the remembered address is 0.
  return commands_.CmdHard3Wobbler(0, settings_.WobblerAddress(), 0, 0, 0, 0);
}

// ---- bipolar output

int THard3Services::BipolarCount(int polarity, double volts) {
  double count = 0.0;
  if (polarity == 0) count = std::clamp(volts, 0.0, 5.0) * 4095.0 / 5.0;
  // Dividing by -10 makes the negative range come out positive: -5 V gives 2047.5, rounded to
  // 2048; 2.5 V at polarity 0 gives the same.
  if (polarity == 1) count = std::clamp(volts, -10.0, 0.0) * 4095.0 / -10.0;
  // An unknown polarity leaves the count at 0.
  return static_cast<int>(std::clamp(std::round(count), 0.0, 4095.0));
}

base::Status THard3Services::SetBipolarOutput(int polarity, double volts) {
  constexpr int kBitsAddress = 772, kBit = 0x400;
  constexpr int kNegative = 797, kPositive = 798;
  if (std::isnan(volts)) return base::Status::InvalidArgument("bipolar output value is NaN");
  base::Status s;
  if (polarity == 0) {
    // The polarity bit is set or reset first, then the opposite DAC is zeroed and only then the
    // driven one is written; a failed step skips the rest and its status is returned.
    s = commands_.CmdHard3Bits(link::THard3BitOp::kReset, kBitsAddress, kBit);
    if (s.ok()) s = commands_.CmdHard3SetDac(kNegative, 0);
    if (s.ok()) s = commands_.CmdHard3SetDac(kPositive, BipolarCount(0, volts));
  } else if (polarity == 1) {
    s = commands_.CmdHard3Bits(link::THard3BitOp::kSet, kBitsAddress, kBit);
    if (s.ok()) s = commands_.CmdHard3SetDac(kPositive, 0);
    if (s.ok()) s = commands_.CmdHard3SetDac(kNegative, BipolarCount(1, volts));
  } else {
    // An unknown polarity only zeroes DAC 798 and leaves the bit and DAC 797 as they were.
    s = commands_.CmdHard3SetDac(kPositive, 0);
  }
  return s;
}

}  // namespace tarvel::services

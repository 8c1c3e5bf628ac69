// Command catalogue: unit 23, the Hard3 I/O boards, with the machine-data follow-up writes.
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "link/frame_format.h"
#include "link/orvo_commands.h"

namespace tarvel::link {

using base::ByteWriter;
using base::Status;

namespace {

// Only section 6 has DAC follow-ups; every other section sends its machine data alone.
constexpr std::int32_t kDacSection = 6;
// Machine-data indexes 14..21 of section 6 mirror these DAC addresses.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 8> kMachineDataDac{{
    {14, 1549},
    {15, 1550},
    {16, 1551},
    {17, 1552},
    {18, 1558},
    {19, 1557},
    {20, 1574},
    {21, 1573},
}};

// Returns the DAC address that mirrors a machine-data entry, or 0 for none. Example: (6, 18) finds
// 1558, while (6, 13) and (5, 14) return 0. Zero works as "none" because no table address is 0.
std::int32_t FollowUpDac(std::int32_t section, std::int32_t index) {
  if (section != kDacSection) return 0;
  for (const auto& [i, address] : kMachineDataDac) {
    if (i == index) return address;
  }
  return 0;
}

// An empty Status is ok, so the caller continues only for axis 0 or 1; any other axis gets a
// refusal naming the command.
Status CheckXY(std::int32_t axis, const char* what) {
  if (axis == 0 || axis == 1) return {};
  return Status::InvalidArgument(std::string(what) + " axis " + std::to_string(axis) +
                                 " is not 0 (X) or 1 (Y)");
}

}  // namespace

Status TOrvoCommands::CmdHard3Request() {
  return SendEmpty(CommandIds("CmdHard3Request"));
}

Status TOrvoCommands::CmdHard3SetDac(std::int32_t address, std::int32_t value) {
  return Send(CommandIds("CmdHard3SetDac"), ByteWriter().i32be(address).i32be(value));
}

// The payload is sub-command, address and bits (12 bytes), plus the width for kMasked (16 bytes).
Status TOrvoCommands::CmdHard3Bits(THard3BitOp op, std::int32_t address, std::int32_t bits,
                                   std::int32_t width) {
  const auto sub = static_cast<std::int32_t>(op);
  // The enum cannot be trusted to hold 0..3, because a caller can cast any integer into it; such
  // values are refused before anything is built.
  if (sub < 0 || sub > 3) {
    return Status::InvalidArgument("Hard3 bit operation " + std::to_string(sub) + " is not 0..3");
  }
  ByteWriter w;
  w.i32be(sub).i32be(address).i32be(bits);
  if (op == THard3BitOp::kMasked) w.i32be(width);
  return Send(CommandIds("CmdHard3Bits"), w);
}

// The valid range is 0..3, wider than the X/Y check ShiftK uses, so CheckXY does not apply here.
Status TOrvoCommands::CmdHard3MagK(std::int32_t axis, double value) {
  // 0 and 1 are MagKX and MagKY; the IOS2 window and the automation set constants 2 and 3 too.
  if (axis < 0 || axis > 3) {
    return Status::InvalidArgument("MagK constant " + std::to_string(axis) + " is not 0..3");
  }
  return Send(CommandIds("CmdHard3MagK"), ByteWriter().i32be(axis).f64be(value));
}

Status TOrvoCommands::CmdHard3RefAccV(double value) {
  return SendDouble(CommandIds("CmdHard3RefAccV"), value);
}

Status TOrvoCommands::CmdHard3ShiftK(std::int32_t axis, double value) {
  if (Status s = CheckXY(axis, "ShiftK"); !s.ok()) return s;
  return Send(CommandIds("CmdHard3ShiftK"), ByteWriter().i32be(axis).f64be(value));
}

Status TOrvoCommands::CmdHard3OpChannel(const THard3OpChannel& c) {
  ByteWriter w;
  w.i32be(c.chNo).i32be(c.pb).i32be(c.no).i32be(c.min);
  w.i32be(c.max).i32be(c.dir).i32be(c.k).i32be(c.step);
  return Send(CommandIds("CmdHard3OpChannel"), w);
}

Status TOrvoCommands::CmdHard3OpPanelDO(bool on, std::int32_t chNo, std::int32_t doCh,
                                        std::int32_t doData) {
  return Send(CommandIds("CmdHard3OpPanelDO"),
              ByteWriter().boolean(on).i32be(chNo).i32be(doCh).i32be(doData));
}

// Unlike CmdHard3SetDac, both fields are 16-bit, giving a 4-byte payload.
Status TOrvoCommands::CmdHard3SidDefDac(std::uint16_t channel, std::uint16_t value) {
  return Send(CommandIds("CmdHard3SidDefDac"), ByteWriter().u16be(channel).u16be(value));
}

// MonitorLoop and PanelLoop share one table row and differ only in the item id passed here, 15 or
// 17.
Status TOrvoCommands::CmdHard3MonitorLoop(std::int32_t loopTime) {
  return SendInt(CommandIds("CmdHard3MonitorLoop", kModeSet, 15), loopTime);
}

Status TOrvoCommands::CmdHard3PanelLoop(std::int32_t loopTime) {
  return SendInt(CommandIds("CmdHard3MonitorLoop", kModeSet, 17), loopTime);
}

Status TOrvoCommands::CmdHard3OpPanelControlType(std::int32_t type) {
  return SendInt(CommandIds("CmdHard3OpPanelControlType"), type);
}

Status TOrvoCommands::CmdHard3MachineData(std::int32_t section, std::int32_t index, double value) {
  // A non-zero address means the DAC must be written to match once the machine data has gone out.
  const std::int32_t dac = FollowUpDac(section, index);
  std::int32_t dacValue = 0;
  if (dac != 0) {
    // The DAC takes the value truncated toward zero; a value that has no integer is refused
    // before anything is sent, so the board and its machine data never disagree.
    if (!std::isfinite(value)) {
      return Status::OutOfRange("machine data " + std::to_string(section) + "/" +
                                std::to_string(index) + " is not a finite number");
    }
    const double t = std::trunc(value);
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    // The truncated value is clamped to the int32 range. Example: 3.7 becomes 3, -2.9 becomes -2,
    // and 5e10 becomes 2147483647.
    dacValue = static_cast<std::int32_t>(t < kMin ? kMin : (t > kMax ? kMax : t));
  }
  // The machine-data frame carries the full double, not the truncated DAC value.
  Status s = Send(CommandIds("CmdHard3MachineData", kModeSet),
                  ByteWriter().i32be(section).i32be(index).f64be(value));
  // The DAC write is skipped if the machine data did not go out. When both are sent, the result is
  // that of the DAC write.
  if (!s.ok() || dac == 0) return s;
  return CmdHard3SetDac(dac, dacValue);
}

// The request uses the same table row as the write, under the request mode, and carries only
// section and index.
Status TOrvoCommands::CmdHard3MachineDataRequest(std::int32_t section, std::int32_t index) {
  return Send(CommandIds("CmdHard3MachineData", kModeRequest),
              ByteWriter().i32be(section).i32be(index));
}

Status TOrvoCommands::CmdHard3StatusRequest() {
  return SendEmpty(CommandIds("CmdHard3StatusRequest"));
}

Status TOrvoCommands::CmdHard3Wobbler(std::int32_t mode, std::int32_t ch, std::int32_t max,
                                      std::int32_t min, std::int32_t step, std::int32_t interval) {
  ByteWriter w;
  w.i32be(mode).i32be(ch).i32be(max).i32be(min).i32be(step).i32be(interval);
  return Send(CommandIds("CmdHard3Wobbler"), w);
}

Status TOrvoCommands::CmdHard3SlowUpParam(std::int32_t mode, double cl1, double cl2, double ol1,
                                          double ol2) {
  ByteWriter w;
  // The mode is widened to a double, so the payload is five 8-byte big-endian values (40 bytes).
  w.f64be(static_cast<double>(mode)).f64be(cl1).f64be(cl2).f64be(ol1).f64be(ol2);
  return Send(CommandIds("CmdHard3SlowUpParam"), w);
}

Status TOrvoCommands::CmdHard3SetDac2(std::int32_t address, std::int32_t value) {
  return Send(CommandIds("CmdHard3SetDac2"), ByteWriter().i32be(address).i32be(value));
}

Status TOrvoCommands::CmdHard3DialGain(std::int32_t channel, bool syncOff, double k,
                                       double offset) {
  // Only channels 0..3 are accepted; the check runs before any bytes are built.
  if (channel < 0 || channel > 3) {
    return Status::InvalidArgument("dial gain channel " + std::to_string(channel) + " is not 0..3");
  }
  // The first int32 is always 0 in this form, ahead of the channel.
  return Send(CommandIds("CmdHard3DialGain"),
              ByteWriter().i32be(0).i32be(channel).boolean(syncOff).f64be(k).f64be(offset));
}

// Mode and code go out as two big-endian int32s with no range check.
Status TOrvoCommands::CmdHard3MagCodeWithBeamMode(std::int32_t mode, std::int32_t code) {
  return Send(CommandIds("CmdHard3MagCodeWithBeamMode"), ByteWriter().i32be(mode).i32be(code));
}

Status TOrvoCommands::CmdHard3MagLock(std::int32_t mode, std::int32_t flag) {
  return Send(CommandIds("CmdHard3MagLock"), ByteWriter().i32be(mode).i32be(flag));
}

}  // namespace tarvel::link

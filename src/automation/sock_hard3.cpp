/*
 * Routes every ISockHard3 member to a handler that checks its arguments first and then, when the
 * object is ready, sends a Hard3 command through the context's command catalogue; when not ready,
 * it writes the value into the Hard3 model, the monitor record or the simulator instead. Routes()
 * builds the table once from the type library entry SockHard3, and the lambdas reach all state
 * through the TSockHard3 they are given. The longer handlers are private methods, several of which
 * send a machine-data write to the IOS or IOS2 board before the plain command and stop at the
 * first failing status. Reads come from the Hard3 model.
 */
#include "automation/sock_hard3.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "automation/automation_context.h"
#include "automation/hub_access.h"
#include "base/hard3_settings.h"
#include "link/orvo_commands.h"
#include "model/unit_models.h"
#include "sequencers/ap_control.h"
#include "shm/shared_records.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

namespace {

using H3 = model::TOrvoHard3Info;

constexpr int kIos = H3::kIos;
constexpr int kIos2 = H3::kIos2;
// Channels are board * 256 + index, so the highest valid channel is index 255 of board kBoards -
// 1.
constexpr std::int32_t kMaxChannel = H3::kBoards * 256 - 1;
// GetSidDefAdcData fills this many values, from indices 0..15 of the SID board.
constexpr int kSidAdcValues = 16;
// The special DAC write serves these two addresses.
constexpr std::int32_t kDac2First = 2564;
// SetDac sends channels from kDac2First to kDac2Last, inclusive, with CmdHard3SetDac2, and every
// other channel with CmdHard3SetDac.
constexpr std::int32_t kDac2Last = 2565;
// The magnification constants follow R5 in the board report's tail: R6..R9.
constexpr int kMagKFirstReal = 6;
// SetMagK and GetMagK accept numbers 0..kMagKCount-1. GetMagK reads tail real kMagKFirstReal + no,
// so no = 2 reads R8.
constexpr int kMagKCount = 4;
// MagCodeWithBeamMode rejects codes outside 0..23. SetRefAccV resends the monitor's magnification
// index only when it lies in this range.
constexpr int kMagCodes = 24;
// The monitor record's Hard3 constants.
constexpr int kRecordMagKX = 0;
// Index 1 belongs to the Y magnification because SetMagKAxis writes kRecordMagKX + axis. SetShiftK
// writes kRecordShiftKX + axis, so the shift constants use indices 3 and 4.
constexpr int kRecordRefAccV = 2;
constexpr int kRecordShiftKX = 3;

// Each Out overload wraps one value in a one-element successful result, and the parameter type
// fixes the QVariant type. 16-bit words go through OutWord instead, so they keep an unsigned
// 16-bit type.
TCallResult Out(bool v) {
  return TCallResult::Ok({QVariant(v)});
}
TCallResult Out(std::int32_t v) {
  return TCallResult::Ok({QVariant::fromValue<qint32>(v)});
}
TCallResult OutWord(std::uint16_t v) {
  return TCallResult::Ok({QVariant::fromValue<quint16>(v)});
}
TCallResult Out(double v) {
  return TCallResult::Ok({QVariant(v)});
}

// QVariant::value yields 0 when the argument cannot convert, so a non-numeric argument reads as 0
// and is then range-checked like any other value.
std::int32_t I4(const QVariant& v) {
  return v.value<qint32>();
}

// The failure for an argument outside lo..hi; nullopt inside.
std::optional<TCallResult> Outside(const char* what, std::int64_t lo, std::int64_t hi,
                                   std::int64_t got) {
  // Both bounds are inclusive and compared as 64-bit values. For example, Outside("bit", 0, 15,
  // 16) fails with "bit must lie in 0..15, not 16".
  if (got >= lo && got <= hi) return std::nullopt;
  return TCallResult::Fail(kE_UNEXPECTED, std::string(what) + " must lie in " + std::to_string(lo) +
                                              ".." + std::to_string(hi) + ", not " +
                                              std::to_string(got));
}
// Passes only channels from 0 to kMaxChannel.
std::optional<TCallResult> BadChannel(const char* what, std::int32_t ch) {
  return Outside(what, 0, kMaxChannel, ch);
}
// Passes only values that fit an unsigned 16-bit word, 0..65535.
std::optional<TCallResult> BadWord(const char* what, std::int32_t v) {
  return Outside(what, 0, 0xFFFF, v);
}
// Rejects NaN and both infinities; any finite value passes.
std::optional<TCallResult> BadReal(const char* what, double v) {
  if (std::isfinite(v)) return std::nullopt;
  return TCallResult::Fail(kE_UNEXPECTED, std::string(what) + " must be a finite number");
}

// A machine constant rounded to an integer; the ends of the range for values beyond it, 0 for
// one that is not a number.
std::int32_t RoundToI4(double v) {
  // Clamping in double before the cast keeps the conversion defined. +infinity stays infinite
  // through std::round and becomes INT32_MAX, and 2.5 rounds away from zero to 3.
  if (std::isnan(v)) return 0;
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  const double r = std::round(v);
  return static_cast<std::int32_t>(r < kMin ? kMin : (r > kMax ? kMax : r));
}

}  // namespace

// Routes() builds its static table on first use, so the first TSockHard3 constructed pays the cost
// of building it.
TSockHard3::TSockHard3(TAutomationContext& context) : TAutomationObject(Routes(), context) {}

// The thresholds sit at the half-volt marks. For example, 5 kV gives class 0 because 3.5 <= 5 <
// 7.5, and 30 kV gives 5. Anything below 1.5 kV, negatives included, gives 6, and NaN fails every
// comparison and so also gives 5.
int TSockHard3::VoltageClass(double kV) {
  if (kV < 1.5) return 6;
  if (kV < 2.5) return 7;
  if (kV < 3.5) return 8;
  if (kV < 7.5) return 0;
  if (kV < 12.5) return 1;
  if (kV < 17.5) return 2;
  if (kV < 22.5) return 3;
  if (kV < 27.5) return 4;
  return 5;
}

// vsnprintf truncates any line longer than 159 characters to fit the buffer. The formatting always
// runs, but the line reaches the hub only while CmdInfoDisp is on.
void TSockHard3::Log(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (context_.hub.CmdInfoDisp()) context_.hub.AddCmdInfoLine(line);
}

const TMemberRoutes& TSockHard3::Routes() {
  // The table is built once, as a function-local static. FindByName is dereferenced without a
  // check, so the type library must already hold SockHard3 when this runs.
  static const TMemberRoutes routes = [] {
    using S = TSockHard3;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockHard3"));
    TRoutesOf<S> on(r);
    // Getters and setters with arguments beside their value.
    auto with = [&r](TMemberKind kind, std::string_view name,
                     std::function<TCallResult(S&, const TArgs&)> fn) {
      // Used for members that take arguments beside their value, such as indexed getters and
      // setters. The handler's result is passed straight to the reply.
      r.Route(kind, name,
              [fn = std::move(fn)](TAutomationObject& o, const TArgs& in, TReply reply) {
                reply(fn(static_cast<S&>(o), in));
              });
    };
    auto h3 = [](S& s) -> H3& { return s.context_.models.Hard3; };
    // Board 3 reads as the IOS2 board while the model reports that board.
    auto remap = [h3](S& s, std::int32_t ch) {
      // For example, 0x305 becomes 0x605, board 6, while the model reports board kIos2. Every
      // other channel, and board 3 when IOS2 is absent, passes through unchanged.
      if ((ch & 0xF00) == 0x300 && h3(s).IsBoardPresent(kIos2)) return (ch & 0xFF) | 0x600;
      return ch;
    };

    on.Method("GetAdc", [h3](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      if (auto bad = BadChannel("ch", ch)) return *bad;
      // When not ready, the call succeeds with no output value rather than a stale model reading.
      return s.Ready() ? OutWord(h3(s).GetAdc(ch)) : TCallResult::Ok();
    });
    on.Method("SetDac", [](S& s, const TArgs& in) { return s.SetDac(I4(in[0]), I4(in[1])); });
    on.Method("GetDac", [h3, remap](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      if (auto bad = BadChannel("ch", ch)) return *bad;
      // Unlike GetAdc, this reads the model even when not ready, so offline it returns the image
      // that SetDac wrote.
      return OutWord(h3(s).GetDac(remap(s, ch)));
    });
    on.Method("GetDI", [h3](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      if (auto bad = BadChannel("ch", ch)) return *bad;
      return s.Ready() ? OutWord(h3(s).GetDI(ch)) : TCallResult::Ok();
    });
    on.Method("GetDIBit", [h3](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      const std::int32_t bit = I4(in[1]);
      if (auto bad = BadChannel("ch", ch)) return *bad;
      if (auto bad = Outside("bit", 0, 15, bit)) return *bad;
      return s.Ready() ? Out(h3(s).GetDIBit(ch, bit)) : TCallResult::Ok();
    });
    // When ready, the word goes only to the controller and the model is not touched here. When not
    // ready, it goes into the DO image that GetDO and SetDOBit2 read.
    on.Method("SetDO", [h3](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      const std::int32_t data = I4(in[1]);
      if (auto bad = BadChannel("ch", ch)) return *bad;
      if (auto bad = BadWord("data", data)) return *bad;
      s.Log("SetDO:%4x Data:%4x", ch, data);
      if (s.Ready()) {
        return TCallResult::From(
            s.context_.commands.CmdHard3Bits(link::THard3BitOp::kWrite, ch, data));
      }
      h3(s).SetDOImage(ch, static_cast<std::uint16_t>(data));
      return TCallResult::Ok();
    });
    // The bit goes to the controller as the client gave it; offline it is the bit's number.
    auto doBit = [h3](S& s, const TArgs& in, bool set) {
      const std::int32_t ch = I4(in[0]);
      const std::int32_t bit = I4(in[1]);
      if (auto bad = BadChannel("ch", ch)) return *bad;
      if (auto bad = Outside("bit", 0, 15, bit)) return *bad;
      s.Log(set ? "SetDOBit:%4x Data:%4x" : "ResetDOBit:%4x Data:%4x", ch, bit);
      if (s.Ready()) {
        const auto op = set ? link::THard3BitOp::kSet : link::THard3BitOp::kReset;
        return TCallResult::From(s.context_.commands.CmdHard3Bits(op, ch, bit));
      }
      // The offline path updates only the one bit in the model's DO image.
      h3(s).SetDOBitImage(ch, bit, set);
      return TCallResult::Ok();
    };
    on.Method("SetDOBit", [doBit](S& s, const TArgs& in) { return doBit(s, in, true); });
    on.Method("ResetDOBit", [doBit](S& s, const TArgs& in) { return doBit(s, in, false); });
    // The bits and the mask are each checked as 16-bit words. Their error messages use the names
    // "bit" and "bit2".
    on.Method("SetDOBit2", [h3](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      const std::int32_t bits = I4(in[1]);
      const std::int32_t mask = I4(in[2]);
      if (auto bad = BadChannel("ch", ch)) return *bad;
      if (auto bad = BadWord("bit", bits)) return *bad;
      if (auto bad = BadWord("bit2", mask)) return *bad;
      s.Log("SetDOBit2:%4x Data:%4x(%4x)", ch, bits, mask);
      if (s.Ready()) {
        return TCallResult::From(
            s.context_.commands.CmdHard3Bits(link::THard3BitOp::kMasked, ch, bits, mask));
      }
      // The masked write: the bits of `bit` under the mask `bit2`, the others kept.
      const std::uint16_t w = h3(s).GetDO(ch);
      // For example, an image of 0x00FF with bits 0x0101 and mask 0x0F0F gives (0x00FF & 0xF0F0) |
      // 0x0101 = 0x01F1.
      h3(s).SetDOImage(ch, static_cast<std::uint16_t>((w & ~mask) | (bits & mask)));
      return TCallResult::Ok();
    });
    on.Method("GetDO", [h3, remap](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      if (auto bad = BadChannel("ch", ch)) return *bad;
      return OutWord(h3(s).GetDO(remap(s, ch)));
    });
    // This reads the model whether ready or not and, unlike GetDO, uses no board-3 remap.
    on.Method("GetDOBit", [h3](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      const std::int32_t bit = I4(in[1]);
      if (auto bad = BadChannel("ch", ch)) return *bad;
      if (auto bad = Outside("bit", 0, 15, bit)) return *bad;
      return Out(h3(s).GetDOBit(ch, bit));
    });
    on.Method("SetMagKX", [](S& s, const TArgs& in) { return s.SetMagKAxis(0, in[0].toDouble()); });
    on.Method("SetMagKY", [](S& s, const TArgs& in) { return s.SetMagKAxis(1, in[0].toDouble()); });
    on.Method("SetRefAccV", [](S& s, const TArgs& in) { return s.SetRefAccV(in[0].toDouble()); });
    on.Method("SetShiftKX", [](S& s, const TArgs& in) { return s.SetShiftK(0, in[0].toDouble()); });
    on.Method("SetShiftKY", [](S& s, const TArgs& in) { return s.SetShiftK(1, in[0].toDouble()); });
    // This checks the hub directly instead of going through Command or Ready(), so debug mode or a
    // closed link makes it succeed without sending anything.
    on.Method("ChangeOpChannel", [](S& s, const TArgs& in) {
      // Whatever the Disconnect button says: only debug mode or a closed link keep it back.
      if (s.context_.hub.DebugMode() || !s.context_.hub.LinkConnected()) {
        return TCallResult::Ok();
      }
      // All eight integers go into the channel record in argument order, unchecked.
      link::THard3OpChannel c{I4(in[0]), I4(in[1]), I4(in[2]), I4(in[3]),
                              I4(in[4]), I4(in[5]), I4(in[6]), I4(in[7])};
      return TCallResult::From(s.context_.commands.CmdHard3OpChannel(c));
    });
    on.Method("SetOpPanelDO", [](S& s, const TArgs& in) {
      const bool on = in[0].toBool();
      const std::int32_t chNo = I4(in[1]);
      const std::int32_t doCh = I4(in[2]);
      const std::int32_t doData = I4(in[3]);
      return s.Command(
          [=](link::TOrvoCommands& c) { return c.CmdHard3OpPanelDO(on, chNo, doCh, doData); });
    });
    // Unlike the other members, the channel here is checked only as a 16-bit word, not against
    // kMaxChannel.
    on.Method("SetSidDefDac", [](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      const std::int32_t data = I4(in[1]);
      if (auto bad = BadWord("ch", ch)) return *bad;
      if (auto bad = BadWord("data", data)) return *bad;
      return s.Command([=](link::TOrvoCommands& c) {
        return c.CmdHard3SidDefDac(static_cast<std::uint16_t>(ch),
                                   static_cast<std::uint16_t>(data));
      });
    });
    on.Method("GetSidDefAdcData", [h3](S& s, const TArgs& in) {
      // The SID board's raw inputs 0..15; offline the caller keeps its own values.
      std::vector<QVariant> out(in.begin(), in.end());
      if (s.Ready()) {
        // Overwrites elements 0..15 with the ADC words of SID channels kSid * 256 + i. Any
        // elements past 15 come back as the caller gave them.
        for (int i = 0; i < kSidAdcValues; ++i) {
          out[static_cast<std::size_t>(i)] =
              QVariant::fromValue<qint32>(h3(s).GetAdc(H3::kSid * 256 + i));
        }
      }
      return TCallResult::Ok(std::move(out));
    });
    // Accepts any arguments and does nothing.
    on.Method("WriteMachineConstant", [](S&, const TArgs&) { return TCallResult::Ok(); });
    on.Get("OpPanelControlType", [h3](S& s) {
      // Reads from the model when ready and from the simulator's Hard3 otherwise, matching where
      // the setter stores the value.
      return Out(s.Ready() ? h3(s).OpPanelControlType()
                           : s.context_.dummy.Hard3().OpPanelControlType());
    });
    on.Put("OpPanelControlType", [h3](S& s, const QVariant& v) {
      const std::int32_t type = I4(v);
      if (s.Ready()) {
        // No report carries the type: the model keeps what was last sent.
        base::Status sent = s.context_.commands.CmdHard3OpPanelControlType(type);
        // Only a successful send updates the model, so after a failed send the getter still
        // returns the previous type.
        if (sent.ok()) h3(s).SetOpPanelControlType(type);
        return TCallResult::From(sent);
      }
      s.context_.dummy.Hard3().SetOpPanelControlType(type);
      return TCallResult::Ok();
    });
    on.Method("GetAdcDbl", [h3, remap](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      if (auto bad = BadChannel("ch", ch)) return *bad;
      // Reads the model's analogue value whether ready or not, with the same board-3 remap as
      // GetDac.
      return Out(h3(s).GetAIValue(remap(s, ch)));
    });
    on.Method("SetMagK", [](S& s, const TArgs& in) {
      const std::int32_t no = I4(in[0]);
      const double v = in[1].toDouble();
      if (auto bad = Outside("no", 0, kMagKCount - 1, no)) return *bad;
      if (auto bad = BadReal("Value", v)) return *bad;
      // Unlike SetMagKX and SetMagKY, this sends only the MagK command and writes no IOS machine
      // data.
      return s.Command([=](link::TOrvoCommands& c) { return c.CmdHard3MagK(no, v); });
    });
    with(TMemberKind::kGet, "GetMagK", [h3](S& s, const TArgs& in) {
      const std::int32_t no = I4(in[0]);
      // When not ready, the result is 1.0 whatever no is. When ready, an out-of-range no succeeds
      // with no value instead of failing like the other range checks.
      if (!s.Ready()) return Out(1.0);
      if (no < 0 || no >= kMagKCount) return TCallResult::Ok();
      return Out(h3(s).TailReal(kMagKFirstReal + no));
    });
    // Unit and index of a machine constant.
    auto badConstant = [](std::int32_t unit, std::int32_t no) -> std::optional<TCallResult> {
      // UnitNo is checked first, so when both arguments are bad only the unit is reported.
      if (auto bad = Outside("UnitNo", 0, H3::kBoards - 1, unit)) return bad;
      return Outside("no", 0, model::Hard3Board::kMachineData - 1, no);
    };
    with(TMemberKind::kGet, "MachineDataInt", [h3, badConstant](S& s, const TArgs& in) {
      const std::int32_t unit = I4(in[0]);
      const std::int32_t no = I4(in[1]);
      if (auto bad = badConstant(unit, no)) return *bad;
      // The stored double is rounded and clamped. For example, 2.5 reads 3 and -1e12 reads
      // INT32_MIN.
      return Out(RoundToI4(h3(s).MachineData(unit, no)));
    });
    with(TMemberKind::kPut, "MachineDataInt", [badConstant](S& s, const TArgs& in) {
      const std::int32_t unit = I4(in[0]);
      const std::int32_t no = I4(in[1]);
      if (auto bad = badConstant(unit, no)) return *bad;
      // The integer is stored as a double, with everyMode false, so when ready the IOS2 image is
      // not updated.
      return s.MachineDataPut(unit, no, static_cast<double>(I4(in[2])), false);
    });
    with(TMemberKind::kGet, "MachineDataDouble", [h3, badConstant](S& s, const TArgs& in) {
      const std::int32_t unit = I4(in[0]);
      const std::int32_t no = I4(in[1]);
      if (auto bad = badConstant(unit, no)) return *bad;
      return Out(h3(s).MachineData(unit, no));
    });
    with(TMemberKind::kPut, "MachineDataDouble", [badConstant](S& s, const TArgs& in) {
      const std::int32_t unit = I4(in[0]);
      const std::int32_t no = I4(in[1]);
      const double v = in[2].toDouble();
      if (auto bad = badConstant(unit, no)) return *bad;
      if (auto bad = BadReal("Value", v)) return *bad;
      return s.MachineDataPut(unit, no, v, true);
    });
    on.Get("ProbeRangeHigh",
           [h3](S& s) { return Out(RoundToI4(std::floor(h3(s).ProbeRangeHigh()))); });
    on.Put("ProbeRangeHigh", [h3](S& s, const QVariant& v) {
      h3(s).SetProbeRangeHigh(I4(v));
      return TCallResult::Ok();
    });
    on.Get("ProbeRangeLow",
           [h3](S& s) { return Out(RoundToI4(std::floor(h3(s).ProbeRangeLow()))); });
    on.Put("ProbeRangeLow", [h3](S& s, const QVariant& v) {
      h3(s).SetProbeRangeLow(I4(v));
      return TCallResult::Ok();
    });
    with(TMemberKind::kGet, "BoardRevision", [h3](S& s, const TArgs& in) {
      const std::int32_t unit = I4(in[0]);
      const std::int32_t card = I4(in[1]);
      if (auto bad = Outside("UnitNo", 0, H3::kBoards - 1, unit)) return *bad;
      if (auto bad = Outside("CardNo", 0, model::Hard3Board::kBoardWords - 1, card)) return *bad;
      // Reads word `card` of board `unit` from the model, whether ready or not.
      return Out(h3(s).BoardRef(unit).boardWords[static_cast<std::size_t>(card)]);
    });
    on.Method("SetOpPanelDialGain",
              [](S& s, const TArgs& in) { return s.SetDialGain(I4(in[0]), in[1]); });
    on.Method("GetOpPanelDialGain",
              [](S& s, const TArgs& in) { return s.GetDialGain(I4(in[0]), in[1]); });
    on.Method("WobblerStart", [](S& s, const TArgs& in) {
      const std::int32_t ch = I4(in[0]);
      const std::int32_t max = I4(in[1]);
      const std::int32_t min = I4(in[2]);
      const std::int32_t step = I4(in[3]);
      const std::int32_t interval = I4(in[4]);
      // Only the channel is checked; max, min, step and interval are sent as given.
      if (auto bad = BadChannel("ch", ch)) return *bad;
      bool sent = false;
      TCallResult result = s.Command(
          [=](link::TOrvoCommands& c) {
            return c.CmdHard3Wobbler(1, ch, max, min, step, interval);
          },
          nullptr, &sent);
      // The address is kept only when Command reports that it sent the command, so WobblerStop
      // targets the last channel that actually started.
      if (sent) s.context_.hard3Settings.SetWobblerAddress(ch);
      return result;
    });
    on.Method("WobblerStop", [](S& s, const TArgs&) {
      // Stops the stored address with mode 0 and zeroed parameters. No channel is taken from the
      // caller.
      const std::int32_t ch = s.context_.hard3Settings.WobblerAddress();
      return s.Command(
          [ch](link::TOrvoCommands& c) { return c.CmdHard3Wobbler(0, ch, 0, 0, 0, 0); });
    });
    // The mode is unchecked. The four reals are checked in order, and the first bad one is named.
    on.Method("SetSlowUpParam", [](S& s, const TArgs& in) {
      const std::int32_t mode = I4(in[0]);
      const std::array<double, 4> p{in[1].toDouble(), in[2].toDouble(), in[3].toDouble(),
                                    in[4].toDouble()};
      const std::array<const char*, 4> names{"CLParam1", "CLParam2", "OLParam1", "OLParam2"};
      for (std::size_t i = 0; i < p.size(); ++i) {
        if (auto bad = BadReal(names[i], p[i])) return *bad;
      }
      return s.Command([=](link::TOrvoCommands& c) {
        return c.CmdHard3SlowUpParam(mode, p[0], p[1], p[2], p[3]);
      });
    });
    // The mode is passed unchecked to the controller or, when not ready, to the simulator's
    // magnification change.
    with(TMemberKind::kPut, "MagCodeWithBeamMode", [](S& s, const TArgs& in) {
      const std::int32_t mode = I4(in[0]);
      const std::int32_t code = I4(in[1]);
      if (auto bad = Outside("Value", 0, kMagCodes - 1, code)) return *bad;
      if (s.Ready()) {
        return TCallResult::From(s.context_.commands.CmdHard3MagCodeWithBeamMode(mode, code));
      }
      // Beam mode 1 is the SEM.
      return TCallResult::From(s.context_.dummy.Optics().ChangeMagnification(code, mode == 1));
    });
    on.Method("SetMagLock", [](S& s, const TArgs& in) {
      const std::int32_t mode = I4(in[0]);
      const bool flag = in[1].toBool();
      return s.Command(
          [=](link::TOrvoCommands& c) { return c.CmdHard3MagLock(mode, flag ? 1 : 0); });
    });
    with(TMemberKind::kGet, "CheckUnitExist", [h3](S& s, const TArgs& in) {
      const std::int32_t no = I4(in[0]);
      if (auto bad = Outside("no", 0, H3::kBoards - 1, no)) return *bad;
      // When not ready, every board in range reads as present.
      return Out(s.Ready() ? h3(s).IsBoardPresent(no) : true);
    });
    return r;
  }();
  return routes;
}

// The steps run in a fixed order: range checks, the offline image, an optional IOS machine-data
// write, then the DAC write. A failed machine-data send returns before the DAC is written.
TCallResult TSockHard3::SetDac(std::int32_t ch, std::int32_t data) {
  if (auto bad = BadChannel("ch", ch)) return *bad;
  if (auto bad = BadWord("data", data)) return *bad;
  H3& h3 = context_.models.Hard3;
  if (!Ready()) {
    h3.SetDacImage(ch, static_cast<std::uint16_t>(data));
    return TCallResult::Ok();
  }
  link::TOrvoCommands& c = context_.commands;
  // The IOS board keeps its stigma gains and deflection axes as constants too.
  if ((ch & 0xF00) == 0x300 && h3.IsBoardPresent(kIos)) {
    const int index = ch & 0xFF;
    std::optional<int> constant;
    // Indices 13..16 map to constants 4..7 and indices 21..22 map to constants 8..9. For example,
    // channel 0x30E, index 14, also writes IOS constant 5.
    if (index >= 13 && index <= 16) constant = index - 9;
    if (index >= 21 && index <= 22) constant = index - 13;
    if (constant) {
      if (base::Status s = c.CmdHard3MachineData(kIos, *constant, data); !s.ok()) {
        return TCallResult::From(s);
      }
    }
  }
  if (ch >= kDac2First && ch <= kDac2Last) return TCallResult::From(c.CmdHard3SetDac2(ch, data));
  return TCallResult::From(c.CmdHard3SetDac(ch, data));
}

// When not ready, the value goes only into the monitor record. When ready and the IOS board is
// present, its constant 0 (X) or 1 (Y) is written first, then the MagK command is sent.
TCallResult TSockHard3::SetMagKAxis(int axis, double v) {
  if (auto bad = BadReal("Value", v)) return *bad;
  Log(axis == 0 ? "SetMagKX: %f" : "SetMagKY: %f", v);
  if (!Ready()) {
    return TCallResult::From(context_.records.Monitor.SetHard3Constant(kRecordMagKX + axis, v));
  }
  link::TOrvoCommands& c = context_.commands;
  if (context_.models.Hard3.IsBoardPresent(kIos)) {
    if (base::Status s = c.CmdHard3MachineData(kIos, axis, v); !s.ok()) {
      return TCallResult::From(s);
    }
  }
  return TCallResult::From(c.CmdHard3MagK(axis, v));
}

// When ready, the steps are: send the reference voltage, switch the aperture table for its class
// (15 kV selects table 2) and ignore that result, then resend the monitor's magnification index.
TCallResult TSockHard3::SetRefAccV(double v) {
  if (auto bad = BadReal("Value", v)) return *bad;
  if (!Ready()) {
    return TCallResult::From(context_.records.Monitor.SetHard3Constant(kRecordRefAccV, v));
  }
  link::TOrvoCommands& c = context_.commands;
  if (base::Status s = c.CmdHard3RefAccV(v); !s.ok()) return TCallResult::From(s);
  (void)context_.apControl.SelectTable(VoltageClass(v));
  // The current magnification again, so that the controller applies it at the new voltage.
  base::Result<std::int32_t> code = context_.records.Monitor.GetMagIndex();
  if (!code.ok()) return TCallResult::From(code.status());
  // An index outside 0..23 ends the call successfully without resending it.
  if (*code < 0 || *code >= kMagCodes) return TCallResult::Ok();
  return TCallResult::From(c.CmdOpticsSetMagCode(static_cast<std::uint8_t>(*code)));
}

// When ready and IOS2 is present, only IOS2 constant 10 + axis is written and no ShiftK command is
// sent. Otherwise, IOS constant 2 + axis is written when that board exists, and then ShiftK is
// sent.
TCallResult TSockHard3::SetShiftK(int axis, double v) {
  if (auto bad = BadReal("Value", v)) return *bad;
  if (!Ready()) {
    return TCallResult::From(context_.records.Monitor.SetHard3Constant(kRecordShiftKX + axis, v));
  }
  link::TOrvoCommands& c = context_.commands;
  const H3& h3 = context_.models.Hard3;
  // The IOS2 board keeps the shift constants itself.
  if (h3.IsBoardPresent(kIos2))
    return TCallResult::From(c.CmdHard3MachineData(kIos2, 10 + axis, v));
  if (h3.IsBoardPresent(kIos)) {
    if (base::Status s = c.CmdHard3MachineData(kIos, 2 + axis, v); !s.ok()) {
      return TCallResult::From(s);
    }
  }
  return TCallResult::From(c.CmdHard3ShiftK(axis, v));
}

// When ready, the value is sent to the controller. The IOS2 image is updated afterwards only for
// the double setter. When not ready, only IOS2 values are kept, and writes to every other unit
// succeed without effect. For example, IOS2 constant 63 is not kept.
TCallResult TSockHard3::MachineDataPut(std::int32_t unit, std::int32_t no, double v,
                                       bool everyMode) {
  // The IOS2 values (constants 0..62 of its board) also hold what a client wrote offline.
  const bool ios2Value = unit == kIos2 && no < model::Hard3Board::kMachineData - 1;
  if (Ready()) {
    if (base::Status s = context_.commands.CmdHard3MachineData(unit, no, v); !s.ok()) {
      return TCallResult::From(s);
    }
    if (ios2Value && everyMode) context_.models.Hard3.SetMachineDataImage(unit, no, v);
    return TCallResult::Ok();
  }
  if (ios2Value) context_.models.Hard3.SetMachineDataImage(unit, no, v);
  return TCallResult::Ok();
}

TCallResult TSockHard3::SetDialGain(std::int32_t mode, const QVariant& gains) {
  using base::THard3Settings;
  // Validation runs before anything else, so a bad mode, a wrong shape or a bad element leaves the
  // settings untouched.
  if (auto bad = Outside("DialMode", 0, THard3Settings::kDialModes - 1, mode)) return *bad;
  // All 32 values are checked before any is kept or sent.
  if (gains.metaType() != QMetaType::fromType<QVariantList>() ||
      gains.toList().size() != THard3Settings::kDialGainRows) {
    return TCallResult::Fail(kE_UNEXPECTED, "DialGain must be an array of " +
                                                std::to_string(THard3Settings::kDialGainRows) +
                                                " numbers");
  }
  const QVariantList list = gains.toList();
  std::array<std::int32_t, THard3Settings::kDialGainRows> values{};
  for (int i = 0; i < THard3Settings::kDialGainRows; ++i) {
    const QVariant& e = list[i];
    bool ok = false;
    const double d = e.toDouble(&ok);
    // Strings and bools are rejected even when they convert to numbers. An element of 3.6 is kept
    // as 4.
    const bool numeric = e.metaType() != QMetaType::fromType<QString>() &&
                         e.metaType() != QMetaType::fromType<bool>();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    const double r = std::round(d);
    if (!ok || !numeric || !std::isfinite(d) || r < kMin || r > kMax) {
      return TCallResult::Fail(kE_UNEXPECTED, "DialGain element " + std::to_string(i) +
                                                  " is not a finite number that fits an integer");
    }
    values[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(r);
  }
  // The gains are stored in the settings before the send, so they persist even when the link is
  // down or the send fails.
  for (int i = 0; i < THard3Settings::kDialGainRows; ++i) {
    context_.hard3Settings.SetDialGain(mode, i, values[static_cast<std::size_t>(i)]);
  }
  // In every mode, debug mode too: the panel's table is sent whenever the link is up.
  if (!context_.hub.LinkReady()) return TCallResult::Ok();
  return TCallResult::From(context_.commands.CmdOpticsDialGain(mode, values));
}

TCallResult TSockHard3::GetDialGain(std::int32_t mode, const QVariant& callers) {
  using base::THard3Settings;
  if (auto bad = Outside("DialMode", 0, THard3Settings::kDialModes - 1, mode)) return *bad;
  // Elements 0..31 of the caller's array; a longer array keeps the rest.
  QVariantList out;
  if (callers.metaType() == QMetaType::fromType<QVariantList>()) out = callers.toList();
  while (out.size() < THard3Settings::kDialGainRows) out << QVariant::fromValue<qint32>(0);
  for (int i = 0; i < THard3Settings::kDialGainRows; ++i) {
    out[i] = QVariant::fromValue<qint32>(context_.hard3Settings.DialGain(mode, i));
  }
  return TCallResult::Ok({QVariant::fromValue(out)});
}

}  // namespace tarvel::automation

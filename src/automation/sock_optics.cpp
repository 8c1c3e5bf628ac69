/*
 * Turns requested voltages and codes into the controller's DAC counts and sends them, or stores
 * them in the offline simulator when not ready. Routes builds the member table once. Most members
 * take one real, which the `real` helper refuses unless finite, and then call private methods.
 * Each of those methods chooses between the link and the simulator, by Ready() or by debug mode.
 * Counts pass through Clamp and then Word, which packs a possibly negative count into the 16-bit
 * word. The brightness offset is the only state, and it is added to each brightness before
 * conversion.
 */
#include "automation/sock_optics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "automation/automation_context.h"
#include "automation/hub_access.h"
#include "config/sys_init_data.h"
#include "link/orvo_commands.h"
#include "model/unit_models.h"
#include "sequencers/ap_control.h"
#include "shm/shared_records.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

namespace {

constexpr std::int32_t kMaxCount = 4095;
constexpr std::int32_t kMinWord = std::numeric_limits<std::int16_t>::min();

// Optics items of unit 2 and the monitor record's index of the same setting.
struct TLens {
  const char* member;
  std::int32_t item;
  int index;
  bool bipolar;
};
// Each entry routes one member to SetLens. `item` is sent online and `index` is the simulator slot
// that takes the volts offline. `bipolar` chooses Bipolar10 (-10..10 V) over Unipolar10 (0..10 V).
constexpr TLens kLenses[] = {
    {"OpticsSetCL", 2, 0, false},     {"OpticsSetOL", 3, 1, false},
    {"OpticsSetOLF", 4, 2, false},    {"OpticsSetOLS", 5, 3, false},
    {"OpticsSetStigmaX", 6, 4, true}, {"OpticsSetStigmaY", 7, 5, true},
    {"OpticsSetAlignX", 8, 6, true},  {"OpticsSetAlignY", 9, 7, true},
};
constexpr std::int32_t kItemCL = 2;
constexpr int kIndexCL = 0;
constexpr std::int32_t kItemBrightness = 13, kItemContrast = 14;
constexpr std::uint16_t kGammaGain = 1, kGammaControl = 2;

// The condenser-lens supply's range (volts) by CL type.
constexpr std::array<double, 6> kCLMin{0, -4000, -4400, 0, -8000, 0};
constexpr std::array<double, 6> kCLMax{35000, 27500, 27500, 35000, 28000, 30000};

// The count a floor or truncation gives, saturated to [lo, hi].
std::int32_t Clamp(double v, std::int32_t lo, std::int32_t hi) {
  // NaN maps to lo so that it never reaches the integer cast; infinities saturate to lo or hi like
  // any other value.
  if (std::isnan(v)) return lo;
  return static_cast<std::int32_t>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

TCallResult NotFinite(const std::string& member, double v) {
  return TCallResult::Fail(
      kE_UNEXPECTED, member + ": the value must be a finite number, not " + std::to_string(v));
}

TCallResult OutOfRange(const char* what, int lo, int hi, std::int64_t got) {
  return TCallResult::Fail(kE_UNEXPECTED, std::string(what) + " must lie in " + std::to_string(lo) +
                                              ".." + std::to_string(hi) + ", not " +
                                              std::to_string(got));
}

// The count is narrowed to 16 bits and read as unsigned: 4095 stays 4095, -1 becomes 65535, -410
// becomes 65126.
std::uint16_t Word(std::int32_t count) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(count));
}

}  // namespace

// 5 V gives floor(2048.0) = 2048; 10 V gives 4096, which saturates to 4095; -1 V gives -410, which
// Word sends as two's complement.
std::int32_t TSockOptics::Unipolar10(double volts) {
  return Clamp(std::floor(volts * 4096.0 / 10.0), kMinWord, kMaxCount);
}

// The volts are shifted to 0..20 before scaling: 0 V gives 2048, -10 V gives 0, and 10 V gives
// 4096, which saturates to 4095.
std::int32_t TSockOptics::Bipolar10(double volts) {
  return Clamp(std::floor((volts + 10.0) * 4096.0 / 20.0), kMinWord, kMaxCount);
}

// Maps -10..10 V onto 0..full and truncates into 0..full-1; with full 8192, 0 V gives 4096 and 10
// V gives 8191.
std::int32_t TSockOptics::FineShift(double volts, std::int32_t full) {
  const double v = (volts + 10.0) * full / 20.0;
  return Clamp(std::trunc(std::clamp(v, 0.0, static_cast<double>(full - 1))), 0, full - 1);
}

// The type's supply range is in volts, so kCLMin is divided by 1000 to meet kV. For type 0
// (0..35000 V), 17.5 kV gives 17.5*1000*10/35000 = 5 V. For type 1 (-4000..27500 V), 0 kV gives
// 40000/31500, about 1.27 V.
double TSockOptics::CLVolts(double kV, int type) {
  const auto t = static_cast<std::size_t>(type >= 0 && type < 6 ? type : 0);
  return (kV - kCLMin[t] / 1000.0) * 1000.0 * 10.0 / (kCLMax[t] - kCLMin[t]);
}

std::int32_t TSockOptics::CLCount(double kV, int type) {
  // 5 V gives count 2048. The floor here is 0, so a kV below the type's minimum sends 0.
  return Clamp(std::floor(CLVolts(kV, type) * 4096.0 / 10.0), 0, kMaxCount);
}

TSockOptics::TSockOptics(TAutomationContext& context) : TAutomationObject(Routes(), context) {}

const TMemberRoutes& TSockOptics::Routes() {
  static const TMemberRoutes routes = [] {
    using S = TSockOptics;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockOptics"));
    TRoutesOf<S> on(r);
    // A member taking one real: refused unless finite.
    auto real = [&on](const char* member, std::function<TCallResult(S&, double)> fn) {
      on.Method(member, [member, fn](S& s, const TArgs& in) {
        const double v = in[0].toDouble();
        if (!std::isfinite(v)) return NotFinite(member, v);
        return fn(s, v);
      });
    };
    for (const TLens& lens : kLenses) {
      real(lens.member, [lens](S& s, double v) {
        return s.SetLens(lens.item, lens.bipolar ? Bipolar10(v) : Unipolar10(v), lens.index, v);
      });
    }
    real("OpticsSetFineShiftX", [](S& s, double v) { return s.SetFineShift(false, v); });
    real("OpticsSetFineShiftY", [](S& s, double v) { return s.SetFineShift(true, v); });
    on.Method("OpticsSetMagCode",
              [](S& s, const TArgs& in) { return s.SetMagCode(in[0].value<qint32>()); });
    real("OpticsSetBrightness", [](S& s, double v) { return s.SetBrightness(v); });
    real("OpticsSetContrast", [](S& s, double v) {
      if (!s.Ready()) {
        // Offline the contrast goes only to the simulator; online it is always converted as
        // unipolar, whatever the hardware type.
        s.context_.dummy.Optics().SetContrast(v);
        return TCallResult::Ok();
      }
      return TCallResult::From(
          s.context_.commands.CmdOpticsSetLens(kItemContrast, Word(Unipolar10(v))));
    });
    on.Method("ProbePolarity", [](S& s, const TArgs& in) {
      const bool f = in[0].toBool();
      return s.Command([f](link::TOrvoCommands& c) { return c.CmdOpticsProbePolarity(f); });
    });
    on.Method("ForceBlanking", [](S& s, const TArgs& in) {
      const bool f = in[0].toBool();
      return s.Command([f](link::TOrvoCommands& c) { return c.CmdOpticsForceBlanking(f); });
    });
    on.Method("PowerSet", [](S& s, const TArgs& in) {
      return s.PowerSet(in[0].value<qint32>(), in[1].value<qint32>());
    });
    on.Method("PowerStatus",
              [](S& s, const TArgs& in) { return s.PowerStatus(in[0].value<qint32>()); });
    on.Method("OpticsSetWobbler", [](S& s, const TArgs& in) {
      const std::int32_t mode = in[0].value<qint32>(), amp = in[1].value<qint32>(),
                         spd = in[2].value<qint32>();
      return s.Command([=](link::TOrvoCommands& c) { return c.CmdOpticsWobbler(mode, amp, spd); });
    });
    on.Method("MagLock", [](S& s, const TArgs& in) {
      const bool f = in[0].toBool();
      // Clients read the lock from the record whether or not the controller is there.
      const base::Status rec = s.context_.records.Monitor.SetMagLock(f ? -1 : 0);
      // The record is written before the send, so it changes even when the send fails; in the
      // result, a send failure takes precedence over a record failure.
      TCallResult sent = s.Command([f](link::TOrvoCommands& c) { return c.CmdOpticsMagLock(f); });
      return sent.ok() ? TCallResult::From(rec) : sent;
    });
    real("GammaGain", [](S& s, double v) {
      // Hard3 converts the gain as unipolar and other systems as bipolar, the reverse of
      // SetBrightness's choice.
      const std::int32_t count = s.Hard3() ? Unipolar10(v) : Bipolar10(v);
      return s.Command(
          [count](link::TOrvoCommands& c) { return c.CmdOpticsGamma(kGammaGain, Word(count)); });
    });
    on.Method("GammaControl", [](S& s, const TArgs& in) {
      const std::uint16_t on = in[0].toBool() ? 1 : 0;
      return s.Command(
          [on](link::TOrvoCommands& c) { return c.CmdOpticsGamma(kGammaControl, on); });
    });
    on.Method("ForceBeamON", [](S& s, const TArgs& in) {
      const bool f = in[0].toBool();
      return s.Command([f](link::TOrvoCommands& c) { return c.CmdOpticsForceBeamOn(f); });
    });
    real("OpticsSetCLkV", [](S& s, double kV) {
      const int type = s.context_.models.System.SysInformation().CLType;
      // Offline the simulator gets the 0..10 V value from CLVolts, not the kV argument.
      return s.SetLens(kItemCL, CLCount(kV, type), kIndexCL, CLVolts(kV, type));
    });
    on.Get("PixelSize", [](S& s) {
      return TCallResult::Ok({QVariant(s.context_.models.OptFib.Information().reportReal)});
    });
    on.Put("PixelSize", [](S& s, const QVariant& v) {
      const double size = v.toDouble();
      if (!std::isfinite(size)) return NotFinite("PixelSize", size);
      return s.Command([size](link::TOrvoCommands& c) { return c.CmdOpticsPixelSize(size); });
    });
    on.Get("BrightnessOffset",
           [](S& s) { return TCallResult::Ok({QVariant(s.brightnessOffset_)}); });
    on.Put("BrightnessOffset", [](S& s, const QVariant& v) {
      const double offset = v.toDouble();
      if (!std::isfinite(offset)) return NotFinite("BrightnessOffset", offset);
      // The offset is kept before it is handed on, and the aperture controller's status is
      // ignored, so the put succeeds whatever it returns.
      s.brightnessOffset_ = offset;
      (void)s.context_.apControl.SetBrightnessOffset(offset);
      return TCallResult::Ok();
    });
    on.Method("SEID_SetHV", [](S& s, const TArgs& in) {
      // Argument 0 is the polarity and argument 1 the volts; only the volts are checked.
      const double v = in[1].toDouble();
      if (!std::isfinite(v)) return NotFinite("SEID_SetHV", v);
      return s.SetBipolarOutput(in[0].value<qint32>(), v);
    });
    return r;
  }();
  return routes;
}

bool TSockOptics::Hard3() const {
  return context_.models.System.SysInformation().SysHardType == "HARD3";
}

TCallResult TSockOptics::SetLens(std::int32_t item, std::int32_t count, int index, double volts) {
  // Offline the result is the simulator's StoreOptics status; online the count goes out as a
  // 16-bit word.
  if (!Ready()) return TCallResult::From(context_.dummy.Optics().StoreOptics(index, volts));
  return TCallResult::From(context_.commands.CmdOpticsSetLens(item, Word(count)));
}

TCallResult TSockOptics::SetFineShift(bool y, double volts) {
  // Simulator slots 8 and 9 follow the eight lens slots 0..7 of kLenses.
  const int index = y ? 9 : 8;
  if (!Ready()) {
    // An IOS2 column keeps the offline fine shift as its board value, where the IOS2 tools and
    // the next connection read it.
    if (context_.config.OpticsTypeText() == "IOS2") {
      // On IOS2 the X and Y values also go to the IOS2 board's machine data entries 12 and 13, as
      // counts over 8192, before the volts are stored as for a lens.
      context_.models.Hard3.SetMachineDataImage(model::TOrvoHard3Info::kIos2, y ? 13 : 12,
                                                FineShift(volts, 8192));
    }
    return TCallResult::From(context_.dummy.Optics().StoreOptics(index, volts));
  }
  link::TOrvoCommands& c = context_.commands;
  // Non-Hard3 systems use optics items 10 and 11 with a count over 4096. Hard3 with IOS2 selector
  // 2 uses the shift commands with a count over 8192; any other Hard3 uses DAC addresses 786 and
  // 788 with a count over 16384. At 0 V these give 2048, 4096 and 8192.
  if (!Hard3()) {
    return TCallResult::From(c.CmdOpticsSetLens(y ? 11 : 10, Word(FineShift(volts, 4096))));
  }
  if (context_.models.Hard3.Ios2Selector() == 2) {
    const std::int32_t count = FineShift(volts, 8192);
    return TCallResult::From(y ? c.CmdOpticsShiftY(count) : c.CmdOpticsShiftX(count));
  }
  return TCallResult::From(c.CmdHard3SetDac(y ? 788 : 786, FineShift(volts, 16384)));
}

TCallResult TSockOptics::SetMagCode(std::int32_t code) {
  // Online, a code of 258 travels as 2. The range check below applies only offline, against the
  // simulator's table.
  if (Ready()) {
    // The controller judges the code; only its low byte travels.
    return TCallResult::From(
        context_.commands.CmdOpticsSetMagCode(static_cast<std::uint8_t>(code & 0xFF)));
  }
  constexpr int kLast = simulator::TDummyOptics::kMagCodes - 1;
  if (code < 0 || code > kLast) return OutOfRange("magnification code", 0, kLast, code);
  return TCallResult::From(context_.dummy.Optics().ChangeMagnification(code));
}

TCallResult TSockOptics::SetBrightness(double volts) {
  // The offset is added before the finite check because two finite values can sum to infinity,
  // e.g. 1e308 + 1e308.
  const double v = volts + brightnessOffset_;
  if (!std::isfinite(v)) return NotFinite("OpticsSetBrightness", v);
  if (!Ready()) {
    context_.dummy.Optics().SetBrightness(v);
    return TCallResult::Ok();
  }
  const std::int32_t count = Hard3() ? Bipolar10(v) : Unipolar10(v);
  return TCallResult::From(context_.commands.CmdOpticsSetLens(kItemBrightness, Word(count)));
}

TCallResult TSockOptics::PowerSet(std::int32_t no, std::int32_t onoff) {
  char line[64];
  // The log line comes before any check, so refused unit numbers are logged too, when command
  // display is on.
  std::snprintf(line, sizeof line, "PowerSet: No: %d Data:%d", no, onoff);
  if (context_.hub.CmdInfoDisp()) context_.hub.AddCmdInfoLine(line);
  // Debug mode comes first: it numbers units from 0 and stores them in the simulator. Outside
  // debug mode, with the link down, the call succeeds without effect.
  if (context_.hub.DebugMode()) {
    constexpr int kLast = simulator::TDummyOptics::kPowerUnits - 1;
    if (no < 0 || no > kLast) return OutOfRange("power unit number", 0, kLast, no);
    context_.dummy.Optics().SetPower(no, onoff);
    return TCallResult::Ok();
  }
  if (!context_.hub.LinkReady()) return TCallResult::Ok();
  // Only four power units answer the controller's power command.
  if (no < 1 || no > 4) return OutOfRange("power unit number", 1, 4, no);
  // Online units 1..4 are sent as 3..6, and any non-zero onoff means on.
  return TCallResult::From(context_.commands.CmdPowerSet(no + 2, onoff != 0));
}

TCallResult TSockOptics::PowerStatus(std::int32_t no) {
  if (context_.hub.DebugMode()) {
    constexpr int kLast = simulator::TDummyOptics::kPowerUnits - 1;
    if (no < 0 || no > kLast) return OutOfRange("power unit number", 0, kLast, no);
    return TCallResult::Ok({QVariant(context_.dummy.Optics().Power(no) != 0)});
  }
  // Outside debug mode the power model is read whether or not the link is ready, and the number is
  // checked against its switch count.
  constexpr int kLastSwitch = model::TOrvoPowerInfo::kSwitches - 1;
  if (no < 0 || no > kLastSwitch) return OutOfRange("power unit number", 0, kLastSwitch, no);
  return TCallResult::Ok({QVariant(context_.models.PowerStatus(no))});
}

TCallResult TSockOptics::SetBipolarOutput(std::int32_t polarity, double volts) {
  if (!Ready()) return TCallResult::Ok();
  constexpr std::int32_t kBitsAddress = 772, kBit = 0x400;
  constexpr std::int32_t kNegative = 797, kPositive = 798;
  link::TOrvoCommands& c = context_.commands;
  auto count = [](double v) { return Clamp(std::round(v), 0, kMaxCount); };
  base::Status s;
  // Polarity 0 resets bit 0x400 at 772 and zeroes the negative DAC, then scales 0..5 V onto the
  // positive one: 2.5 V gives 2047.5, rounded to 2048. Polarity 1 sets the bit and zeroes the
  // positive DAC, then scales -10..0 V onto the negative one: -5 V also gives 2048. Each step runs
  // only if the previous one succeeded, so the opposite DAC is zeroed before the active one is
  // written.
  if (polarity == 0) {
    s = c.CmdHard3Bits(link::THard3BitOp::kReset, kBitsAddress, kBit);
    if (s.ok()) s = c.CmdHard3SetDac(kNegative, 0);
    if (s.ok()) s = c.CmdHard3SetDac(kPositive, count(std::clamp(volts, 0.0, 5.0) * 4095 / 5));
  } else if (polarity == 1) {
    s = c.CmdHard3Bits(link::THard3BitOp::kSet, kBitsAddress, kBit);
    if (s.ok()) s = c.CmdHard3SetDac(kPositive, 0);
    if (s.ok()) s = c.CmdHard3SetDac(kNegative, count(std::clamp(volts, -10.0, 0.0) * 4095 / -10));
  } else {
    // Any other polarity only zeroes the positive DAC, leaving the bit and the negative DAC as
    // they were.
    s = c.CmdHard3SetDac(kPositive, 0);
  }
  return TCallResult::From(s);
}

}  // namespace tarvel::automation

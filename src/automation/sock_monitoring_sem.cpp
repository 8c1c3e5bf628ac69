/*
 * Drives the monitoring unit's four DAC outputs and its digital outputs, and reads its report
 * words. SetOutput and InitializeTFE share set_, which records the channels that have been
 * written. InitializeTFE zeroes all four channels and marks them set. Then, on two chained timers,
 * it writes the reset pattern and the on pattern, answering the caller only after the second. The
 * failures of a sequence are folded into the first one, which is what the caller gets.
 */
#include "automation/sock_monitoring_sem.h"

#include <QTimer>

#include <cmath>
#include <memory>

#include "automation/automation_context.h"
#include "automation/hub_access.h"
#include "link/orvo_commands.h"
#include "model/unit_models.h"

namespace tarvel::automation {

namespace {

constexpr std::size_t kStatusWord = 0;
// The digital output write: selector 3, the output bits, the mask of the bits it drives.
constexpr std::uint16_t kSelectorDO = 3;
// Two patterns written under one mask: InitializeTFE writes kOutputsReset and then kOutputsOn,
// while SetOutput writes only kOutputsOn.
constexpr std::uint16_t kOutputsOn = 0x41;
constexpr std::uint16_t kOutputsReset = 0xA1;
constexpr std::uint16_t kOutputMask = 0xE1;
// Indexed by channel in the same order as kSetterNames; the channel must lie in 0..3.
constexpr const char* kChannelNames[] = {"AccV", "ExtV", "SupV", "FilI"};
constexpr const char* kSetterNames[] = {"SetAccV", "SetExtV", "SetSupV", "SetFil"};

// Formats the log line with both values in hex, e.g. bits 0x41 give "MonitSemSetDO: $41, $00E1 ".
std::string DOLine(std::uint16_t bits) {
  char line[48];
  std::snprintf(line, sizeof line, "MonitSemSetDO: $%02X, $%04X ", bits, kOutputMask);
  return line;
}

std::string DacLine(int channel, std::uint16_t code) {
  char line[48];
  std::snprintf(line, sizeof line, "MonitSemSetDac: %s %04X ", kChannelNames[channel], code);
  return line;
}

// The first failure of a sequence of sends is the one the caller hears of.
void Keep(base::Status& first, const base::Status& s) {
  if (first.ok() && !s.ok()) first = s;
}

}  // namespace

TSockMonitoringSEM::TSockMonitoringSEM(TAutomationContext& context)
    : TAutomationObject(Routes(), context) {}

const TMemberRoutes& TSockMonitoringSEM::Routes() {
  static const TMemberRoutes routes = [] {
    using S = TSockMonitoringSEM;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockMonitoringSEM"));
    TRoutesOf<S> on(r);
    // Each setter captures its channel by value, so SetAccV..SetFil map to channels 0..3.
    for (int ch = 0; ch < kChannels; ++ch) {
      on.Put(kSetterNames[ch], [ch](S& s, const QVariant& v) { return s.SetOutput(ch, v); });
    }
    // Raw word n scaled to its unit; a negative scale reads the word's negation.
    on.Get("GetFilCur", [](S& s) { return s.Monitor(1, 3.482); });
    on.Get("GetEmiCur", [](S& s) { return s.Monitor(2, 204.8); });
    on.Get("GetAccCur", [](S& s) { return s.Monitor(3, 256); });
    on.Get("GetSupVol", [](S& s) { return s.Monitor(4, -512); });
    on.Get("GetExtVol", [](S& s) { return s.Monitor(5, 5.12); });
    on.Get("GetAccVol", [](S& s) { return s.Monitor(6, -15.36); });
    on.Get("GetFilVol", [](S& s) { return s.Monitor(7, 10.24); });
    on.Get("GetStatus", [](S& s) {
      // Widened from the 16-bit word, so a status with its top bit set stays positive, e.g. 0x8000
      // reads as 32768.
      const std::uint16_t status = s.context_.models.MonitSem.Words()[kStatusWord];
      return TCallResult::Ok({QVariant::fromValue<qint32>(status)});
    });
    on.Get("PixelSize", [](S& s) {
      return TCallResult::Ok({QVariant(s.context_.models.OptFib.Information().reportReal)});
    });
    on.Put("PixelSize", [](S& s, const QVariant& v) {
      const double size = v.toDouble();
      return s.Command([size](link::TOrvoCommands& c) { return c.CmdMonSemPixelSize(size); });
    });
    on.Later(TMemberKind::kMethod, "InitializeTFE",
             [](S& s, const TArgs&, TReply reply) { s.InitializeTFE(std::move(reply)); });
    return r;
  }();
  return routes;
}

// A raw word of 32768 maps to `scale`: raw 16384 with scale 204.8 gives 102.4. The word index is
// not checked here; the routes pass only 1..7.
TCallResult TSockMonitoringSEM::Monitor(int word, double scale) const {
  const std::uint16_t raw = context_.models.MonitSem.Words()[static_cast<std::size_t>(word)];
  return TCallResult::Ok({QVariant(raw / 32768.0 * scale)});
}

// When not ready it answers success, with nothing sent and no channel marked. A channel counts as
// set only after its own send succeeded. Once all four are set, each successful set is followed by
// the output-on write, whose status becomes the result; its log line appears only if that write
// succeeded and command display is on.
TCallResult TSockMonitoringSEM::SetOutput(int channel, const QVariant& value) {
  const double x = value.toDouble();
  if (!std::isfinite(x)) {
    return TCallResult::Fail(
        kE_UNEXPECTED, std::string(kSetterNames[channel]) + ": the value must be a finite number");
  }
  const std::uint16_t code = model::TOrvoMonitSemInfo::EncodeSetValue(channel, x);
  if (!Ready()) return TCallResult::Ok();
  link::TOrvoCommands& c = context_.commands;
  if (base::Status s = c.CmdMonSemSetV(static_cast<std::uint16_t>(channel), code); !s.ok()) {
    return TCallResult::From(s);
  }
  set_[static_cast<std::size_t>(channel)] = true;
  for (bool set : set_) {
    if (!set) return TCallResult::Ok();
  }
  const base::Status s = c.CmdMonSemControl(kSelectorDO, kOutputsOn, kOutputMask);
  if (s.ok() && context_.hub.CmdInfoDisp()) context_.hub.AddCmdInfoLine(DOLine(kOutputsOn));
  return TCallResult::From(s);
}

void TSockMonitoringSEM::InitializeTFE(TReply reply) {
  TAutomationContext* ctx = &context_;
  THubAccess& hub = ctx->hub;
  // Sent whenever the link is up, debug mode or not.
  auto send = [ctx](const std::function<base::Status(link::TOrvoCommands&)>& cmd) {
    return ctx->hub.LinkReady() ? cmd(ctx->commands) : base::Status::Ok();
  };
  base::Status first;
  hub.AddCmdInfoLine("InitializeTFE");
  for (int ch = 0; ch < kChannels; ++ch) {
    Keep(first, send([ch](link::TOrvoCommands& c) {
           return c.CmdMonSemSetV(static_cast<std::uint16_t>(ch), 0);
         }));
    hub.AddCmdInfoLine(DacLine(ch, 0));
  }
  // Every channel is marked set at once, before the timer steps and even if the link was down, so
  // any later SetOutput is followed by the output-on write.
  set_.fill(true);
  // The two output steps follow on timers owned by the server, so they run (and the caller is
  // answered) even when this object is released meanwhile.
  auto outputs = [ctx, send](std::uint16_t bits) {
    const base::Status s = send([bits](link::TOrvoCommands& c) {
      return c.CmdMonSemControl(kSelectorDO, bits, kOutputMask);
    });
    ctx->hub.AddCmdInfoLine(DOLine(bits));
    return s;
  };
  // Both timer steps share the first failure and the reply. The reply is called once, after the
  // second step, with the first failure of all six sends or with success.
  auto state = std::make_shared<std::pair<base::Status, TReply>>(first, std::move(reply));
  QTimer::singleShot(kStepMs, &ctx->owner, [ctx, outputs, state] {
    Keep(state->first, outputs(kOutputsReset));
    QTimer::singleShot(kStepMs, &ctx->owner, [outputs, state] {
      Keep(state->first, outputs(kOutputsOn));
      state->second(TCallResult::From(state->first));
    });
  });
}

}  // namespace tarvel::automation

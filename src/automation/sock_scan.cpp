/*
 * Implements the SockScan members through one route table built on first use, where each interface
 * name maps to a handler. Most start members share a generic handler. It fills a request from the
 * call's arguments using an argument map worked out from the type library, wraps the matching
 * link::TScanStarts call in a TStart, and passes it to StartA or StartB. Each start writes a
 * history line and applies its frame check. When Ready() is false it only touches the offline
 * simulator; otherwise it goes through SendStart, which turns a refused request into Value false.
 * Rotation and mode puts go to the controller commands when Ready() holds and to the simulator
 * otherwise, while AbortScan answers later from a single-shot timer.
 */
#include "automation/sock_scan.h"

#include <QTime>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/automation_context.h"
#include "automation/hub_access.h"
#include "base/notification_port.h"
#include "link/orvo_commands.h"
#include "link/scan_starts.h"
#include "model/unit_models.h"
#include "shm/client_block.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

namespace {

using TRequest = model::TScanRequest;
using TField = std::int32_t TRequest::*;

// Refusals answer as a successful call whose Value is false; only link or controller errors fail
// the call.
TCallResult Out(bool v) {
  return TCallResult::Ok({QVariant(v)});
}

// The request's fields by the argument names of the interface; one field may have two names.
constexpr std::pair<std::string_view, TField> kFields[] = {
    {"startX", &TRequest::startX},
    {"startY", &TRequest::startY},
    {"sizeX", &TRequest::sizeX},
    {"sizeY", &TRequest::sizeY},
    {"currentCount", &TRequest::currentCount},
    {"frame", &TRequest::frame},
    {"incX", &TRequest::incX},
    {"incY", &TRequest::incY},
    {"syncH", &TRequest::syncH},
    {"add", &TRequest::add},
    {"bWait", &TRequest::bWait},
    {"sWait", &TRequest::sWait},
    {"dWait", &TRequest::dWait},
    {"fWait", &TRequest::fWait},
    {"dummy", &TRequest::dummy},
    {"dummyRead", &TRequest::dummy},
    {"frameSync", &TRequest::frameSync},
    {"blankCtrl", &TRequest::blankCtrl},
    {"blankMain", &TRequest::blankMain},
    {"lineSync", &TRequest::lineSync},
    {"dataBit", &TRequest::dataBit},
    {"beamTime", &TRequest::beamTime},
    {"dotBalnkCtrl", &TRequest::dotBlankCtrl},
    {"thinOutX", &TRequest::thinOutX},
    {"thinOutY", &TRequest::thinOutY},
    {"time", &TRequest::time},
    {"size", &TRequest::size},
};

// How a start member's arguments fill a request: a field per argument, in argument order, and
// the position of its block name (-1 without one). Worked out once per member from the type
// library, so no member restates its argument list.
struct TArgMap {
  std::vector<TField> fields;  // nullptr for an argument that is not a request field
  int nameAt = -1;

  // Starts from a default-constructed request, so fields with no argument, and arguments missing
  // from the call, keep those defaults; each mapped argument is read as qint32. Example: for
  // arguments startX, fileName, sizeX, fields is {&startX, nullptr, &sizeX}, and only startX and
  // sizeX are written.
  TRequest Fill(const TArgs& in) const {
    TRequest r;
    for (std::size_t i = 0; i < fields.size() && i < in.size(); ++i) {
      if (fields[i]) r.*fields[i] = in[i].value<qint32>();
    }
    return r;
  }
  // Empty when the member has no fileName argument, or when the call passed fewer arguments than
  // that position.
  std::string Name(const TArgs& in) const {
    return nameAt >= 0 && static_cast<std::size_t>(nameAt) < in.size()
               ? in[static_cast<std::size_t>(nameAt)].toString().toStdString()
               : std::string();
  }
};

// Walks the member's arguments in type-library order and stops at the first out argument, so
// return values never take a slot. An unknown member, or a library without SockScan, gives an
// empty map that fills nothing. The inner loop keeps the last matching entry of kFields, and
// fileName, absent from kFields, gets a null field.
TArgMap ArgMapOf(std::string_view member) {
  TArgMap map;
  const TCoclassInfo* scan = TTypeLibrary::FindByName("SockScan");
  const TMemberInfo* m = scan ? scan->dispatch.FindByName(member) : nullptr;
  if (!m) return map;
  for (const TArgInfo& a : m->args) {
    if (a.dir == TArgDir::kOut) break;
    // The name position is the index this argument is about to take, because fields has not grown
    // yet.
    if (a.name == "fileName") map.nameAt = static_cast<int>(map.fields.size());
    TField f = nullptr;
    for (const auto& [name, field] : kFields) {
      if (name == a.name) f = field;
    }
    map.fields.push_back(f);
  }
  return map;
}

// A client's block name as the history shows it: no longer than a block name can be, so a
// hostile name cannot grow the memo without bound.
std::string Shown(const std::string& name) {
  // Example: with a limit of N, a name of N characters passes unchanged, and one of N+1 becomes
  // its first N characters followed by "...".
  return name.size() <= shm::kMaxBlockNameLength ? name
                                                 : name.substr(0, shm::kMaxBlockNameLength) + "...";
}

std::string Text(const QVariant& v) {
  return v.toString().toStdString();
}

// Used by the rotation puts so that an infinity or NaN never reaches the controller or the
// simulator.
TCallResult NotFinite(const char* what, double v) {
  return TCallResult::Fail(
      kE_UNEXPECTED, std::string(what) + " must be a finite number, not " + std::to_string(v));
}

}  // namespace

// Every instance shares the single route table that Routes() builds.
TSockScan::TSockScan(TAutomationContext& context) : TAutomationObject(Routes(), context) {}

// Values of 360 or less, negatives included, and NaN all pass through, because the test is written
// as !(degrees > 360). Example: 725 gives 5, and 720 gives 0 from fmod, which becomes 360, so
// whole turns map to 360 and never to 0.
double TSockScan::NormalisedRotation(double degrees) {
  if (!(degrees > 360.0)) return degrees;
  // fmod is exact: the same result as taking 360 away until the value is 360 or less.
  const double r = std::fmod(degrees, 360.0);
  return r == 0.0 ? 360.0 : r;
}

// StopScan treats LastStatus 1, shown here as START, as the only state in which a bitmap scan may
// be stopped.
const char* TSockScan::ScanStateText(std::int32_t state) {
  switch (state) {
    case 0:
      return "NONE";
    case 1:
      return "START";
    case 2:
      return "STOP";
    case 3:
      return "ABORT";
    default:
      return "????";
  }
}

// A function-local static, built once and shared by all instances. Argument maps are computed at
// registration, so a call only fills a request. Spot, Add, Vector and Dummy starts have their own
// handlers because their checks or history lines differ from the shared path.
const TMemberRoutes& TSockScan::Routes() {
  static const TMemberRoutes routes = [] {
    using S = TSockScan;
    using Starts = link::TScanStarts;
    // What a start sends, given its request and block name.
    using TSend = std::function<base::Status(Starts&, const TRequest&, const std::string&)>;
    // The lookup result is dereferenced unchecked, so SockScan must be in the type library before
    // the first object is constructed.
    TMemberRoutes r(*TTypeLibrary::FindByName("SockScan"));
    TRoutesOf<S> on(r);
    // kA applies StartA's finished-frame check, and kB applies StartB's range check; kBTwice also
    // repeats the request note and the history line once the start went out.
    enum class TCheck { kA, kB, kBTwice };
    auto start = [&on](std::string_view member, std::string label, TCheck check, TSend send) {
      on.Method(member, [map = ArgMapOf(member), label, check, send](S& s, const TArgs& in) {
        const TRequest q = map.Fill(in);
        // The block name is read from the arguments now and copied into the closure beside the
        // request, so the TStart owns everything it sends.
        const TStart go = [q, name = map.Name(in), send](Starts& t) { return send(t, q, name); };
        if (check == TCheck::kA) return s.StartA(label, q, go);
        return s.StartB(label, q, go, check == TCheck::kBTwice);
      });
    };

    start("StartFastScan", "Fast Start", TCheck::kA,
          [](Starts& t, const TRequest& q, const std::string&) { return t.StartFastScan(q); });
    on.Method("StopScan", [](S& s, const TArgs&) { return s.StopScan(); });
    on.Later(TMemberKind::kMethod, "AbortScan",
             [](S& s, const TArgs&, TReply reply) { s.AbortScan(std::move(reply)); });
    on.Method("StartAddScan", [map = ArgMapOf("StartAddScan")](S& s, const TArgs& in) {
      return s.StartAdd(map.Fill(in));
    });
    // Has no frame check, and offline it answers true without setting the simulator's scanning
    // flag, unlike the shared starts.
    on.Method("StartSpotScan", [map = ArgMapOf("StartSpotScan")](S& s, const TArgs& in) {
      const TRequest q = map.Fill(in);
      s.History("Spot Start");
      if (!s.Ready()) return Out(true);
      bool sent = false;
      TCallResult res = s.SendStart([q](Starts& t) { return t.StartSpotScan(q); }, &sent);
      // A refused start is still an ok result (Value false), so it too is answered as true; only
      // failed calls pass through unchanged.
      return res.ok() ? Out(true) : res;
    });
    start("StartBitMapScan", "BitMap Start", TCheck::kA,
          [](Starts& t, const TRequest& q, const std::string& name) {
            return t.StartBitMapScan(q, name);
          });
    start("StartFastProcScan", "FastProc Start", TCheck::kA,
          [](Starts& t, const TRequest& q, const std::string&) { return t.StartFastProcScan(q); });
    start("StartSlowProcScan", "SlowProc Start", TCheck::kA,
          [](Starts& t, const TRequest& q, const std::string&) { return t.StartSlowProcScan(q); });
    // Takes no arguments; offline it sets the simulator's scanning flag and answers true.
    on.Method("StartDummyScan", [](S& s, const TArgs&) {
      s.History("Dummy Start");
      if (!s.Ready()) {
        s.context_.dummy.Optics().SetScanning(true);
        return Out(true);
      }
      bool sent = false;
      TCallResult res = s.SendStart([](Starts& t) { return t.StartDummyScan(); }, &sent);
      return res.ok() ? Out(true) : res;
    });
    // Reads from the same place the put writes to: the scan model when Ready() holds, the
    // simulator otherwise.
    on.Get("ScanRotation", [](S& s) {
      return TCallResult::Ok({QVariant(s.Ready() ? s.context_.models.Scan.Rotation()
                                                 : s.context_.dummy.Optics().Rotation())});
    });
    on.Put("ScanRotation", [](S& s, const QVariant& v) { return s.PutRotation(v.toDouble()); });
    // No offset is kept: each put adds to the rotation itself.
    on.Get("ScanRotationOffset", [](S&) { return TCallResult::Ok({QVariant(0.0)}); });
    on.Put("ScanRotationOffset",
           [](S& s, const QVariant& v) { return s.PutRotationOffset(v.toDouble()); });
    // Read as qint32 here; PutScanMode narrows it again to 16 bits for the controller.
    on.Put("ScanMode", [](S& s, const QVariant& v) { return s.PutScanMode(v.value<qint32>()); });
    start("StartPadoBitMapScan", "PADO BitMap Start", TCheck::kA,
          [](Starts& t, const TRequest& q, const std::string& name) {
            return t.StartPadoBitMapScan(q, name);
          });
    start("StartBlanklessScan", "Blankingless Start", TCheck::kA,
          [](Starts& t, const TRequest& q, const std::string&) { return t.StartBlanklessScan(q); });
    // The name is held in a local so that StartVector can take its address; StartVectorScan2
    // passes nullptr instead, which selects the send without a name.
    on.Method("StartVectorScan", [map = ArgMapOf("StartVectorScan")](S& s, const TArgs& in) {
      const std::string name = map.Name(in);
      return s.StartVector(map.Fill(in), &name);
    });
    on.Method("SetBitMapData", [](S& s, const TArgs& in) {
      // Indexes the first three arguments directly, so the call must supply at least three.
      return s.SetBitMapData(in[0].value<qint32>(), in[1].value<qint32>(), Text(in[2]));
    });
    start("StartBitMapScan2", "BitMap Start", TCheck::kA,
          [](Starts& t, const TRequest& q, const std::string&) { return t.StartBitMapScan2(q); });
    // The only PADO start that uses check B without the repeated note and history line.
    start(
        "StartPadoBitMapScan2", "PADO BitMap Start", TCheck::kB,
        [](Starts& t, const TRequest& q, const std::string&) { return t.StartPadoBitMapScan2(q); });
    on.Method("SetVectorData", [](S& s, const TArgs& in) {
      return s.SetVectorData(in[0].value<qint32>(), Text(in[1]));
    });
    on.Method("StartVectorScan2", [map = ArgMapOf("StartVectorScan2")](S& s, const TArgs& in) {
      return s.StartVector(map.Fill(in), nullptr);
    });
    // Registers eight members, StartPadoBitMapScanTypeN and StartPadoBitMapScan2TypeN for N = 1 to
    // 4, each passing its kind to the link. Example: kind 3 uses the label "PADO BitMap Type3
    // Start".
    for (int kind = 1; kind <= 4; ++kind) {
      const std::string type = "Type" + std::to_string(kind);
      const std::string label = "PADO BitMap " + type + " Start";
      start("StartPadoBitMapScan" + type, label, TCheck::kBTwice,
            [kind](Starts& t, const TRequest& q, const std::string& name) {
              return t.StartPadoBitMapScanType(kind, q, name);
            });
      start("StartPadoBitMapScan2" + type, label, TCheck::kBTwice,
            [kind](Starts& t, const TRequest& q, const std::string&) {
              return t.StartPadoBitMapScan2Type(kind, q);
            });
    }
    return r;
  }();
  return routes;
}

// Example: at 09:05:07.045, with counter 12 and LastStatus 1, the line reads "09:05:07  45>>12:
// Fast Start (OS-9_Status:START)". Because %3.d has precision zero, a millisecond count of 0
// prints as three spaces.
void TSockScan::History(const std::string& label) {
  const QTime t = QTime::currentTime();
  char ms[16];
  std::snprintf(ms, sizeof ms, "%3.d>>", t.msec());
  const std::string prefix = t.toString("hh:mm:ss ").toStdString() + ms;
  const std::string line = prefix + std::to_string(historyCounter_) + ": " + label +
                           " (OS-9_Status:" + ScanStateText(context_.models.Scan.LastStatus()) +
                           ")";
  context_.hub.AddScanHistoryLine(line);
  // The counter moves on only here, so HistoryText lines take no number.
  ++historyCounter_;
}

// Writes the text as it stands, with no time, number or status.
void TSockScan::HistoryText(const std::string& text) {
  context_.hub.AddScanHistoryLine(text);
}

// sent tells the caller whether the link accepted the start, since a refusal and a success both
// come back as ok results. The request is noted before the send whatever its outcome, and only a
// start that went out enables the scan timer.
TCallResult TSockScan::SendStart(const TStart& start, bool* sent) {
  *sent = false;
  context_.notifications.NoteScanStartRequest();
  const base::Status s = start(context_.scanStarts);
  if (s.ok()) {
    *sent = true;
    context_.hub.EnableScanTimer();
    return Out(true);
  }
  // The scan model refused the request (1140 is raised): nothing went out.
  if (s.code() == base::Status::Code::kInvalidArgument) return Out(false);
  // Any other status fails the call with that status's own mapping.
  return TCallResult::From(s);
}

// Example: frame 5 with currentCount 5 is refused with false, while frame 0, or frame 5 with
// currentCount 3, goes on. The history line is written before the check, so refused starts are
// logged too.
TCallResult TSockScan::StartA(const std::string& label, const TRequest& r, const TStart& start) {
  History(label);
  if (r.frame != 0 && r.currentCount == r.frame) return Out(false);
  if (!Ready()) {
    context_.dummy.Optics().SetScanning(true);
    return Out(true);
  }
  bool sent = false;
  return SendStart(start, &sent);
}

// Unlike StartA, the request is noted before any check, so refused starts are counted too, and
// offline it sets the flag yet answers false. Example: frame -1, or frame 3 with currentCount 4,
// is refused; frame 4 with currentCount 4 passes.
TCallResult TSockScan::StartB(const std::string& label, const TRequest& r, const TStart& start,
                              bool twice) {
  context_.notifications.NoteScanStartRequest();
  History(label);
  if (r.frame < 0 || r.frame < r.currentCount) return Out(false);
  if (!Ready()) {
    context_.dummy.Optics().SetScanning(true);
    return Out(false);
  }
  bool sent = false;
  TCallResult res = SendStart(start, &sent);
  // The repeat follows only a start the link accepted, so a refused twice-start leaves a single
  // history line.
  if (sent && twice) {
    context_.notifications.NoteScanStartRequest();
    History(label);
  }
  return res;
}

// Applies the same frame check and offline behaviour as StartA, and adds the model's parameter
// error to the history.
TCallResult TSockScan::StartAdd(const TRequest& r) {
  History("Add Start");
  if (r.frame != 0 && r.currentCount == r.frame) return Out(false);
  if (!Ready()) {
    context_.dummy.Optics().SetScanning(true);
    return Out(true);
  }
  bool sent = false;
  TCallResult res = SendStart([r](link::TScanStarts& t) { return t.StartAddScan(r); }, &sent);
  const model::TOrvoScanInfo& scan = context_.models.Scan;
  // The error lines are written only when nothing went out and the scan model reports a parameter
  // error.
  if (!sent && scan.ParamError()) {
    HistoryText("Scan Paramator Error...");
    HistoryText("  " + std::to_string(scan.ErrorCode()) + ": Data(" +
                std::to_string(scan.ErrorValue()) + ")");
  }
  return res;
}

// name picks the send: the named vector start, or StartVectorScan2 when it is null, in which case
// the history line has no name either.
TCallResult TSockScan::StartVector(const TRequest& r, const std::string* name) {
  History("Vector Start");
  if (r.frame != 0 && r.currentCount == r.frame) return Out(false);
  if (!Ready()) {
    context_.dummy.Optics().SetScanning(true);
    return Out(true);
  }
  // Logged before the send and only when Ready() holds; the name is shortened by Shown.
  HistoryText("frame:" + std::to_string(r.frame) + " dwait:" + std::to_string(r.dWait) + " fwait:" +
              std::to_string(r.fWait) + (name ? " name:" + Shown(*name) : std::string()));
  bool sent = false;
  TCallResult res =
      name ? SendStart([r, n = *name](link::TScanStarts& t) { return t.StartVectorScan(r, n); },
                       &sent)
           : SendStart([r](link::TScanStarts& t) { return t.StartVectorScan2(r); }, &sent);
  // Written after the send whatever its outcome. Example: PatternBytes() of 4096 is shown as 1024,
  // beside the request's size.
  HistoryText("Vector Size:" + std::to_string(context_.models.Scan.PatternBytes() / 4) + "(" +
              std::to_string(r.size) + ")");
  HistoryText("Blanking Ctrl:" + std::to_string(r.blankCtrl) +
              " Main:" + std::to_string(r.blankMain));
  return res;
}

TCallResult TSockScan::StopScan() {
  History("Stop scan");
  if (!Ready()) {
    context_.dummy.Optics().SetScanning(false);
    return Out(true);
  }
  // A bitmap scan the controller does not report running cannot be stopped.
  const model::ScanInformation report = context_.models.Scan.Report();
  // Scan types other than bitmap are stopped whatever their status.
  if (report.words[model::ScanInformation::kType] == model::kScanBitmap &&
      context_.models.Scan.LastStatus() != 1) {
    return Out(false);
  }
  const base::Status s = context_.scanStarts.StopScan();
  return s.ok() ? Out(true) : TCallResult::From(s);
}

// Answers through reply so the answer can be delayed. A failed abort command replies at once with
// its error and starts no timer.
void TSockScan::AbortScan(TReply reply) {
  History("Abort scan");
  if (!Ready()) {
    context_.dummy.Optics().SetScanning(false);
    reply(Out(true));
    return;
  }
  const base::Status s = context_.scanStarts.AbortScan();
  if (!s.ok()) {
    reply(TCallResult::From(s));
    return;
  }
  // The controller gets its settling time before the caller goes on; the timer holds this
  // object, so a client that releases it meanwhile still gets its answer.
  auto self = shared_from_this();
  // context_.owner is the timer's context object, so Qt drops the reply if the owner is destroyed
  // before the delay ends.
  QTimer::singleShot(kAbortSettleMs, &context_.owner,
                     [self, reply = std::move(reply)] { reply(Out(true)); });
}

// Offline it answers false without touching the simulator, unlike the starts. A refused pattern
// answers false, and other failures fail the call.
TCallResult TSockScan::SetBitMapData(std::int32_t sizeX, std::int32_t sizeY,
                                     const std::string& name) {
  History("BitMap Data Set: " + Shown(name));
  if (!Ready()) return Out(false);
  const base::Status s = context_.scanStarts.SetBitMapData(sizeX, sizeY, name);
  if (s.ok()) return Out(true);
  if (s.code() == base::Status::Code::kInvalidArgument) return Out(false);
  return TCallResult::From(s);
}

TCallResult TSockScan::SetVectorData(std::int32_t size, const std::string& name) {
  // This history line carries no block name, unlike SetBitMapData's.
  History("Vector Data Set");
  if (!Ready()) return Out(false);
  const base::Status s = context_.scanStarts.SetVectorData(size, name);
  if (s.ok()) return Out(true);
  if (s.code() == base::Status::Code::kInvalidArgument) return Out(false);
  return TCallResult::From(s);
}

// Offline the value is stored as given; online the controller receives NormalisedRotation, so 400
// is sent as 40.
TCallResult TSockScan::PutRotation(double degrees) {
  if (!std::isfinite(degrees)) return NotFinite("ScanRotation", degrees);
  if (!Ready()) {
    context_.dummy.Optics().SetRotation(degrees);
    return TCallResult::Ok();
  }
  return TCallResult::From(context_.commands.CmdScanRotation(NormalisedRotation(degrees)));
}

// Adds to the present rotation instead of storing an offset. Example: a rotation of 350 plus 20
// sums to 370, which is sent as 10. The sum is checked again because two finite values can add up
// to an infinity.
TCallResult TSockScan::PutRotationOffset(double degrees) {
  if (!std::isfinite(degrees)) return NotFinite("ScanRotationOffset", degrees);
  if (!Ready()) {
    simulator::TDummyOptics& sim = context_.dummy.Optics();
    const double sum = sim.Rotation() + degrees;
    if (!std::isfinite(sum)) return NotFinite("the rotation with its offset", sum);
    sim.SetRotation(NormalisedRotation(sum));
    return TCallResult::Ok();
  }
  const double sum = context_.models.Scan.Rotation() + degrees;
  if (!std::isfinite(sum)) return NotFinite("the rotation with its offset", sum);
  return TCallResult::From(context_.commands.CmdScanRotation(NormalisedRotation(sum)));
}

// Offline the full value is stored; the command receives it cast to 16 bits, so -1 is sent as
// 65535.
TCallResult TSockScan::PutScanMode(std::int32_t mode) {
  if (!Ready()) {
    context_.dummy.Optics().SetScanMode(mode);
    return TCallResult::Ok();
  }
  link::TOrvoCommands& c = context_.commands;
  if (base::Status s = c.CmdScanMode(static_cast<std::uint16_t>(mode)); !s.ok()) {
    return TCallResult::From(s);
  }
  // These modes take their deflection outputs over; the Hard3 channels that drove them are
  // zeroed.
  std::array<std::int32_t, 2> zeroed{};
  if (mode == 5) {
    zeroed = {1569, 1571};
  } else if (mode == 6) {
    zeroed = {1553, 1555};
  } else {
    // Modes other than 5 and 6 end here with no DAC writes.
    return TCallResult::Ok();
  }
  // Stops at the first DAC write that fails, so the second channel may not have been zeroed.
  for (std::int32_t channel : zeroed) {
    if (base::Status s = c.CmdHard3SetDac(channel, 0); !s.ok()) return TCallResult::From(s);
  }
  return TCallResult::Ok();
}

}  // namespace tarvel::automation

#include "automation/sock_scan.h"

#include <QTime>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "automation/automation_context.h"
#include "automation/hub_access.h"
#include "base/notification_port.h"
#include "link/orvo_commands.h"
#include "link/scan_starts.h"
#include "model/unit_models.h"
#include "simulator/dummy.h"

namespace tarvel::automation {

namespace {

using TRequest = model::TScanRequest;
using TField = std::int32_t TRequest::*;

TCallResult Out(bool v) {
  return TCallResult::Ok({QVariant(v)});
}

// The request from the member's integer arguments, in the order the member lists them.
TRequest Fill(const TArgs& in, std::initializer_list<TField> fields) {
  TRequest r;
  std::size_t i = 0;
  for (TField f : fields) {
    if (i < in.size()) r.*f = in[i].value<qint32>();
    ++i;
  }
  return r;
}

// The eight arguments every rectangle scan starts with.
#define RECT                                                                \
  &TRequest::startX, &TRequest::startY, &TRequest::sizeX, &TRequest::sizeY, \
      &TRequest::currentCount, &TRequest::frame, &TRequest::incX, &TRequest::incY
#define PADO_TYPE                                                                            \
  RECT, &TRequest::bWait, &TRequest::sWait, &TRequest::dWait, &TRequest::fWait,              \
      &TRequest::frameSync, &TRequest::blankCtrl, &TRequest::blankMain, &TRequest::beamTime, \
      &TRequest::dotBlankCtrl, &TRequest::thinOutX, &TRequest::thinOutY

TRequest FastArgs(const TArgs& in) {
  return Fill(in, {RECT, &TRequest::syncH, &TRequest::frameSync, &TRequest::blankCtrl,
                   &TRequest::blankMain, &TRequest::dummy, &TRequest::sWait, &TRequest::bWait});
}
TRequest AddArgs(const TArgs& in) {
  return Fill(in, {RECT, &TRequest::add, &TRequest::bWait, &TRequest::sWait, &TRequest::dWait,
                   &TRequest::fWait, &TRequest::dummy, &TRequest::frameSync, &TRequest::blankCtrl,
                   &TRequest::blankMain, &TRequest::lineSync, &TRequest::dataBit});
}
// StartBitMapScan, StartBitMapScan2 and StartSlowProcScan.
TRequest BitmapArgs(const TArgs& in) {
  return Fill(in, {RECT, &TRequest::add, &TRequest::bWait, &TRequest::sWait, &TRequest::dWait,
                   &TRequest::fWait, &TRequest::frameSync, &TRequest::blankCtrl,
                   &TRequest::blankMain, &TRequest::lineSync, &TRequest::dataBit});
}
TRequest FastProcArgs(const TArgs& in) {
  return Fill(
      in, {RECT, &TRequest::bWait, &TRequest::sWait, &TRequest::dWait, &TRequest::fWait,
           &TRequest::frameSync, &TRequest::blankCtrl, &TRequest::blankMain, &TRequest::lineSync});
}
TRequest PadoArgs(const TArgs& in) {
  return Fill(in, {RECT, &TRequest::bWait, &TRequest::sWait, &TRequest::dWait, &TRequest::fWait,
                   &TRequest::blankCtrl, &TRequest::blankMain, &TRequest::beamTime,
                   &TRequest::dotBlankCtrl});
}
TRequest PadoTypeArgs(const TArgs& in) {
  return Fill(in, {PADO_TYPE});
}
TRequest BlanklessArgs(const TArgs& in) {
  return Fill(in, {RECT, &TRequest::dWait, &TRequest::blankCtrl, &TRequest::blankMain});
}
TRequest VectorArgs(const TArgs& in) {
  return Fill(in,
              {&TRequest::currentCount, &TRequest::frame, &TRequest::dWait, &TRequest::fWait,
               &TRequest::frameSync, &TRequest::blankCtrl, &TRequest::blankMain, &TRequest::size});
}

#undef PADO_TYPE
#undef RECT

std::string Text(const QVariant& v) {
  return v.toString().toStdString();
}

TCallResult NotFinite(const char* what, double v) {
  return TCallResult::Fail(
      kE_UNEXPECTED, std::string(what) + " must be a finite number, not " + std::to_string(v));
}

}  // namespace

TSockScan::TSockScan(TAutomationContext& context) : TAutomationObject(Routes(), context) {}

double TSockScan::NormalisedRotation(double degrees) {
  if (!(degrees > 360.0)) return degrees;
  // fmod is exact: the same result as taking 360 away until the value is 360 or less.
  const double r = std::fmod(degrees, 360.0);
  return r == 0.0 ? 360.0 : r;
}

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

const TMemberRoutes& TSockScan::Routes() {
  static const TMemberRoutes routes = [] {
    using S = TSockScan;
    TMemberRoutes r(*TTypeLibrary::FindByName("SockScan"));
    TRoutesOf<S> on(r);
    using Starts = link::TScanStarts;

    on.Method("StartFastScan", [](S& s, const TArgs& in) {
      const TRequest q = FastArgs(in);
      return s.StartA("Fast Start", q, [q](Starts& t) { return t.StartFastScan(q); });
    });
    on.Method("StopScan", [](S& s, const TArgs&) { return s.StopScan(); });
    on.Later(TMemberKind::kMethod, "AbortScan",
             [](S& s, const TArgs&, TReply reply) { s.AbortScan(std::move(reply)); });
    on.Method("StartAddScan", [](S& s, const TArgs& in) { return s.StartAdd(AddArgs(in)); });
    on.Method("StartSpotScan", [](S& s, const TArgs& in) {
      const TRequest q = Fill(in, {&TRequest::startX, &TRequest::startY, &TRequest::time});
      s.History("Spot Start");
      if (!s.Ready()) return Out(true);
      bool sent = false;
      TCallResult res = s.SendStart([q](Starts& t) { return t.StartSpotScan(q); }, &sent);
      return res.ok() ? Out(true) : res;
    });
    on.Method("StartBitMapScan", [](S& s, const TArgs& in) {
      const TRequest q = BitmapArgs(in);
      const std::string name = Text(in.at(18));
      return s.StartA("BitMap Start", q,
                      [q, name](Starts& t) { return t.StartBitMapScan(q, name); });
    });
    on.Method("StartFastProcScan", [](S& s, const TArgs& in) {
      const TRequest q = FastProcArgs(in);
      return s.StartA("FastProc Start", q, [q](Starts& t) { return t.StartFastProcScan(q); });
    });
    on.Method("StartSlowProcScan", [](S& s, const TArgs& in) {
      const TRequest q = BitmapArgs(in);
      return s.StartA("SlowProc Start", q, [q](Starts& t) { return t.StartSlowProcScan(q); });
    });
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
    on.Get("ScanRotation", [](S& s) {
      return TCallResult::Ok({QVariant(s.Ready() ? s.context_.models.Scan.Rotation()
                                                 : s.context_.dummy.Optics().Rotation())});
    });
    on.Put("ScanRotation", [](S& s, const QVariant& v) { return s.PutRotation(v.toDouble()); });
    // No offset is kept: each put adds to the rotation itself.
    on.Get("ScanRotationOffset", [](S&) { return TCallResult::Ok({QVariant(0.0)}); });
    on.Put("ScanRotationOffset",
           [](S& s, const QVariant& v) { return s.PutRotationOffset(v.toDouble()); });
    on.Put("ScanMode", [](S& s, const QVariant& v) { return s.PutScanMode(v.value<qint32>()); });
    on.Method("StartPadoBitMapScan", [](S& s, const TArgs& in) {
      const TRequest q = PadoArgs(in);
      const std::string name = Text(in.at(16));
      return s.StartA("PADO BitMap Start", q,
                      [q, name](Starts& t) { return t.StartPadoBitMapScan(q, name); });
    });
    on.Method("StartBlanklessScan", [](S& s, const TArgs& in) {
      const TRequest q = BlanklessArgs(in);
      return s.StartA("Blankingless Start", q, [q](Starts& t) { return t.StartBlanklessScan(q); });
    });
    on.Method("StartVectorScan", [](S& s, const TArgs& in) {
      const std::string name = Text(in.at(8));
      return s.StartVector(VectorArgs(in), &name);
    });
    on.Method("SetBitMapData", [](S& s, const TArgs& in) {
      return s.SetBitMapData(in[0].value<qint32>(), in[1].value<qint32>(), Text(in[2]));
    });
    on.Method("StartBitMapScan2", [](S& s, const TArgs& in) {
      const TRequest q = BitmapArgs(in);
      return s.StartA("BitMap Start", q, [q](Starts& t) { return t.StartBitMapScan2(q); });
    });
    on.Method("StartPadoBitMapScan2", [](S& s, const TArgs& in) {
      const TRequest q = PadoArgs(in);
      return s.StartB(
          "PADO BitMap Start", q, [q](Starts& t) { return t.StartPadoBitMapScan2(q); }, false);
    });
    on.Method("SetVectorData", [](S& s, const TArgs& in) {
      return s.SetVectorData(in[0].value<qint32>(), Text(in[1]));
    });
    on.Method("StartVectorScan2",
              [](S& s, const TArgs& in) { return s.StartVector(VectorArgs(in), nullptr); });
    for (int kind = 1; kind <= 4; ++kind) {
      const std::string label = "PADO BitMap Type" + std::to_string(kind) + " Start";
      const std::string type = "Type" + std::to_string(kind);
      on.Method("StartPadoBitMapScan" + type, [kind, label](S& s, const TArgs& in) {
        const TRequest q = PadoTypeArgs(in);
        const std::string name = Text(in.at(19));
        return s.StartB(
            label, q,
            [kind, q, name](Starts& t) { return t.StartPadoBitMapScanType(kind, q, name); }, true);
      });
      on.Method("StartPadoBitMapScan2" + type, [kind, label](S& s, const TArgs& in) {
        const TRequest q = PadoTypeArgs(in);
        return s.StartB(
            label, q, [kind, q](Starts& t) { return t.StartPadoBitMapScan2Type(kind, q); }, true);
      });
    }
    return r;
  }();
  return routes;
}

void TSockScan::History(const std::string& label) {
  const QTime t = QTime::currentTime();
  char ms[16];
  std::snprintf(ms, sizeof ms, "%3.d>>", t.msec());
  const std::string prefix = t.toString("hh:mm:ss ").toStdString() + ms;
  const std::string line = prefix + std::to_string(historyCounter_) + ": " + label +
                           " (OS-9_Status:" + ScanStateText(context_.models.Scan.LastStatus()) +
                           ")";
  context_.hub.AddScanHistoryLine(line);
  ++historyCounter_;
}

void TSockScan::HistoryText(const std::string& text) {
  context_.hub.AddScanHistoryLine(text);
}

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
  return TCallResult::From(s);
}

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
  if (sent && twice) {
    context_.notifications.NoteScanStartRequest();
    History(label);
  }
  return res;
}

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
  if (!sent && scan.ParamError()) {
    HistoryText("Scan Paramator Error...");
    HistoryText("  " + std::to_string(scan.ErrorCode()) + ": Data(" +
                std::to_string(scan.ErrorValue()) + ")");
  }
  return res;
}

TCallResult TSockScan::StartVector(const TRequest& r, const std::string* name) {
  History("Vector Start");
  if (r.frame != 0 && r.currentCount == r.frame) return Out(false);
  if (!Ready()) {
    context_.dummy.Optics().SetScanning(true);
    return Out(true);
  }
  HistoryText("frame:" + std::to_string(r.frame) + " dwait:" + std::to_string(r.dWait) +
              " fwait:" + std::to_string(r.fWait) + (name ? " name:" + *name : std::string()));
  bool sent = false;
  TCallResult res =
      name ? SendStart([r, n = *name](link::TScanStarts& t) { return t.StartVectorScan(r, n); },
                       &sent)
           : SendStart([r](link::TScanStarts& t) { return t.StartVectorScan2(r); }, &sent);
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
  if (report.words[model::ScanInformation::kType] == model::kScanBitmap &&
      context_.models.Scan.LastStatus() != 1) {
    return Out(false);
  }
  const base::Status s = context_.scanStarts.StopScan();
  return s.ok() ? Out(true) : TCallResult::From(s);
}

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
  QTimer::singleShot(kAbortSettleMs, &context_.owner,
                     [self, reply = std::move(reply)] { reply(Out(true)); });
}

TCallResult TSockScan::SetBitMapData(std::int32_t sizeX, std::int32_t sizeY,
                                     const std::string& name) {
  History("BitMap Data Set: " + name);
  if (!Ready()) return Out(false);
  const base::Status s = context_.scanStarts.SetBitMapData(sizeX, sizeY, name);
  if (s.ok()) return Out(true);
  if (s.code() == base::Status::Code::kInvalidArgument) return Out(false);
  return TCallResult::From(s);
}

TCallResult TSockScan::SetVectorData(std::int32_t size, const std::string& name) {
  History("Vector Data Set");
  if (!Ready()) return Out(false);
  const base::Status s = context_.scanStarts.SetVectorData(size, name);
  if (s.ok()) return Out(true);
  if (s.code() == base::Status::Code::kInvalidArgument) return Out(false);
  return TCallResult::From(s);
}

TCallResult TSockScan::PutRotation(double degrees) {
  if (!std::isfinite(degrees)) return NotFinite("ScanRotation", degrees);
  if (!Ready()) {
    context_.dummy.Optics().SetRotation(degrees);
    return TCallResult::Ok();
  }
  return TCallResult::From(context_.commands.CmdScanRotation(NormalisedRotation(degrees)));
}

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
    return TCallResult::Ok();
  }
  for (std::int32_t channel : zeroed) {
    if (base::Status s = c.CmdHard3SetDac(channel, 0); !s.ok()) return TCallResult::From(s);
  }
  return TCallResult::Ok();
}

}  // namespace tarvel::automation

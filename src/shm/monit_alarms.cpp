// TOrvoMonitData: the alarm table (codes 18 and 19) and the hardware error log.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "shm/monit_data.h"
#include "shm/stage_data.h"

namespace tarvel::shm {
namespace {

bool ValidAlarm(int n) {
  return n >= 0 && n < kAlarmCount;
}

// A stage position as the log line prints it: the nearest integer, or "?" when not finite.
std::string PositionText(double v) {
  if (!std::isfinite(v)) return "?";
  return std::to_string(std::llround(std::clamp(v, -1e15, 1e15)));
}

// Scans flags 0..150; at the first raised one stores its number at 3564 and returns it.
int ScanFirst(HeldRecord& h, bool* ok) {
  for (int n = 0; n < kAlarmCount; ++n) {
    std::int16_t f = 0;
    if (!h.ReadI16(code::kAlarmFlag, n, &f)) {
      *ok = false;
      return -1;
    }
    if (f != 0) {
      *ok = h.WriteI32(Named("LowestAlarm"), n);
      return n;
    }
  }
  return -1;
}

}  // namespace

base::Result<bool> TOrvoMonitData::SetAlarm(int n) {
  if (!ValidAlarm(n)) {
    return Report(
        base::Status::OutOfRange("alarm number " + std::to_string(n) + " is outside 0..150"));
  }
  // The flag first, so that a log failure can never lose the alarm.
  bool wasClear = false;
  base::Status st = Locked([&](HeldRecord& h) {
    std::int16_t flag = 0;
    if (!h.ReadI16(code::kAlarmFlag, n, &flag)) return false;
    if (flag != 0) return true;
    wasClear = true;
    return h.WriteI16(code::kAlarmFlag, n, -1) && h.WriteI32(Named("AlarmPresent"), 1);
  });
  // Logged on every call, whatever became of the flag; a failure is reported, never returned.
  const base::Status logged = LogHardwareError(n);
  if (!logged.ok()) (void)Report(base::Status::IOError("hardware error log: " + logged.message()));
  if (!st.ok()) return st;
  return wasClear;
}

base::Status TOrvoMonitData::ResetAlarm(int n) {
  if (!ValidAlarm(n)) {
    return Report(
        base::Status::OutOfRange("alarm number " + std::to_string(n) + " is outside 0..150"));
  }
  return Locked([&](HeldRecord& h) {
    if (!h.WriteI16(code::kAlarmFlag, n, 0)) return false;
    bool ok = true;
    if (ScanFirst(h, &ok) < 0 && ok) ok = h.WriteI32(Named("AlarmPresent"), 0);
    return ok;
  });
}

base::Result<int> TOrvoMonitData::FirstAlarm() {
  int first = -1;
  base::Status st = Locked([&](HeldRecord& h) {
    bool ok = true;
    first = ScanFirst(h, &ok);
    return ok;
  });
  if (!st.ok()) return st;
  return first;
}

base::Result<std::int16_t> TOrvoMonitData::GetAlarm(int n) {
  if (!ValidAlarm(n)) return std::int16_t{0};
  return ReadI16(code::kAlarmFlag, n);
}

base::Result<std::array<std::int16_t, kAlarmCount>> TOrvoMonitData::GetAlarms() {
  std::array<std::int16_t, kAlarmCount> flags{};
  base::Status st = GetAlarmRange(0, flags);
  if (!st.ok()) return st;
  return flags;
}

base::Status TOrvoMonitData::GetAlarmRange(int first, std::span<std::int16_t> out) {
  if (!ValidAlarm(first) || out.size() > static_cast<std::size_t>(kAlarmCount - first)) {
    return Report(base::Status::OutOfRange(
        "alarms " + std::to_string(first) + ".." +
        std::to_string(first + static_cast<int>(out.size()) - 1) + " leave 0..150"));
  }
  return Locked([&](HeldRecord& h) {
    for (std::size_t k = 0; k < out.size(); ++k) {
      if (!h.ReadI16(code::kAlarmFlag, first + static_cast<int>(k), &out[k])) return false;
    }
    return true;
  });
}

base::Result<std::int32_t> TOrvoMonitData::GetAlarmPresent() {
  return ReadI32(Named("AlarmPresent"));
}

base::Status TOrvoMonitData::RotateHardwareLog() {
  if (!hardwareLog_.Enabled()) return base::Status::Ok();
  return hardwareLog_.Rotate();
}

base::Status TOrvoMonitData::LogHardwareError(int n) {
  if (!hardwareLog_.Enabled()) return base::Status::Ok();
  std::string line = config::HardwareErrorLog::FormatTime(std::time(nullptr));
  line += alarmText_ ? alarmText_(n) : std::string(" ");
  if (n == 87) {
    line += "\r\n";
    static constexpr const char* kAxes[5] = {" X:", " Y:", " Z:", " T:", " R:"};
    // X and Y are published only as reals (the stage record's integer X and Y stay unwritten),
    // so the line reads all five where the stage publication puts them.
    base::Result<StagePosition> pos =
        stage_ ? stage_->GetStagePosition()
               : base::Result<StagePosition>(base::Status::Unavailable("no stage record"));
    const std::array<double, 5> v =
        pos.ok() ? std::array<double, 5>{pos->x, pos->y, pos->z, pos->t, pos->r}
                 : std::array<double, 5>{};
    for (int k = 0; k < 5; ++k) {
      line += kAxes[k];
      line += pos.ok() ? PositionText(v[static_cast<std::size_t>(k)]) : std::string("?");
    }
    auto mgs = GetDeviceState(46);
    auto gas = GetDeviceState(4);
    line += (mgs.ok() && *mgs != 0) ? " MGS: DOWN;" : " MGS: UP";
    line += (gas.ok() && *gas != 0) ? " GAS: DOWN" : " GAS: UP";
  }
  return hardwareLog_.Append(line);
}

}  // namespace tarvel::shm

/*
 * Reads and writes the initial-data INI file of one data folder through ProfileFile. Read walks
 * the POWER, STAGE, both track-ball and OPTICS sections in turn and maps key names to their
 * positions in the key tables. A bad value becomes its default plus a text entry in problems
 * instead of failing the read. If either track-ball section is empty, Read then writes both back
 * in full, which creates the file when it was missing. SaveTrackBall and SaveCLType refuse to run
 * until that file exists, so only Read ever creates it.
 */
#include "config/init_data_file.h"

#include <algorithm>
#include <climits>

#include "base/decimal.h"
#include "base/ignore_case.h"
#include "config/init_data_keys.h"
#include "config/paths.h"
#include "config/profile_file.h"

namespace tarvel::config {
namespace {

// Returns the table position of a key, matched without regard to case, or -1 when the key is not
// in the table.
template <std::size_t N>
int IndexOfKey(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (base::EqualsIgnoreCase(keys[i], key)) return static_cast<int>(i);
  }
  return -1;
}

// Reports whether a section's key list holds the key, matched without regard to case.
bool HasKey(const std::vector<std::string>& keys, std::string_view key) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](const std::string& k) { return base::EqualsIgnoreCase(k, key); });
}

// The match is case-sensitive. Any unknown text gives 0, the same as "NONE".
std::int32_t PowerMode(const std::string& v) {
  if (v == "NONE") return 0;
  if (v == "MANUAL") return 1;
  if (v == "AUTO") return 2;
  return 0;
}

// The match is case-sensitive. Unknown text gives 0, the same as "LEFT".
double TiltDirection(const std::string& v) {
  if (v == "LEFT") return 0;
  if (v == "TOP") return 1;
  if (v == "RIGHT") return 2;
  if (v == "BOTTOM") return 3;
  return 0;
}

// This is a linear search by record index, so indexes 7 and 8 and anything outside 0..15 give
// nullptr.
const TrackBallKey* TrackBallKeyOf(int i) {
  const auto it = std::find_if(kTrackBallKeys.begin(), kTrackBallKeys.end(),
                               [i](const TrackBallKey& k) { return k.index == i; });
  return it == kTrackBallKeys.end() ? nullptr : &*it;
}

}  // namespace

// The file name is joined onto the mapped folder and kept for every later access.
TInitDataFile::TInitDataFile(std::string_view dataFolder)
    : path_(NativePath(dataFolder) / std::string(kInitDataFile)) {}

InitDataValues TInitDataFile::Read() {
  const ProfileFile ini(path_);
  InitDataValues out;

  // 1. POWER: every key present, by name.
  for (const std::string& key : ini.ReadSection("POWER")) {
    const int i = IndexOfKey(kPowerKeys, key);
    if (i < 0) continue;
    out.powerModes.emplace_back(i, PowerMode(ini.GetString("POWER", key, "MANUAL")));
  }

  // 2. STAGE: every listed key present.
  for (const std::string& key : ini.ReadSection("STAGE")) {
    const int i = IndexOfKey(kStageKeys, key);
    if (i < 0) continue;
    double v = 0;
    // Two STAGE keys hold words rather than numbers; a value not recognised gives 0.
    if (kStageKeys[i] == "TILT_DIREC") {
      v = TiltDirection(ini.GetString("STAGE", key, "0"));
    } else if (kStageKeys[i] == "Z_SAFETY_FLAG") {
      v = ini.GetString("STAGE", key, "0") == "ON" ? 1.0 : 0.0;
    } else {
      auto number = ini.GetDouble("STAGE", key, 0.0);
      if (!number.ok()) out.problems.push_back(number.status().message() + ", took 0");
      const double n = number.ok() ? *number : 0.0;
      // Plain numbers are divided by 1000 except EU_OFFSET: a file value of 1500 loads as 1.5,
      // while an EU_OFFSET of 1500 stays 1500.
      v = kStageKeys[i] == "EU_OFFSET" ? n : n / 1000.0;
    }
    out.stageConstants.emplace_back(i, v);
  }

  // 3. TRACK-BALL-X, TRACK-BALL-Y: all 14 keys with their defaults.
  bool anyEmpty = false;
  for (int axis = 0; axis < 2; ++axis) {
    const std::string_view section = kTrackBallSections[axis];
    // A section that is missing or has no keys triggers the write-back in step 5.
    if (ini.ReadSection(section).empty()) anyEmpty = true;
    for (const TrackBallKey& k : kTrackBallKeys) {
      // The default text in the table is parsed at run time; a default that does not parse falls
      // back to 0.
      const std::int64_t def = base::ParseInteger(k.def).value_or(0);
      auto value = ini.GetInt(section, k.key, def);
      std::int64_t v = def;
      if (value.ok()) {
        v = *value;
      } else {
        out.problems.push_back(value.status().message() + ", took " + std::string(k.def));
      }
      // The file value is read as 64 bits so that an overflow can be caught. For example,
      // 3000000000 exceeds 2147483647 and takes the key's default.
      if (v < INT32_MIN || v > INT32_MAX) {
        out.problems.push_back(std::string(section) + " " + std::string(k.key) +
                               " is out of the 32-bit range, took " + std::string(k.def));
        v = def;
      }
      out.trackBall[static_cast<std::size_t>(axis)][static_cast<std::size_t>(k.index)] =
          static_cast<std::int32_t>(v);
    }
  }

  // 4. OPTICS CL_TYPE, only when present; an unknown name loads as 4.
  if (HasKey(ini.ReadSection("OPTICS"), "CL_TYPE")) {
    const std::string name = ini.GetString("OPTICS", "CL_TYPE", "");
    int type = 4;
    // Only names 0..3 are compared, case-sensitively, so any other name, including the fifth one
    // in the table, loads as 4.
    for (int t = 0; t < 4; ++t) {
      if (name == kClTypeNames[t]) type = t;
    }
    out.clType = type;
  }

  // 5. An empty track-ball section is written back whole (both sections, every key).
  if (anyEmpty) {
    // A failed write is recorded as a problem and the loop goes on, so every key gets its chance
    // to be written.
    for (const TrackBallKey& k : kTrackBallKeys) {
      const auto i = static_cast<std::size_t>(k.index);
      const base::Status st = WriteTrackBall(k.index, out.trackBall[0][i], out.trackBall[1][i]);
      if (!st.ok()) out.problems.push_back(st.message());
    }
  }
  return out;
}

base::Status TInitDataFile::SaveTrackBall(int i, std::int32_t x, std::int32_t y) {
  // An index without a key returns Ok before the file check, so it is accepted even when the file
  // is missing.
  if (!TrackBallKeyOf(i)) return base::Status::Ok();
  if (base::Status st = NeedFile("SaveTrackBall"); !st.ok()) return st;
  return WriteTrackBall(i, x, y);
}

base::Status TInitDataFile::SaveCLType(std::int32_t type) {
  if (base::Status st = NeedFile("SetCLType"); !st.ok()) return st;
  // Any type outside 0..3, negatives included, is written as the fifth name, which Read loads back
  // as 4.
  const std::string_view name = (type >= 0 && type <= 3) ? kClTypeNames[type] : kClTypeNames[4];
  ProfileFile ini(path_);
  return ini.WriteString("OPTICS", "CL_TYPE", name);
}

base::Status TInitDataFile::WriteTrackBall(int i, std::int32_t x, std::int32_t y) {
  const TrackBallKey* key = TrackBallKeyOf(i);
  if (!key) return base::Status::Ok();
  ProfileFile ini(path_);
  const std::int32_t values[2] = {x, y};
  // X is written before Y, and a failure on X returns at once, so Y is then left unwritten.
  for (int axis = 0; axis < 2; ++axis) {
    base::Status st =
        ini.WriteString(kTrackBallSections[axis], key->key, std::to_string(values[axis]));
    if (!st.ok()) return st;
  }
  return base::Status::Ok();
}

base::Status TInitDataFile::NeedFile(std::string_view what) const {
  // The check exists so the saves never create the file; only Read's track-ball write-back may do
  // that.
  if (ProfileFile(path_).exists()) return base::Status::Ok();
  return base::Status::Unavailable(std::string(what) + ": no initial-data file " + path_.string() +
                                   " (it is written when the data folder is first read)");
}

}  // namespace tarvel::config

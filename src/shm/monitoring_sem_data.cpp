/*
 * Keeps the monitoring-SEM record through TOrvoSharedData's typed reads and writes, with field ids
 * resolved at compile time by Named. LoadCoefficients turns MonitoringSEMData.INI into one
 * 31-double block at code 21 index 0. PublishMonitoringSEM writes the 23 values as one block at
 * code 20. The remaining methods read or write single elements. Coefficient indexes 28 and 29 also
 * hold the field value, and LoadCoefficients' block reaches them.
 */
#include "shm/monitoring_sem_data.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/decimal.h"
#include "config/paths.h"
#include "config/profile_file.h"

namespace tarvel::shm {
namespace {

// One key of section "Coefficient", with its default kept as text and parsed by base::ParseReal
// when loading.
struct CoefficientKey {
  std::string_view key;
  std::string_view def;
};

// Entry k is written to coefficient index k, so this order must match kCoefficientNames 0..24 in
// the field tables.
constexpr std::array<CoefficientKey, 25> kCoefficientKeys = {{
    {"VA1SX", "0"}, {"VA1TX", "0"},    {"VA1SY", "0"}, {"VA1TY", "0"},    {"A1SXk", "1"},
    {"A1TXk", "3"}, {"A1SYk", "1"},    {"A1TYk", "3"}, {"VBLK", "0"},     {"DVXk", "1"},
    {"DVYk", "1"},  {"DGXk", "1"},     {"DGYk", "1"},  {"DRXk", "0"},     {"DRYk", "0"},
    {"FSXk", "1"},  {"FSYk", "1"},     {"VA2SX", "0"}, {"VA2TX", "0"},    {"VA2SY", "0"},
    {"VA2TY", "0"}, {"A2SXk", "0.46"}, {"A2TXk", "1"}, {"A2SYk", "0.46"}, {"A2TYk", "1"},
}};

}  // namespace

TMonitoringSEMData::TMonitoringSEMData(bool master, RecordOptions options)
    : TOrvoSharedData(std::string(kMonitoringSemRecord), master, std::move(options)) {}

base::Status TMonitoringSEMData::LoadCoefficients(const std::string& directory) {
  // A folder that is not there (a mistyped data folder) is a failure, not a file of defaults:
  // the calibration in the record stays as it is.
  const std::filesystem::path folder =
      config::ResolveCaseInsensitive(config::NativePath(directory));
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    return Report(base::Status::IOError("monitoring-SEM coefficients: data folder " +
                                        folder.string() + " does not exist"));
  }
  const config::ProfileFile ini((folder / "MonitoringSEMData.INI").string());
  std::array<double, 31> block{};  // 25 coefficients, 5.0, then zeros (26..30)
  std::vector<std::string> bad;
  for (std::size_t k = 0; k < kCoefficientKeys.size(); ++k) {
    // A default text that does not parse falls back to 0.0.
    const double def = base::ParseReal(kCoefficientKeys[k].def).value_or(0.0);
    auto v = ini.GetDouble("Coefficient", kCoefficientKeys[k].key, def);
    // A value that is present but not a number is noted with the default it was replaced by, and
    // loading goes on with the next key.
    if (!v.ok())
      bad.push_back(v.status().message() + ", took " + std::string(kCoefficientKeys[k].def));
    block[k] = v.ok() ? *v : def;
  }
  // Index 25 is fixed at 5.0, and 26..30 stay zero from the value-initialised array. A load
  // therefore also resets the field values at 28 and 29 to 0.
  block[25] = 5.0;
  // The word write and the block write both run even if one fails. Bad INI values outrank both
  // results, and otherwise the first failure is returned.
  base::Status first = WriteI16(Named("Word"), 0);
  std::array<std::uint8_t, sizeof block> bytes{};
  // The doubles are copied in native byte order: 31 × 8 = 248 bytes, inside the 39-element
  // coefficient field.
  std::memcpy(bytes.data(), block.data(), sizeof block);
  base::Status second = WriteBlock(Named("Coefficient"), bytes);
  if (!bad.empty()) {
    std::string text = "MonitoringSEMData.INI: ";
    for (std::size_t i = 0; i < bad.size(); ++i) text += (i ? "; " : "") + bad[i];
    return Report(base::Status::InvalidArgument(text));
  }
  return !first.ok() ? first : second;
}

base::Status TMonitoringSEMData::PublishMonitoringSEM(
    std::span<const double, kMonitSemValueCount> values) {
  // The span's fixed extent guarantees kMonitSemValueCount doubles, so the copy reads exactly 23 ×
  // 8 = 184 bytes.
  std::array<std::uint8_t, 8 * kMonitSemValueCount> bytes{};
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return WriteBlock(Named("Value"), bytes);
}

// SetFieldValueA and SetFieldValueB are separate writes, so another process can see one index
// updated before the other.
base::Status TMonitoringSEMData::SetFieldValueA(double x) {
  return WriteDouble(Named("Coefficient", 28), x);
}
base::Status TMonitoringSEMData::SetFieldValueB(double x) {
  return WriteDouble(Named("Coefficient", 29), x);
}
base::Status TMonitoringSEMData::SetFieldValues(double x) {
  // Both writes happen under one hold. Because of &&, the index-29 write is skipped when the
  // index-28 write returns false.
  return Locked([&](HeldRecord& h) {
    constexpr FieldId a = Named("Coefficient", 28);
    constexpr FieldId b = Named("Coefficient", 29);
    return h.WriteDouble(a.code, a.index, x) && h.WriteDouble(b.code, b.index, x);
  });
}

base::Result<double> TMonitoringSEMData::GetMonitoringSEMValue(int i) {
  // The message's 0..22 follows from kMonitSemValueCount being 23.
  if (i < 0 || i >= kMonitSemValueCount) {
    return Report(base::Status::OutOfRange("monitoring-SEM value index " + std::to_string(i) +
                                           " is outside 0..22"));
  }
  return ReadDouble(code::kMonitSem, i);
}

base::Result<double> TMonitoringSEMData::GetCoefficient(int i) {
  // The bound 0..38 comes from kMonitSemCoeffCount 39. Indexes 31..38 are readable even though
  // LoadCoefficients never writes them.
  if (i < 0 || i >= kMonitSemCoeffCount) {
    return Report(
        base::Status::OutOfRange("coefficient index " + std::to_string(i) + " is outside 0..38"));
  }
  return ReadDouble(code::kMonitSemCoeff, i);
}

base::Result<std::int16_t> TMonitoringSEMData::GetMonitoringSEMWord() {
  return ReadI16(Named("Word"));
}

}  // namespace tarvel::shm

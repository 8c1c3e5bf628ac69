#include "model/orvo_hard2_info.h"

#include <cstring>

#include "base/byte_reader.h"
#include "model/io_conversions.h"

namespace tarvel::model {
namespace {
constexpr std::int32_t kItemBlock = 1;
constexpr std::int32_t kModeReport = 2;
}  // namespace

bool TOrvoHard2Info::UnipolarInput(int c) {
  return (c >= 0 && c <= 3) || c == 8 || c == 9 || (c >= 16 && c <= 19) || (c >= 22 && c <= 27);
}

void TOrvoHard2Info::ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                               Clock::time_point /*readAt*/) {
  if (ids.mode != kModeReport || ids.item != kItemBlock) return;
  inputsChanged_ = outputsChanged_ = inputBytesChanged_ = false;
  outputBytesChanged_ = statusChanged_ = realChanged_ = false;
  if (payload.size() < kReportSize) return;
  // The first report is all news: a channel that reads count 0 then has its converted value
  // (-10 V when bipolar), not the 0.0 the block started with.
  const bool first = !received_;
  received_ = true;
  base::ByteReader r(payload);
  for (int i = 0; i < Hard2Information::kInputs; ++i) {
    std::uint16_t c = 0;
    (void)r.readU16be(&c);
    auto& stored = info_.inputs[static_cast<std::size_t>(i)];
    if (c == stored && !first) continue;
    stored = c;
    info_.values[static_cast<std::size_t>(i)] = UnipolarInput(i) ? Unipolar(c) : Bipolar(c);
    inputsChanged_ = true;
  }
  for (int i = 0; i < Hard2Information::kOutputs; ++i) {
    std::uint16_t c = 0;
    (void)r.readU16be(&c);
    auto& stored = info_.outputs[static_cast<std::size_t>(i)];
    if (c == stored && !first) continue;
    stored = c;
    info_.values[static_cast<std::size_t>(Hard2Information::kInputs + i)] = Bipolar(c);
    outputsChanged_ = true;
  }
  // Indexed, as the output bytes below: GCC 12 at -O3 takes the range-for's store for one past
  // the array (a false -Wstringop-overflow).
  for (std::size_t i = 0; i < info_.inputBytes.size(); ++i) {
    std::uint8_t b = 0;
    (void)r.readU8(&b);
    if (b == info_.inputBytes[i] && !first) continue;
    info_.inputBytes[i] = b;
    inputBytesChanged_ = true;
  }
  for (std::size_t i = 0; i < info_.outputBytes.size(); ++i) {
    std::uint8_t b = 0;
    (void)r.readU8(&b);
    if (b == info_.outputBytes[i] && !first) continue;
    info_.outputBytes[i] = b;
    outputBytesChanged_ = true;
    if (i == 1) info_.panelFlag = (b & 0x10) ? 0 : -1;
  }
  for (auto& stored : info_.statusWords) {
    std::uint16_t w = 0;
    (void)r.readU16be(&w);
    if (w == stored && !first) continue;
    stored = w;
    statusChanged_ = true;
  }
  double real = 0.0;
  (void)r.readF64be(&real);
  // Compared as bits: a NaN the controller repeats is no change.
  if (first || std::memcmp(&real, &info_.real, sizeof real) != 0) {
    info_.real = real;
    realChanged_ = true;
  }
  if (inputsChanged_ || outputsChanged_ || inputBytesChanged_ || outputBytesChanged_ ||
      statusChanged_ || realChanged_) {
    changed_ = true;
  }
}

double TOrvoHard2Info::Value(int n) const {
  if (n < 0 || n >= static_cast<int>(info_.values.size())) return 0.0;
  return info_.values[static_cast<std::size_t>(n)];
}

}  // namespace tarvel::model

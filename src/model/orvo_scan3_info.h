// TOrvoScan3Info: the third-generation scan unit's reports (unit 19).
//
// Item 3 carries an image: width and height (32-bit), then one byte per pixel, row by row. The
// image is kept as 8-bit pixels with a 256-level grey palette whose level for a byte b is 2 b
// (saturated at 255). An image is taken only when width and height are positive, their product
// is at most kMaxPixels and the payload holds every pixel; any other image report changes
// nothing. Item 4 carries the parameter report (Scan3Parameters). Only reports (mode 2) are
// read. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/unit_model.h"

namespace tarvel::model {

struct Scan3Parameters {
  std::array<std::int32_t, 3> head{};
  std::array<std::uint16_t, 5> words1{};
  std::array<std::int32_t, 7> ints1{};
  std::array<std::int32_t, 8> ints2{};
  std::array<std::uint16_t, 2> words2{};
  std::int32_t int3 = 0;
  std::array<std::uint16_t, 4> words3{};
  std::array<double, 2> reals{};
  bool operator==(const Scan3Parameters&) const = default;
};

class TOrvoScan3Info : public TUnitModel {
 public:
  // 4096 x 4096: larger than any image the unit sends, and it bounds the copy.
  static constexpr std::int64_t kMaxPixels = 4096 * 4096;

  void ReceiveAt(const base::FrameIds& ids, std::span<const std::uint8_t> payload,
                 Clock::time_point readAt) override;

  std::int32_t ImageWidth() const { return width_; }
  std::int32_t ImageHeight() const { return height_; }
  // Pixel bytes as reported, row by row; valid until the next image.
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  // The palette entry of a pixel byte (the same level in red, green and blue).
  static std::uint8_t GreyLevel(std::uint8_t b) {
    return b >= 128 ? 255 : static_cast<std::uint8_t>(b * 2);
  }
  Scan3Parameters Parameters() const { return params_; }
  // Test-and-clear: a new image arrived.
  bool TakeImageChanged();

 private:
  void ReceiveImage(std::span<const std::uint8_t> payload);
  void ReceiveParameters(std::span<const std::uint8_t> payload);

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint8_t> pixels_;
  Scan3Parameters params_;
  bool imageChanged_ = false;
};

}  // namespace tarvel::model

/*
 * Sends the scan abort, dumps client bitmap areas into the BitMap labels and memo, and names scan
 * types. All the page state lives in bitmapView_ and the Start flag, and each dump rewrites it.
 */
#include "services/scan_services.h"

#include <array>
#include <bit>
#include <cstdio>
#include <string_view>

#include "base/notification_ids.h"
#include "base/notification_port.h"
#include "hub/memo_lines.h"
#include "link/scan_starts.h"
#include "shm/client_block.h"

namespace tarvel::services {

TScanServices::TScanServices(link::TScanStarts& scanStarts, base::TNotificationPort& notify,
                             hub::TMemoLines& bitmapMemo)
    : scanStarts_(scanStarts), notify_(notify), bitmapMemo_(bitmapMemo) {}

base::Status TScanServices::EnforcedAbortScan() {
  base::Status sent = scanStarts_.AbortScan();
  // The notification is sent even when the send failed, and the send's status is still returned.
  notify_.NotifyChange(base::kNotifyScanStopped);
  return sent;
}

std::optional<std::int64_t> TScanServices::BitmapBytes(std::int64_t width, std::int64_t height) {
  if (width < 1 || width > kMaxBitmapSide || height < 1 || height > kMaxBitmapSide) {
    return std::nullopt;
  }
  // Each row is padded to whole 32-bit words: width 33 gives 8 bytes a row, so height 10 gives 80
  // bytes.
  const std::int64_t rowBytes = ((width - 1) / 32 + 1) * 4;
  // At the largest size, 65536 x 65536, the product is 536870912 bytes, which fits easily in 64
  // bits.
  return height * rowBytes;
}

base::Status TScanServices::ShowBitmapData(std::int64_t width, std::int64_t height,
                                           const std::string& area, std::optional<int> frame) {
  bitmapView_.area = area;
  // The area name is set and the error cleared before any check, so a refused dump still shows the
  // new name.
  bitmapView_.error.clear();
  if (area == kNoBitmapArea) {
    bitmapView_.size = bitmapView_.bitOn = bitmapView_.bitOff = kNoValue;
    return base::Status::Ok();
  }
  // Whatever stops the dump leaves the other labels as they were.
  const auto stop = [&](base::Status s) {
    bitmapView_.error = s.message();
    return s;
  };
  const std::optional<std::int64_t> bytes = BitmapBytes(width, height);
  if (!bytes) {
    return stop(base::Status::OutOfRange("bitmap " + std::to_string(width) + " x " +
                                         std::to_string(height) + " is outside 1.." +
                                         std::to_string(kMaxBitmapSide) + " dots each way"));
  }
  // The size is checked against the block limit before any read is tried.
  if (static_cast<std::uint64_t>(*bytes) > shm::kMaxBlockBytes) {
    return stop(base::Status::OutOfRange("bitmap of " + std::to_string(*bytes) +
                                         " bytes is larger than a block can be"));
  }
  base::Result<std::vector<std::uint8_t>> block =
      shm::ReadClientBlock(area, static_cast<std::size_t>(*bytes));
  if (!block.ok()) return stop(block.status());
  const std::vector<std::uint8_t>& data = *block;

  bitmapView_.size = std::to_string(*bytes);
  if (bitmapStart_) {
    std::string header = area + "  Size: " + bitmapView_.size;
    if (frame) header += "  Frame: " + std::to_string(*frame);
    bitmapMemo_.Add(header);
  }
  // The total is a whole multiple of height, so this gets back the padded row length.
  const auto rowBytes = static_cast<std::size_t>(*bytes / height);
  std::int64_t on = 0;
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::int64_t row = 0; row < height; ++row) {
    const std::size_t first = static_cast<std::size_t>(row) * rowBytes;
    std::string line;
    if (bitmapStart_) {
      char number[32];
      // Rows are numbered from 1 and padded to four digits, so the first row begins with "0001:".
      std::snprintf(number, sizeof number, "%.4lld:", static_cast<long long>(row + 1));
      line.reserve(rowBytes * 2 + 8);
      line = number;
    }
    for (std::size_t i = first; i < first + rowBytes; ++i) {
      const std::uint8_t b = data[i];
      // Bits are counted whether or not the memo is written, so the labels are right even with
      // Start up.
      on += std::popcount(b);
      if (bitmapStart_) {
        line.push_back(kHex[b >> 4]);
        line.push_back(kHex[b & 0xF]);
      }
    }
    if (bitmapStart_) bitmapMemo_.Add(std::move(line));
  }
  // OFF counts the padding bits too: width 33 and height 1 gives 64 bits in all.
  const std::int64_t off = *bytes * 8 - on;
  bitmapView_.bitOn = std::to_string(on);
  bitmapView_.bitOff = std::to_string(off);
  if (bitmapStart_) {
    bitmapMemo_.Add("*** " + area + " End.(ON:" + bitmapView_.bitOn + " OFF:" + bitmapView_.bitOff +
                    ") ***");
  }
  return base::Status::Ok();
}

std::string TScanServices::ScanTypeName(int type) {
  static constexpr std::array<std::string_view, 16> kNames = {
      "Fast Scan",           "Add Scan",
      "Interval Scan",       "Overlap Scan",
      "Bitmap Scan",         "Vector Scan",
      "Spot Scan",           "First Proc Scan",
      "Slow Proc Scan",      "Dummy Scan",
      "PADO Bitmap Scan",    "Blankingless Scan",
      "PADO BMP Scan Type1", "PADO BMP Scan Type2",
      "PADO BMP Scan Type3", "PADO BMP Scan Type4"};
  // Types are numbered from 1, so 1 gives index 0, "Fast Scan"; 0 and 17 give "None".
  if (type < 1 || type > static_cast<int>(kNames.size())) return "None";
  return std::string(kNames[static_cast<std::size_t>(type - 1)]);
}

}  // namespace tarvel::services

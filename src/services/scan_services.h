// TScanServices: the scan page's services, headless.
//
// EnforcedAbortScan (the scan page's stop button and the scan automation) marks the scan aborted
// in the scan model, sends the scan condition and tells clients the scan stopped (1135); the
// notification goes out even when the link is down, as the scan model has stopped the scan.
//
// ShowBitmapData dumps a client's bitmap area (a shared-memory block of h rows of 32-bit padded
// bit words): it counts the ON and OFF bits and, while the BitMap page's "Start" is down, writes
// the rows in hex to the bitmap memo. Width and height are bounded, the size is computed in 64
// bits, the name is checked and the block must really hold that many bytes (the block reader
// checks its own size); otherwise nothing is read and only the area label changes.
//
// ScanTypeName: the texts of the scan kinds, one table.
//
// Borrowed: the scan starts, the notification port and the bitmap memo; all must outlive the
// service. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/status.h"

namespace tarvel::base {
class TNotificationPort;
}
namespace tarvel::link {
class TScanStarts;
}
namespace tarvel::hub {
class TMemoLines;
}

namespace tarvel::services {

// What the BitMap labels show: the area name, its size in bytes and the bit counts.
struct TBitmapView {
  std::string area;
  std::string size;
  std::string bitOn;
  std::string bitOff;
  std::string error;  // why the last dump read nothing; empty when it read
};

class TScanServices {
 public:
  static constexpr const char* kNoBitmapArea = "NoBitmapArea";
  static constexpr const char* kNoValue = "xxxxxxxxxx";
  // The widest and tallest bitmap taken, in dots.
  static constexpr std::int64_t kMaxBitmapSide = 65536;

  TScanServices(link::TScanStarts& scanStarts, base::TNotificationPort& notify,
                hub::TMemoLines& bitmapMemo);
  TScanServices(const TScanServices&) = delete;
  TScanServices& operator=(const TScanServices&) = delete;

  // The send's status: a link that is down cannot take the condition.
  base::Status EnforcedAbortScan();

  // Dumps area `area` of width x height dots; `frame`, when given, joins the memo's header line.
  // Not ok (and nothing read) for a bad size or name, a block that cannot be opened or is smaller
  // than the size; "NoBitmapArea" is ok and sets the counts to "xxxxxxxxxx".
  base::Status ShowBitmapData(std::int64_t width, std::int64_t height, const std::string& area,
                              std::optional<int> frame = std::nullopt);
  const TBitmapView& BitmapView() const { return bitmapView_; }
  // The BitMap page's "Start" (down at start): the memo output of the dump.
  void SetBitmapStart(bool down) { bitmapStart_ = down; }
  bool BitmapStart() const { return bitmapStart_; }
  // The bytes of a width x height area, rows padded to 32-bit words; nullopt outside the bounds.
  static std::optional<std::int64_t> BitmapBytes(std::int64_t width, std::int64_t height);

  // 1 "Fast Scan" .. 16 "PADO BMP Scan Type4"; "None" for any other value.
  static std::string ScanTypeName(int type);

 private:
  link::TScanStarts& scanStarts_;
  base::TNotificationPort& notify_;
  hub::TMemoLines& bitmapMemo_;
  TBitmapView bitmapView_;
  bool bitmapStart_ = true;
};

}  // namespace tarvel::services

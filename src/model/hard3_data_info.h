// THard3DataInfo: the 16 x 64 Hard3 board constants, kept in step with a pair of text files.
//
// Two tables: the current constants (what the controller last reported through its machine
// data, or what the server last set) and the file constants (what "Hard3Const.Txt" holds). The
// hub walks the differences with NextDifference and sends each file value to the controller.
//
// "Hard3Const.Txt": per unit u a header line "[UNITu]", then 64 lines "Consti=" + the 8 bytes of
// the double in memory order (least significant first) as 16 lower-case hex digits.
// "Hard3Const2.Txt" holds the same lines with decimal values for people to read (the shortest
// text that reads back exactly, with "." whatever the locale); it is never read back. Files are
// replaced whole (written beside, then renamed), so a crash never leaves a short file whose missing
// constants would later be sent to the controller.
//
// Plain C++; main thread only.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "base/status.h"

namespace tarvel::model {

class THard3DataInfo {
 public:
  static constexpr int kUnits = 16;
  static constexpr int kConstants = 64;
  static constexpr const char* kFileName = "Hard3Const.Txt";
  static constexpr const char* kReadableFileName = "Hard3Const2.Txt";

  // Reads the file constants from <directory>/Hard3Const.Txt; when the file is missing, writes
  // both files from the current constants instead and makes the file table equal to them (also
  // when the write fails), so no difference is left to send. A line that is not "name=" followed by
  // exactly 16 hex digits leaves its constant unchanged; such lines, and a file with fewer than
  // 16 x 65 lines, are listed in the message of a not-ok status (the values that were good are
  // still taken).
  base::Status LoadConstants(const std::filesystem::path& directory);
  base::Status WriteConstantFiles(const std::filesystem::path& directory) const;

  // 0 outside unit 0..15 / index 0..63.
  double GetConstant(int unit, int index) const;
  // Ignored outside the range.
  void SetConstant(int unit, int index, double value);
  double GetFileConstant(int unit, int index) const;
  void SetFileConstant(int unit, int index, double value);

  // The difference cursor: ResetCursor puts it on (0, 0). NextDifference walks from the cursor
  // (index 0..63 within unit 0..15) to the first pair whose current constant differs from its
  // file constant, stays there and answers true; the caller sends CursorValue() for
  // (CursorUnit(), CursorIndex()) and calls again. False at the last pair or when no difference
  // is left.
  void ResetCursor();
  bool NextDifference();
  int CursorUnit() const { return cursorUnit_; }
  int CursorIndex() const { return cursorIndex_; }
  double CursorValue() const { return cursorValue_; }

  // The text form of one constant: 16 lower-case hex digits, least significant byte first.
  static std::string EncodeConstant(double value);
  // The inverse; false (and *value untouched) unless `text` is exactly 16 hex digits.
  static bool DecodeConstant(std::string_view text, double* value);

 private:
  static bool Valid(int unit, int index) {
    return unit >= 0 && unit < kUnits && index >= 0 && index < kConstants;
  }
  using Table = std::array<std::array<double, kConstants>, kUnits>;

  Table current_{};
  Table file_{};
  int cursorUnit_ = 0;
  int cursorIndex_ = 0;
  double cursorValue_ = 0.0;
};

}  // namespace tarvel::model

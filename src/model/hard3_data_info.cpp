/*
 * Keeps two 16 x 64 tables of doubles, current_ and file_, and moves file_ to and from a hex text
 * file. LoadConstants fills file_ from that file; when the file is absent, it copies current_ into
 * file_ and writes both files instead. WriteConstantFiles always writes from current_, and each
 * file goes through ReplaceFile, which writes a .tmp sibling and renames it over the target.
 * NextDifference walks the pairs in unit-major order from a cursor that ResetCursor puts on (0,
 * 0), stopping at each pair where the two tables differ.
 */
#include "model/hard3_data_info.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/decimal.h"

namespace tarvel::model {
namespace {

// Gives 0..15 for a hex digit in either case and -1 otherwise, which DecodeConstant turns into a
// failed decode.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns a view into the input without copying, so the result is valid only while the input is.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Writes `text` to a temporary file beside `file` and renames it over `file`.
base::Status ReplaceFile(const std::filesystem::path& file, const std::string& text) {
  // The temporary name is the full target name plus ".tmp", such as Hard3Const.Txt.tmp, in the
  // same directory.
  const std::filesystem::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return base::Status::IOError("cannot create " + tmp.string());
    out << text;
    // Flushing before the check makes a write error show up here rather than in the destructor's
    // close, where it would go unseen.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ec;
      // The partial temporary file is removed; a failure to remove it is swallowed by ec.
      std::filesystem::remove(tmp, ec);
      return base::Status::IOError("cannot write " + tmp.string());
    }
  }
  std::error_code ec;
  // std::filesystem::rename replaces an existing target file.
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return base::Status::IOError("cannot replace " + file.string());
  }
  return base::Status::Ok();
}

}  // namespace

std::string THard3DataInfo::EncodeConstant(double value) {
  // The double's 8 bytes are reinterpreted as an integer, so the text keeps every bit, -0.0 and
  // NaN payloads included.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(16);
  for (int byte = 0; byte < 8; ++byte) {
    // Byte 0, the least significant, is written first: 1.0 has the bits 0x3ff0000000000000 and
    // encodes as 000000000000f03f.
    const auto b = static_cast<unsigned>((bits >> (8 * byte)) & 0xFF);
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 0xF]);
  }
  return s;
}

bool THard3DataInfo::DecodeConstant(std::string_view text, double* value) {
  // Any length other than 16 fails before *value is touched.
  if (text.size() != 16) return false;
  std::uint64_t bits = 0;
  for (int byte = 0; byte < 8; ++byte) {
    const int hi = HexDigit(text[static_cast<std::size_t>(2 * byte)]);
    const int lo = HexDigit(text[static_cast<std::size_t>(2 * byte + 1)]);
    if (hi < 0 || lo < 0) return false;
    // Each digit pair is one byte, shifted into place from the least significant end, the inverse
    // of EncodeConstant.
    bits |= static_cast<std::uint64_t>(hi * 16 + lo) << (8 * byte);
  }
  *value = std::bit_cast<double>(bits);
  return true;
}

base::Status THard3DataInfo::LoadConstants(const std::filesystem::path& directory) {
  const std::filesystem::path file = directory / kFileName;
  std::error_code ec;
  // If the check itself fails, exists returns false, so that case also takes the write path.
  if (!std::filesystem::exists(file, ec)) {
    // The file table becomes what was written (or would have been): the update that walks the
    // differences must find none, not send a 0 for every constant the table never held.
    file_ = current_;
    // The status returned is that of the write.
    return WriteConstantFiles(directory);
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return base::Status::IOError("cannot open " + file.string());
  std::string problems;
  std::string line;
  // n counts the lines read; each unit takes kConstants + 1 = 65 lines, its header first.
  int n = 0;
  for (; std::getline(in, line); ++n) {
    // For n = 66 this gives unit 1, index 0 (66 / 65 = 1, 66 % 65 - 1 = 0); n = 65 is unit 1's
    // header.
    const int unit = n / (kConstants + 1);
    const int index = n % (kConstants + 1) - 1;  // -1: the unit's header line
    // Lines after the 16 x 65 expected ones are ignored.
    if (unit >= kUnits) break;
    // Header lines are skipped without their text being checked: the line's position, not the name
    // before '=', decides which constant it sets.
    if (index < 0) continue;
    const std::string_view text = Trim(line);
    const std::size_t eq = text.find('=');
    // A line without '=' is skipped without a report, and its constant keeps its earlier value.
    if (eq == std::string_view::npos) continue;
    double v = 0.0;
    if (DecodeConstant(Trim(text.substr(eq + 1)), &v)) {
      file_[static_cast<std::size_t>(unit)][static_cast<std::size_t>(index)] = v;
    } else {
      problems += (problems.empty() ? "" : "; ") + std::string("line ") + std::to_string(n + 1) +
                  " (unit " + std::to_string(unit) + ", constant " + std::to_string(index) +
                  "): not a 16-digit hex value";
    }
  }
  // A file cut short would leave the constants it no longer holds at whatever the table had,
  // and the download would send those: say so, so that nothing is sent from it.
  if (constexpr int kLines = kUnits * (kConstants + 1); n < kLines) {
    problems += (problems.empty() ? "" : "; ") + std::string("ends after line ") +
                std::to_string(n) + " of " + std::to_string(kLines);
  }
  // The values that decoded are already in file_ when this error returns.
  if (!problems.empty()) return base::Status::Corrupt(file.string() + ": " + problems);
  return base::Status::Ok();
}

base::Status THard3DataInfo::WriteConstantFiles(const std::filesystem::path& directory) const {
  std::ostringstream hex;
  std::ostringstream readable;
  for (int u = 0; u < kUnits; ++u) {
    hex << "[UNIT" << u << "]\r\n";
    readable << "[UNIT" << u << "]\r\n";
    for (int i = 0; i < kConstants; ++i) {
      // Both files are written from current_, not from file_.
      const double v = current_[static_cast<std::size_t>(u)][static_cast<std::size_t>(i)];
      hex << "Const" << i << '=' << EncodeConstant(v) << "\r\n";
      // With "." whatever the process locale.
      readable << "Const" << i << '=' << base::FormatReal(v) << "\r\n";
    }
  }
  // The hex file is replaced first; if that fails, the readable file is left untouched.
  base::Status s = ReplaceFile(directory / kFileName, hex.str());
  if (!s.ok()) return s;
  return ReplaceFile(directory / kReadableFileName, readable.str());
}

double THard3DataInfo::GetConstant(int unit, int index) const {
  // Out-of-range reads give 0.0 rather than failing.
  return Valid(unit, index)
             ? current_[static_cast<std::size_t>(unit)][static_cast<std::size_t>(index)]
             : 0.0;
}

void THard3DataInfo::SetConstant(int unit, int index, double value) {
  // Out-of-range writes are dropped without notice.
  if (Valid(unit, index)) {
    current_[static_cast<std::size_t>(unit)][static_cast<std::size_t>(index)] = value;
  }
}

double THard3DataInfo::GetFileConstant(int unit, int index) const {
  return Valid(unit, index) ? file_[static_cast<std::size_t>(unit)][static_cast<std::size_t>(index)]
                            : 0.0;
}

void THard3DataInfo::SetFileConstant(int unit, int index, double value) {
  if (Valid(unit, index)) {
    file_[static_cast<std::size_t>(unit)][static_cast<std::size_t>(index)] = value;
  }
}

void THard3DataInfo::ResetCursor() {
  cursorUnit_ = 0;
  cursorIndex_ = 0;
  cursorValue_ = 0.0;
}

// The scan starts at the cursor's own pair, so the same pair is found again on the next call until
// current_ and file_ agree there.
bool THard3DataInfo::NextDifference() {
  // Every pair is compared, the last index of each unit included.
  for (int p = cursorUnit_ * kConstants + cursorIndex_; p < kUnits * kConstants; ++p) {
    // p flattens the pair as unit * 64 + index: unit 2, index 5 is p = 133.
    const auto u = static_cast<std::size_t>(p / kConstants);
    const auto i = static_cast<std::size_t>(p % kConstants);
    const double cur = current_[u][i];
    const double fil = file_[u][i];
    // Two NaNs are the same constant; otherwise the pair would be sent forever.
    if (cur != fil && !(std::isnan(cur) && std::isnan(fil))) {
      // On a hit the cursor moves to the pair and the file value is kept for CursorValue; with no
      // hit, the cursor and value stay as they were.
      cursorUnit_ = static_cast<int>(u);
      cursorIndex_ = static_cast<int>(i);
      cursorValue_ = file_[u][i];
      return true;
    }
  }
  return false;
}

}  // namespace tarvel::model

// tarvel-shm: prints, watches and writes the fields of the server's shared records by name.
//
// Everything goes through the client library (tarvel_shm.h), so the tool speaks exactly the
// protocol other processes use: a value is read from one snapshot of the section taken under
// its mutex, a write is one access under the mutex.
//
//   tarvel-shm [--suffix S] [--json] RECORD [FIELD...]
//   tarvel-shm [--suffix S] [--json] --watch [--interval MS] [--changes N] [--duration MS]
//              RECORD [FIELD...]
//   tarvel-shm [--suffix S] --set RECORD FIELD VALUE
//   tarvel-shm --list [RECORD]
//   tarvel-shm [--suffix S] [--json] TarvelLinkStatus
//
// The last form shows the link-status record: link up or down, the link generation, the
// records the server runs without ("none" when it has all five), and per unit id the frames
// received and the age in seconds of the last one ("never" for a unit that has not reported;
// JSON null), aged by this process's monotonic clock.
// FIELD is "Name", "Name[index]" (a record index) or "Name[KEY]"; a negative VALUE may follow
// as it is ("-0.5") or after "--". Text goes out as UTF-8 and
// is stored as CP932. Exit status: 0 done, 1 usage, 2 no such section or field, 3 mutex
// time-out (or its object busy being initialised), 4 other failure (also a link-status record of
// a layout this tool does not know).
#include <signal.h>
#include <time.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/decimal.h"
#include "tarvel_shm.h"

namespace {

// Set from the SIGINT and SIGTERM handlers, which main installs only in watch mode; Watch checks
// it at the top of each tick, so a stop takes effect once the current sleep, snapshot and printing
// have finished.
volatile sig_atomic_t gStop = 0;
void OnSignal(int) {
  gStop = 1;
}

// Prints to stderr and returns 1, the usage exit status, so callers can write "return Usage();";
// --help calls it but returns 0 itself.
int Usage() {
  std::fprintf(stderr,
               "usage: tarvel-shm [--suffix S] [--json] RECORD [FIELD...]\n"
               "       tarvel-shm [--suffix S] [--json] --watch [--interval MS] [--changes N] "
               "[--duration MS] RECORD [FIELD...]\n"
               "       tarvel-shm [--suffix S] --set RECORD FIELD VALUE\n"
               "       tarvel-shm --list [RECORD]\n"
               "       tarvel-shm [--suffix S] [--json] " TARVEL_SHM_LINK_STATUS_RECORD "\n");
  return 1;
}

// Maps library result codes to exit statuses: an argument or range error is reported like a
// missing field (2), a busy mutex object like a time-out (3), and any code not listed becomes 4.
int ExitCode(int rc) {
  switch (rc) {
    case TARVEL_SHM_OK:
      return 0;
    case TARVEL_SHM_ERR_NOTFOUND:
    case TARVEL_SHM_ERR_ARG:
    case TARVEL_SHM_ERR_RANGE:
      return 2;
    case TARVEL_SHM_ERR_TIMEOUT:
    case TARVEL_SHM_ERR_BUSY:
      return 3;
    default:
      return 4;
  }
}

// One element to show: a field of the catalogue and one record index of it.
struct Item {
  // Copy of the catalogue entry; its type and width drive decoding, comparison and writing of this
  // element.
  tarvel_shm_field field;
  int fieldNo;  // position in the catalogue
  int index;    // record index
  // Byte offset of the element in the section, from tarvel_shm_offset; a negative value, or one
  // whose width runs past the snapshot, makes Value print null or "(outside the section)" and
  // Differs report no change.
  long offset;
  std::string label;    // "Position[4]"
  // Null when the library has no name for the element; PrintText then omits the "# name" suffix.
  const char* keyName;  // "ROT_CENTER_X" or nullptr
};

// Adds the index only for array fields, so a single-element field prints as its bare name, while a
// field of count 3 starting at index 4 gives "Position[4]" through "Position[6]".
std::string Label(const tarvel_shm_field& f, int index) {
  std::string s = f.name;
  if (f.count > 1) s += "[" + std::to_string(index) + "]";
  return s;
}

// The element name is looked up by position within the field, index - f.index, so for a field
// starting at record index 4 the element at index 6 is asked for as element 2.
Item MakeItem(const char* record, int fieldNo, const tarvel_shm_field& f, int index) {
  return Item{f,
              fieldNo,
              index,
              tarvel_shm_offset(f.code, index),
              Label(f, index),
              tarvel_shm_element_name(record, fieldNo, index - f.index)};
}

// Expands every catalogue field into one Item per record index, keeping each array's elements
// consecutive and in order; PrintJson's whole mode relies on that order to group them into JSON
// arrays. Entries the library refuses are skipped.
std::vector<Item> AllItems(const char* record) {
  std::vector<Item> items;
  const int n = tarvel_shm_field_count(record);
  for (int i = 0; i < n; ++i) {
    tarvel_shm_field f{};
    if (tarvel_shm_field_at(record, i, &f) != TARVEL_SHM_OK) continue;
    for (int k = 0; k < f.count; ++k) items.push_back(MakeItem(record, i, f, f.index + k));
  }
  return items;
}

// The library resolves the text to a field and record index but not to a catalogue position, so
// the loop finds the entry with the same name and starting index to get fieldNo for the element
// name; returns false if either step fails.
bool ItemFor(const char* record, const char* text, Item* out) {
  tarvel_shm_field f{};
  int index = 0;
  if (tarvel_shm_find_field(record, text, &f, &index) != TARVEL_SHM_OK) return false;
  const int n = tarvel_shm_field_count(record);
  for (int i = 0; i < n; ++i) {
    tarvel_shm_field g{};
    if (tarvel_shm_field_at(record, i, &g) == TARVEL_SHM_OK && std::strcmp(g.name, f.name) == 0 &&
        g.index == f.index) {
      *out = MakeItem(record, i, f, index);
      return true;
    }
  }
  return false;
}

// Callback for tarvel_shm_access: copies the whole section into the vector passed as ctx, so all
// later decoding works on this one copy rather than on the live memory.
int CopySection(unsigned char* data, size_t size, void* ctx) {
  auto* snap = static_cast<std::vector<unsigned char>*>(ctx);
  snap->assign(data, data + size);
  return TARVEL_SHM_OK;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Real(double v, bool json) {
  // JSON has no literal for NaN or infinity, so those become null there, and nan, inf or -inf in
  // text.
  if (std::isnan(v) || std::isinf(v)) {
    if (json) return "null";
    return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
  }
  // The shortest form that reads back the same, for people, with "." in every locale.
  return tarvel::base::FormatReal(v);
}

// The value of one element in the snapshot, as text or JSON.
std::string Value(const Item& it, const std::vector<unsigned char>& snap, bool json) {
  // The bounds check guards every decode below: an element whose offset plus width exceeds the
  // snapshot, e.g. a DOUBLE at offset 120 in a 124-byte snapshot, is reported instead of read.
  const size_t w = static_cast<size_t>(it.field.width);
  if (it.offset < 0 || static_cast<size_t>(it.offset) + w > snap.size())
    return json ? "null" : "(outside the section)";
  const unsigned char* p = snap.data() + it.offset;
  // memcpy reads each value from the byte copy without any alignment requirement; values are taken
  // in this machine's byte order.
  switch (it.field.type) {
    case TARVEL_SHM_BYTE:
      return std::to_string(p[0]);
    case TARVEL_SHM_INT16: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return std::to_string(v);
    }
    case TARVEL_SHM_INT32:
    case TARVEL_SHM_WORD32: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return std::to_string(v);
    }
    case TARVEL_SHM_DOUBLE: {
      double v;
      std::memcpy(&v, p, 8);
      return Real(v, json);
    }
    case TARVEL_SHM_EXTENDED:
      // The extended format is converted to double by the library, then printed by the same rules
      // as a DOUBLE.
      return Real(tarvel_shm_ext_decode(p), json);
    default: {
      // Text stops at the first NUL, or at the field width when there is none, and is converted
      // from CP932; any other type falls through to a hex dump of all width bytes, e.g. bytes 0x0a
      // 0xff print as "0aff".
      if (it.field.is_text) {
        const void* nul = std::memchr(p, 0, w);
        const size_t n = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - p) : w;
        const std::string text =
            tarvel::base::Cp932ToUtf8(std::string(reinterpret_cast<const char*>(p), n));
        return json ? JsonString(text) : "\"" + text + "\"";
      }
      std::string hex;
      char b[4];
      for (size_t i = 0; i < w; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        hex += b;
      }
      return json ? "\"" + hex + "\"" : hex;
    }
  }
}

// Compares raw bytes rather than decoded values, so any bit change counts, including bytes after a
// text's NUL; elements outside either snapshot never count as changed.
bool Differs(const Item& it, const std::vector<unsigned char>& a,
             const std::vector<unsigned char>& b) {
  const size_t end = static_cast<size_t>(it.offset) + static_cast<size_t>(it.field.width);
  if (it.offset < 0 || end > a.size() || end > b.size()) return false;
  return std::memcmp(a.data() + it.offset, b.data() + it.offset,
                     static_cast<size_t>(it.field.width)) != 0;
}

// One line per element, "label = value", with the library's element name appended as a comment
// when it has one.
void PrintText(const std::vector<Item>& items, const std::vector<unsigned char>& snap) {
  for (const Item& it : items) {
    std::printf("%s = %s", it.label.c_str(), Value(it, snap, false).c_str());
    if (it.keyName) std::printf("  # %s", it.keyName);
    std::printf("\n");
  }
}

// {"record":..., "section":..., "fields":{...}}; whole array fields become JSON arrays.
void PrintJson(const char* record, tarvel_shm* h, const std::vector<Item>& items, bool whole,
               const std::vector<unsigned char>& snap) {
  std::string out = "{\"record\":" + JsonString(record) +
                    ",\"section\":" + JsonString(tarvel_shm_section_name(h)) +
                    ",\"size\":" + std::to_string(snap.size()) + ",\"fields\":{";
  bool first = true;
  // In whole mode i jumps over an array's elements after emitting them together as one JSON array;
  // otherwise each element is its own key, such as "Position[4]".
  for (size_t i = 0; i < items.size();) {
    const Item& it = items[i];
    if (!first) out += ",";
    first = false;
    if (whole && it.field.count > 1) {
      out += JsonString(it.field.name) + ":[";
      for (int k = 0; k < it.field.count; ++k)
        out += (k ? "," : "") + Value(items[i + k], snap, true);
      out += "]";
      i += static_cast<size_t>(it.field.count);
    } else {
      out += JsonString(it.label) + ":" + Value(it, snap, true);
      ++i;
    }
  }
  out += "}}";
  std::printf("%s\n", out.c_str());
}

// Takes one copy of the section under its mutex; on failure prints the library's message and
// returns its code for ExitCode.
int Snapshot(tarvel_shm* h, std::vector<unsigned char>* snap) {
  const int rc = tarvel_shm_access(h, CopySection, snap);
  if (rc != TARVEL_SHM_OK) std::fprintf(stderr, "tarvel-shm: %s\n", tarvel_shm_last_error(h));
  return rc;
}

// Monotonic milliseconds, so --duration is unaffected by changes to the wall clock.
long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Local wall time as HH:MM:SS.mmm, e.g. 14:03:07.042, used only to stamp change lines.
std::string WallTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03ld", t.tm_hour, t.tm_min, t.tm_sec,
                ts.tv_nsec / 1000000);
  return buf;
}

// Prints the full set once as a baseline, then each tick prints only elements whose bytes differ
// from the previous snapshot. durationMs of -1 means no time limit and changesWanted of 0 means no
// change limit; e.g. --changes 3 with four elements changing in one tick prints all four, then
// stops. Returns 0 however it stops once the baseline was read.
int Watch(const char* record, tarvel_shm* h, const std::vector<Item>& items, bool json,
          int intervalMs, long changesWanted, long durationMs) {
  std::vector<unsigned char> prev, cur;
  int rc = Snapshot(h, &prev);
  if (rc != TARVEL_SHM_OK) return ExitCode(rc);
  if (json) {
    PrintJson(record, h, items, false, prev);
  } else {
    PrintText(items, prev);
  }
  std::fflush(stdout);
  const long long start = NowMs();
  long changes = 0;
  while (!gStop) {
    // Checked before sleeping, so with --duration 0 the loop ends right after the baseline.
    if (durationMs >= 0 && NowMs() - start >= durationMs) break;
    // Splits milliseconds for nanosleep: 1500 becomes 1 s and 500000000 ns.
    const timespec pause{intervalMs / 1000, (intervalMs % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
    // A skipped snapshot (peer holding the mutex) is simply retried at the next tick.
    if (tarvel_shm_access(h, CopySection, &cur) != TARVEL_SHM_OK) continue;
    for (const Item& it : items) {
      if (!Differs(it, prev, cur)) continue;
      if (json) {
        std::printf("{\"time\":%s,\"field\":%s,\"value\":%s}\n", JsonString(WallTime()).c_str(),
                    JsonString(it.label).c_str(), Value(it, cur, true).c_str());
      } else {
        std::printf("%s %s = %s\n", WallTime().c_str(), it.label.c_str(),
                    Value(it, cur, false).c_str());
      }
      ++changes;
    }
    std::fflush(stdout);
    // prev advances only after a successful snapshot, so each change is measured against the last
    // snapshot actually read.
    prev.swap(cur);
    if (changesWanted > 0 && changes >= changesWanted) break;
  }
  return 0;
}

// Base 0 accepts decimal, 0x hex and leading-0 octal ("0x1f" is 31, "010" is 8); empty text,
// trailing characters and overflow are rejected.
bool ParseInt(const char* s, long long* v) {
  errno = 0;
  char* end = nullptr;
  *v = std::strtoll(s, &end, 0);
  return errno == 0 && end != s && *end == '\0';
}

// rc starts as ERR_ARG and stays there when the text fails to parse or is out of range, because no
// write is attempted then.
int Set(tarvel_shm* h, const Item& it, const char* text) {
  const tarvel_shm_field& f = it.field;
  long long n = 0;
  int rc = TARVEL_SHM_ERR_ARG;
  switch (f.type) {
    case TARVEL_SHM_BYTE:
      if (ParseInt(text, &n) && n >= 0 && n <= 255)
        rc = tarvel_shm_write_u8(h, f.code, it.index, static_cast<uint8_t>(n));
      break;
    case TARVEL_SHM_INT16:
      // Accepts -32768 through 65535 so an unsigned pattern can be given; 65535 is stored as the
      // same 16 bits and reads back as -1.
      if (ParseInt(text, &n) && n >= INT16_MIN && n <= UINT16_MAX) {
        rc = tarvel_shm_write_i16(h, f.code, it.index, static_cast<int16_t>(n));
      }
      break;
    case TARVEL_SHM_INT32:
    case TARVEL_SHM_WORD32:
      // The same for 32 bits: 4294967295 is written as the bits of -1.
      if (ParseInt(text, &n) && n >= INT32_MIN && n <= UINT32_MAX) {
        rc = tarvel_shm_write_i32(h, f.code, it.index, static_cast<int32_t>(n));
      }
      break;
    case TARVEL_SHM_DOUBLE:
    case TARVEL_SHM_EXTENDED: {
      const auto parsed = tarvel::base::ParseReal(text);
      if (parsed) {
        const double d = *parsed;
        rc = f.type == TARVEL_SHM_DOUBLE ? tarvel_shm_write_f64(h, f.code, it.index, d)
                                         : tarvel_shm_write_ext(h, f.code, it.index, d);
      }
      break;
    }
    default:
      if (f.is_text) {
        // The text and its NUL; longer texts are cut to leave room for the terminator.
        std::string bytes = tarvel::base::Utf8ToCp932(text);
        // Cut after conversion to CP932: with width 8, "abcdefghij" is written as 7 bytes plus a
        // NUL, 8 bytes in all.
        if (bytes.size() > static_cast<size_t>(f.width) - 1)
          bytes.resize(static_cast<size_t>(f.width) - 1);
        rc = tarvel_shm_write(h, f.code, it.index, bytes.c_str(), bytes.size() + 1);
      }
      break;
  }
  // An ERR_ARG with no library message means the value was rejected here before any write, so a
  // value message is printed instead of an empty library error.
  if (rc == TARVEL_SHM_ERR_ARG && tarvel_shm_last_error(h)[0] == '\0') {
    std::fprintf(stderr, "tarvel-shm: \"%s\" is not a valid value for %s\n", text,
                 it.label.c_str());
  } else if (rc != TARVEL_SHM_OK) {
    std::fprintf(stderr, "tarvel-shm: %s\n", tarvel_shm_last_error(h));
  }
  return ExitCode(rc);
}

// Walks records until tarvel_shm_record_at returns null, optionally only the named one; an unknown
// name prints nothing and still returns 0. Array fields show their index range, e.g. index 4 with
// count 3 as "4..6".
int List(const char* only) {
  for (int r = 0; const char* record = tarvel_shm_record_at(r); ++r) {
    if (only && std::strcmp(only, record) != 0) continue;
    std::printf("%s\n", record);
    const int n = tarvel_shm_field_count(record);
    for (int i = 0; i < n; ++i) {
      tarvel_shm_field f{};
      if (tarvel_shm_field_at(record, i, &f) != TARVEL_SHM_OK) continue;
      std::printf("  %-20s code %2d index %3d", f.name, f.code, f.index);
      if (f.count > 1)
        std::printf("..%-3d", f.index + f.count - 1);
      else
        std::printf("     ");
      std::printf(" offset %4ld type %d width %d\n", tarvel_shm_offset(f.code, f.index), f.type,
                  f.width);
    }
  }
  return 0;
}

// An age for the text output: seconds with milliseconds, or "never".
std::string AgeText(uint64_t now, uint64_t then) {
  // Any negative age prints as "never"; otherwise seconds with three decimals, e.g. 1.250.
  const double age = tarvel_shm_age_seconds(now, then);
  if (age < 0) return "never";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", age);
  return buf;
}

// In JSON "never" becomes null and other ages stay bare numbers.
std::string AgeJson(uint64_t now, uint64_t then) {
  const std::string t = AgeText(now, then);
  return t == "never" ? "null" : t;
}

// Opens the link-status record through its own handle type, reads the status and then the
// missing-record mask, and closes the handle on every path after a successful open before anything
// is formatted.
int ShowLinkStatus(const char* suffix, bool json) {
  tarvel_shm_link* h = nullptr;
  int rc = tarvel_shm_link_open(suffix, &h);
  if (rc != TARVEL_SHM_OK) {
    std::fprintf(stderr, "tarvel-shm: cannot open %s%s (error %d): %s\n",
                 TARVEL_SHM_LINK_STATUS_RECORD, suffix ? suffix : "", rc, tarvel_shm_open_error());
    return ExitCode(rc);
  }
  tarvel_shm_link_status st{};
  uint32_t missing = 0;
  rc = tarvel_shm_link_read(h, &st);
  if (rc == TARVEL_SHM_OK) rc = tarvel_shm_link_missing_records(h, &missing);
  if (rc != TARVEL_SHM_OK) {
    std::fprintf(stderr, "tarvel-shm: %s (error %d)\n", tarvel_shm_link_last_error(h), rc);
    tarvel_shm_link_close(h);
    return ExitCode(rc);
  }
  tarvel_shm_link_close(h);
  // Read once after the status, so every age in the output shares one reference point.
  const uint64_t now = tarvel_shm_monotonic_ns();
  // The names of the records the server runs without, in the library's record order.
  std::vector<std::string> missingNames;
  // Bit i of the mask stands for the record at position i in the library's record order; a set bit
  // with no such record shows as "record i".
  for (int i = 0; i < 32; ++i) {
    if ((missing >> i) & 1u) {
      const char* name = tarvel_shm_record_at(i);
      missingNames.push_back(name ? name : "record " + std::to_string(i));
    }
  }
  if (json) {
    std::printf("{\"record\":\"%s\",\"server_pid\":%" PRIu32
                ",\"link_up\":%s,"
                "\"generation\":%" PRIu64
                ",\"connected_age_s\":%s,\"last_frame_age_s\":%s,"
                "\"frames\":%" PRIu64 ",\"units\":[",
                TARVEL_SHM_LINK_STATUS_RECORD, st.server_pid, st.link_up ? "true" : "false",
                st.generation, AgeJson(now, st.connected_ns).c_str(),
                AgeJson(now, st.last_frame_ns).c_str(), st.frames);
    // One object per unit id from 0 to TARVEL_SHM_LINK_STATUS_UNITS - 1, including units that have
    // not reported, whose age is null.
    for (int u = 0; u < TARVEL_SHM_LINK_STATUS_UNITS; ++u) {
      std::printf("%s{\"unit\":%d,\"frames\":%" PRIu64 ",\"age_s\":%s}", u ? "," : "", u,
                  st.units[u].frames, AgeJson(now, st.units[u].last_ns).c_str());
    }
    std::printf("],\"missing_records\":[");
    for (std::size_t i = 0; i < missingNames.size(); ++i)
      std::printf("%s\"%s\"", i ? "," : "", missingNames[i].c_str());
    std::printf("]}\n");
    return 0;
  }
  std::string missingText;
  for (const auto& n : missingNames) missingText += (missingText.empty() ? "" : ", ") + n;
  std::printf("%s (server pid %" PRIu32 ")\n", TARVEL_SHM_LINK_STATUS_RECORD, st.server_pid);
  std::printf("  link            %s\n", st.link_up ? "up" : "down");
  std::printf("  missing records %s\n", missingText.empty() ? "none" : missingText.c_str());
  std::printf("  generation      %" PRIu64 "\n", st.generation);
  std::printf("  connected (s)   %s\n", AgeText(now, st.connected_ns).c_str());
  std::printf("  last frame (s)  %s\n", AgeText(now, st.last_frame_ns).c_str());
  std::printf("  frames          %" PRIu64 "\n", st.frames);
  std::printf("  unit    frames  last (s)\n");
  for (int u = 0; u < TARVEL_SHM_LINK_STATUS_UNITS; ++u) {
    std::printf("  %4d %9" PRIu64 "  %s\n", u, st.units[u].frames,
                AgeText(now, st.units[u].last_ns).c_str());
  }
  return 0;
}

}  // namespace

// Collects options and positional arguments in any order, then dispatches to --list, the
// link-status record, --set, --watch or a one-time print, opening the section only after every
// field name has been resolved.
int main(int argc, char** argv) {
  const char* suffix = nullptr;
  bool json = false, watch = false, set = false, list = false;
  int intervalMs = 200;
  long changes = 0, durationMs = -1;
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Consumes the following argument as the option's value, or yields null at the end of argv,
    // which makes the option a usage error.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--suffix") {
      if (!(suffix = next())) return Usage();
    } else if (a == "--json") {
      json = true;
    } else if (a == "--watch") {
      watch = true;
    } else if (a == "--set") {
      set = true;
    } else if (a == "--list") {
      list = true;
    } else if (a == "--interval" || a == "--changes" || a == "--duration") {
      const char* v = next();
      long long n = 0;
      if (!v || !ParseInt(v, &n) || n < 0) return Usage();
      // --interval 0 is raised to 1 ms so the watch loop always sleeps.
      if (a == "--interval") intervalMs = static_cast<int>(n < 1 ? 1 : n);
      if (a == "--changes") changes = static_cast<long>(n);
      if (a == "--duration") durationMs = static_cast<long>(n);
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (a == "--") {
      // Everything after "--" is positional, even text starting with '-'.
      for (++i; i < argc; ++i) args.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1])) &&
               a[1] != '.') {
      return Usage();  // an unknown option; "-0.5" is a value
    } else {
      // Positional: the record, then field names, or for --set the field and its value.
      args.push_back(argv[i]);
    }
  }
  // --list ignores every other option and uses only the first positional argument.
  if (list) return List(args.empty() ? nullptr : args[0]);
  // --set needs exactly RECORD FIELD VALUE; other modes need at least the record.
  if (args.empty() || (set && args.size() != 3)) return Usage();
  const char* record = args[0];
  if (std::strcmp(record, TARVEL_SHM_LINK_STATUS_RECORD) == 0) {
    // The record has no fields by name and nothing a client may write.
    if (set || watch || args.size() != 1) return Usage();
    return ShowLinkStatus(suffix, json);
  }
  // A record with no catalogue fields is treated as unknown and rejected before any section is
  // opened.
  if (tarvel_shm_field_count(record) == 0) {
    std::fprintf(stderr, "tarvel-shm: unknown record %s\n", record);
    return 2;
  }

  std::vector<Item> items;
  // Naming only the record shows every field and lets JSON group arrays; naming fields shows just
  // those elements, each under its own label.
  const bool whole = args.size() == 1;
  if (whole) {
    items = AllItems(record);
  } else {
    // In set mode only args[1] is resolved; args[2] is the value.
    for (size_t i = 1; i < (set ? 2 : args.size()); ++i) {
      Item it{};
      if (!ItemFor(record, args[i], &it)) {
        std::fprintf(stderr, "tarvel-shm: %s has no field %s\n", record, args[i]);
        return 2;
      }
      items.push_back(it);
    }
  }

  tarvel_shm* h = nullptr;
  const int rc = tarvel_shm_open(record, suffix, 0, &h);
  if (rc != TARVEL_SHM_OK) {
    std::fprintf(stderr, "tarvel-shm: cannot open %s%s (error %d): %s\n", record,
                 suffix ? suffix : "", rc, tarvel_shm_open_error());
    return ExitCode(rc);
  }
  int status = 0;
  if (set) {
    status = Set(h, items[0], args[2]);
  } else if (watch) {
    // Handlers are installed only for watch, so a one-time print or write keeps the default signal
    // action.
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    status = Watch(record, h, items, json, intervalMs, changes, durationMs);
  } else {
    std::vector<unsigned char> snap;
    const int s = Snapshot(h, &snap);
    if (s != TARVEL_SHM_OK) {
      status = ExitCode(s);
    } else if (json) {
      PrintJson(record, h, items, whole, snap);
    } else {
      PrintText(items, snap);
    }
  }
  // Reached on every path after a successful open, including a failed snapshot or write.
  tarvel_shm_close(h);
  return status;
}

// Command catalogue: the generic forms, the string helper, units 1 (system) and 2 (FIB optics).
#include <cstdio>
#include <string>

#include "base/code_page.h"
#include "link/frame_format.h"
#include "link/orvo_commands.h"

namespace tarvel::link {

using base::ByteWriter;
using base::Status;

// Generic setter for callers that hold raw unit and item numbers instead of a catalogue name: the
// payload is the one value as a big-endian 64-bit double, sent in set mode.
Status TOrvoCommands::CmdSetDouble(std::int32_t unit, std::int32_t item, double value) {
  return Send(unit, item, kModeSet, ByteWriter().f64be(value));
}

// Same as CmdSetDouble, but the payload is one big-endian 32-bit integer.
Status TOrvoCommands::CmdSetInt(std::int32_t unit, std::int32_t item, std::int32_t value) {
  return Send(unit, item, kModeSet, ByteWriter().i32be(value));
}

// Checks run in order: a zero byte is refused first with kInvalidArgument, then the length with
// kOutOfRange. CmdVacCommand uses exactly these two codes to tell a refused keyword from a failed
// send.
Status TOrvoCommands::CheckText(std::string_view utf8, const char* what) {
  // A zero byte would end the text early on the controller's side: refuse rather than cut.
  if (utf8.find('\0') != std::string_view::npos) {
    return Status::InvalidArgument(std::string(what) + " contains a zero byte");
  }
  // The length is measured after conversion to CP932, since that is what gets sent. Its byte count
  // can differ from the UTF-8 length; a Japanese character is 3 bytes in UTF-8 but 2 in CP932.
  const std::size_t size = base::Utf8ToCp932(utf8).size();
  // The text and its terminating zero must fit the single-frame payload.
  if (size + 1 > kMaxSinglePayload) {
    return Status::OutOfRange(std::string(what) + " of " + std::to_string(size) +
                              " bytes exceeds the " + std::to_string(kMaxSinglePayload - 1) +
                              " bytes a command can carry");
  }
  return Status::Ok();
}

Status TOrvoCommands::SendString(TCommandIds ids, std::string_view utf8, const char* what) {
  if (Status s = CheckText(utf8, what); !s.ok()) return s;
  // The text is converted again here, after the check, and written with its terminating zero.
  return Send(ids, ByteWriter().cstring(base::Utf8ToCp932(utf8)));
}

// ---- unit 1, system

Status TOrvoCommands::CmdSysSetTime(const QDateTime& now) {
  // Half a second ahead, so that the controller's clock is within 0.5 s after truncation.
  const QDateTime t = now.addMSecs(500);
  const QDate d = t.date();
  const QTime h = t.time();
  char text[32];
  // Gives "YYYY/MM/DD hh:mm:ss", 19 characters plus the zero, inside the 32-byte buffer.
  // Milliseconds are dropped, so a now of 12:00:00.700 becomes 12:00:01.200 and is sent as
  // 12:00:01.
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                h.hour(), h.minute(), h.second());
  return Send(CommandIds("CmdSysSetTime"), ByteWriter().cstring(text));
}

Status TOrvoCommands::CmdSysDataInitialized(bool flag) {
  return Send(CommandIds("CmdSysDataInitialized"), ByteWriter().boolean(flag));
}

Status TOrvoCommands::CmdSysMessageMask(std::uint32_t mask) {
  return Send(CommandIds("CmdSysMessageMask"), ByteWriter().u32be(mask));
}

Status TOrvoCommands::CmdSysSyncRequest(std::int32_t id) {
  return SendInt(CommandIds("CmdSysSyncRequest"), id);
}

Status TOrvoCommands::CmdSysQuit() {
  return SendEmpty(CommandIds("CmdSysQuit"));
}

// ---- unit 2, FIB optics

Status TOrvoCommands::CmdOpticsSetLens(std::int32_t item, std::uint16_t value) {
  // Item 12 is the magnification code (one byte); the others are not lens values.
  if (item < 2 || item > 14 || item == 12) {
    // Example: item 12 and anything below 2 or above 14 are refused before anything is sent.
    return Status::InvalidArgument("lens item " + std::to_string(item) +
                                   " is not one of 2..11, 13, 14");
  }
  // The lens item is put on the ids after the lookup, so one catalogue entry serves every lens
  // item. The value goes as an unsigned big-endian 16-bit word.
  return Send(CommandIds("CmdOpticsSetLens", kModeSet, 2).WithItem(item),
              ByteWriter().u16be(value));
}

Status TOrvoCommands::CmdOpticsSetMagCode(std::uint8_t code) {
  return Send(CommandIds("CmdOpticsSetMagCode"), ByteWriter().u8(code));
}

Status TOrvoCommands::CmdOpticsMagRequest() {
  return SendEmpty(CommandIds("CmdOpticsMagRequest"));
}

Status TOrvoCommands::CmdOpticsWobbler(std::int32_t mode, std::int32_t amplitude,
                                       std::int32_t speed) {
  return Send(CommandIds("CmdOpticsWobbler"),
              ByteWriter().i32be(mode).i32be(amplitude).i32be(speed));
}

Status TOrvoCommands::CmdOpticsProbePolarity(bool flag) {
  return Send(CommandIds("CmdOpticsProbePolarity"), ByteWriter().boolean(flag));
}

// PrepareMove in the stage commands calls this with true before a long X or Y move and ignores the
// status it returns.
Status TOrvoCommands::CmdOpticsForceBlanking(bool on) {
  return Send(CommandIds("CmdOpticsForceBlanking"), ByteWriter().boolean(on));
}

Status TOrvoCommands::CmdOpticsMagLock(bool flag) {
  return Send(CommandIds("CmdOpticsMagLock"), ByteWriter().boolean(flag));
}

Status TOrvoCommands::CmdOpticsGamma(std::uint16_t selector, std::uint16_t value) {
  return Send(CommandIds("CmdOpticsGamma"), ByteWriter().u16be(selector).u16be(value));
}

Status TOrvoCommands::CmdOpticsForceBeamOn(bool flag) {
  return Send(CommandIds("CmdOpticsForceBeamOn"), ByteWriter().boolean(flag));
}

Status TOrvoCommands::CmdOpticsShiftX(std::int32_t value) {
  return SendInt(CommandIds("CmdOpticsShiftX"), value);
}

Status TOrvoCommands::CmdOpticsShiftY(std::int32_t value) {
  return SendInt(CommandIds("CmdOpticsShiftY"), value);
}

Status TOrvoCommands::CmdOpticsPixelSize(double size) {
  return SendDouble(CommandIds("CmdOpticsPixelSize"), size);
}

Status TOrvoCommands::CmdOpticsDialGain(std::int32_t mode, std::span<const std::int32_t> gains) {
  if (mode < 0 || mode > 3) {
    return Status::InvalidArgument("dial mode " + std::to_string(mode) + " is not 0..3");
  }
  // The table length must match exactly; shorter or longer tables are refused, not padded or cut.
  if (gains.size() != kDialGainEntries) {
    return Status::InvalidArgument("dial gain table has " + std::to_string(gains.size()) +
                                   " entries, not " + std::to_string(kDialGainEntries));
  }
  ByteWriter w;
  w.i32be(mode);
  // Payload: the mode, then each gain in order, all as big-endian 32-bit words, 4 × (1 +
  // kDialGainEntries) bytes in all.
  for (std::int32_t g : gains) w.i32be(g);
  return Send(CommandIds("CmdOpticsDialGain"), w);
}

}  // namespace tarvel::link

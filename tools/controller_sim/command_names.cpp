/*
 * Describes controller command frames as JSON for the simulator. CommandName names a frame from
 * the shared command table. CommandFieldsJson decodes the payload by the layout string kFields
 * gives that command, returning members each led by a comma for appending into an object the
 * caller opens. Stage-motion frames, whose shape depends on their first word, go through
 * DecodeStageMotion instead of a layout. A compile-time check ties every layout to a command of
 * the table, using the same name-and-mode match that FieldsOf uses to look one up.
 */
#include "controller_sim/command_names.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "base/byte_reader.h"
#include "base/code_page.h"
#include "link/command_table.h"

namespace tarvel::controller_sim {
namespace {

// The ids and names are the server's own command table; the simulator adds only how each
// payload reads. Fields in wire order, "type:name" separated by commas. Types: i int, u unsigned
// int, w word, b byte, d double, f float, s string. "t*:name" repeats to the end of the payload
// (a JSON array); "t?:name" is present only when bytes remain. mode 0 stands for any mode.
struct CommandFields {
  std::string_view name;
  std::int32_t mode;
  const char* fields;
};

// A sentinel layout, recognised by its contents in CommandFieldsJson.
constexpr const char* kMotion = "motion";  // decoded by DecodeStageMotion

// Lookups take the first entry whose name matches and whose mode is 0 or equal, so
// CmdHard3MachineData's set and request frames get different layouts.
constexpr std::array kFields{
    CommandFields{"CmdSysSetTime", 0, "s:time"},
    CommandFields{"CmdSysDataInitialized", 0, "i:flag"},
    CommandFields{"CmdSysMessageMask", 0, "u:mask"},
    CommandFields{"CmdSysSyncRequest", 0, "i:id"},
    CommandFields{"CmdOpticsSetLens", 0, "w:value"},
    CommandFields{"CmdOpticsSetMagCode", 0, "b:code"},
    CommandFields{"CmdOpticsWobbler", 0, "i:mode,i:amplitude,i:speed"},
    CommandFields{"CmdOpticsProbePolarity", 0, "i:flag"},
    CommandFields{"CmdOpticsForceBlanking", 0, "i:flag"},
    CommandFields{"CmdOpticsMagLock", 0, "i:flag"},
    CommandFields{"CmdOpticsGamma", 0, "w:selector,w:value"},
    CommandFields{"CmdOpticsForceBeamOn", 0, "i:flag"},
    CommandFields{"CmdOpticsShiftX", 0, "i:value"},
    CommandFields{"CmdOpticsShiftY", 0, "i:value"},
    CommandFields{"CmdOpticsPixelSize", 0, "d:size"},
    CommandFields{"CmdOpticsDialGain", 0, "i:mode,i*:gains"},
    CommandFields{"CmdIonExec", 0, "w:code,d*:values"},
    CommandFields{"CmdIonCurrentMode", link::kModeSet, "i:mode"},
    CommandFields{"CmdIonPresetData", 0,
                  "d:accV,d:lCur,d:hCur,d:nFilW,d:hFilW,d:cndHi,d:cndLo,d:cndExt"},
    CommandFields{"CmdIonOscRecoverMode", 0, "i:mode"},
    CommandFields{"CmdIonChange", 0, "s:name"},
    CommandFields{"CmdIonAccRate", 0, "i:rate"},
    CommandFields{"CmdIonStandby", 0, "d:kind,d*:values"},
    CommandFields{"CmdScanCondition", 0, "w*:words"},
    CommandFields{"CmdScanMode", 0, "w:mode"},
    CommandFields{"CmdScanBitmapData", 0, "w:width,w:height"},
    CommandFields{"CmdScanRotation", 0, "d:rotation"},
    CommandFields{"CmdScanVectorData", 0, "i:count"},
    CommandFields{"CmdVacCommand", 0, "s:keyword"},
    CommandFields{"CmdStageParam", 0, "i*:values"},
    CommandFields{"CmdStageMotion", 0, kMotion},
    CommandFields{"CmdStageTrackBall", 0, "i:a,i:b,i:c"},
    CommandFields{"CmdPowerSet", 0, "i:on"},
    CommandFields{"CmdApertureRequest", 0, "i:selector"},
    CommandFields{"CmdApertureSelect", 0, "i:zero,i:number"},
    CommandFields{"CmdApertureMove", 0, "i*:values"},
    CommandFields{"CmdApertureInit", 0, "i:mode,i:axis"},
    CommandFields{"CmdApertureTable", 0, "i:number,d*:values"},
    CommandFields{"CmdEShowerSet", 0, "d:value"},
    CommandFields{"CmdEShowerScanType", 0, "i:type"},
    CommandFields{"CmdCPDSet", 0, "d:value"},
    CommandFields{"CmdCPDType", 0, "i:type"},
    CommandFields{"CmdHard3SetDac", 0, "i:address,i:value"},
    CommandFields{"CmdHard3Bits", 0, "i:sub,i:address,i:bits,i?:width"},
    CommandFields{"CmdHard3MagK", 0, "i:axis,d:value"},
    CommandFields{"CmdHard3RefAccV", 0, "d:value"},
    CommandFields{"CmdHard3ShiftK", 0, "i:axis,d:value"},
    CommandFields{"CmdHard3OpChannel", 0, "i:chNo,i:pb,i:no,i:min,i:max,i:dir,i:k,i:step"},
    CommandFields{"CmdHard3OpPanelDO", 0, "i:on,i:chNo,i:doCh,i:doData"},
    CommandFields{"CmdHard3SidDefDac", 0, "w:channel,w:value"},
    CommandFields{"CmdHard3MonitorLoop", 0, "i:loopTime"},
    CommandFields{"CmdHard3OpPanelControlType", 0, "i:type"},
    CommandFields{"CmdHard3MachineData", link::kModeSet, "i:section,i:index,d:value"},
    CommandFields{"CmdHard3MachineData", link::kModeRequest, "i:section,i:index"},
    CommandFields{"CmdHard3Wobbler", 0, "i:mode,i:ch,i:max,i:min,i:step,i:interval"},
    CommandFields{"CmdHard3SlowUpParam", 0, "d:mode,d:cl1,d:cl2,d:ol1,d:ol2"},
    CommandFields{"CmdHard3SetDac2", 0, "i:address,i:value"},
    CommandFields{"CmdHard3DialGain", 0, "i:zero,i:channel,i:syncOff,d:k,d:offset"},
    CommandFields{"CmdHard3MagCodeWithBeamMode", 0, "i:mode,i:code"},
    CommandFields{"CmdHard3MagLock", 0, "i:mode,i:flag"},
    CommandFields{"CmdHard2Write", 0, "i:address,i:value"},
    CommandFields{"CmdHard2Bits", 0, "i:zero,i:address,i:value"},
    CommandFields{"CmdMonSemSetV", 0, "w:channel,w:value"},
    CommandFields{"CmdMonSemControl", 0, "w:selector,w:value,w:mask"},
    CommandFields{"CmdMonSemPixelSize", 0, "d:size"},
    CommandFields{"CmdGisSet", 0, "i:value"},
};

// Every layout belongs to a command of the table; one that does not is a typo.
consteval bool EveryLayoutIsACommand() {
  for (const CommandFields& f : kFields) {
    bool found = false;
    for (const link::TCommandDef& c : link::kCommandTable) {
      // The same name-and-mode rule as FieldsOf. Because this runs at compile time, a misspelt
      // name stops the build.
      found |= c.name == f.name && (f.mode == 0 || f.mode == c.mode);
    }
    if (!found) return false;
  }
  return true;
}
static_assert(EveryLayoutIsACommand(), "a payload layout names no command of the table");

// The layout of a frame of `c`; commands without a layout carry no payload.
const char* FieldsOf(const link::TCommandDef& c) {
  for (const CommandFields& f : kFields) {
    if (f.name == c.name && (f.mode == 0 || f.mode == c.mode)) return f.fields;
  }
  // An empty layout decodes no fields, so a non-empty payload is reported wholly as extra_bytes.
  return "";
}

std::string JsonText(std::string_view cp932) {
  const std::string utf8 = base::Cp932ToUtf8(cp932);
  std::string out = "\"";
  for (unsigned char ch : utf8) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";  // JSON has no NaN or infinity
  char buf[32];
  // Seventeen significant digits, so the printed double reads back to the same value.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Reads one value of `type`; false when it is not wholly inside the payload.
bool ReadValue(base::ByteReader& r, char type, std::string* json) {
  // A type letter outside the list fails like a value that does not fit.
  switch (type) {
    case 'i': {
      std::int32_t v = 0;
      if (!r.readI32be(&v)) return false;
      *json = std::to_string(v);
      return true;
    }
    case 'u': {
      std::uint32_t v = 0;
      if (!r.readU32be(&v)) return false;
      *json = std::to_string(v);
      return true;
    }
    case 'w': {
      std::uint16_t v = 0;
      if (!r.readU16be(&v)) return false;
      *json = std::to_string(v);
      return true;
    }
    case 'b': {
      std::uint8_t v = 0;
      if (!r.readU8(&v)) return false;
      *json = std::to_string(v);
      return true;
    }
    case 'd': {
      double v = 0;
      if (!r.readF64be(&v)) return false;
      *json = JsonNumber(v);
      return true;
    }
    case 'f': {
      float v = 0;
      if (!r.readF32be(&v)) return false;
      *json = JsonNumber(v);
      return true;
    }
    case 's': {
      std::string v;
      if (!r.readCString(&v)) return false;
      *json = JsonText(v);
      return true;
    }
    default:
      return false;
  }
}

std::string MotionJson(std::span<const std::uint8_t> payload) {
  const std::optional<StageMotion> m = DecodeStageMotion(payload);
  // A payload that does not parse as a motion reports only its size.
  if (!m) return ",\"malformed\":true,\"bytes\":" + std::to_string(payload.size());
  std::string out = ",\"sub\":" + std::to_string(m->sub) + ",\"axes\":[";
  for (std::size_t i = 0; i < m->axes.size(); ++i) {
    const StageMotionEntry& e = m->axes[i];
    if (i > 0) out += ',';
    out += "{\"axis\":" + std::to_string(e.axis);
    // Mode and value are omitted for subcommands that carry none.
    if (e.mode) out += ",\"mode\":" + std::to_string(*e.mode);
    if (e.value) out += ",\"value\":" + JsonNumber(*e.value);
    out += '}';
  }
  return out + "]";
}

}  // namespace

const char* CommandName(link::FrameIds ids) {
  // Unknown unit, item and mode give nullptr.
  const link::TCommandDef* c = link::FindCommand(ids.unit, ids.item, ids.mode);
  // The table's names are literals, so their data ends with a zero.
  return c ? c->name.data() : nullptr;
}

std::string CommandFieldsJson(link::FrameIds ids, std::span<const std::uint8_t> payload) {
  const link::TCommandDef* c = link::FindCommand(ids.unit, ids.item, ids.mode);
  // An unknown command gets only the byte count.
  if (!c) return ",\"bytes\":" + std::to_string(payload.size());
  const char* fields = FieldsOf(*c);
  if (std::string_view(fields) == kMotion) return MotionJson(payload);
  base::ByteReader r(payload);
  std::string out;
  std::string_view rest(fields);
  // Fields are read in order. "i:sub,i:address,i:bits,i?:width" over 12 bytes yields sub, address
  // and bits, and width is left out because no bytes remain.
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view field = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t colon = field.find(':');
    // A field without a type before its colon is skipped, and no bytes are read for it.
    if (colon == std::string_view::npos || colon == 0) continue;
    const char type = field[0];
    const char modifier = colon > 1 ? field[1] : ' ';
    const std::string name(field.substr(colon + 1));
    std::string value;
    // A repeated field reads values until the payload ends or the next value no longer fits.
    // Leftover bytes stay in the reader: an i* over 10 bytes gives two values and extra_bytes 2.
    if (modifier == '*') {
      std::string array;
      while (!r.atEnd() && ReadValue(r, type, &value)) array += (array.empty() ? "" : ",") + value;
      out += ",\"" + name + "\":[" + array + "]";
      continue;
    }
    if (modifier == '?' && r.atEnd()) continue;
    // Fields decoded so far are kept, and no extra_bytes count follows.
    if (!ReadValue(r, type, &value)) return out + ",\"truncated\":true";
    out += ",\"" + name + "\":" + value;
  }
  // Bulk frames carry their data after the description.
  if (!r.atEnd()) out += ",\"extra_bytes\":" + std::to_string(r.remaining());
  return out;
}

std::optional<StageMotion> DecodeStageMotion(std::span<const std::uint8_t> payload) {
  base::ByteReader r(payload);
  StageMotion m;
  std::int32_t count = 0;
  if (!r.readI32be(&m.sub) || !r.readI32be(&count)) return std::nullopt;
  // Only subcommands 0 to 6 are accepted.
  if (m.sub < 0 || m.sub > 6) return std::nullopt;
  // At most ten axes exist; a larger count is a malformed command, not a reason to allocate.
  if (count < 0 || count > 10) return std::nullopt;
  // Each axis entry is an int axis, then an int mode for subs 1, 3, 4, 5 and 6, then a float value
  // for 3 and 5. Sub 3 with two axes therefore needs 8 + 2 × 12 = 32 bytes.
  const bool hasMode = m.sub == 1 || m.sub == 3 || m.sub == 4 || m.sub == 5 || m.sub == 6;
  const bool hasValue = m.sub == 3 || m.sub == 5;
  for (std::int32_t i = 0; i < count; ++i) {
    StageMotionEntry e;
    if (!r.readI32be(&e.axis)) return std::nullopt;
    if (hasMode) {
      std::int32_t mode = 0;
      if (!r.readI32be(&mode)) return std::nullopt;
      e.mode = mode;
    }
    if (hasValue) {
      float v = 0;
      if (!r.readF32be(&v)) return std::nullopt;
      e.value = v;
    }
    m.axes.push_back(e);
  }
  // Trailing bytes make the whole frame malformed rather than being ignored.
  if (!r.atEnd()) return std::nullopt;
  return m;
}

}  // namespace tarvel::controller_sim

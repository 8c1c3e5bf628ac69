// Command catalogue: units 18 to 22 (power, aperture, electron shower, CPD) and 24 to 27
// (Hard2, monitoring SEM, GIS, ion-column vacuum).
#include <string>

#include "link/frame_format.h"
#include "link/orvo_commands.h"

namespace tarvel::link {

using base::ByteWriter;
using base::Status;

namespace {

// Both bounds are inclusive, and an in-range item gives a default (ok) Status. Example:
// CheckItem(40, 3, 33, "GIS item") yields "GIS item 40 is not 3..33".
Status CheckItem(std::int32_t item, std::int32_t lo, std::int32_t hi, const char* what) {
  if (item >= lo && item <= hi) return {};
  return Status::InvalidArgument(std::string(what) + " " + std::to_string(item) + " is not " +
                                 std::to_string(lo) + ".." + std::to_string(hi));
}

}  // namespace

// ---- unit 18, power units

Status TOrvoCommands::CmdPowerSet(std::int32_t item, bool on) {
  // Only power items 3 to 6 can be switched; the item is carried in the ids and the on/off state
  // as a boolean payload.
  if (Status s = CheckItem(item, 3, 6, "power unit"); !s.ok()) return s;
  return Send(CommandIds("CmdPowerSet").WithItem(item), ByteWriter().boolean(on));
}

Status TOrvoCommands::CmdPowerRequest(std::int32_t item) {
  // Unlike CmdPowerSet, the requested item is not range-checked here.
  return SendEmpty(CommandIds("CmdPowerRequest").WithItem(item));
}

// ---- unit 20, aperture

Status TOrvoCommands::CmdApertureSelect(std::int32_t number) {
  // A zero word comes before the aperture number in the payload.
  return Send(CommandIds("CmdApertureSelect"), ByteWriter().i32be(0).i32be(number));
}

Status TOrvoCommands::CmdApertureMove(std::int32_t axis, std::int32_t value, std::int32_t mode) {
  // The axis must be 0 or 1. The payload is a zero word, then axis, value and mode, each a
  // big-endian 32-bit integer.
  if (Status s = CheckItem(axis, 0, 1, "aperture axis"); !s.ok()) return s;
  return Send(CommandIds("CmdApertureMove"),
              ByteWriter().i32be(0).i32be(axis).i32be(value).i32be(mode));
}

Status TOrvoCommands::CmdApertureMoveXY(std::int32_t x, std::int32_t y) {
  // Sent under the same ids as CmdApertureMove, but with three words, x, y and 3, and no leading
  // zero word; neither coordinate is checked.
  return Send(CommandIds("CmdApertureMove"), ByteWriter().i32be(x).i32be(y).i32be(3));
}

Status TOrvoCommands::CmdApertureInit(std::int32_t mode, std::int32_t axis) {
  // The mode is sent unchecked; only the axis is bounded, from 0 up to kApertureBothAxes.
  if (Status s = CheckItem(axis, 0, kApertureBothAxes, "aperture axis"); !s.ok()) return s;
  return Send(CommandIds("CmdApertureInit"), ByteWriter().i32be(mode).i32be(axis));
}

Status TOrvoCommands::CmdApertureTable(std::int32_t number, std::span<const double> values) {
  // Exactly kApertureTableValues values are required. The payload is the number, then each value
  // as an 8-byte big-endian double.
  if (values.size() != kApertureTableValues) {
    return Status::InvalidArgument("aperture table has " + std::to_string(values.size()) +
                                   " values, not " + std::to_string(kApertureTableValues));
  }
  ByteWriter w;
  w.i32be(number);
  for (double v : values) w.f64be(v);
  return Send(CommandIds("CmdApertureTable"), w);
}

// ---- units 21 and 22, electron shower and CPD

Status TOrvoCommands::CmdEShowerSet(std::int32_t item, double value) {
  // Electron shower items 2 to 7 are accepted; the item goes into the ids and the value as a
  // double payload.
  if (Status s = CheckItem(item, 2, 7, "electron shower item"); !s.ok()) return s;
  return SendDouble(CommandIds("CmdEShowerSet").WithItem(item), value);
}

Status TOrvoCommands::CmdEShowerScanType(std::int32_t type) {
  return SendInt(CommandIds("CmdEShowerScanType"), type);
}

Status TOrvoCommands::CmdCPDSet(std::int32_t item, double value) {
  // Only CPD items 2 and 3 are accepted.
  if (Status s = CheckItem(item, 2, 3, "CPD item"); !s.ok()) return s;
  return SendDouble(CommandIds("CmdCPDSet").WithItem(item), value);
}

Status TOrvoCommands::CmdCPDType(std::int32_t type) {
  return SendInt(CommandIds("CmdCPDType"), type);
}

// ---- unit 24, Hard2

Status TOrvoCommands::CmdHard2Write(std::int32_t address, std::int32_t value) {
  return Send(CommandIds("CmdHard2Write"), ByteWriter().i32be(address).i32be(value));
}

Status TOrvoCommands::CmdHard2Bits(std::int32_t address, std::int32_t value) {
  // Same layout as CmdHard2Write with a leading zero word added.
  return Send(CommandIds("CmdHard2Bits"), ByteWriter().i32be(0).i32be(address).i32be(value));
}

// ---- unit 25, monitoring SEM

Status TOrvoCommands::CmdMonSemSetV(std::uint16_t channel, std::uint16_t value) {
  // The channel is unsigned, so only the upper bound 3 needs checking.
  if (channel > 3) {
    return Status::InvalidArgument("monitoring-SEM channel " + std::to_string(channel) +
                                   " is not 0..3");
  }
  return Send(CommandIds("CmdMonSemSetV"), ByteWriter().u16be(channel).u16be(value));
}

Status TOrvoCommands::CmdMonSemControl(std::uint16_t selector, std::uint16_t value,
                                       std::uint16_t mask) {
  return Send(CommandIds("CmdMonSemControl"),
              ByteWriter().u16be(selector).u16be(value).u16be(mask));
}

Status TOrvoCommands::CmdMonSemPixelSize(double size) {
  return SendDouble(CommandIds("CmdMonSemPixelSize"), size);
}

// ---- units 26 and 27, GIS and ion-column vacuum

Status TOrvoCommands::CmdGisRequest(std::int32_t item) {
  return SendEmpty(CommandIds("CmdGisRequest").WithItem(item));
}

Status TOrvoCommands::CmdGisSet(std::int32_t item, std::int32_t value) {
  // GIS items 3 to 33 can be set; requests through CmdGisRequest take any item.
  if (Status s = CheckItem(item, 3, 33, "GIS item"); !s.ok()) return s;
  return SendInt(CommandIds("CmdGisSet").WithItem(item), value);
}

Status TOrvoCommands::CmdIonVacRequest(std::int32_t item) {
  return SendEmpty(CommandIds("CmdIonVacRequest").WithItem(item));
}

Status TOrvoCommands::CmdIonVacResetInterlock() {
  return SendEmpty(CommandIds("CmdIonVacResetInterlock"));
}

}  // namespace tarvel::link

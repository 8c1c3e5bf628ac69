// The report requests the link manager itself sends (cyclic polling, start-up phases).
#include "base/byte_writer.h"
#include "link/command_table.h"
#include "link/orvo_com_ana.h"

namespace tarvel::link {
namespace {

// Each id set is a constexpr resolved once from the catalogue, so the per-call functions below
// only read its unit, item and mode fields.
constexpr TCommandIds kSysInfoRequest = CommandIds("CmdSysInfoRequest");
constexpr TCommandIds kStageRequest = CommandIds("CmdStageRequest");
constexpr TCommandIds kVacRequest = CommandIds("CmdVacRequest");
constexpr TCommandIds kIonDataRequest = CommandIds("CmdIonDataRequest");
constexpr TCommandIds kScan3Request = CommandIds("CmdScan3Request");
constexpr TCommandIds kApertureRequest = CommandIds("CmdApertureRequest");

}  // namespace

base::Status TOrvoComAna::CmdSysInfoRequest() {
  return SendCommand(kSysInfoRequest.unit, kSysInfoRequest.item, kSysInfoRequest.mode);
}

base::Status TOrvoComAna::CmdStageRequest(std::int32_t item) {
  // The caller's item replaces the catalogue item; unit and mode still come from the table.
  // CmdVacRequest and CmdApertureRequest follow the same pattern.
  return SendCommand(kStageRequest.unit, item, kStageRequest.mode);
}

base::Status TOrvoComAna::CmdVacRequest(std::int32_t item) {
  return SendCommand(kVacRequest.unit, item, kVacRequest.mode);
}

base::Status TOrvoComAna::CmdIonDataRequest() {
  return SendCommand(kIonDataRequest.unit, kIonDataRequest.item, kIonDataRequest.mode);
}

base::Status TOrvoComAna::CmdScan3Request() {
  return SendCommand(kScan3Request.unit, kScan3Request.item, kScan3Request.mode);
}

// This is the only request here with a payload, a single big-endian zero word, so it goes through
// SendFrame with the writer's bytes instead of SendCommand.
base::Status TOrvoComAna::CmdApertureRequest(std::int32_t item) {
  base::ByteWriter w;
  w.i32be(0);
  return SendFrame(kApertureRequest.unit, item, kApertureRequest.mode, w.bytes());
}

}  // namespace tarvel::link

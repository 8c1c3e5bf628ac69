// The built-in alarm texts (`DefaultErrMsg`), the one home of the texts of alarms 1..150.
//
// The error-message table (err_msg_database.h) is reconciled with these whenever it is opened,
// and the server falls back to them when the table store fails. Texts are CP932 bytes (alarm 87
// of the ORVO line holds a full-width "!" and a line break).
#pragma once

#include <array>
#include <string>

namespace tarvel::refdata {

inline constexpr int kAlarmTextCount = 150;

// The text of alarm n, 1..150, for a machine type (2 = PADO line, any other value the ORVO
// line); " " for any other number, as the table answers a missing row.
std::string DefaultAlarmText(int machineType, int n);

// All 150 texts; index 0 holds alarm 1.
std::array<std::string, kAlarmTextCount> DefaultErrMsg(int machineType);

}  // namespace tarvel::refdata

// Notification ids: the vocabulary of change announcements to client programs.
//
// Whoever detects a change raises its id through the notification port (notification_port.h);
// the hub's notification service sets the id's flag in the monitor record (field code 11, index
// id - kNotifyFlagBase) and delivers it to the registered client window (a posted "OLEMESSAGE"
// whose wParam is the id) or as the automation event OnMyEvent(id). The ids and their order are
// the clients' contract and never change. Ids 1127..1145 have a caption and a counter row in
// the Service page's message grid (row id - 1126); 1146..1151 have neither.
#pragma once

#include <array>
#include <string_view>

namespace tarvel::base {

// The id whose notification flag is at index 0 of the monitor record's flag field.
inline constexpr int kNotifyFlagBase = 1124;

// Never raised.
inline constexpr int kNotifyAlarmStage = 1127;
// Stage report changed; stage initialise.
inline constexpr int kNotifyChangeStage = 1128;
// Never raised.
inline constexpr int kNotifyAlarmVacuum = 1129;
// Vacuum notify flag; vacuum grid actions.
inline constexpr int kNotifyChangeVacuum = 1130;
// Never raised.
inline constexpr int kNotifyAlarmHV = 1131;
// Never raised.
inline constexpr int kNotifyChangeHV = 1132;
// Never raised.
inline constexpr int kNotifyAlarmScan = 1133;
// The scan model reports a running scan.
inline constexpr int kNotifyScanStarted = 1134;
// The scan stopped; an enforced abort.
inline constexpr int kNotifyScanStopped = 1135;
// Aperture report changed; aperture members.
inline constexpr int kNotifyChangeAperture = 1136;
// Hard3 IOS board or Hard2 values changed.
inline constexpr int kNotifyChangeOptics = 1137;
// A magnification code was published.
inline constexpr int kNotifyChangeMag = 1138;
// Scan rotation changed.
inline constexpr int kNotifyChangeRotation = 1139;
// A scan start refused: flag only, never delivered.
inline constexpr int kNotifyScanParamError = 1140;
// Stage sequencer time-out.
inline constexpr int kNotifyStageSeqTimeOut = 1141;
// Stage sequencer busy or refused.
inline constexpr int kNotifyStageSeqError = 1142;
// An axis not initialised or in error.
inline constexpr int kNotifyStageAlarm = 1143;
// The Hard3 acceleration reference changed.
inline constexpr int kNotifyChangeAccRef = 1144;
// At least one hardware alarm newly set.
inline constexpr int kNotifyShowAlarm = 1145;
// Scan stopped with bit 5 of its flag byte.
inline constexpr int kNotifyScanStopBit5 = 1146;
// Stage sequence and moves: automation event only.
inline constexpr int kNotifyStageMove = 1147;
// A vacuum keyword command was sent.
inline constexpr int kNotifyVacCommand = 1148;
// Hard3 board words were reported.
inline constexpr int kNotifyHard3BoardWords = 1149;
// A hardware alarm set (current alarm number).
inline constexpr int kNotifyAlarmSet = 1150;
// A hardware alarm cleared (current alarm number).
inline constexpr int kNotifyAlarmCleared = 1151;

inline constexpr int kNotifyFirst = kNotifyAlarmStage;
inline constexpr int kNotifyLast = kNotifyAlarmCleared;
// The ids with a caption and a counter.
inline constexpr int kNotifyFirstCounted = kNotifyAlarmStage;
inline constexpr int kNotifyLastCounted = kNotifyShowAlarm;

// The captions of the counted ids, in id order (the message grid's rows 1..19).
inline constexpr std::array<std::string_view, kNotifyLastCounted - kNotifyFirstCounted + 1>
    kNotifyCaptions = {
        "Alarm Stage",    "Change Stage",      "Alarm Vacuum",       "Change Vacuum",
        "Alarm H.V.",     "Change H.V.",       "Alarm Scan",         "Start Scan",
        "Stop  Scan",     "Change Aperture",   "Change Optics",      "Change Mag",
        "Change Rot_Deg", "Scan Param. Error", "Stage Seq. TimeOut", "Stage Seq. Error",
        "Stage Alarm",    "Change Acc_Ref",    "Show Alarm",
};

// The caption of a counted id; empty for every other id.
constexpr std::string_view NotifyCaption(int id) {
  if (id < kNotifyFirstCounted || id > kNotifyLastCounted) return {};
  return kNotifyCaptions[static_cast<std::size_t>(id - kNotifyFirstCounted)];
}

}  // namespace tarvel::base

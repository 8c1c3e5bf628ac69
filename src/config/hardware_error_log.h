// HardwareErrorLog: the hardware error log "C:\ORVO\Data\OrvoHardwareError.Log" and its backup
// "BackOrvoHardwareError.Log", mapped through config/paths.h onto $TARVEL_ORVO_ROOT.
//
// The log is kept only on the ORVO line: when the data folder last given to SetDataFolder (none
// before the first) contains neither "Pado" nor "PADO" and the folder "C:\ORVO\Data" exists. A log
// of kRotateBytes or more is copied over the backup and deleted: at creation of the monitor record,
// and (mending the unbounded growth of repeating alarms) after any append that reaches the size.
//
// Lines are CP932 bytes ending in CR LF. Every call opens and closes the file. Errors come back
// as Status; nothing throws. Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/status.h"

namespace tarvel::config {

class HardwareErrorLog {
 public:
  // More than 8192 whole blocks of 128 bytes.
  static constexpr std::uintmax_t kRotateBytes = 1048704;

  HardwareErrorLog();

  // The data folder the initial data was last read from, which tells the line; only whether it
  // is the PADO line is kept.
  void SetDataFolder(std::string_view dataFolder);
  // Whether the log is kept (see above).
  bool Enabled() const;
  // The rotation threshold (kRotateBytes; tests make it small). Log and backup together never
  // hold more than twice the threshold plus two lines, however often alarms repeat.
  void SetRotateBytes(std::uintmax_t bytes) { rotateBytes_ = bytes; }
  std::uintmax_t RotateBytes() const { return rotateBytes_; }
  // Copies a log of RotateBytes() or more over the backup and deletes it.
  base::Status Rotate();
  // Appends `line` and a line end, creating the file if missing, then rotates if it has grown to
  // kRotateBytes.
  base::Status Append(std::string_view line);

  std::filesystem::path LogPath() const;
  std::filesystem::path BackupPath() const;

  // "yy/mmm/dd hh:nn    ": two-digit year, English month abbreviation, day, hours, minutes and
  // four blanks, in local time.
  static std::string FormatTime(std::time_t t);

 private:
  std::uintmax_t rotateBytes_ = kRotateBytes;
  bool padoLine_ = false;
};

}  // namespace tarvel::config

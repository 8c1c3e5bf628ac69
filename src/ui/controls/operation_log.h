// TOperationLog: the operation log, one line per press of a custom button.
//
// The folder is $OrvoDataPath (a Windows-style path is mapped like every installation path);
// without it, the folder standing for "C:\ORVO" (the drive root is not this program's on Linux).
// Lines go to "OperationLog.txt" as
//   "YYYY-MM-DD hh:mm:ss <caption> is Clicked. --- <name> button in <owner> form"
// with "**********" for an empty caption. A log that already holds 1000 lines or more is renamed
// to "OperationLog.bak" (replacing an older backup) before the line goes to a new log.
//
// Each line is one append (O_APPEND), so a crash never loses the lines already written and two
// writers never interleave inside a line. A log that cannot be read is renamed aside to
// "OperationLog.unreadable" and never deleted. A failure to write is reported once through the
// reporter (until a write succeeds again) and never stops the press that is being logged.
// Main thread only.
#pragma once

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>

#include "base/status.h"

namespace tarvel::ui::controls {

class TOperationLog {
 public:
  static constexpr int kMaxLines = 1000;
  using Reporter = std::function<void(const std::string& message)>;

  // `folder` empty: the folder is read from the environment at every press.
  explicit TOperationLog(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}

  // The process's log, the one every custom button writes to.
  static TOperationLog& Default();

  // Where write failures are reported (the program log); without one they go to stderr.
  void SetReporter(Reporter reporter) { reporter_ = std::move(reporter); }

  std::filesystem::path Folder() const;
  std::filesystem::path LogPath() const { return Folder() / "OperationLog.txt"; }
  std::filesystem::path BackupPath() const { return Folder() / "OperationLog.bak"; }
  std::filesystem::path AsidePath() const { return Folder() / "OperationLog.unreadable"; }

  // The line of one press.
  static std::string Line(const QDateTime& at, const QString& caption, const QString& name,
                          const QString& owner);
  // Logs one press at `at`. The Status is also reported (once per failure run).
  base::Status Append(const QString& caption, const QString& name, const QString& owner,
                      const QDateTime& at = QDateTime::currentDateTime());

 private:
  base::Status Write(const std::string& line);
  void Report(const base::Status& st);

  std::filesystem::path folder_;
  Reporter reporter_;
  bool failing_ = false;  // a failure was reported and no write has succeeded since
};

}  // namespace tarvel::ui::controls

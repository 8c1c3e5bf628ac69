// TErrMsgDataBase: the "ErrorMessage" table that turns an alarm number into its text.
//
// The system owns the texts: constructing one opens the table of the machine type's alias
// (table_store.h) in the data directory, creates it when missing and brings it in line with the
// built-in texts (alarm_texts.h) in one transaction: rows 1..150 are added where missing, rewritten
// where they differ, and rows with any other number are removed. Numbers are checked one by one,
// so a table with gaps is repaired rather than assumed to run 1..count; a table whose columns are
// not MSG_NO and TITLE is rebuilt. When nothing differs nothing is written, so a read-only file
// that holds the right texts serves as it is.
//
// Failures of the store (a locked, read-only or damaged file, a missing data directory) go to the
// reporter as one clear line each, and GetErrMsg then answers with the built-in text, so an alarm
// always has its text. A damaged file is left as it is: the same file holds the calibrated
// aperture tables, which the built-in texts cannot rebuild.
//
// Short-lived: each user constructs one, reads and drops it. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/status.h"
#include "refdata/alarm_texts.h"
#include "refdata/table_store.h"

namespace tarvel::refdata {

class TErrMsgDataBase {
 public:
  using Reporter = std::function<void(const std::string&)>;
  static constexpr const char* kTableName = "ErrorMessage";
  // The texts a row with an empty text stands for, as the log and memo show it.
  static constexpr const char* kDestroyedText = "DataBase is destroyed... ErrMessage.db";

  // `report` is required: it receives every store failure and repair note.
  TErrMsgDataBase(const std::filesystem::path& dataDir, int machineType, Reporter report);
  ~TErrMsgDataBase();
  TErrMsgDataBase(const TErrMsgDataBase&) = delete;
  TErrMsgDataBase& operator=(const TErrMsgDataBase&) = delete;

  // The text of alarm n; " " for a number outside 1..150 or a row with no text; the built-in
  // text when the table cannot be used.
  std::string GetErrMsg(int n);
  // The texts of alarms 1..150 in one read (index 0 holds alarm 1), as GetErrMsg gives them.
  std::array<std::string, kAlarmTextCount> AllErrMsgs();
  // Overwrites the text of an existing row; nothing for a number without a row.
  base::Status SetErrMsg(int n, const std::string& text);

  // Ok while the table is in use; otherwise why the built-in texts answer.
  const base::Status& StoreStatus() const { return status_; }

 private:
  base::Status Reconcile();
  base::Status Fail(base::Status st);

  int machineType_;
  Reporter report_;
  std::array<std::string, kAlarmTextCount> defaults_;
  std::unique_ptr<TTableStore> store_;
  base::Status status_;
};

}  // namespace tarvel::refdata

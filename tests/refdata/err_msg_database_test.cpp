// The error-message table: created on first use, reconciled with the built-in texts whatever
// state it was left in, and never the reason an alarm has no text.
#include "refdata/err_msg_database.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace tarvel::refdata {
namespace {

class ErrMsgTest : public StoreTest {
 protected:
  std::int64_t Rows(int machineType = 1) {
    auto s = TTableStore::Open(File(machineType));
    return *(*s)->RowCount(TErrMsgDataBase::kTableName);
  }
  std::string Stored(int n, int machineType = 1) {
    auto s = TTableStore::Open(File(machineType));
    auto r = (*s)->Find(TErrMsgDataBase::kTableName, "MSG_NO", std::int64_t{n}, {"TITLE"});
    return r.ok() && r->has_value() ? AsText((**r)[0]) : "<none>";
  }
  // Every row 1..150 holds its built-in text and no other row exists.
  void ExpectReconciled(int machineType) {
    EXPECT_EQ(Rows(machineType), 150);
    for (int n = 1; n <= 150; ++n) {
      SCOPED_TRACE(n);
      ASSERT_EQ(Stored(n, machineType), DefaultAlarmText(machineType, n));
    }
  }
};

TEST_F(ErrMsgTest, CreatedOnFirstUseForEachLine) {
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    TErrMsgDataBase t(dir_, type, Reporter());
    EXPECT_TRUE(t.StoreStatus().ok()) << t.StoreStatus().message();
    EXPECT_EQ(t.GetErrMsg(1),
              type == 1 ? "Vacuum Error 01: Gas Pressure" : "Vacuum Error 01: N2 Pres. Error");
    EXPECT_EQ(t.GetErrMsg(130), "ERROR No.130: Unknown error.");
    EXPECT_EQ(t.GetErrMsg(0), " ");
    EXPECT_EQ(t.GetErrMsg(151), " ");
    ExpectReconciled(type);
  }
  // Row 87 of the ORVO line comes back whole, line break included.
  TErrMsgDataBase again(dir_, 1, Reporter());
  EXPECT_EQ(again.GetErrMsg(87).size(), 110u);
  EXPECT_TRUE(Reports.empty());
}

// Whatever a damaged or edited table holds, the next construction leaves rows 1..150 with their
// built-in texts and nothing else.
TEST_F(ErrMsgTest, DamagedTablesAreRepaired) {
  struct Case {
    const char* name;
    const char* sql;
  } cases[] = {
      {"hand-edited row", "UPDATE ErrorMessage SET TITLE = 'edited' WHERE MSG_NO = 7"},
      {"151 rows", "INSERT INTO ErrorMessage VALUES (151, 'extra')"},
      {"only 100 rows", "DELETE FROM ErrorMessage WHERE MSG_NO > 100"},
      // Keys that do not run 1..count: a gap, and a stray key that keeps the count at 150.
      {"gap and stray key",
       "DELETE FROM ErrorMessage WHERE MSG_NO BETWEEN 51 AND 59;"
       "INSERT INTO ErrorMessage VALUES (0, 'zero');"
       "INSERT INTO ErrorMessage VALUES (500, 'far');"},
      {"empty and null texts",
       "UPDATE ErrorMessage SET TITLE = '' WHERE MSG_NO = 3;"
       "UPDATE ErrorMessage SET TITLE = NULL WHERE MSG_NO = 4"},
      {"other columns", "DROP TABLE ErrorMessage; CREATE TABLE ErrorMessage (X INTEGER)"},
      {"texts of the other line",
       "UPDATE ErrorMessage SET TITLE = 'Vacuum Error 01: N2 "
       "Pres. Error' WHERE MSG_NO = 1"},
  };
  { TErrMsgDataBase first(dir_, 1, Reporter()); }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Sql(File(), c.sql));
    TErrMsgDataBase t(dir_, 1, Reporter());
    EXPECT_TRUE(t.StoreStatus().ok()) << t.StoreStatus().message();
    ExpectReconciled(1);
  }
  // The empty row was reported as the destroyed-table message.
  EXPECT_TRUE(Reported(TErrMsgDataBase::kDestroyedText));
}

TEST_F(ErrMsgTest, EmptyRowReadLaterIsReportedAndReadsBlank) {
  TErrMsgDataBase t(dir_, 1, Reporter());
  ASSERT_TRUE(Sql(File(), "UPDATE ErrorMessage SET TITLE = '' WHERE MSG_NO = 9"));
  EXPECT_EQ(t.GetErrMsg(9), " ");
  EXPECT_TRUE(Reported(TErrMsgDataBase::kDestroyedText));
  ASSERT_TRUE(t.SetErrMsg(9, "set again").ok());
  EXPECT_EQ(t.GetErrMsg(9), "set again");
}

TEST_F(ErrMsgTest, ReadOnlyFileServesBuiltInTextsAndStaysAsItWas) {
  { TErrMsgDataBase first(dir_, 1, Reporter()); }
  // A read-only table that is right is used as it is, silently.
  MakeReadOnly(File());
  {
    TErrMsgDataBase t(dir_, 1, Reporter());
    EXPECT_TRUE(t.StoreStatus().ok()) << t.StoreStatus().message();
    EXPECT_EQ(t.GetErrMsg(2), "Vacuum Error 02: RP Alarm");
  }
  EXPECT_TRUE(Reports.empty());
  // One that needs repair cannot be repaired: the failure is reported, the texts still come.
  ::chmod(File().c_str(), 0644);
  ASSERT_TRUE(Sql(File(), "UPDATE ErrorMessage SET TITLE = 'edited' WHERE MSG_NO = 2"));
  MakeReadOnly(File());
  const std::string before = ReadAll(File());
  TErrMsgDataBase t(dir_, 1, Reporter());
  EXPECT_FALSE(t.StoreStatus().ok());
  EXPECT_EQ(t.GetErrMsg(2), "Vacuum Error 02: RP Alarm");
  EXPECT_TRUE(Reported(File().string()));
  EXPECT_EQ(ReadAll(File()), before);
}

// The file also holds the calibrated aperture tables: the texts fall back to the built-in ones
// and the file is neither moved nor replaced.
TEST_F(ErrMsgTest, DamagedFileServesBuiltInTextsAndIsLeftAsItIs) {
  WriteAll(File(), std::string(3000, '\x7f'));
  TErrMsgDataBase t(dir_, 1, Reporter());
  EXPECT_EQ(t.StoreStatus().code(), base::Status::Code::kCorrupt);
  EXPECT_EQ(t.GetErrMsg(5), "Vacuum Error 05: ION Pump Alarm");
  EXPECT_EQ(t.AllErrMsgs(), DefaultErrMsg(1));
  EXPECT_TRUE(Reported(File().string()));
  EXPECT_TRUE(Reported("built-in texts"));
  EXPECT_EQ(ReadAll(File()), std::string(3000, '\x7f'));
  std::filesystem::path aside = File();
  aside += ".corrupt";
  EXPECT_FALSE(std::filesystem::exists(aside));
}

TEST_F(ErrMsgTest, LockedFileServesBuiltInTexts) {
  { TErrMsgDataBase first(dir_, 1, Reporter()); }
  ASSERT_TRUE(Sql(File(), "UPDATE ErrorMessage SET TITLE = 'edited' WHERE MSG_NO = 6"));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    TErrMsgDataBase t(dir_, 1, Reporter());
    EXPECT_FALSE(t.StoreStatus().ok());
    EXPECT_EQ(t.GetErrMsg(6), "Vacuum Error 06: Transfer Arm Position Error");
    EXPECT_TRUE(Reported("locked"));
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  TErrMsgDataBase after(dir_, 1, Reporter());
  EXPECT_EQ(after.GetErrMsg(6), "Vacuum Error 06: Transfer Arm Position Error");
}

TEST_F(ErrMsgTest, MissingDataFolderServesBuiltInTexts) {
  TErrMsgDataBase t(dir_ / "absent", 2, Reporter());
  EXPECT_FALSE(t.StoreStatus().ok());
  EXPECT_EQ(t.GetErrMsg(1), "Vacuum Error 01: N2 Pres. Error");
  EXPECT_FALSE(Reports.empty());
}

}  // namespace
}  // namespace tarvel::refdata

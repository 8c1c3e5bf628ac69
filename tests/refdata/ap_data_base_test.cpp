// The aperture control tables: created with their structure and default rows, completed when
// rows or columns are missing, read with aperture numbers checked.
#include "refdata/ap_data_base.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace tarvel::refdata {
namespace {

class ApDataBaseTest : public StoreTest {
 protected:
  std::int64_t Rows(int type, const char* table) {
    auto s = TTableStore::Open(File(type));
    return *(*s)->RowCount(table);
  }
};

TEST_F(ApDataBaseTest, FreshInstallationGetsEveryOrvoTable) {
  TApDataBase db(dir_, Reporter());
  ASSERT_TRUE(db.PrepareStatus().ok()) << db.PrepareStatus().message();
  EXPECT_EQ(db.MachineType(), 1);
  EXPECT_FALSE(std::filesystem::exists(File(2)));
  for (int i = 0; i < TApDataBase::kTableCount; ++i) {
    SCOPED_TRACE(TApDataBase::kTableNames[i]);
    EXPECT_EQ(Rows(1, TApDataBase::kTableNames[i]), 20);
    ASSERT_TRUE(db.Select(i));
    EXPECT_DOUBLE_EQ(*db.Value("AccV", 19), TApDataBase::kTableVoltages[i]);
    EXPECT_DOUBLE_EQ(*db.Value("C.L.", 0), 9.3);
    EXPECT_DOUBLE_EQ(*db.Value("AP-X address", 4), 12500);
    EXPECT_DOUBLE_EQ(*db.Value("Align2-TiltY", 4), 0.0);
  }
  // Reopened, nothing is appended twice.
  TApDataBase again(dir_, Reporter());
  EXPECT_EQ(Rows(1, "ApOpticsCtrl.db"), 20);
  EXPECT_TRUE(Reports.empty());
}

TEST_F(ApDataBaseTest, MissingRowsAndColumnsAreAddedAndStoredValuesKept) {
  { TApDataBase first(dir_, Reporter()); }
  // 12 rows left, one of them calibrated; a gap at 5 besides.
  ASSERT_TRUE(Sql(File(),
                  "DELETE FROM \"ApCtrl5kV.db\" WHERE \"AP-No\" >= 12 OR \"AP-No\" = 5;"
                  "UPDATE \"ApCtrl5kV.db\" SET \"C.L.\" = 4.25 WHERE \"AP-No\" = 3"));
  // A table of an older structure, without the alignment columns.
  std::string cols;
  for (const TFieldDef& f : TApDataBase::Columns(false))
    cols += (cols.empty() ? "" : ", ") + QuoteName(f.name) + " REAL";
  ASSERT_TRUE(
      Sql(File(), "DROP TABLE \"ApCtrl10kV.db\"; CREATE TABLE \"ApCtrl10kV.db\" (" + cols +
                      ", PRIMARY KEY (\"AP-No\"));"
                      "INSERT INTO \"ApCtrl10kV.db\" (\"AP-No\", \"ShiftX\") VALUES (0, 1.5)"));
  TApDataBase db(dir_, Reporter());
  ASSERT_TRUE(db.PrepareStatus().ok()) << db.PrepareStatus().message();
  EXPECT_EQ(Rows(1, "ApCtrl5kV.db"), 20);
  ASSERT_TRUE(db.Select(0));
  EXPECT_DOUBLE_EQ(*db.Value("C.L.", 3), 4.25);
  EXPECT_DOUBLE_EQ(*db.Value("C.L.", 5), 9.3);
  EXPECT_DOUBLE_EQ(*db.Value("AccV", 15), 5.0);
  ASSERT_TRUE(db.Select(1));
  EXPECT_EQ(Rows(1, "ApCtrl10kV.db"), 20);
  EXPECT_DOUBLE_EQ(*db.Value("ShiftX", 0), 1.5);
  EXPECT_DOUBLE_EQ(*db.Value("Align1-ShiftX", 0), 0.0);
  EXPECT_DOUBLE_EQ(*db.Value("AccV", 1), 10.0);
}

// A PADO installation starting on a fresh data folder gets the PADO tables, and no ORVO file.
TEST_F(ApDataBaseTest, PadoLineTablesHaveNoAlignmentColumns) {
  TApDataBase db(dir_, Reporter(), 2);
  ASSERT_TRUE(db.PrepareStatus().ok()) << db.PrepareStatus().message();
  EXPECT_EQ(db.MachineType(), 2);
  EXPECT_FALSE(std::filesystem::exists(File(1)));
  auto s = TTableStore::Open(File(2));
  auto cols = (*s)->Columns("ApOpticsCtrl.db");
  EXPECT_EQ(cols->size(), TApDataBase::Columns(false).size());
  ASSERT_TRUE(db.Select(5));
  // Missing alignment columns read 0.0; a column nobody has is an error.
  auto v = db.Values({"Align1-ShiftX", "ProbeCurrent", "Align1-ShiftY", "AccV"}, 0);
  ASSERT_TRUE(v.ok()) << v.status().message();
  EXPECT_EQ(*v, (std::vector<double>{0.0, 3000, 0.0, 30}));
  EXPECT_FALSE(db.Value("NoSuchColumn", 0).ok());
  // Ibm alternates, AP-X rises in pairs, rows past the tenth repeat it.
  EXPECT_DOUBLE_EQ(*db.Value("Ibm", 0), 0.8);
  EXPECT_DOUBLE_EQ(*db.Value("Ibm", 1), 0.6);
  EXPECT_DOUBLE_EQ(*db.Value("AP-X address", 2), 5000);
  EXPECT_DOUBLE_EQ(*db.Value("AP-X address", 3), 5000);
  EXPECT_DOUBLE_EQ(*db.Value("ProbeCurrent", 19), *db.Value("ProbeCurrent", 9));
}

// The line a machine type is switched to is prepared then, not at the next start; each line
// keeps its own rows.
TEST_F(ApDataBaseTest, SwitchingToALineForTheFirstTimePreparesIt) {
  TApDataBase db(dir_, Reporter());
  ASSERT_TRUE(db.PrepareStatus().ok());
  EXPECT_FALSE(std::filesystem::exists(File(2)));
  db.SetMachineType(2);
  EXPECT_EQ(db.MachineType(), 2);
  ASSERT_TRUE(std::filesystem::exists(File(2)));
  EXPECT_EQ(Rows(2, "ApOpticsCtrl.db"), 20);
  EXPECT_DOUBLE_EQ(*db.Value("ProbeCurrent", 0), 3000);  // the PADO line's row
  db.SetMachineType(1);
  EXPECT_DOUBLE_EQ(*db.Value("ProbeCurrent", 0), 1.0);  // the ORVO line's row
  // A PADO file made elsewhere (the Error page) is prepared at the next start as well.
  TApDataBase next(dir_, Reporter());
  next.SetMachineType(2);
  EXPECT_DOUBLE_EQ(*next.Value("ProbeCurrent", 0), 3000);
  EXPECT_TRUE(Reports.empty());
}

// A damaged file holding calibrated rows is never replaced by default rows: it is left as it
// is, the failure is an alarm-level line naming it, reads fail, and a good copy put in its
// place serves with its own rows at the next read.
TEST_F(ApDataBaseTest, DamagedFileIsNeverTurnedIntoDefaultRows) {
  { TApDataBase first(dir_, Reporter()); }
  ASSERT_TRUE(
      Sql(File(), "UPDATE \"ApOpticsCtrl.db\" SET \"AP-X address\" = 4321 WHERE \"AP-No\" = 2"));
  const std::filesystem::path good = dir_ / "good.sqlite";
  std::filesystem::copy_file(File(), good);
  // Damage the file's header page the way a torn write would.
  std::string bytes = ReadAll(File());
  for (std::size_t i = 0; i < 100 && i < bytes.size(); ++i) bytes[i] = '\x55';
  WriteAll(File(), bytes);

  TApDataBase db(dir_, Reporter());
  EXPECT_EQ(db.PrepareStatus().code(), base::Status::Code::kCorrupt);
  bool alarm = false;
  for (const std::string& r : Reports)
    alarm |=
        r.rfind(TApDataBase::kAlarmPrefix, 0) == 0 && r.find(File().string()) != std::string::npos;
  EXPECT_TRUE(alarm) << "no alarm-level line naming the file";
  EXPECT_EQ(ReadAll(File()), bytes);
  std::filesystem::path aside = File();
  aside += ".corrupt";
  EXPECT_FALSE(std::filesystem::exists(aside));
  const base::Result<double> refused = db.Value("AP-X address", 2);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().code(), base::Status::Code::kCorrupt) << refused.status().message();
  EXPECT_EQ(ReadAll(File()), bytes);

  std::filesystem::copy_file(good, File(), std::filesystem::copy_options::overwrite_existing);
  const base::Result<double> restored = db.Value("AP-X address", 2);
  ASSERT_TRUE(restored.ok()) << restored.status().message();
  EXPECT_DOUBLE_EQ(*restored, 4321);
  EXPECT_TRUE(Reported("serves again"));
}

TEST_F(ApDataBaseTest, NumbersAndIndexesOutsideTheirRanges) {
  TApDataBase db(dir_, Reporter());
  for (int n : {-1, 20, 1000}) {
    SCOPED_TRACE(n);
    auto v = db.Value("C.L.", n);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.status().code(), base::Status::Code::kOutOfRange);
  }
  ASSERT_TRUE(db.Select(2));
  for (int i : {9, -1, 100}) EXPECT_FALSE(db.Select(i));
  EXPECT_EQ(db.SelectedIndex(), 2);
  EXPECT_STREQ(db.SelectedTable(), "ApCtrl15kV.db");
}

TEST_F(ApDataBaseTest, ReadOnlyStoreIsReportedAndWhatIsThereServes) {
  { TApDataBase first(dir_, Reporter()); }
  ASSERT_TRUE(Sql(File(), "DELETE FROM \"ApCtrl20kV.db\" WHERE \"AP-No\" = 19"));
  MakeReadOnly(File());
  const std::string before = ReadAll(File());
  TApDataBase db(dir_, Reporter());
  EXPECT_FALSE(db.PrepareStatus().ok());
  EXPECT_TRUE(Reported("ApCtrl20kV.db"));
  ASSERT_TRUE(db.Select(3));
  EXPECT_DOUBLE_EQ(*db.Value("AccV", 0), 20.0);
  EXPECT_FALSE(db.Value("AccV", 19).ok());
  EXPECT_EQ(ReadAll(File()), before);
}

// Without a data folder nothing is created anywhere (least of all in the current directory),
// and every read says why.
TEST_F(ApDataBaseTest, NoDataFolderPreparesNothingAndReadsFail) {
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  TApDataBase db("", Reporter());
  std::filesystem::current_path(here);
  EXPECT_FALSE(db.PrepareStatus().ok());
  EXPECT_TRUE(Reported("no data folder"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  const base::Result<double> v = db.Value("C.L.", 0);
  ASSERT_FALSE(v.ok());
  EXPECT_NE(v.status().message().find("not prepared"), std::string::npos) << v.status().message();
}

}  // namespace
}  // namespace tarvel::refdata

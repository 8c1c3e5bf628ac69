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

TEST_F(ApDataBaseTest, PadoLineTablesHaveNoAlignmentColumns) {
  { auto s = TTableStore::Open(File(2)); }  // the PADO line's alias is present
  TApDataBase db(dir_, Reporter());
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

// The SQLite table store: tables that last across opens, and files that are read-only, damaged
// or locked by another program.
#include "refdata/table_store.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace tarvel::refdata {
namespace {

// The column names contain '-' and '.', which SQL accepts only inside quotes, so the store's
// statements are run on such names. "AP-No" is the key column.
const TTableDef kDef{"T.db",
                     {{"AP-No", TFieldType::kInteger, 0},
                      {"C.L.", TFieldType::kReal, 0},
                      {"Name", TFieldType::kString, 40}},
                     "AP-No"};
// Every Append uses this column order, which matches the value order that Row builds.
const std::vector<std::string> kCols{"AP-No", "C.L.", "Name"};

// Builds one row in kCols order: an integer key, a real value, then text.
TRow Row(std::int64_t n, double v, std::string s) {
  TRow r;
  r.emplace_back(n);
  r.emplace_back(v);
  r.emplace_back(std::move(s));
  return r;
}

class TableStoreTest : public StoreTest {};

TEST_F(TableStoreTest, TablesLastAcrossOpensAndKeepTheirKeyOrder) {
  {
    auto s = TTableStore::Open(File());
    ASSERT_TRUE(s.ok()) << s.status().message();
    ASSERT_FALSE(*(*s)->TableExists(kDef.name));
    ASSERT_TRUE((*s)->CreateTable(kDef).ok());
    // Keys are appended out of order as 3, 1, 2, each with value n*1.5, so key 2 holds 3.0, which
    // is checked after reopening.
    for (int n : {3, 1, 2}) ASSERT_TRUE((*s)->Append(kDef.name, kCols, Row(n, n * 1.5, "x")).ok());
    // A duplicate key is refused and the stored row stays.
    EXPECT_FALSE((*s)->Append(kDef.name, kCols, Row(2, 99.0, "dup")).ok());
  }
  // A fresh open shows that the table, its rows and the refusal of the duplicate lasted beyond the
  // first connection.
  auto s = TTableStore::Open(File());
  ASSERT_TRUE(s.ok());
  TTableStore& t = **s;
  EXPECT_TRUE((*t.TableExists(kDef.name)));
  EXPECT_EQ(*t.RowCount(kDef.name), 3);
  // Rows come back as 1, 2, 3 because the third argument orders them by key, not by insertion
  // order.
  auto rows = t.Rows(kDef.name, {"AP-No"}, "AP-No");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(AsInteger((*rows)[i][0]), i + 1);
  auto two = t.Find(kDef.name, "AP-No", std::int64_t{2}, {"C.L.", "Name"});
  ASSERT_TRUE(two.ok() && two->has_value());
  EXPECT_DOUBLE_EQ(AsReal((**two)[0]), 3.0);
  EXPECT_EQ(AsText((**two)[1]), "x");
  // A key with no row gives a successful lookup that holds no value, not an error.
  EXPECT_FALSE(t.Find(kDef.name, "AP-No", std::int64_t{9}, {"Name"})->has_value());

  // Update and Delete report through their value whether a row matched: true for key 2, false for
  // the absent key 9.
  ASSERT_TRUE(*t.Update(kDef.name, "AP-No", std::int64_t{2}, {"Name"}, {std::string("y")}));
  EXPECT_FALSE(*t.Update(kDef.name, "AP-No", std::int64_t{9}, {"Name"}, {std::string("y")}));
  // The added column goes last, and existing rows read its default of 0.0.
  ASSERT_TRUE(t.AddColumn(kDef.name, {"Align1-ShiftX", TFieldType::kReal, 0}, 0.0).ok());
  auto cols = t.Columns(kDef.name);
  ASSERT_TRUE(cols.ok());
  EXPECT_EQ(cols->back(), "Align1-ShiftX");
  auto added = t.Find(kDef.name, "AP-No", std::int64_t{1}, {"Align1-ShiftX"});
  EXPECT_DOUBLE_EQ(AsReal((**added)[0]), 0.0);
  EXPECT_TRUE(*t.Delete(kDef.name, "AP-No", std::int64_t{1}));
  EXPECT_EQ(*t.RowCount(kDef.name), 2);
}

TEST_F(TableStoreTest, ReadOnlyFileIsReadButNeverWritten) {
  {
    auto s = TTableStore::Open(File());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE((*s)->CreateTable(kDef).ok());
    ASSERT_TRUE((*s)->Append(kDef.name, kCols, Row(1, 1.0, "kept")).ok());
  }
  MakeReadOnly(File());
  const std::string before = ReadAll(File());
  auto s = TTableStore::Open(File());
  ASSERT_TRUE(s.ok()) << s.status().message();
  // A read-only file still opens, reports itself read-only and serves reads, while writes fail
  // with a message naming the file.
  EXPECT_TRUE((*s)->ReadOnly());
  EXPECT_EQ(AsText((**(*s)->Find(kDef.name, "AP-No", std::int64_t{1}, {"Name"}))[0]), "kept");
  const base::Status st = (*s)->Append(kDef.name, kCols, Row(2, 2.0, "new"));
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message().find(File().string()), std::string::npos);
  // The store is dropped before the bytes are compared, so the check also covers anything written
  // on close.
  s = base::Status::Ok();  // closed
  EXPECT_EQ(ReadAll(File()), before);
}

// By default a damaged file is refused and left byte for byte as it was: it may hold rows
// nothing can rebuild.
TEST_F(TableStoreTest, DamagedFileIsRefusedAndLeftAsItIs) {
  // 4096 bytes of 'Z' are not a database. Open fails with kCorrupt and names the path, and no
  // ".corrupt" copy is made.
  const std::string junk(4096, 'Z');
  WriteAll(File(), junk);
  auto s = TTableStore::Open(File());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.status().code(), base::Status::Code::kCorrupt);
  EXPECT_NE(s.status().message().find(File().string()), std::string::npos);
  EXPECT_EQ(ReadAll(File()), junk);
  std::filesystem::path aside = File();
  aside += ".corrupt";
  EXPECT_FALSE(std::filesystem::exists(aside));
}

TEST_F(TableStoreTest, DamagedFileIsSetAsideOnlyWhenTheCallerRebuildsIt) {
  const std::string junk(4096, 'Z');
  WriteAll(File(), junk);
  // With kSetAside, the damaged bytes move to File() plus ".corrupt", a fresh store opens, and its
  // notice says the file was kept aside.
  auto s = TTableStore::Open(File(), TOnDamage::kSetAside);
  ASSERT_TRUE(s.ok()) << s.status().message();
  EXPECT_NE((*s)->Notice().find("kept aside"), std::string::npos);
  std::filesystem::path aside = File();
  aside += ".corrupt";
  EXPECT_EQ(ReadAll(aside), junk);
  EXPECT_TRUE((*s)->CreateTable(kDef).ok());
  // A second damaged file does not overwrite the first one kept aside.
  s = base::Status::Ok();
  // The first store is closed before the file is damaged again. The second set-aside takes
  // ".corrupt-2", so the first copy keeps its bytes.
  WriteAll(File(),
           "also damaged, longer than a header would be........................."
           "..........................................................................");
  auto again = TTableStore::Open(File(), TOnDamage::kSetAside);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(ReadAll(aside), junk);
  std::filesystem::path second = File();
  second += ".corrupt-2";
  EXPECT_TRUE(std::filesystem::exists(second));
}

TEST_F(TableStoreTest, DamagedReadOnlyFileIsLeftWhereItIs) {
  WriteAll(File(), std::string(2048, 'Q'));
  MakeReadOnly(File());
  // Even with set-aside requested, a read-only damaged file is refused as kCorrupt and its bytes
  // stay where they are.
  auto s = TTableStore::Open(File(), TOnDamage::kSetAside);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.status().code(), base::Status::Code::kCorrupt);
  EXPECT_EQ(ReadAll(File()), std::string(2048, 'Q'));
}

TEST_F(TableStoreTest, LockedFileFailsWithinTheBoundAndLosesNothing) {
  {
    auto s = TTableStore::Open(File());
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE((*s)->CreateTable(kDef).ok());
    ASSERT_TRUE((*s)->Append(kDef.name, kCols, Row(1, 1.0, "kept")).ok());
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // While another connection holds an exclusive transaction, the busy state may appear at open or
  // only when a transaction begins. Either way the code must be kBusy.
  auto s = TTableStore::Open(File());
  if (s.ok()) {
    TStoreTransaction t(**s);
    EXPECT_EQ(t.Began().code(), base::Status::Code::kBusy);
  } else {
    EXPECT_EQ(s.status().code(), base::Status::Code::kBusy);
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // After the other connection rolls back and closes, the row written earlier can still be read.
  s = TTableStore::Open(File());
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(AsText((**(*s)->Find(kDef.name, "AP-No", std::int64_t{1}, {"Name"}))[0]), "kept");
}

TEST_F(TableStoreTest, TransactionNotCommittedLeavesNoTrace) {
  auto s = TTableStore::Open(File());
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE((*s)->CreateTable(kDef).ok());
  {
    // The transaction leaves scope without a commit, so the appended row is rolled back and the
    // count stays 0.
    TStoreTransaction t(**s);
    ASSERT_TRUE(t.Began().ok());
    ASSERT_TRUE((*s)->Append(kDef.name, kCols, Row(1, 1.0, "gone")).ok());
  }
  EXPECT_EQ(*(*s)->RowCount(kDef.name), 0);
}

TEST_F(TableStoreTest, FileInNoFolderIsRefused) {
  // A bare file name with no folder is refused at open.
  EXPECT_FALSE(TTableStore::Open("OrvoDataBase.sqlite").ok());
}

}  // namespace
}  // namespace tarvel::refdata

// The version table and the reader of our binaries' version section.
#include "refdata/version_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <fstream>

#include "refdata/version_resource.h"
#include "store_fixture.h"

namespace tarvel::refdata {
namespace {

std::filesystem::path Self() {
  return std::filesystem::read_symlink("/proc/self/exe");
}

class VersionInfoTest : public StoreTest {
 protected:
  // A copy of a binary of ours inside the test folder.
  std::filesystem::path CopyOf(const std::filesystem::path& from, const std::string& name) {
    const auto to = dir_ / "Exec" / name;
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    return to;
  }
  // The database file's change counter (header bytes 24..27) counts committed transactions.
  static std::uint32_t ChangeCounter(const std::filesystem::path& file) {
    const std::string bytes = ReadAll(file);
    std::uint32_t n = 0;
    for (std::size_t i = 24; i < 28 && i < bytes.size(); ++i)
      n = n << 8 | static_cast<unsigned char>(bytes[i]);
    return n;
  }
};

TEST_F(VersionInfoTest, OurBinariesCarryTheirVersionStrings) {
  struct Case {
    std::filesystem::path file;
    const char* internalName;
    const char* description;
    const char* comments;
  } cases[] = {
      {Self(), "refdata_tests", "Reference table tests", "test build"},
      {TARVEL_CONTROLLER_SIM_BINARY, "tarvel-controller-sim", "Machine controller simulator", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    auto res = ReadVersionResource(c.file);
    ASSERT_TRUE(res.has_value());
    EXPECT_EQ(res->translation, "041103A4");
    EXPECT_EQ(res->strings["InternalName"], c.internalName);
    EXPECT_EQ(res->strings["FileDescription"], c.description);
    EXPECT_EQ(res->strings["ProductName"], "Tarvel");
    EXPECT_EQ(res->strings["Comments"], c.comments);
    EXPECT_EQ(res->strings["FileVersion"].rfind(res->strings["ProductVersion"], 0), 0u);
  }
}

TEST_F(VersionInfoTest, OtherFilesHaveNoVersionResource) {
  WriteAll(dir_ / "plain.txt", "just text");
  WriteAll(dir_ / "empty", "");
  WriteAll(dir_ / "fake.elf", std::string("\x7f"
                                          "ELF\x02\x01\x01",
                                          7) +
                                  std::string(200, '\xff'));
  for (const auto& f : {dir_ / "plain.txt", dir_ / "empty", dir_ / "fake.elf", dir_ / "missing",
                        std::filesystem::path("/bin/sh"), dir_}) {
    SCOPED_TRACE(f.string());
    EXPECT_FALSE(ReadVersionResource(f).has_value());
  }
}

// A binary of ours cut short anywhere, or with bytes of its headers overwritten, is read within
// its bounds: a resource or none, never a crash.
TEST_F(VersionInfoTest, DamagedBinariesAreReadWithinBounds) {
  const std::string whole = ReadAll(Self());
  ASSERT_GT(whole.size(), 4096u);
  const std::size_t cuts[] = {1, 16, 63, 64, 100, 4096, whole.size() / 2, whole.size() - 1};
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    WriteAll(dir_ / "cut", whole.substr(0, cut));
    (void)ReadVersionResource(dir_ / "cut");
  }
  for (std::size_t at = 16; at < 64; ++at) {
    SCOPED_TRACE(at);
    std::string bad = whole;
    bad[at] = static_cast<char>(0xff);
    WriteAll(dir_ / "bad", bad);
    (void)ReadVersionResource(dir_ / "bad");
  }
}

TEST_F(VersionInfoTest, DerivedTexts) {
  EXPECT_EQ(ShortVersionOf("1.2.3.4"), "1.2.3");
  EXPECT_EQ(ShortVersionOf("12"), "12");
  EXPECT_EQ(ShortVersionOf(""), "");
  std::setlocale(LC_NUMERIC, "C");  // no separator of its own: "," stands in
  EXPECT_EQ(SizeTextOf(4194304), "4,194,304 Bytes");
  EXPECT_EQ(SizeTextOf(999), "999 Bytes");
  EXPECT_EQ(SizeTextOf(1000), "1,000 Bytes");
  EXPECT_EQ(SizeTextOf(0), "0 Bytes");
  // The separator as a locale gives it; the page shows the text as CP932, so only a one-byte
  // ASCII separator is kept and a multibyte one (fr_FR's narrow no-break space) is a blank.
  const struct {
    const char* separator;
    const char* text;
  } separators[] = {{"", "4,194,304 Bytes"},
                    {".", "4.194.304 Bytes"},
                    {"'", "4'194'304 Bytes"},
                    {"\xe2\x80\xaf", "4 194 304 Bytes"},
                    {"\xc2\xa0", "4 194 304 Bytes"}};
  for (const auto& c : separators) EXPECT_EQ(SizeTextOf(4194304, c.separator), c.text);
}

// The page's "Update": the rows of files gone are pruned, every file of the folders recorded,
// and the whole of it lands in one transaction (one write to disk, not one per file).
TEST_F(VersionInfoTest, UpdatePrunesAndRecordsInOneTransaction) {
  const auto gone = CopyOf(Self(), "gone_tests");
  {
    TVersionInfo v(dir_, Reporter());
    ASSERT_TRUE(v.RecordFile(gone.string(), nullptr).ok());
  }
  std::filesystem::remove(gone);
  const auto a = CopyOf(Self(), "a_tests");
  const auto b = CopyOf(TARVEL_CONTROLLER_SIM_BINARY, "b_sim");
  WriteAll(dir_ / "Exec" / "readme.txt", "no version");
  std::filesystem::create_directories(dir_ / "ActiveX");
  const auto x = dir_ / "ActiveX" / "x_tests";
  std::filesystem::copy_file(Self(), x);

  const std::uint32_t before = ChangeCounter(File());
  TVersionInfo v(dir_, Reporter());
  ASSERT_TRUE(v.Update({dir_ / "ActiveX", dir_ / "Exec", dir_ / "absent"}).ok());
  EXPECT_EQ(ChangeCounter(File()), before + 1);
  EXPECT_EQ(*v.ListFiles(), (std::vector<std::string>{x.string(), a.string(), b.string()}));
  EXPECT_TRUE(Reports.empty());
}

// A table of another shape (an older build's, without "Size") would fail every update: it is
// made again, and recording works.
TEST_F(VersionInfoTest, TableOfAnotherShapeIsMadeAgain) {
  std::string cols = "\"FileName\" TEXT";
  for (const char* c :
       {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
        "LegalTradeMarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"})
    cols += std::string(", \"") + c + "\" TEXT";
  ASSERT_TRUE(Sql(File(), "CREATE TABLE VersionInfo (" + cols +
                              ", \"Date\" REAL, PRIMARY KEY (\"FileName\"));"
                              "INSERT INTO VersionInfo (\"FileName\") VALUES ('old')"));
  const auto a = CopyOf(Self(), "a_tests");
  TVersionInfo v(dir_, Reporter());
  VerInfoRec rec;
  ASSERT_TRUE(v.RecordFile(a.string(), &rec).ok());
  EXPECT_EQ(*v.ListFiles(), std::vector<std::string>{a.string()});
  EXPECT_TRUE(Reported("made again"));
  // Once in shape, nothing more is said.
  Reports.clear();
  TVersionInfo again(dir_, Reporter());
  ASSERT_TRUE(again.RecordFile(a.string(), &rec).ok());
  EXPECT_TRUE(Reports.empty());
}

TEST_F(VersionInfoTest, RecordListAndPrune) {
  const auto a = CopyOf(Self(), "a_tests");
  const auto b = CopyOf(TARVEL_CONTROLLER_SIM_BINARY, "b_sim");
  WriteAll(dir_ / "Exec" / "readme.txt", "no version");
  {
    TVersionInfo v(dir_, Reporter());
    VerInfoRec rec;
    ASSERT_TRUE(v.RecordFile(a.string(), &rec).ok());
    EXPECT_EQ(rec.FileName, a.string());
    EXPECT_EQ(rec.Comments, "test build");
    EXPECT_EQ(rec.Size, static_cast<std::int32_t>(std::filesystem::file_size(a)));
    EXPECT_EQ(rec.DateText.size(), 19u);
    EXPECT_EQ(rec.ShortVersion, ShortVersionOf(rec.FileVersion));
    EXPECT_GT(rec.Date, 40000.0);  // a day count after 2009
    // The next file has no Comments: it gets an empty one, not the previous file's.
    ASSERT_TRUE(v.RecordFile(b.string(), &rec).ok());
    EXPECT_EQ(rec.Comments, "");
    EXPECT_EQ(rec.InternalName, "tarvel-controller-sim");
    // A file without a resource leaves the caller's record and the table alone.
    VerInfoRec untouched;
    untouched.Comments = "mine";
    ASSERT_TRUE(v.RecordFile((dir_ / "Exec" / "readme.txt").string(), &untouched).ok());
    EXPECT_EQ(untouched.Comments, "mine");
    // Recording again keeps one row.
    ASSERT_TRUE(v.RecordFile(a.string(), &rec).ok());
    auto names = v.ListFiles();
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(*names, (std::vector<std::string>{a.string(), b.string()}));
  }
  // Reopened: the rows are there; a file gone is pruned.
  std::filesystem::remove(b);
  TVersionInfo v(dir_, Reporter());
  ASSERT_TRUE(v.PruneTable().ok());
  EXPECT_EQ(*v.ListFiles(), std::vector<std::string>{a.string()});
  EXPECT_TRUE(Reports.empty());
}

TEST_F(VersionInfoTest, MachineType2UsesThePadoAlias) {
  const auto a = CopyOf(Self(), "a_tests");
  TVersionInfo v(dir_, Reporter());
  v.MachineType = 2;
  VerInfoRec rec;
  ASSERT_TRUE(v.RecordFile(a.string(), &rec).ok());
  EXPECT_TRUE(std::filesystem::exists(File(2)));
  EXPECT_FALSE(std::filesystem::exists(File(1)));
}

TEST_F(VersionInfoTest, StoreFailureIsReportedAndReturned) {
  TVersionInfo v(dir_ / "absent", Reporter());
  VerInfoRec rec;
  EXPECT_FALSE(v.RecordFile(Self().string(), &rec).ok());
  EXPECT_FALSE(v.ListFiles().ok());
  EXPECT_FALSE(Reports.empty());
}

}  // namespace
}  // namespace tarvel::refdata

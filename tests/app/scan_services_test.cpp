// The scan services' bitmap dump over real shared memory: a block made here with shm_open, read
// by the graph's service through the read-only block reader. Sizes the block cannot cover, bad
// sizes and bad names read nothing (and never fault); the scan type names come from one table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/production_graph.h"
#include "services/scan_services.h"
#include "support/graph_test.h"

namespace tarvel::app {
namespace {

using services::TScanServices;

// A shared-memory block of the test's own, removed at the end.
class Block {
 public:
  Block(const std::string& name, const std::vector<std::uint8_t>& bytes) : name_(name) {
    const int fd = ::shm_open(("/" + name).c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    if (!bytes.empty()) {
      EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ::close(fd);
  }
  ~Block() { ::shm_unlink(("/" + name_).c_str()); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

using ScanServicesTest = tarvel::testing::GraphTest;

TEST_F(ScanServicesTest, BitmapDumpCountsTheBitsAndWritesTheRows) {
  auto graph = Build();
  TScanServices& s = graph->ScanServices();
  hub::TMemoLines& memo = graph->Hub().MemoScanBmp();
  // 40 dots wide: two 32-bit words a row; two rows.
  const Block b("tarvel_bmp_" + std::to_string(::getpid()),
                {0xff, 0x01, 0, 0, 0, 0, 0, 0x80, 0x0f, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(s.ShowBitmapData(40, 2, b.name(), 7).ok());
  EXPECT_EQ(s.BitmapView().area, b.name());
  EXPECT_EQ(s.BitmapView().size, "16");
  EXPECT_EQ(s.BitmapView().bitOn, "14");
  EXPECT_EQ(s.BitmapView().bitOff, "114");
  ASSERT_EQ(memo.Count(), 4u);
  EXPECT_EQ(memo.Lines()[0], b.name() + "  Size: 16  Frame: 7");
  EXPECT_EQ(memo.Lines()[1], "0001:ff01000000000080");
  EXPECT_EQ(memo.Lines()[2], "0002:0f00000000000000");
  EXPECT_EQ(memo.Lines()[3], "*** " + b.name() + " End.(ON:14 OFF:114) ***");

  // "Start" released: the counts only.
  s.SetBitmapStart(false);
  ASSERT_TRUE(s.ShowBitmapData(40, 1, b.name()).ok());
  EXPECT_EQ(s.BitmapView().bitOn, "10");
  EXPECT_EQ(memo.Count(), 4u);

  ASSERT_TRUE(s.ShowBitmapData(40, 2, TScanServices::kNoBitmapArea).ok());
  EXPECT_EQ(s.BitmapView().size, TScanServices::kNoValue);
  EXPECT_EQ(s.BitmapView().bitOn, TScanServices::kNoValue);
}

// What the block cannot cover, sizes out of bounds and names that are no block name read
// nothing: only the area label changes, the counts stay as the last good dump left them.
TEST_F(ScanServicesTest, BitmapDumpRefusesWhatItCannotReadWhole) {
  auto graph = Build();
  TScanServices& s = graph->ScanServices();
  const Block good("tarvel_bmpok_" + std::to_string(::getpid()), std::vector<std::uint8_t>(8, 1));
  const Block short_("tarvel_bmpshort_" + std::to_string(::getpid()),
                     std::vector<std::uint8_t>(6, 0xff));
  constexpr std::int64_t kBig = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* what;
    std::int64_t w, h;
    std::string name;
  };
  for (const Case& c : {
           Case{"a section shorter than the size", 32, 2, short_.name()},
           Case{"a section far shorter than a large size", 4096, 4096, short_.name()},
           Case{"width 0", 0, 2, good.name()},
           Case{"height 0", 32, 0, good.name()},
           Case{"negative width", -32, 2, good.name()},
           Case{"a size that overflows 64 bits", kBig, kBig, good.name()},
           Case{"a size past the bound", TScanServices::kMaxBitmapSide + 1, 1, good.name()},
           Case{"no block of that name", 32, 2, "tarvel_bmp_missing"},
           Case{"a path", 32, 2, "../" + good.name()},
           Case{"an empty name", 32, 2, ""},
       }) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(s.ShowBitmapData(32, 2, good.name()).ok());
    const std::size_t lines = graph->Hub().MemoScanBmp().Count();
    EXPECT_FALSE(s.ShowBitmapData(c.w, c.h, c.name).ok());
    EXPECT_EQ(s.BitmapView().area, c.name);
    EXPECT_FALSE(s.BitmapView().error.empty());
    EXPECT_EQ(s.BitmapView().size, "8");
    EXPECT_EQ(s.BitmapView().bitOn, "8");
    EXPECT_EQ(graph->Hub().MemoScanBmp().Count(), lines);
  }
}

TEST_F(ScanServicesTest, ScanTypeNamesComeFromOneTable) {
  EXPECT_EQ(TScanServices::ScanTypeName(1), "Fast Scan");
  EXPECT_EQ(TScanServices::ScanTypeName(12), "Blankingless Scan");
  EXPECT_EQ(TScanServices::ScanTypeName(16), "PADO BMP Scan Type4");
  for (int none : {0, 17, -1, std::numeric_limits<int>::min()}) {
    EXPECT_EQ(TScanServices::ScanTypeName(none), "None") << none;
  }
}

}  // namespace
}  // namespace tarvel::app

// The link-status record: the server's sequence-locked writer against readers in other
// processes (a forked reader through the C library, and tarvel-shm), and readers that refuse a
// layout they do not know.
#include <sys/mman.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "base/monotonic_clock.h"
#include "shm/link_status_record.h"
#include "shm/shared_records.h"
#include "tarvel_shm.h"
#include "test_support.h"

namespace tarvel::shm {
namespace {

using namespace test;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Tool(std::vector<std::string> args) {
  args.insert(args.begin(), {TARVEL_SHM_TOOL, "--suffix", Suffix()});
  return args;
}

class LinkStatusTest : public ShmTest {};

// Every write keeps one invariant (each time is three times its count), so a copy torn by a
// write in progress would break it. The reader is another process reading while the writer
// never stops.
TEST_F(LinkStatusTest, AReaderInAnotherProcessOnlyEverSeesWholeWrites) {
  TLinkStatusRecord record(Options());
  ASSERT_TRUE(record.IsOpen()) << record.OpenStatus().message();
  // The reader goes on until it has seen the figures move many times (bounded, in case the
  // writer never gets the processor).
  constexpr long kMaxReads = 100'000'000;
  constexpr int kMovesWanted = 200;
  const std::string suffix = Suffix();  // the parent's: the child has another pid
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    tarvel_shm_link* h = nullptr;
    if (tarvel_shm_link_open(suffix.c_str(), &h) != TARVEL_SHM_OK) ::_exit(10);
    int moving = 0;
    std::uint64_t lastSeen = 0;
    for (long i = 0; i < kMaxReads && moving < kMovesWanted; ++i) {
      tarvel_shm_link_status s{};
      const int rc = tarvel_shm_link_read(h, &s);
      if (rc == TARVEL_SHM_ERR_BUSY) continue;
      if (rc != TARVEL_SHM_OK) ::_exit(11);
      if (s.last_frame_ns != 3 * s.frames) ::_exit(12);
      if (s.connected_ns != s.generation * 5) ::_exit(13);
      std::uint64_t newest = 0;
      for (const auto& u : s.units) {
        if (u.last_ns != 3 * u.frames) ::_exit(14);
        newest = std::max(newest, u.frames);
      }
      if (newest != s.frames) ::_exit(15);
      if (s.frames < lastSeen) ::_exit(16);  // never back in time
      if (s.frames != lastSeen) ++moving;
      lastSeen = s.frames;
    }
    tarvel_shm_link_close(h);
    ::_exit(moving >= kMovesWanted ? 0 : 17);
  }
  int status = 0;
  std::uint64_t n = 0;
  for (;;) {
    ++n;
    record.WriteFrame(static_cast<std::uint32_t>(n % kLinkStatusUnits), n, 3 * n, n);
    if (n % 100 == 0) record.WriteLink(n % 200 == 0, n / 100, 5 * (n / 100));
    if (n % 1024 == 0) {
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      ASSERT_GE(done, 0);
      if (done == child) break;
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 open, 11 read, 12..16 a torn copy, 17 no progress";
}

// The server's record over a left-over section: started afresh, written as documented.
void ExpectAFreshRecord();

// A server that died in the middle of a write and held old figures; or, as after an update, one
// of the shorter version-1 layout (which the server refused before, and so ran without it).
TEST_F(LinkStatusTest, AServerAdoptsALeftOverSectionAndStartsItAfresh) {
  for (const std::size_t oldSize : {kLinkStatusSize, std::size_t{576}}) {
    SCOPED_TRACE("left-over section of " + std::to_string(oldSize) + " bytes");
    UnlinkAll();
    {
      auto s = SharedSection::Open("/" + std::string(kLinkStatusRecord) + Suffix(),
                                   SharedSection::Mode::kCreate, oldSize);
      ASSERT_TRUE(s.ok()) << s.status().message();
      std::memset((*s)->bytes().data(), 0x77, oldSize);
      const std::uint64_t odd = 41;
      std::memcpy((*s)->bytes().data() + link_status::kSequence, &odd, sizeof odd);
    }
    ExpectAFreshRecord();
  }
}

void ExpectAFreshRecord() {
  TLinkStatusRecord record(Options());
  ASSERT_TRUE(record.IsOpen()) << record.OpenStatus().message();
  auto reader = TLinkStatusReader::Open(Suffix());
  ASSERT_TRUE(reader.ok()) << reader.status().message();
  auto snap = (*reader)->Read();
  ASSERT_TRUE(snap.ok()) << snap.status().message();
  EXPECT_FALSE(snap->linkUp);
  EXPECT_EQ(snap->generation, 0u);
  EXPECT_EQ(snap->lastFrameNs, 0u);
  EXPECT_EQ(snap->units[31].frames, 0u);
  EXPECT_EQ(snap->serverPid, static_cast<std::uint32_t>(::getpid()));

  ASSERT_TRUE(record.WriteLink(true, 4, 1000));
  ASSERT_TRUE(record.WriteFrame(9, 12, 2000, 40));
  ASSERT_TRUE(record.WriteFrame(99, 0, 3000, 41));  // an id past the slots: totals only
  snap = (*reader)->Read();
  ASSERT_TRUE(snap.ok());
  EXPECT_TRUE(snap->linkUp);
  EXPECT_EQ(snap->generation, 4u);
  EXPECT_EQ(snap->connectedNs, 1000u);
  EXPECT_EQ(snap->units[9].frames, 12u);
  EXPECT_EQ(snap->units[9].lastNs, 2000u);
  EXPECT_EQ(snap->lastFrameNs, 3000u);
  EXPECT_EQ(snap->frames, 41u);
  // The bytes are the documented layout.
  const auto raw = RawBytes(kLinkStatusRecord);
  EXPECT_EQ(At<std::uint32_t>(raw, 0), 0x4B4E4C54u);
  EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "TLNK");
  EXPECT_EQ(raw.size(), 640u);
  EXPECT_EQ(At<std::uint32_t>(raw, 4), 2u);
  EXPECT_EQ(At<std::uint32_t>(raw, 8), 640u);
  EXPECT_EQ(At<std::uint32_t>(raw, 12), 32u);
  EXPECT_EQ(At<std::uint32_t>(raw, 576), 0u);  // no record missing
  EXPECT_EQ(At<std::uint32_t>(raw, 636), 0u);  // reserved
  EXPECT_EQ(At<std::uint64_t>(raw, 16) % 2, 0u);
  EXPECT_EQ(At<std::uint32_t>(raw, 24), 1u);
  EXPECT_EQ(At<std::uint64_t>(raw, 32), 4u);
  EXPECT_EQ(At<std::uint64_t>(raw, 64 + 9 * 16), 12u);
  EXPECT_EQ(At<std::uint64_t>(raw, 64 + 9 * 16 + 8), 2000u);
}

// A section of another layout (a later server, or anything else under the name) is refused by
// the library and the tool alike, and nothing is read from it.
TEST_F(LinkStatusTest, ReadersRefuseALayoutTheyDoNotKnow) {
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t offset;  // of the 32-bit word changed
    std::uint32_t value;
  };
  const Case cases[] = {
      {"short section", 64, 0, kLinkStatusMagic},
      {"other magic", kLinkStatusSize, link_status::kMagic, 0x12345678u},
      {"an earlier server's version 1", kLinkStatusSize, link_status::kVersion, 1},
      {"a later version", kLinkStatusSize, link_status::kVersion, kLinkStatusVersion + 1},
      {"other size", kLinkStatusSize, link_status::kSize, 1024},
      {"other unit slots", kLinkStatusSize, link_status::kUnitCount, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnlinkAll();
    {
      auto s = SharedSection::Open("/" + std::string(kLinkStatusRecord) + Suffix(),
                                   SharedSection::Mode::kCreate, c.size);
      ASSERT_TRUE(s.ok()) << s.status().message();
      std::uint8_t* b = (*s)->bytes().data();
      const std::uint32_t header[4] = {kLinkStatusMagic, kLinkStatusVersion,
                                       static_cast<std::uint32_t>(kLinkStatusSize),
                                       kLinkStatusUnits};
      std::memcpy(b, header, sizeof header);
      std::memcpy(b + c.offset, &c.value, sizeof c.value);
    }
    tarvel_shm_link* h = nullptr;
    ASSERT_EQ(tarvel_shm_link_open(Suffix().c_str(), &h), TARVEL_SHM_OK) << tarvel_shm_open_error();
    tarvel_shm_link_status st{};
    st.generation = 99;
    EXPECT_EQ(tarvel_shm_link_read(h, &st), TARVEL_SHM_ERR_LAYOUT);
    EXPECT_EQ(st.generation, 99u);
    EXPECT_TRUE(Contains(tarvel_shm_link_last_error(h),
                         "layout version " + std::to_string(kLinkStatusVersion)))
        << tarvel_shm_link_last_error(h);
    std::uint32_t mask = 77;
    EXPECT_EQ(tarvel_shm_link_missing_records(h, &mask), TARVEL_SHM_ERR_LAYOUT);
    EXPECT_EQ(mask, 77u);
    tarvel_shm_link_close(h);
    const Ran r = RunToEnd(Tool({"TarvelLinkStatus"}));
    EXPECT_EQ(r.status, 4) << r.out;
  }
}

TEST_F(LinkStatusTest, TarvelShmShowsAgesAndNeverForUnitsThatDidNotReport) {
  // Without the section the tool says so, as for the other records.
  Ran missing = RunToEnd(Tool({"TarvelLinkStatus"}));
  EXPECT_EQ(missing.status, 2);

  TLinkStatusRecord record(Options());
  const auto now = static_cast<std::uint64_t>(base::MonotonicNs());
  const std::uint64_t second = 1'000'000'000;
  ASSERT_TRUE(record.WriteLink(true, 3, now - 60 * second));
  ASSERT_TRUE(record.WriteFrame(4, 9, now - 2 * second, 15));
  Ran text = RunToEnd(Tool({"TarvelLinkStatus"}));
  ASSERT_EQ(text.status, 0) << text.out;
  EXPECT_TRUE(Contains(text.out, "link            up\n")) << text.out;
  EXPECT_TRUE(Contains(text.out, "generation      3\n")) << text.out;
  EXPECT_TRUE(Contains(text.out, "frames          15\n")) << text.out;
  EXPECT_TRUE(Contains(text.out, "     4         9  2.")) << text.out;  // two seconds and a bit
  EXPECT_TRUE(Contains(text.out, "     5         0  never\n")) << text.out;
  EXPECT_TRUE(Contains(text.out, "connected (s)   60.")) << text.out;

  ASSERT_TRUE(record.WriteLink(false, 3, now - 60 * second));
  Ran json = RunToEnd(Tool({"--json", "TarvelLinkStatus"}));
  ASSERT_EQ(json.status, 0) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"link_up\":false,\"generation\":3,")) << json.out;
  EXPECT_TRUE(Contains(json.out, "{\"unit\":4,\"frames\":9,\"age_s\":2.")) << json.out;
  EXPECT_TRUE(Contains(json.out, "{\"unit\":5,\"frames\":0,\"age_s\":null}")) << json.out;
  // The record has no fields to name or write.
  EXPECT_EQ(RunToEnd(Tool({"--set", "TarvelLinkStatus", "LinkUp", "1"})).status, 1);
}

// A record the server could not open or adopt is named where a client looks: the link-status
// record's missing-records word, read through the library and shown by tarvel-shm, and the
// list with the reason that the diagnostics show. Before, only the log said so.
TEST_F(LinkStatusTest, TheRecordsTheServerRunsWithoutAreNamedInTheLinkStatusRecord) {
  const struct {
    const char* name;
    std::string spoiled;  // an object made too small before the server starts; "" none
    std::uint32_t mask;
    const char* text;  // tarvel-shm's line
    const char* json;
  } cases[] = {
      {"all five", "", 0, "missing records none\n", "\"missing_records\":[]"},
      {"the monitor record", "/" + std::string(kMonitorRecord) + Suffix(), 1u << 0,
       "missing records OrvoMonitorData\n", "\"missing_records\":[\"OrvoMonitorData\"]"},
      {"the dial record's mutex",
       "/" + std::string(kCanDialRecord) + Suffix() + std::string(kMutexSuffix), 1u << 4,
       "missing records CanDialData\n", "\"missing_records\":[\"CanDialData\"]"},
  };
  OrvoRoot root;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UnlinkAll();
    if (!c.spoiled.empty()) {
      const int fd = ::shm_open(c.spoiled.c_str(), O_RDWR | O_CREAT | O_EXCL, 0660);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, 20), 0);
      ::close(fd);
    }
    TSharedRecords records(Options());
    const auto& missing = records.LinkStatus.MissingRecords();
    if (c.mask == 0) {
      EXPECT_TRUE(missing.empty());
    } else {
      ASSERT_EQ(missing.size(), 1u);
      EXPECT_TRUE(Contains(c.text, missing[0].name)) << missing[0].name;
      EXPECT_TRUE(Contains(missing[0].why, c.spoiled + " ")) << missing[0].why;
      EXPECT_TRUE(Contains(missing[0].why, "size 20")) << missing[0].why;
    }

    tarvel_shm_link* h = nullptr;
    ASSERT_EQ(tarvel_shm_link_open(Suffix().c_str(), &h), TARVEL_SHM_OK) << tarvel_shm_open_error();
    std::uint32_t mask = 77;
    EXPECT_EQ(tarvel_shm_link_missing_records(h, &mask), TARVEL_SHM_OK);
    EXPECT_EQ(mask, c.mask);
    tarvel_shm_link_close(h);
    const Ran text = RunToEnd(Tool({"TarvelLinkStatus"}));
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_TRUE(Contains(text.out, c.text)) << text.out;
    const Ran json = RunToEnd(Tool({"--json", "TarvelLinkStatus"}));
    ASSERT_EQ(json.status, 0) << json.out;
    EXPECT_TRUE(Contains(json.out, c.json)) << json.out;
  }
}

}  // namespace
}  // namespace tarvel::shm

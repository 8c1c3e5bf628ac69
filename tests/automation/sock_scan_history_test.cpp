// The scan history each scan object writes, without a bus: every start, stop and abort adds
// one numbered line, and each object counts its own lines.
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "automation/sock_scan.h"
#include "automation/sync_exchange.h"
#include "object_world.h"

namespace tarvel::automation {
namespace {

struct TScanWorld : TObjectPorts {
  TSyncExchange sync{hub, link.Models().System, link.Commands()};
  QObject owner;
  TAutomationContext context{ports, sync, owner};

  // Calls `member` on `object` and returns its result (every scan member answers at once
  // offline).
  TCallResult Call(TAutomationObject& object, const char* member, const TArgs& in = {}) {
    const TMemberInfo* m = object.Coclass().dispatch.FindByName(member);
    EXPECT_NE(m, nullptr) << member;
    TCallResult out = TCallResult::Fail(kE_UNEXPECTED, "no answer");
    if (m) object.Call(*m, in, [&](TCallResult r) { out = std::move(r); });
    return out;
  }
};

TArgs FastArgs(int currentCount, int frame) {
  TArgs a;
  for (int v : {0, 0, 8, 8, currentCount, frame, 1, 1, 0, 0, 0, 0, 0, 4, 4}) {
    a.push_back(QVariant::fromValue<qint32>(v));
  }
  return a;
}

TEST(ScanHistoryTest, EachObjectNumbersItsOwnLinesAndARefusedStartWritesOnlyItsLine) {
  TScanWorld world;
  auto a = std::make_shared<TSockScan>(world.context);
  auto b = std::make_shared<TSockScan>(world.context);

  // Offline: the start sets the simulator's scanning flag.
  EXPECT_TRUE(world.Call(*a, "StartFastScan", FastArgs(0, 2)).outputs.at(0).toBool());
  EXPECT_TRUE(world.dummy.Optics().Scanning());
  EXPECT_TRUE(world.Call(*b, "StopScan").outputs.at(0).toBool());
  EXPECT_FALSE(world.dummy.Optics().Scanning());
  // The frame count is reached: refused, and only the history line is written.
  EXPECT_FALSE(world.Call(*a, "StartFastScan", FastArgs(3, 3)).outputs.at(0).toBool());
  EXPECT_FALSE(world.dummy.Optics().Scanning());
  EXPECT_TRUE(world.Call(*a, "AbortScan").outputs.at(0).toBool());

  const std::vector<std::string>& lines = world.hub.ScanHistory();
  ASSERT_EQ(lines.size(), 4u);
  const std::regex form(R"(\d\d:\d\d:\d\d [ \d]{3}>>(\d+): (.*) \(OS-9_Status:NONE\))");
  const std::pair<const char*, const char*> expected[] = {
      {"0", "Fast Start"}, {"0", "Stop scan"}, {"1", "Fast Start"}, {"2", "Abort scan"}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, form)) << lines[i];
    EXPECT_EQ(m[1], expected[i].first) << lines[i];
    EXPECT_EQ(m[2], expected[i].second) << lines[i];
  }
  EXPECT_FALSE(world.hub.ScanTimerEnabled()) << "nothing was sent";

  // A block name longer than any block's is shown cut: the memo does not grow with it.
  const TArgs data{QVariant::fromValue<qint32>(8), QVariant::fromValue<qint32>(8),
                   QString(100000, 'n')};
  EXPECT_FALSE(world.Call(*b, "SetBitMapData", data).outputs.at(0).toBool());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_LT(lines.back().size(), 400u);
  EXPECT_NE(lines.back().find("BitMap Data Set: nnn"), std::string::npos);
}

}  // namespace
}  // namespace tarvel::automation

// The notification service over the real monitor record: the alarm rule (flag and hardware-log
// line, current alarm number, 1150/1151, 1145) for every kind of caller, in both delivery modes,
// and what a record that refuses the alarm leaves unannounced.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/byte_writer.h"
#include "hub/notification_service.h"
#include "link/frame.h"
#include "model/orvo_hard3_info.h"
#include "refdata/hard_define.h"
#include "shm/monit_data.h"
#include "shm/shared_records.h"
#include "support/temp_dir.h"

namespace tarvel::hub {
namespace {

using base::TAlarmNotice;
using base::TClearNotice;

// A client with one window, titled "Client", and an event sink; records what reached it.
struct TRecordingClient final : base::TNotificationDelivery {
  static constexpr std::uint32_t kWindow = 7;
  std::vector<std::string> got;
  std::uint32_t ClientWindow(std::uint32_t handle, const std::string& title) const override {
    return handle == kWindow || title == "Client" ? kWindow : 0;
  }
  void PostToWindow(std::uint32_t handle, int msgid) override {
    got.push_back("post " + std::to_string(handle) + " " + std::to_string(msgid));
  }
  void FireEvent(int msgid) override { got.push_back("event " + std::to_string(msgid)); }
  bool HasEventTarget() const override { return true; }
};

class NotificationServiceTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The hardware error log is kept where "C:\ORVO\Data" exists.
    std::filesystem::create_directories(dir_ / "Data");
    records_ = std::make_unique<shm::TSharedRecords>();
    ASSERT_TRUE(records_->Monitor.IsOpen());
    service_ = std::make_unique<TNotificationService>(records_->Monitor, hard3_, hardDefine_,
                                                      client_, [this] { return nowNs_; });
    service_->Clients().SetClientWindowTitle("Client");
    QObject::connect(service_.get(), &TNotificationService::Notified, [this](int id) {
      // 1150 and 1151 carry their alarm: 1150005.
      notes_.push_back(id == 1150 || id == 1151 ? id * 1000 + service_->CurrentAlarm() : id);
    });
  }
  void TearDown() override {
    service_.reset();
    records_.reset();
    TempDirTest::TearDown();
  }
  int LogLines() const {
    const std::string text = ReadAll(dir_ / "Data" / "OrvoHardwareError.Log");
    int n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 1))
      ++n;
    return n;
  }

  model::TOrvoHard3Info hard3_;
  refdata::THardDefine hardDefine_;
  TRecordingClient client_;
  std::int64_t nowNs_ = 0;
  std::unique_ptr<shm::TSharedRecords> records_;
  std::unique_ptr<TNotificationService> service_;
  std::vector<int> notes_;
};

TEST_F(NotificationServiceTest, TheAlarmRuleForEveryCallerInBothDeliveryModes) {
  // The steps run in order on one record; each starts with the notes and deliveries cleared.
  struct Step {
    const char* what;
    bool windowMessages;  // "Msg Count Up" down
    std::function<base::Status(TNotificationService&)> act;
    bool ok;
    std::vector<int> notes;
    std::vector<std::string> delivered;
    bool flagAfter;  // of alarm 5
    int logLines;    // hardware-log lines so far
    int currentAfter;
  } steps[] = {
      {"a new alarm of a batch: 1150 only",
       false,
       [](auto& s) { return s.RaiseAlarm(5, TAlarmNotice::kSet).status(); },
       true,
       {1150005},
       {"event 1150"},
       true,
       1,
       5},
      {"the same alarm again, shown: 1150 then 1145, and a second log line",
       false,
       [](auto& s) { return s.RaiseAlarm(5, TAlarmNotice::kSetAndShow).status(); },
       true,
       {1150005, 1145},
       {"event 1150", "event 1145"},
       true,
       2,
       5},
      {"the panel on a set alarm: logged, nothing announced",
       true,
       [](auto& s) { return s.RaiseAlarm(5, TAlarmNotice::kSetAndShowIfNew).status(); },
       true,
       {},
       {},
       true,
       3,
       5},
      {"a client's own SetAlarm: 1145 alone, posted to the window",
       true,
       [](auto& s) { return s.RaiseAlarm(5, TAlarmNotice::kShowOnly).status(); },
       true,
       {1145},
       {"post 7 1145"},
       true,
       4,
       5},
      {"cleared: 1151 with the alarm",
       true,
       [](auto& s) { return s.ClearAlarm(5, TClearNotice::kCleared); },
       true,
       {1151005},
       {"post 7 1151"},
       false,
       4,
       5},
      {"the panel on a clear alarm 9: 1150 then 1145",
       true,
       [](auto& s) { return s.RaiseAlarm(9, TAlarmNotice::kSetAndShowIfNew).status(); },
       true,
       {1150009, 1145},
       {"post 7 1150", "post 7 1145"},
       false,
       5,
       9},
      {"a client's own ResetAlarm: nothing announced",
       false,
       [](auto& s) { return s.ClearAlarm(9, TClearNotice::kQuiet); },
       true,
       {},
       {},
       false,
       5,
       9},
      {"out of range: refused, nothing announced",
       false,
       [](auto& s) { return s.RaiseAlarm(151, TAlarmNotice::kSetAndShow).status(); },
       false,
       {},
       {},
       false,
       5,
       9},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    notes_.clear();
    client_.got.clear();
    if (service_->Clients().MessageCountUp() != step.windowMessages)
      service_->Clients().SetMessageCountUp(step.windowMessages);
    EXPECT_EQ(step.act(*service_).ok(), step.ok);
    EXPECT_EQ(notes_, step.notes);
    EXPECT_EQ(client_.got, step.delivered);
    EXPECT_EQ(*records_->Monitor.GetAlarm(5) != 0, step.flagAfter);
    EXPECT_EQ(LogLines(), step.logLines);
    EXPECT_EQ(service_->CurrentAlarm(), step.currentAfter);
  }
  // Every id announced has its flag in the record; window messages were counted.
  for (int id : {1145, 1150, 1151}) EXPECT_NE(*records_->Monitor.GetNotified(id), 0) << id;
  EXPECT_EQ(service_->Clients().MessageCount(1145), 2);
  EXPECT_EQ(service_->Clients().LastMessageId(), 1145);
}

// A record that cannot take the flag (here: one that was never created) announces nothing,
// so no client looks for an alarm that is not there; the caller gets the record's reason.
TEST_F(NotificationServiceTest, AnAlarmTheRecordRefusedIsNotAnnounced) {
  shm::RecordOptions absent;
  absent.nameSuffix = "_absent" + std::to_string(::getpid());
  absent.log = [](const std::string&) {};
  shm::TOrvoMonitData monitor(/*master=*/false, absent);
  ASSERT_FALSE(monitor.IsOpen());
  TNotificationService service(monitor, hard3_, hardDefine_, client_);
  int notified = 0;
  QObject::connect(&service, &TNotificationService::Notified, [&](int) { ++notified; });
  for (TAlarmNotice notice : {TAlarmNotice::kSet, TAlarmNotice::kSetAndShow,
                              TAlarmNotice::kSetAndShowIfNew, TAlarmNotice::kShowOnly}) {
    const base::Result<bool> raised = service.RaiseAlarm(87, notice);
    EXPECT_FALSE(raised.ok());
    EXPECT_FALSE(raised.status().message().empty());
  }
  EXPECT_FALSE(service.ClearAlarm(87, TClearNotice::kCleared).ok());
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(client_.got.empty());
  EXPECT_EQ(service.CurrentAlarm(), 0);
}

// 1140 sets its flag and reaches no client; 1149 switches the IOS2 names once that board
// reports its later revision.
TEST_F(NotificationServiceTest, ScanParameterErrorIsOnlyFlaggedAndBoardWordsSwitchIos2Names) {
  service_->NotifyChange(1140);
  EXPECT_TRUE(client_.got.empty());
  EXPECT_NE(*records_->Monitor.GetNotified(1140), 0);

  hardDefine_.Mode = refdata::THardDefine::kHard3;
  hardDefine_.Unit = 6;
  hardDefine_.Kind = refdata::THardDefine::kDac;
  const std::string before = hardDefine_.GetTitle(18);
  service_->NotifyChange(1149);  // no board words reported yet
  EXPECT_EQ(hardDefine_.GetTitle(18), before);

  base::ByteWriter w;
  w.i32be(1);  // one board
  w.i32be(model::TOrvoHard3Info::kIos2);
  for (int word = 0; word < model::Hard3Board::kBoardWords; ++word) w.i32be(word == 5 ? 1 : 0);
  hard3_.Receive(link::FrameIds{23, 19, 2}, w.bytes());
  service_->NotifyChange(1149);
  EXPECT_NE(hardDefine_.GetTitle(18), before);
  EXPECT_EQ(client_.got.back(), "event 1149");
}

}  // namespace
}  // namespace tarvel::hub

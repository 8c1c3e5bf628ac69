// Feeds arbitrary controller byte streams through the frame receiver and the dispatcher into
// every unit model, then runs the whole publication pass after each frame, as the link does: the
// pass writes the real shared records (under names of this process's own, removed at exit),
// reads the link manager's state from a stand-in and raises its alarms and notifications into a
// small port that keeps the alarm flags in the real monitor record.
//
// Each payload is copied into a buffer of exactly its size before dispatch, so a model that
// reads one byte past its payload is caught by the address sanitizer instead of landing in the
// receiver's larger buffer. The models are fresh for every input, so a finding replays alone.
// Seeds: tests/fuzz/corpus holds real report streams captured from the simulator
// (scripts/capture-reports).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/notification_port.h"
#include "link/dispatcher.h"
#include "link/frame_receiver.h"
#include "link/publication_link.h"
#include "link/vac_record_copy.h"
#include "model/unit_models.h"
#include "shm/link_status_layout.h"
#include "shm/record_layout.h"
#include "shm/shared_records.h"

using tarvel::link::FrameReceiver;

namespace {

// The link manager's side of the pass: its operation flags, and the notifications counted (the
// order is the scenario tests' business).
struct FuzzLink final : tarvel::link::TPublicationLink {
  void UpIonData() override { ++notifications; }
  tarvel::link::TVacuumOperationFlags VacuumOperationFlags() const override { return flags; }
  bool SecondFib() const override { return secondFib; }
  tarvel::link::TVacuumOperationFlags flags;
  bool secondFib = false;
  long notifications = 0;
};

// The notification port: alarm flags in the record (so the pass sees set and clear alarms),
// notifications counted (the order is the scenario tests' business).
struct FuzzNotifications final : tarvel::base::TNotificationPort {
  explicit FuzzNotifications(tarvel::shm::TOrvoMonitData& m) : monitor(m) {}
  tarvel::base::Result<bool> RaiseAlarm(int alarm, tarvel::base::TAlarmNotice) override {
    ++notifications;
    return monitor.SetAlarm(alarm);
  }
  tarvel::base::Status ClearAlarm(int alarm, tarvel::base::TClearNotice) override {
    ++notifications;
    return monitor.ResetAlarm(alarm);
  }
  void NotifyChange(int) override { ++notifications; }
  void FireEvent(int) override { ++notifications; }
  int CurrentAlarm() const override { return 0; }
  void NoteScanStartRequest() override {}
  tarvel::shm::TOrvoMonitData& monitor;
  long notifications = 0;
};

std::string& Suffix() {
  static std::string suffix = "_fuzz" + std::to_string(::getpid());
  return suffix;
}

void RemoveRecords() {
  for (std::string_view name : tarvel::shm::kRecordNames) {
    const std::string section = "/" + std::string(name) + Suffix();
    ::shm_unlink(section.c_str());
    ::shm_unlink((section + "_MUT").c_str());
  }
  ::shm_unlink(("/" + std::string(tarvel::shm::kLinkStatusRecord) + Suffix()).c_str());
}

// Opened once: creating five sections per input would dominate the run. Their contents carry
// over between inputs, which only changes which alarms are already set.
tarvel::shm::TSharedRecords& Records() {
  static tarvel::shm::TSharedRecords* records = [] {
    tarvel::shm::RecordOptions o;
    o.nameSuffix = Suffix();
    o.log = [](const std::string&) {};
    std::atexit(RemoveRecords);
    return new tarvel::shm::TSharedRecords(o);
  }();
  return *records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FrameReceiver* receiver = new FrameReceiver();
  receiver->reset();
  tarvel::testing::TVacRecordCopy vacRecord;
  auto models = std::make_unique<tarvel::model::TUnitModels>(vacRecord);
  FuzzLink link;
  // Every other input runs with a vacuum operation flag set, so both alarm-9 paths are reached,
  // and every third with "2nd FIB", so both alarm-85 paths are.
  link.flags.vent = size % 2 == 1;
  link.secondFib = size % 3 == 0;
  FuzzNotifications notifications(Records().Monitor);
  tarvel::link::TDispatcher dispatcher(*models, Records(), link, notifications);
  receiver->append({data, size});
  for (;;) {
    const FrameReceiver::Next next = receiver->next();
    if (next.kind != FrameReceiver::Kind::kFrame) break;
    tarvel::link::ReceivedFrame frame = next.frame;
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[frame.payload.size()]);
    std::copy(frame.payload.begin(), frame.payload.end(), exact.get());
    frame.payload = {exact.get(), frame.payload.size()};
    dispatcher.Dispatch(frame);
    dispatcher.PublishChanges();
  }
  return 0;
}

// THubClients: the hub's state of client notification.
//
// The client window a client registered (title and handle), the delivery switch that
// "Msg Count Up" is with its per-id counts, and the last id delivered. The notification service
// owns it and delivers through it; the monitor window shows it. A change is only marked
// (TakeChanged): the hub shows it on its next main tick, so no widget code runs inside a
// notification. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "base/notification_ids.h"

namespace tarvel::hub {

class THubClients {
 public:
  static constexpr int kFirstCountedId = base::kNotifyFirstCounted;
  static constexpr int kLastCountedId = base::kNotifyLastCounted;  // the grid's rows 1..19

  const std::string& ClientWindowTitle() const { return clientTitle_; }
  void SetClientWindowTitle(const std::string& title);
  std::uint32_t ClientWindowHandle() const { return clientHandle_; }
  void SetClientWindowHandle(std::uint32_t handle);

  // BtnMsgCntUp: down delivers by window message and counts; going down clears every count.
  bool MessageCountUp() const { return msgCountUp_; }
  void SetMessageCountUp(bool down);
  int MessageCount(int msgid) const;  // 0 outside 1127..1145
  void AddMessageCount(int msgid);    // ids outside 1127..1145 are not counted
  int LastMessageId() const { return lastMessageId_; }
  void ShowMessageId(int msgid);

  // Whether anything above changed since the last call; clears the mark.
  bool TakeChanged() { return std::exchange(changed_, false); }

 private:
  void Changed() { changed_ = true; }

  bool changed_ = false;
  std::string clientTitle_;
  std::uint32_t clientHandle_ = 0;
  bool msgCountUp_ = false;
  std::array<int, kLastCountedId - kFirstCountedId + 1> counts_{};
  int lastMessageId_ = 0;
};

}  // namespace tarvel::hub

// TClientNotifier: the notification service's delivery adapter on this platform.
//
// A notification reaches the client as the registered message "OLEMESSAGE" posted to the client
// window (TMessageWindows, which D-Bus carries to the owning peer) or as OnMyEvent on the
// automation event target. The stored window handle is checked and, when it no longer names a
// window, looked up again by the client's title, so a restarted client is found and a dead
// handle is never used. The event targets (ISockSystem.UseEventFlag and ISockIon.UseEventFlag)
// live here, held weakly: a released object is never called. What is delivered and how (the
// switch, the counters, the flags) is the service's. Main thread only; never waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/notification_delivery.h"
#include "link/latency_histogram.h"

namespace tarvel::automation {

class TAutomationObject;
class TMessageWindows;

class TClientNotifier final : public base::TNotificationDelivery {
 public:
  static constexpr const char* kMessageName = "OLEMESSAGE";

  explicit TClientNotifier(TMessageWindows& windows);

  // The number of "OLEMESSAGE".
  std::uint32_t MessageId() const { return messageId_; }

  std::uint32_t ClientWindow(std::uint32_t handle, const std::string& title) const override;
  void PostToWindow(std::uint32_t handle, int msgid) override;
  void FireEvent(int msgid) override;
  bool HasEventTarget() const override { return !eventTarget_.expired(); }

  // The event targets; they never keep an object alive.
  std::weak_ptr<TAutomationObject> EventTarget() const { return eventTarget_; }
  void SetEventTarget(std::weak_ptr<TAutomationObject> target) { eventTarget_ = std::move(target); }
  std::weak_ptr<TAutomationObject> IonEventTarget() const { return ionTarget_; }
  void SetIonEventTarget(std::weak_ptr<TAutomationObject> target) {
    ionTarget_ = std::move(target);
  }
  // OnMyEvent(msg) on the ion event target only: each new ion report, with its counter.
  void FireIonEvent(int msg);
  // Clears a target whose object is gone (an object being destroyed calls it).
  void ForgetExpiredTargets();

  // Notifications that reached a client: events fired on a live target, messages posted.
  std::uint64_t EventsDelivered() const { return eventsDelivered_; }
  std::uint64_t MessagesPosted() const { return messagesPosted_; }
  // How long firing an event took on this thread (the target's sink: building and handing the
  // signal to the bus), per event delivered.
  const link::TLatencyHistogram& EventTimes() const { return eventTimes_; }

 private:
  TMessageWindows& windows_;
  std::uint32_t messageId_ = 0;
  std::weak_ptr<TAutomationObject> eventTarget_;
  std::weak_ptr<TAutomationObject> ionTarget_;
  std::uint64_t eventsDelivered_ = 0;
  std::uint64_t messagesPosted_ = 0;
  link::TLatencyHistogram eventTimes_;
};

}  // namespace tarvel::automation

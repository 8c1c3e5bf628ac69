/*
 * Delivers notifications by posting the registered message to a client window, or by calling
 * OnMyEvent on a weakly held object, counting what got through and timing each event.
 */
#include "automation/client_notifier.h"

#include "automation/automation_object.h"
#include "automation/message_windows.h"
#include "base/monotonic_clock.h"

namespace tarvel::automation {

TClientNotifier::TClientNotifier(TMessageWindows& windows) : windows_(windows) {
  auto id = windows_.RegisterWindowMessage(kMessageName);
  // If registration fails, posts use message id 0.
  messageId_ = id.ok() ? *id : 0;
}

std::uint32_t TClientNotifier::ClientWindow(std::uint32_t handle, const std::string& title) const {
  // A handle of 0, or one that is no longer a window, falls back to a lookup by title.
  if (handle != 0 && windows_.IsWindow(handle)) return handle;
  return windows_.FindWindow(title);
}

void TClientNotifier::PostToWindow(std::uint32_t handle, int msgid) {
  if (windows_.PostMessage(handle, messageId_, static_cast<std::uint32_t>(msgid), 0)) {
    ++messagesPosted_;
  }
}

void TClientNotifier::FireEvent(int msgid) {
  // Once the object is released, lock fails and nothing is fired, timed or counted.
  if (auto target = eventTarget_.lock()) {
    const std::int64_t t0 = base::MonotonicNs();
    target->FireOnMyEvent(msgid);
    eventTimes_.Add(base::MonotonicNs() - t0);
    ++eventsDelivered_;
  }
}

void TClientNotifier::FireIonEvent(int msg) {
  if (auto target = ionTarget_.lock()) target->FireOnMyEvent(msg);
}

void TClientNotifier::ForgetExpiredTargets() {
  if (eventTarget_.expired()) eventTarget_.reset();
  if (ionTarget_.expired()) ionTarget_.reset();
}

}  // namespace tarvel::automation

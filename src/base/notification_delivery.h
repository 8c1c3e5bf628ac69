// TNotificationDelivery: the mechanics of reaching a client, behind the notification service.
//
// The service decides what is delivered and how (the delivery switch, the counters, the flags);
// the adapter (automation's TClientNotifier) knows the client windows and the automation event
// target. Nothing here waits: a window message is posted, an event is fired on the main thread.
#pragma once

#include <cstdint>
#include <string>

namespace tarvel::base {

class TNotificationDelivery {
 public:
  // `handle` while it still names a window; otherwise the window titled `title`, looked up
  // again (0: none), so a restarted client is found and a dead handle is never used.
  virtual std::uint32_t ClientWindow(std::uint32_t handle, const std::string& title) const = 0;
  // Posts msgid as the client message to `handle` (never 0); never waits for the client.
  virtual void PostToWindow(std::uint32_t handle, int msgid) = 0;
  // OnMyEvent(msgid) on the automation event target; nothing without one.
  virtual void FireEvent(int msgid) = 0;
  // A client's object is the event target (the System page's "Assigned").
  virtual bool HasEventTarget() const = 0;

 protected:
  ~TNotificationDelivery() = default;
};

}  // namespace tarvel::base

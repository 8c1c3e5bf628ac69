/*
 * Names and drives a process-shared RobustMutex. A process-wide application title supplies the
 * default name. Open installs a log sink and opens "/" + name. Acquire locks within the timeout
 * and logs how a dead or vanished holder was recovered. Release unlocks without throwing, so Open
 * must succeed first.
 */
#include "shm/mutex.h"

#include "shm/shared_memory.h"

namespace tarvel::shm {
namespace {

// A function-local static gives one title per process, built on first use whatever the
// static-initialisation order.
std::string& TitleStorage() {
  static std::string title = "Tarvel";
  return title;
}

}  // namespace

const std::string& ApplicationTitle() {
  return TitleStorage();
}
void SetApplicationTitle(std::string title) {
  TitleStorage() = std::move(title);
}

void TMutex::SetName(std::string name) {
  // An empty name becomes the title plus "_", which is "Tarvel_" by default, and is then cut to
  // kMaxNameLength.
  if (name.empty()) name = ApplicationTitle() + "_";
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  name_ = std::move(name);
}

base::Status TMutex::Open(LogSink log, SharedSection::Owner owner) {
  // A null sink is replaced by LogToStderr, so after Open log_ is always callable.
  log_ = log ? std::move(log) : LogSink(LogToStderr);
  // The old mutex is dropped first, so a failed Open leaves the object closed rather than holding
  // the previous one.
  mutex_.reset();
  if (name_.empty()) SetName("");
  // The opened name is "/" + name_, so a further slash would make it more than one path component.
  if (name_.find('/') != std::string::npos) {
    return base::Status::InvalidArgument("mutex name \"" + name_ + "\" is not a valid name");
  }
  auto opened = RobustMutex::Open("/" + name_, log_, owner);
  if (!opened.ok()) return opened.status();
  mutex_ = std::move(opened.value());
  return base::Status::Ok();
}

base::Status TMutex::Execute() {
  return Run([this] {
    if (OnExecute) OnExecute(*this);
  });
}

base::Status TMutex::Execute(const std::function<void()>& body) {
  return Run(body);
}

base::Status TMutex::Acquire() {
  RobustMutex::Recovery recovery = RobustMutex::Recovery::kNone;
  base::Status st = mutex_ ? mutex_->Lock(timeoutMs_, &recovery)
                           : base::Status::Unavailable("mutex " + name_ + " is not open");
  if (recovery != RobustMutex::Recovery::kNone && log_) {
    switch (recovery) {
      case RobustMutex::Recovery::kHolderDied:
        log_("mutex " + name_ + ": the previous holder died; taken over");
        break;
      case RobustMutex::Recovery::kHolderGone:
        log_("mutex " + name_ + ": " +
             (mutex_->GoneHolder() != 0
                  ? "its holder, thread " + std::to_string(mutex_->GoneHolder()) +
                        ", ended without releasing it"
                  : std::string("a peer left it locked and not recoverable")) +
             "; initialised afresh");
        break;
      default:
        log_("mutex " + name_ + ": a peer left it unrecoverable or half-initialised; " +
             "initialised afresh");
    }
  }
  // OnTimeout fires on any failure, including a mutex that was never opened, not only on an
  // expired wait.
  if (!st.ok() && OnTimeout) OnTimeout(*this);
  return st;
}

// Release dereferences mutex_ unchecked, so it belongs after a successful Acquire. Exceptions from
// the log sink are swallowed to keep noexcept.
void TMutex::Release() noexcept {
  const base::Status u = mutex_->Unlock();
  if (!u.ok() && log_) {
    try {
      log_(u.message());
    } catch (...) {
    }
  }
}

}  // namespace tarvel::shm

// TPeerHold: a forked child that holds a shared record's mutex until released, as a peer stopped
// in a debugger or wedged would. Every access of this process to that record then waits its
// 100 ms and fails. The child takes the mutex through the record's own object (inherited across
// fork) and keeps it until Release or the destructor closes its pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include "shm/shared_data.h"

namespace tarvel::link::test {

class TPeerHold {
 public:
  explicit TPeerHold(shm::TOrvoSharedData& record) {
    int ready[2] = {-1, -1};
    int release[2] = {-1, -1};
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      (void)record.Mutex().Run([&] {
        char c = 1;
        if (::write(ready[1], &c, 1) == 1) (void)!::read(release[0], &c, 1);
      });
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 0;
    // The child closes its end without writing when it could not take the mutex.
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  TPeerHold(const TPeerHold&) = delete;
  TPeerHold& operator=(const TPeerHold&) = delete;
  ~TPeerHold() { Release(); }

  bool held() const { return held_; }
  void Release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    held_ = false;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace tarvel::link::test

// TVacuumRequests: how a vacuum keyword reaches the vacuum service sequences.
//
// A client's `VacCmd` and the vacuum page's keyword list name the same keywords; the three that
// start a sequence (degas, main-chamber evacuation, main-chamber vent) raise its request and the
// link's operation flag that holds back the main-chamber interlock alarm while it runs. Every
// keyword is shown as the last vacuum command (read back by `VacRequest`). The vacuum services
// implement it; the automation objects and the vacuum page take it by reference. Main thread only.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::base {

class TVacuumRequests {
 public:
  // Notes `keyword` before it is sent or simulated.
  virtual void NoteVacuumKeyword(std::string_view keyword) = 0;
  // The last keyword noted ("" before the first).
  virtual const std::string& LastVacuumKeyword() const = 0;

 protected:
  ~TVacuumRequests() = default;
};

}  // namespace tarvel::base

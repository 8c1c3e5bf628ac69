// TVacuumKeywords: the vacuum keywords that start a vacuum service sequence.
//
// "DEGAS_GAS"/"DEGAS_GAS2" request the degas sequence (the Hard3 one on "HARD3" systems, the
// power-unit one on others) and set the link's degas flag; on "HARD3" systems "EVAC_MC" sets the
// evacuation flag and "VENT_MC" requests the vent sequence and sets the vent flag. The vacuum
// sequences take the requests and clear the flags when they end. Every keyword becomes the last
// vacuum command. The one home of these requests: clients (`VacCmd`) and the vacuum page's
// keyword list both come here.
//
// Borrowed: the link's switches; `hardType` reads the controller's hard type. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/vacuum_requests.h"

namespace tarvel::link {
class TLinkSwitches;
}

namespace tarvel::services {

class TVacuumKeywords final : public base::TVacuumRequests {
 public:
  TVacuumKeywords(link::TLinkSwitches& switches, std::function<std::string()> hardType)
      : switches_(switches), hardType_(std::move(hardType)) {}
  TVacuumKeywords(const TVacuumKeywords&) = delete;
  TVacuumKeywords& operator=(const TVacuumKeywords&) = delete;

  void NoteVacuumKeyword(std::string_view keyword) override;
  const std::string& LastVacuumKeyword() const override { return last_; }

  // The sequences take a request once: true when it was raised since the last take.
  bool TakeDegasRequest() { return Take(degas_); }
  bool TakeHard2DegasRequest() { return Take(hard2Degas_); }
  bool TakeVentRequest() { return Take(vent_); }

 private:
  static bool Take(bool& request) {
    const bool was = request;
    request = false;
    return was;
  }

  link::TLinkSwitches& switches_;
  std::function<std::string()> hardType_;
  std::string last_;
  bool degas_ = false;
  bool hard2Degas_ = false;
  bool vent_ = false;
};

}  // namespace tarvel::services

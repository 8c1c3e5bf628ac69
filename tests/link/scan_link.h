// A test link whose command state reads the scan condition and pattern from the link's own
// scan model, as the server's machine state does, so scan starts send what the model composed.
#pragma once

#include "test_link.h"

namespace tarvel::link::test {

struct TModelScanState : TScriptedState {
  const model::TOrvoScanInfo* scan = nullptr;
  TScanCondition ScanCondition() const override {
    TScanCondition c;
    c.words = scan->Condition().words;
    c.ints = scan->Condition().ints;
    return c;
  }
  std::span<const std::uint8_t> ScanBulkData() const override { return scan->PatternData(); }
};

class TScanLink : public TLinkWith<TModelScanState> {
 public:
  TScanLink() { partState.scan = &partModels.Scan; }
};

}  // namespace tarvel::link::test

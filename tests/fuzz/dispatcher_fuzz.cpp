// Feeds arbitrary controller byte streams through the frame receiver and the dispatcher into
// every unit model, then runs the publication pass after each frame, as the link does.
//
// Each payload is copied into a buffer of exactly its size before dispatch, so a model that
// reads one byte past its payload is caught by the address sanitizer instead of landing in the
// receiver's larger buffer. The models are fresh for every input, so a finding replays alone.
// Seeds: tests/fuzz/corpus holds real report streams captured from the simulator
// (scripts/capture-reports).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/dispatcher.h"
#include "link/frame_receiver.h"
#include "link/vac_record_copy.h"
#include "model/unit_models.h"

using tarvel::link::FrameReceiver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FrameReceiver* receiver = new FrameReceiver();
  receiver->reset();
  tarvel::testing::TVacRecordCopy vacRecord;
  auto models = std::make_unique<tarvel::model::TUnitModels>(vacRecord);
  tarvel::link::TDispatcher dispatcher(*models);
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

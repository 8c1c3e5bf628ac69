#include "hub/hard3_panel.h"

namespace tarvel::hub {

void ForwardHard3Panel(model::TOrvoHard3Info& hard3, shm::TOrvoCanDial& dial,
                       const shm::TOrvoCanDial::DialRecord& record) {
  const model::Hard3PanelValues values = hard3.TakePanelValues();
  using Sender = std::uint8_t (shm::TOrvoCanDial::*)(std::int32_t);
  static constexpr Sender kSenders[] = {&shm::TOrvoCanDial::SetDial2, &shm::TOrvoCanDial::SetDial3,
                                        &shm::TOrvoCanDial::SetDial4, &shm::TOrvoCanDial::SetDial5,
                                        &shm::TOrvoCanDial::SetDial6, &shm::TOrvoCanDial::SetDial7};
  for (int w = 2; w <= 7; ++w) {
    const auto& v = values.dial[static_cast<std::size_t>(w)];
    if (!v) continue;
    if (record.get) {
      const base::Result<std::int32_t> stored = record.get(w);
      if (stored.ok() && stored.value() == *v) continue;
    }
    (void)(dial.*kSenders[w - 2])(*v);
  }
  if (values.fieldValue) (void)dial.SendFieldValue(*values.fieldValue);
}

}  // namespace tarvel::hub

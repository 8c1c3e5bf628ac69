#include "hub/hard3_panel.h"

namespace tarvel::hub {
namespace {

// Dial words 2..7 by number (a switch, not a table of member pointers: the sanitizer build
// misreads an index into such a table).
void SendDial(dial::TOrvoCanDial& dial, int word, std::int32_t value) {
  switch (word) {
    case 2:
      (void)dial.SetDial2(value);
      break;
    case 3:
      (void)dial.SetDial3(value);
      break;
    case 4:
      (void)dial.SetDial4(value);
      break;
    case 5:
      (void)dial.SetDial5(value);
      break;
    case 6:
      (void)dial.SetDial6(value);
      break;
    case 7:
      (void)dial.SetDial7(value);
      break;
    default:
      break;
  }
}

}  // namespace

void ForwardHard3Panel(model::TOrvoHard3Info& hard3, dial::TOrvoCanDial& dial,
                       const dial::TOrvoCanDial::DialRecord& record) {
  const model::Hard3PanelValues values = hard3.TakePanelValues();
  for (int w = 2; w <= 7; ++w) {
    const auto& v = values.dial[static_cast<std::size_t>(w)];
    if (!v) continue;
    if (record.get) {
      const base::Result<std::int32_t> stored = record.get(w);
      if (stored.ok() && stored.value() == *v) continue;
    }
    SendDial(dial, w, *v);
  }
  if (values.fieldValue) (void)dial.SendFieldValue(*values.fieldValue);
}

}  // namespace tarvel::hub

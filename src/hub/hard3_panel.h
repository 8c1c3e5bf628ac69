// ForwardHard3Panel: the operation panel's dials follow the Hard3 model's panel readings.
//
// Takes the panel values the model collected since the last call and sends each dial word only
// when it differs from the value the dial record holds (a word the record cannot give is sent);
// the magnification field value is sent as it stands. Main thread only.
#pragma once

#include "dial/orvo_can_dial.h"
#include "model/orvo_hard3_info.h"

namespace tarvel::hub {

void ForwardHard3Panel(model::TOrvoHard3Info& hard3, dial::TOrvoCanDial& dial,
                       const dial::TOrvoCanDial::DialRecord& record);

}  // namespace tarvel::hub

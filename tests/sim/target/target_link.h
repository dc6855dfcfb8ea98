// The simulated target put behind this program's simulated TEV and in the test source's frames.
#pragma once

#include "target_model.h"

#include <cstdint>

namespace simtarget {

// From now on every report written to the simulated TEV reaches a fresh target screen of these
// settings, and the test source draws that screen in the frames of the filters it makes from
// now on, at frameInterval (100 ns) by default. Call it again after tevsim::reset().
void Attach(const Settings &settings, int64_t frameInterval = 333333);

}  // namespace simtarget

// The simulated target as the test source reads it: the program holding the model exports this
// view, and the source, loaded into the same process, finds it there.
#pragma once

#include "target_model.h"

#include <cstdint>

namespace simtarget {

struct TargetView {
    int64_t frameInterval;             // the source's default, in 100 ns units
    void (*captured)(Screen *screen);  // the screen as a capture shows it now
};

}  // namespace simtarget

// The program's export: the view, or null while no target is attached. A program built without
// the simulated target has no such export, and the source draws its plain pattern.
constexpr char kTargetViewExport[] = "VistrelSimTargetView";

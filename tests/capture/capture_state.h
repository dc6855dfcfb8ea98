// Video capture's own state, for tests that arrange it or read it back; the program reaches
// capture only through capture.h.
#pragma once

#include "../../capture/capture_internal.h"

// Input forwarding's platform calls where there is no window system: no key is down, no window has
// a client area, and pauses sleep.
#include "fine_timer.h"
#include "input.h"

#include <time.h>

namespace {

int16_t NoKeyDown(int)
{
    return 0;
}

void Pause(uint32_t milliseconds)
{
    timespec t{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

void NoClientArea(void *, int32_t *width, int32_t *height)
{
    *width = 0;
    *height = 0;
}

}  // namespace

InputPlatform g_inputPlatform = {NoKeyDown, NoKeyDown, Pause, NoClientArea};

// Timed waits here end when they are due, to the microsecond.
FineTimer::FineTimer() = default;
FineTimer::~FineTimer() = default;

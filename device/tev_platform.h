// The device link's own platform shim (it stands alone, outside support): counter and debugger output.
#pragma once

#include <cstdint>

// Counts per second of the high-resolution counter.
int64_t tev_counter_frequency();
int64_t tev_counter_now();
// The debugger output channel, where the platform has one.
bool tev_has_debug_channel();
void tev_debug_output(const char *text);

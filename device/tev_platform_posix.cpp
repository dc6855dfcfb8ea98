// Device-link platform services on POSIX: a monotonic nanosecond clock and no debugger channel.
#include "tev_platform.h"

#include <time.h>

int64_t tev_counter_frequency()
{
    return 1000000000;
}

int64_t tev_counter_now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool tev_has_debug_channel()
{
    return false;
}

void tev_debug_output(const char *)
{
}

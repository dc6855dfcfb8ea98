// Device-link platform services on Windows: performance counter and debugger output.
#include "tev_platform.h"

#include "debug_listener.h"

#include <windows.h>

int64_t tev_counter_frequency()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

int64_t tev_counter_now()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

bool tev_has_debug_channel()
{
    return hv::DebugListenerPresent();
}

void tev_debug_output(const char *text)
{
    OutputDebugStringA(text);
}

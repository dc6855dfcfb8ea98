// Device-link platform services on Windows: performance counter and debugger output.
#include "tev_platform.h"

#include <windows.h>

#include <atomic>

namespace {

// Looking for a debug-output listener costs a system call; a mark looks again this often, so
// that a listener started later still sees the marks.
const ULONGLONG kListenerLookMs = 1000;
std::atomic<ULONGLONG> g_nextListenerLook{0};
std::atomic<bool> g_listener{false};

// A debug-output monitor (DebugView and the like) announces itself with this event; without a
// debugger or one of these, the platform throws the text away after raising an exception for it.
const char *const kListenerEvents[] = {"DBWIN_BUFFER_READY", "Global\\DBWIN_BUFFER_READY"};

bool ListenerPresent()
{
    for (const char *name : kListenerEvents) {
        HANDLE ready = OpenEventA(SYNCHRONIZE, FALSE, name);
        if (ready) {
            CloseHandle(ready);
            return true;
        }
    }
    return false;
}

}  // namespace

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
    if (IsDebuggerPresent())
        return true;
    ULONGLONG now = GetTickCount64();
    if (now >= g_nextListenerLook.load(std::memory_order_relaxed)) {
        g_listener.store(ListenerPresent(), std::memory_order_relaxed);
        g_nextListenerLook.store(now + kListenerLookMs, std::memory_order_relaxed);
    }
    return g_listener.load(std::memory_order_relaxed);
}

void tev_debug_output(const char *text)
{
    OutputDebugStringA(text);
}

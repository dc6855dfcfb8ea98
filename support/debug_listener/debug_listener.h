// Whether anyone reads the debugger output on Windows. Header only, so that the device link's
// own shim and the support library share one cached check while the device link links nothing
// of ours.
#pragma once

#include <windows.h>

#include <atomic>

namespace hv {

// Looking for a debug-output monitor costs system calls; the answer is kept this long, so that a
// monitor started later still gets the output.
constexpr ULONGLONG kDebugListenerLookMs = 1000;

// A debug-output monitor (DebugView and the like) announces itself with one of these events;
// without a debugger or one of these, the platform throws the text away after raising an
// exception for it.
inline bool DebugMonitorRunning()
{
    static const char *const names[] = {"DBWIN_BUFFER_READY", "Global\\DBWIN_BUFFER_READY"};
    for (const char *name : names) {
        if (HANDLE ready = OpenEventA(SYNCHRONIZE, FALSE, name)) {
            CloseHandle(ready);
            return true;
        }
    }
    return false;
}

// True when a debugger is attached or a monitor ran at the last look.
inline bool DebugListenerPresent()
{
    static std::atomic<ULONGLONG> nextLook{0};
    static std::atomic<bool> monitor{false};
    if (IsDebuggerPresent())
        return true;
    ULONGLONG now = GetTickCount64();
    if (now >= nextLook.load(std::memory_order_relaxed)) {
        monitor.store(DebugMonitorRunning(), std::memory_order_relaxed);
        nextLook.store(now + kDebugListenerLookMs, std::memory_order_relaxed);
    }
    return monitor.load(std::memory_order_relaxed);
}

}  // namespace hv

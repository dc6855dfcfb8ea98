// Finding another process's window, for tests and benchmarks that start programs for real.
#pragma once

#include <windows.h>

#include <cstring>

namespace shelltest {

// A top-level window of process: of the class named (such as "#1000"), or with className
// nullptr any visible one; nullptr when there is none now.
inline HWND FindProcessWindow(DWORD process, const char *className)
{
    struct Search {
        DWORD process;
        const char *className;
        HWND window;
    } search = {process, className, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto *s = reinterpret_cast<Search *>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char name[64];
            bool match = s->className ? GetClassNameA(window, name, sizeof name) && strcmp(name, s->className) == 0
                                      : IsWindowVisible(window) && !GetParent(window);
            if (owner != s->process || !match)
                return TRUE;
            s->window = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.window;
}

}  // namespace shelltest

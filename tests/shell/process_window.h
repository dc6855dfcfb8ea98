// Starting a program and finding another process's window, for tests and benchmarks that start
// programs for real.
#pragma once

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>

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

// A program started for real with a show command in a working folder: its process, and its main
// window (or another top-level window of the class awaited) once the program is idle; none when
// the program ends first. Ended on destruction if it still runs.
struct StartedProgram {
    StartedProgram(const std::filesystem::path &exe, const std::filesystem::path &folder, WORD show,
                   const char *awaited = "#1000")
    {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = show;
        std::wstring command = L"\"" + exe.wstring() + L"\"";
        started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                                 &process) != 0;
        if (!started)
            return;
        WaitForInputIdle(process.hProcess, 20000);
        window = Find(awaited);
    }
    // A top-level window of the class, waited for while the program runs.
    HWND Find(const char *className)
    {
        for (int tries = 0; tries < 2000; ++tries) {
            if (HWND found = FindProcessWindow(process.dwProcessId, className))
                return found;
            if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0)
                return nullptr;
        }
        return nullptr;
    }
    ~StartedProgram()
    {
        if (!started)
            return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;
    // Waits for the end of the program; its exit code, or -2 when it did not end.
    int Ended()
    {
        if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
            return -2;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return int(code);
    }

    bool started = false;
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
};

}  // namespace shelltest

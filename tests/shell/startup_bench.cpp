// Start-up time of vistrel.exe, from CreateProcess to a visible main window that answers a sent
// message, against a program that only shows a window, measured the same way in turn with it:
// without key codes and with 1,000 of them in keycode.pd.
#include "keycode_file.h"
#include "process_window.h"
#include "support.h"
#include "timing.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int kRuns = 9;

std::string ThisFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path);
    return self.substr(0, self.find_last_of('\\'));
}

// A folder holding a copy of program and, when keycodes is above 0, a key code file.
std::string Install(const char *name, const char *program, int keycodes)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    CopyFileA((ThisFolder() + "\\" + program).c_str(), (folder + "\\" + program).c_str(), FALSE);
    DeleteFileA((folder + "\\vistrel.cfg").c_str());
    std::ofstream out(folder + "\\keycode.pd", std::ios::binary);
    if (keycodes > 0)
        keycodetest::WriteKeycodeFile(out, keycodes);
    return folder + "\\" + program;
}

// How long a started program may take to answer before the run counts as failed.
const DWORD kAnswerMs = 20000;

// Puts the tray back as it was before a program ran. Under Wine without a window manager,
// hiding a window waits 2 s for the X server to withdraw it; the desktop process does so when
// the tray loses the last icon, the program's, after the program has ended, and any program that
// starts meanwhile waits for the desktop. The next start must not pay for the one before.
void AwaitTray(HWND tray, bool shown)
{
    if (!tray)
        return;
    for (DWORD waited = 0; (IsWindowVisible(tray) != FALSE) != shown && waited < kAnswerMs; ++waited)
        Sleep(1);
    DWORD_PTR answer;
    SendMessageTimeoutA(tray, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerMs, &answer);
}

// Milliseconds from CreateProcess to a visible top-level window of the program that answers
// WM_NULL sent to it, which it does once its thread runs its message loop; the program is closed
// afterwards. Negative when it never got there.
double StartOnce(const std::string &exe)
{
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + exe + "\"";
    std::string folder = exe.substr(0, exe.find_last_of('\\'));
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    const bool trayShown = tray && IsWindowVisible(tray);
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return -1;
    HWND window = nullptr;
    DWORD_PTR answer;
    for (DWORD waited = 0; waited < kAnswerMs; ++waited) {
        window = shelltest::FindProcessWindow(process.dwProcessId, nullptr);
        if (window && SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerMs, &answer))
            break;
        window = nullptr;
        if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0)
            break;
    }
    QueryPerformanceCounter(&now);
    double elapsed = double(now.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
    if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, kAnswerMs) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    AwaitTray(tray, trayShown);
    return window ? elapsed : -1;
}

struct Program {
    const char *name;
    std::string exe;
    std::vector<double> ms;
};

}  // namespace

int main()
{
    Program programs[] = {
        {"start-up, minimal Win32 window (floor)", Install("vistrel-bench-floor", "minimal_window.exe", 0), {}},
        {"start-up, vistrel.exe", Install("vistrel-bench-empty", "vistrel.exe", 0), {}},
        {"start-up, vistrel.exe, 1000 key codes", Install("vistrel-bench-1000", "vistrel.exe", 1000), {}},
    };
    // In turn, so that whatever else the machine does falls on all of them alike.
    for (int run = 0; run < kRuns; ++run)
        for (Program &p : programs)
            p.ms.push_back(StartOnce(p.exe));
    double floorMs = 0;
    for (Program &p : programs) {
        std::sort(p.ms.begin(), p.ms.end());
        double median = p.ms[p.ms.size() / 2];
        if (p.ms.front() <= 0) {
            printf("start-up benchmark: %s did not show an answering window\n", p.exe.c_str());
            return 1;
        }
        if (floorMs == 0)
            floorMs = median;
        char extra[96];
        snprintf(extra, sizeof extra, "(median of %d, %.2fx the floor, fastest %.0f ms)", kRuns, median / floorMs,
                 p.ms.front());
        bench::Report(p.name, median * 1e6, extra);
    }
    return 0;
}

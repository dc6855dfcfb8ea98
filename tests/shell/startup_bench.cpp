// Start-up time of vistrel.exe, from process start to a visible, idle main window, against a
// program that only shows a window: without key codes and with 1,000 of them in keycode.pd.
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

// Milliseconds from CreateProcess to a visible top-level window of the program with its thread
// idle; the program is closed afterwards. Negative when it never got there.
double StartOnce(const std::string &exe)
{
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + exe + "\"";
    std::string folder = exe.substr(0, exe.find_last_of('\\'));
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return -1;
    HWND window = nullptr;
    for (int tries = 0; tries < 200000 && !window; ++tries) {
        WaitForInputIdle(process.hProcess, 10000);
        window = shelltest::FindProcessWindow(process.dwProcessId, nullptr);
    }
    QueryPerformanceCounter(&now);
    double elapsed = double(now.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
    if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return window ? elapsed : -1;
}

double MedianStart(const std::string &exe)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
        times.push_back(StartOnce(exe));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main()
{
    std::string floor = Install("vistrel-bench-floor", "minimal_window.exe", 0);
    std::string empty = Install("vistrel-bench-empty", "vistrel.exe", 0);
    std::string full = Install("vistrel-bench-1000", "vistrel.exe", 1000);
    double floorMs = MedianStart(floor);
    double emptyMs = MedianStart(empty);
    double fullMs = MedianStart(full);
    if (floorMs <= 0 || emptyMs <= 0 || fullMs <= 0) {
        printf("start-up benchmark: a program did not show its window\n");
        return 1;
    }
    char extra[96];
    bench::Report("start-up, minimal Win32 window (floor)", floorMs * 1e6, "(median of 9)");
    snprintf(extra, sizeof extra, "(median of 9, %.2fx the floor)", emptyMs / floorMs);
    bench::Report("start-up, vistrel.exe", emptyMs * 1e6, extra);
    snprintf(extra, sizeof extra, "(median of 9, %.2fx the floor)", fullMs / floorMs);
    bench::Report("start-up, vistrel.exe, 1000 key codes", fullMs * 1e6, extra);
    return 0;
}

// Starts a program and waits for a visible top-level window of it with the expected title,
// then ends it: the proof that an installed or unpacked vistrel.exe comes up. On a machine
// without a capture device the program first says so in a box, which is answered.
// usage: window_probe EXE TITLE; exit 0 when the window showed, 1 when not, 2 for bad usage.
#include "win32_support.h"

#include <cstdio>
#include <string>

namespace {

// A fresh Wine prefix takes its time over a program's first start.
constexpr ULONGLONG kPatienceMs = 60000;
constexpr DWORD kPollMs = 250;
const char kNoDeviceText[] = "No video capture device was found. Video preview is not available.";

struct WindowSearch {
    DWORD processId;
    std::string wanted;
    bool found;
    std::string seen;  // the titles that did not match, for the failure message
};

BOOL CALLBACK FindNoDeviceText(HWND child, LPARAM found)
{
    char text[128] = {};
    GetWindowTextA(child, text, sizeof text);
    if (std::string(text) == kNoDeviceText)
        *reinterpret_cast<bool *>(found) = true;
    return TRUE;
}

BOOL CALLBACK CheckWindow(HWND window, LPARAM context)
{
    auto *search = reinterpret_cast<WindowSearch *>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window))
        return TRUE;
    char title[512] = {};
    GetWindowTextA(window, title, sizeof title);
    if (search->wanted == title) {
        search->found = true;
        return FALSE;
    }
    bool noDevice = false;
    EnumChildWindows(window, FindNoDeviceText, reinterpret_cast<LPARAM>(&noDevice));
    if (noDevice) {
        printf("answered: %s\n", kNoDeviceText);
        PostMessageA(window, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    if (search->seen.find(title) == std::string::npos)
        search->seen += std::string(" \"") + title + "\"";
    return TRUE;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: window_probe EXE TITLE\n", stderr);
        return 2;
    }
    std::string commandLine = std::string("\"") + argv[1] + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(argv[1], &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        fprintf(stderr, "%s\n", hv::LastErrorText(argv[1]).c_str());
        return 1;
    }
    hv::Handle process(started.hProcess), thread(started.hThread);

    WindowSearch search = {started.dwProcessId, argv[2], false, {}};
    ULONGLONG deadline = GetTickCount64() + kPatienceMs;
    bool ended = false;
    while (!search.found && !ended && GetTickCount64() < deadline) {
        ended = WaitForSingleObject(process.get(), kPollMs) == WAIT_OBJECT_0;
        EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
    }
    if (!ended) {
        TerminateProcess(process.get(), 0);
        WaitForSingleObject(process.get(), INFINITE);
    }
    if (search.found) {
        printf("window \"%s\" shown by %s\n", argv[2], argv[1]);
        return 0;
    }
    fprintf(stderr, "%s %s without a window \"%s\"; windows seen:%s\n", argv[1],
            ended ? "ended" : "ran", argv[2], search.seen.empty() ? " none" : search.seen.c_str());
    return 1;
}

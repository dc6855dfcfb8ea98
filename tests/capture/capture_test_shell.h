// The shell's side of video capture for tests: records status texts and error boxes, and names
// the main window, while it lives.
#pragma once

#include "capture.h"

#include <string>
#include <vector>

// A window with the main menu's File, Devices and Capture submenus where the capture code looks;
// stopFlags are those of the "Sto&p Capture" item.
inline HWND CreateCaptureTestWindow(UINT stopFlags)
{
    HMENU bar = CreateMenu(), capture = CreatePopupMenu();
    AppendMenuA(capture, MF_STRING, 7, "&Start Capture");
    AppendMenuA(capture, MF_STRING | stopFlags, 8, "Sto&p Capture");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&Devices");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(capture), "&Capture");
    return CreateWindowExA(0, "STATIC", "capture", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, bar, nullptr,
                           nullptr);
}

class CaptureShellRecorder {
public:
    explicit CaptureShellRecorder(HWND window = nullptr, int statusBarHeight = 0)
        : saved(g_captureShell), window(window), barHeight(statusBarHeight)
    {
        current = this;
        g_captureShell.mainWindow = [] { return current->window; };
        g_captureShell.statusBarHeight = [] { return current->barHeight; };
        g_captureShell.showStatus = [](const char *text) { current->statuses.push_back(text); };
        g_captureShell.errorBox = [](const char *text) { current->errors.push_back(text); };
    }
    ~CaptureShellRecorder()
    {
        g_captureShell = saved;
        current = nullptr;
    }
    CaptureShellRecorder(const CaptureShellRecorder &) = delete;
    CaptureShellRecorder &operator=(const CaptureShellRecorder &) = delete;

    std::vector<std::string> statuses;
    std::vector<std::string> errors;

private:
    static inline CaptureShellRecorder *current = nullptr;
    CaptureShell saved;
    HWND window;
    int barHeight;
};

// Full screen: the main window borderless and topmost over its monitor, showing the video alone,
// and back to where it was.
#include "input.h"
#include "shell.h"
#include "win32_support.h"

namespace {

const char kHintText[] = "Ctrl+Alt+Enter leaves full screen";
const UINT kHintMilliseconds = 3000;
const int kHintWidth = 320, kHintHeight = 32, kHintTop = 40;  // at 96 DPI

// What full screen changes on the main window, kept to put it back.
struct WindowBefore {
    RECT rect;
    WINDOWPLACEMENT placement;  // where restoring a maximised window takes it
    LONG_PTR style, exStyle;
    HMENU menu;
};

bool g_fullScreen = false;
WindowBefore g_before;
bool g_chordEnterDown = false;  // the chord's Enter is held: its repeats and release are ours too
HWND g_hint = nullptr;

bool IsDown(int virtualKey)
{
    return g_inputPlatform.asyncKeyState(virtualKey) < 0;
}

void EndHint()
{
    if (g_hint)
        DestroyWindow(g_hint);
    g_hint = nullptr;
}

void CALLBACK HintTimeUp(HWND, UINT, UINT_PTR, DWORD)
{
    EndHint();
}

// Tells, for a few seconds at the top of the monitor, how to leave.
void ShowHint(HWND window, const RECT &monitor)
{
    EndHint();
    const UINT dpi = hv::WindowDpi(window);
    const int width = hv::ScaleToDpi(kHintWidth, dpi), height = hv::ScaleToDpi(kHintHeight, dpi);
    const int left = monitor.left + (monitor.right - monitor.left - width) / 2;
    g_hint = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", kHintText,
                             WS_POPUP | WS_BORDER | SS_CENTER | SS_CENTERIMAGE, left,
                             monitor.top + hv::ScaleToDpi(kHintTop, dpi), width, height, window, nullptr, g_hInstance,
                             nullptr);
    if (!g_hint)
        return;
    SendMessageA(g_hint, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    ShowWindow(g_hint, SW_SHOWNOACTIVATE);
    SetTimer(g_hint, 1, kHintMilliseconds, HintTimeUp);
}

}  // namespace

bool IsFullScreen()
{
    return g_fullScreen;
}

HWND FullScreenHint()
{
    return g_hint;
}

void EnterFullScreen(HWND window)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (g_fullScreen || !GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    g_before.placement = {};
    g_before.placement.length = sizeof g_before.placement;
    GetWindowPlacement(window, &g_before.placement);
    GetWindowRect(window, &g_before.rect);
    g_before.style = GetWindowLongPtrA(window, GWL_STYLE);
    g_before.exStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
    g_before.menu = GetMenu(window);
    g_fullScreen = true;

    ShowWindow(g_statusBar, SW_HIDE);
    SetMenu(window, nullptr);
    SetWindowLongPtrA(window, GWL_STYLE, (g_before.style & ~LONG_PTR(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE)) | WS_POPUP);
    SetWindowLongPtrA(window, GWL_EXSTYLE,
                      g_before.exStyle & ~LONG_PTR(WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_STATICEDGE));
    const RECT &area = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOPMOST, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    InvalidateRect(window, nullptr, TRUE);
    ShowHint(window, area);
}

void LeaveFullScreen(HWND window)
{
    if (!g_fullScreen)
        return;
    g_fullScreen = false;
    EndHint();
    SetWindowLongPtrA(window, GWL_STYLE, g_before.style);
    SetWindowLongPtrA(window, GWL_EXSTYLE, g_before.exStyle);
    SetMenu(window, g_before.menu);
    SetWindowPlacement(window, &g_before.placement);
    // The placement alone leaves a window that was maximised at the monitor's size.
    const RECT &place = g_before.rect;
    SetWindowPos(window, HWND_NOTOPMOST, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_FRAMECHANGED);
    ShowWindow(g_statusBar, SW_SHOW);
    // The status bar and the video go back to their places even when the size came back unchanged.
    RECT client;
    GetClientRect(window, &client);
    SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

bool OnFullScreenChord(HWND window, UINT message, WPARAM wParam)
{
    if (wParam != VK_RETURN)
        return false;
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (g_chordEnterDown)
            return true;  // its auto-repeat
        if (!IsDown(VK_CONTROL) || !IsDown(VK_MENU))
            return false;
        g_chordEnterDown = true;
        if (g_fullScreen)
            LeaveFullScreen(window);
        else
            EnterFullScreen(window);
        return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (!g_chordEnterDown)
            return false;
        g_chordEnterDown = false;
        return true;
    }
    return false;
}

// Input forwarding's platform calls on Windows: key states, Sleep, the window's client area and
// the timer resolution.
#include "fine_timer.h"
#include "input.h"

#include <windows.h>

#include <mmsystem.h>

static_assert(kMsgKeyDown == WM_KEYDOWN && kMsgKeyUp == WM_KEYUP && kMsgSysKeyDown == WM_SYSKEYDOWN, "");
static_assert(kMsgMouseMove == WM_MOUSEMOVE && kMsgMouseWheel == WM_MOUSEWHEEL, "");
static_assert(kMsgLButtonDown == WM_LBUTTONDOWN && kMsgLButtonUp == WM_LBUTTONUP &&
                  kMsgLButtonDblClk == WM_LBUTTONDBLCLK, "");
static_assert(kMsgRButtonDown == WM_RBUTTONDOWN && kMsgRButtonUp == WM_RBUTTONUP &&
                  kMsgRButtonDblClk == WM_RBUTTONDBLCLK, "");
static_assert(kMsgMButtonDown == WM_MBUTTONDOWN && kMsgMButtonUp == WM_MBUTTONUP &&
                  kMsgMButtonDblClk == WM_MBUTTONDBLCLK, "");

namespace {

int16_t KeyState(int virtualKey)
{
    return GetKeyState(virtualKey);
}

int16_t AsyncKeyState(int virtualKey)
{
    return GetAsyncKeyState(virtualKey);
}

void Pause(uint32_t milliseconds)
{
    Sleep(milliseconds);
}

void ClientSize(void *window, int32_t *width, int32_t *height)
{
    RECT r = {};
    GetClientRect(static_cast<HWND>(window), &r);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

}  // namespace

InputPlatform g_inputPlatform = {KeyState, AsyncKeyState, Pause, ClientSize};

// Waits end on the system's timer tick, 15.6 ms unless a program asks for finer ones.
FineTimer::FineTimer()
{
    timeBeginPeriod(1);
}

FineTimer::~FineTimer()
{
    timeEndPeriod(1);
}

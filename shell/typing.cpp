// Typing and the mouse tests on input forwarding's worker: their news in the status bar, the
// operator's input held while they run, and the clipboard's text typed.
#include "input.h"
#include "resource_ids.h"
#include "shell.h"
#include "win32_support.h"

#include <cwchar>
#include <deque>

namespace {

struct HeldMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool scanShortcuts;
};
// The operator's input that came while jobs ran, in order; window thread only.
std::deque<HeldMessage> g_held;

// What ForwardInput may take: keys, the mouse, and the window losing the keyboard or the mouse.
bool IsOperatorInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           message == WM_ACTIVATE || message == WM_KILLFOCUS || message == WM_CAPTURECHANGED;
}

void Wake()
{
    PostMessageA(g_mainWindow, kInputJobMessage, 0, 0);
}

// The clipboard's Unicode text, read no further than its memory block; false when it has none.
bool ReadClipboardText(HWND window, std::wstring &text)
{
    if (!OpenClipboard(window))
        return false;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *chars = static_cast<const wchar_t *>(GlobalLock(data))) {
            text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
            GlobalUnlock(data);
            found = true;
        }
    }
    CloseClipboard();
    return found;
}

}  // namespace

void StartInputJobs()
{
    StartInputWorker(Wake);
}

bool HoldInput(UINT message, WPARAM wParam, LPARAM lParam, bool scanShortcuts)
{
    if (!InputJobsPending() || !IsOperatorInput(message))
        return false;
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && wParam == VK_ESCAPE) {
        if (message == WM_KEYDOWN)
            CancelInputJobs();
        return true;
    }
    // Only the last position of a run of moves matters.
    if (message == WM_MOUSEMOVE && !g_held.empty() && g_held.back().message == WM_MOUSEMOVE)
        g_held.back() = HeldMessage{message, wParam, lParam, scanShortcuts};
    else
        g_held.push_back(HeldMessage{message, wParam, lParam, scanShortcuts});
    return true;
}

void OnInputJobs(HWND window)
{
    ShowInputJobs();
    // A held key may start typing again: what follows it waits for that.
    while (!g_held.empty() && !InputJobsPending()) {
        HeldMessage held = g_held.front();
        g_held.pop_front();
        ForwardInput(window, held.message, held.wParam, held.lParam, held.scanShortcuts);
    }
}

void TypeClipboardText(HWND window)
{
    if (InputJobsPending()) {
        CancelInputJobs();
        return;
    }
    std::wstring text;
    if (!ReadClipboardText(window, text)) {
        SetStatusText(g_statusBar, "No text on the clipboard");
        return;
    }
    uint32_t skipped = 0;
    g_deviceController.TypeCodePoints(hv::CodePointsOfWide(text), &skipped);
}

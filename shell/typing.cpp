// Typing and the mouse tests on input forwarding's worker: their news in the status bar, the
// operator's input held while they run, and the clipboard's text typed.
#include "input.h"
#include "resource_ids.h"
#include "shell.h"
#include "target_layout.h"
#include "win32_support.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <new>
#include <string>

namespace {

struct HeldMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    KeyStates states;
    bool scanShortcuts;
};
// The operator's input that came while jobs ran, in order; window thread only.
std::deque<HeldMessage> g_held;
// The Escape that cancelled is still down: its repeats and its release are the cancel's too,
// also once the jobs have ended.
bool g_escapeCancelled = false;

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

// The clipboard held open with its Unicode text locked, for as long as it lives.
class LockedClipboardText {
public:
    explicit LockedClipboardText(HWND window) : open_(OpenClipboard(window) != 0)
    {
        data_ = open_ ? GetClipboardData(CF_UNICODETEXT) : nullptr;
        chars_ = data_ ? static_cast<const wchar_t *>(GlobalLock(data_)) : nullptr;
    }
    LockedClipboardText(const LockedClipboardText &) = delete;
    LockedClipboardText &operator=(const LockedClipboardText &) = delete;
    ~LockedClipboardText()
    {
        if (chars_)
            GlobalUnlock(data_);
        if (open_)
            CloseClipboard();
    }
    // The text, no further than its memory block nor past limit units; nullptr when there is none.
    const wchar_t *Chars(size_t limit, size_t *units) const
    {
        if (chars_)
            *units = wcsnlen(chars_, std::min(GlobalSize(data_) / sizeof(wchar_t), limit));
        return chars_;
    }

private:
    bool open_;
    HANDLE data_;
    const wchar_t *chars_;
};

// The clipboard's Unicode text as code points, at most limit of them; false when it has none.
// *tooLong tells of more than limit.
bool ReadClipboardText(HWND window, size_t limit, std::u32string &text, bool *tooLong)
{
    LockedClipboardText clipboard(window);
    // A character is one or two UTF-16 units: one unit past two per character is too many.
    size_t units = 0;
    const wchar_t *chars = clipboard.Chars(2 * limit + 1, &units);
    if (!chars)
        return false;
    text = hv::CodePointsOfWide(std::wstring_view(chars, units));
    *tooLong = units > 2 * limit || text.size() > limit;
    return true;
}

bool IsEscape(UINT message, WPARAM wParam)
{
    return (message == WM_KEYDOWN || message == WM_KEYUP) && wParam == VK_ESCAPE;
}

const char kAskTitle[] = "Type Clipboard Text";
const char kAskTypeTheRest[] = "The %s target layout cannot type %u of the characters in the clipboard text: ";
const char kAskTypeTheRestEnd[] = ".\n\nType the rest without them?";

// Whether to type text of which the target layout cannot type these characters: true without
// any, else the operator's answer; nothing is sent before it.
bool TypeTheRest(HWND window, const std::u32string &untypeable)
{
    if (untypeable.empty())
        return true;
    char head[160];
    snprintf(head, sizeof head, kAskTypeTheRest, CurrentTargetLayout(), unsigned(untypeable.size()));
    const std::string text = head + CharacterList(untypeable) + kAskTypeTheRestEnd;
    return MessageBoxW(window, hv::ToWide(text, CP_UTF8).c_str(), hv::ToWide(kAskTitle, CP_UTF8).c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MB_TASKMODAL) == IDYES;
}

}  // namespace

void StartInputJobs()
{
    StartInputWorker(Wake);
}

bool HoldInput(UINT message, WPARAM wParam, LPARAM lParam, const KeyStates &states, bool scanShortcuts)
{
    if (IsEscape(message, wParam)) {
        bool repeatOrRelease = message == WM_KEYUP || (lParam & kKeyRepeatBit);
        if (!InputJobsPending() && !(g_escapeCancelled && repeatOrRelease)) {
            g_escapeCancelled = false;
            return false;
        }
        if (message == WM_KEYDOWN && InputJobsPending()) {
            CancelInputJobs();
            g_escapeCancelled = true;
        }
        if (message == WM_KEYUP)
            g_escapeCancelled = false;
        return true;
    }
    if (!InputJobsPending() || !IsOperatorInput(message))
        return false;
    // Only the last position of a run of moves matters.
    HeldMessage held{message, wParam, lParam, states, scanShortcuts};
    if (message == WM_MOUSEMOVE && !g_held.empty() && g_held.back().message == WM_MOUSEMOVE)
        g_held.back() = held;
    else
        g_held.push_back(held);
    return true;
}

bool HoldFirst(UINT message, WPARAM wParam, LPARAM lParam, const KeyStates &states)
{
    if (!InputJobsPending())
        return false;
    g_held.push_front(HeldMessage{message, wParam, lParam, states, false});
    return true;
}

void OnInputJobs(HWND window)
{
    ShowInputJobs();
    // A held key may start typing again: what follows it waits for that.
    while (!g_held.empty() && !InputJobsPending()) {
        HeldMessage held = g_held.front();
        g_held.pop_front();
        ForwardInput(window, held.message, held.wParam, held.lParam, held.states, held.scanShortcuts);
    }
}

void TypeClipboardText(HWND window)
{
    if (InputJobsPending()) {
        CancelInputJobs();
        return;
    }
    try {
        std::u32string text;
        bool tooLong = false;
        if (!ReadClipboardText(window, kMaxTypedCharacters, text, &tooLong)) {
            SetStatusText(g_statusBar, "No text on the clipboard");
            return;
        }
        if (tooLong) {
            char refusal[96];
            snprintf(refusal, sizeof refusal, "Clipboard text not typed: more than %u characters",
                     unsigned(kMaxTypedCharacters));
            SetStatusText(g_statusBar, refusal);
            return;
        }
        if (!TypeTheRest(window, UntypeableCharacters(text))) {
            SetStatusText(g_statusBar, "Clipboard text not typed");
            return;
        }
        uint32_t skipped = 0;
        g_deviceController.TypeCodePoints(text, &skipped);
    } catch (const std::bad_alloc &) {
        SetStatusText(g_statusBar, "Not enough memory for the clipboard text; nothing typed");
    }
}

// The main window procedure: input for the target, layout, capture events, tray and close path.
#include "capture.h"
#include "input.h"
#include "keycodes.h"
#include "resource_ids.h"
#include "shell.h"
#include "shell_resource.h"
#include "target_layout.h"
#include "win32_support.h"

#include <cstdio>

namespace {

const int kReleaseStrip = 10;  // pixels above the bottom where the mouse capture is let go

const char kKeycodeRefused[] = "Key code not typed: the %s target layout cannot type %u of its characters (places %s).";

enum class Fired { kNone, kTyped, kRefused };

// Types the key code's text, unless the target layout cannot type every character of it: a
// password typed with a character left out is wrong without a sign, so the box says where they
// stand (never what they are: the text is secret).
Fired TypeKeycode(const char *text)
{
    const std::vector<size_t> untypeable = UntypeableKeycodePlaces(text);
    if (untypeable.empty()) {
        g_deviceController.TypeText(text);
        return Fired::kTyped;
    }
    ShowErrorBox(kKeycodeRefused, CurrentTargetLayout(), unsigned(untypeable.size()), PlaceList(untypeable).c_str());
    return Fired::kRefused;
}

// Types the text of the first key code whose shortcut is exactly this key with the modifiers
// of states down, or refuses it; kNone when none fires. Key codes without a key or without any
// modifier never fire. The clear text is wiped once typing has it.
Fired FireKeycodeShortcut(WPARAM key, const KeyStates &states)
{
    bool ctrl = states.IsDown(VK_CONTROL, true), shift = states.IsDown(VK_SHIFT, true),
         alt = states.IsDown(VK_MENU, true);
    for (size_t i = 0; i < g_keycodes.size(); ++i) {
        const KeycodeShortcut &entry = g_keycodes[i];
        if ((!entry.ctrl && !entry.shift && !entry.alt) || entry.key == 0)
            continue;
        if ((entry.ctrl != 0) != ctrl || (entry.shift != 0) != shift || (entry.alt != 0) != alt ||
            WPARAM(entry.key) != key)
            continue;
        char section[32], text[kHvPathSize];
        snprintf(section, sizeof section, "Keycode%d", int(i));
        g_keycodeFile.GetString(section, "Keycode", "", text, sizeof text);
        UnscrambleKeycode(text, text);
        Fired fired = TypeKeycode(text);
        SecureZeroMemory(text, sizeof text);
        return fired;
    }
    return Fired::kNone;
}

void LayOut(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    int b = GetSystemMetrics(SM_CXBORDER), c = GetSystemMetrics(SM_CYBORDER), h = StatusBarHeight();
    // The bar's own border lies outside the client area on the left, right and bottom.
    MoveWindow(g_statusBar, -b, client.bottom - (c + h), client.right + 2 * b, h + 2 * c, TRUE);
    PlaceVideoWindow();
}

// The status bar's font first, so that the layout the new size brings has its height; the layout
// again for a size that did not change.
void OnDpiChanged(HWND window, WPARAM dpi, const RECT &suggested)
{
    SendMessageA(g_statusBar, WM_DPICHANGED, dpi, 0);
    if (!IsFullScreen())
        SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut(window);
}

// Whether the main window holds the mouse capture, as WM_CAPTURECHANGED tells. Asking for the
// capture is a round trip to the window server on some systems, and nearly every key and move
// finds it held already.
bool g_holdsCapture = false;

// Keeps the mouse captured over the video area, and lets it go over the status bar and outside.
void FollowPointer(HWND window, LPARAM lParam)
{
    int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
    RECT client;
    GetClientRect(window, &client);
    if (x >= 0 && x <= client.right && y >= 0 && y <= client.bottom - kReleaseStrip)
        HoldCapture(window);
    else
        ReleaseCapture();
}

void ClosePath(HWND window)
{
    UnregisterDeviceNotifications();
    // A recording is saved first; one that was lost keeps the temporary file.
    if (CloseCapture() && !DeleteCaptureFile())
        ShowErrorBox("Can't Clean The Temp Capture File, Please Clean It In Capture Folder Personally!");
    WriteSettings(g_settings);
    ShowWindow(window, SW_HIDE);
}

}  // namespace

void HoldCapture(HWND window)
{
    if (g_holdsCapture)
        return;
    SetCapture(window);
    g_holdsCapture = GetCapture() == window;
}

bool ForwardInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const KeyStates &states,
                  bool scanShortcuts)
{
    switch (message) {
    case WM_KEYDOWN:
        // Key-down only: on the release the modifiers may still be held, and the text would be
        // typed a second time; so would it on every auto-repeat. The key itself follows the text
        // it typed; a refused key code sends nothing at all.
        if (scanShortcuts && !(lParam & kKeyRepeatBit)) {
            Fired fired = FireKeycodeShortcut(wParam, states);
            if (fired == Fired::kRefused || (fired == Fired::kTyped && HoldFirst(message, wParam, lParam, states)))
                break;
        }
        HoldCapture(window);
        g_deviceController.HandleKey(message, wParam, lParam, states);
        break;
    case WM_KEYUP:
        HoldCapture(window);
        g_deviceController.HandleKey(message, wParam, lParam, states);
        break;
    case WM_SYSKEYDOWN:
        g_deviceController.HandleKey(message, wParam, lParam, states);
        break;
    case WM_SYSKEYUP:
        // Alt, or a key pressed with it, would stay held on the target; with Rollover no other
        // release takes it out.
        if (CurrentInputOptions().noStuckInput || CurrentInputOptions().rollover)
            g_deviceController.HandleKey(WM_KEYUP, wParam, lParam, states);
        break;
    case WM_MOUSEMOVE:
        FollowPointer(window, lParam);
        g_deviceController.HandleMouse(window, message, wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:  // a right press, not lost
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:  // or the middle button stays down on the target
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
        g_deviceController.HandleMouse(window, message, wParam, lParam);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            g_deviceController.ReleaseAll();
        break;
    case WM_KILLFOCUS:
        // The key releases go to the window that has the focus now: nothing may stay held.
        g_deviceController.ReleaseAll();
        break;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != window)
            g_deviceController.ReleaseButtons();
        break;
    default:
        return false;
    }
    return true;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (OnFullScreenChord(window, message, wParam))
        return 0;
    switch (message) {
    case WM_COMMAND:
        return OnCommand(window, wParam, lParam);
    case WM_DESTROY:
        LeaveFullScreen(window);  // the menu goes with the window
        RemoveTrayIcon();
        ForgetDevices();
        PostQuitMessage(0);
        break;
    case WM_SIZE:
        LayOut(window);
        break;
    case WM_SYSCOLORCHANGE:  // only top-level windows hear of it
        SendMessageA(g_statusBar, message, wParam, lParam);
        LayOut(window);
        break;
    case WM_DPICHANGED:
        OnDpiChanged(window, wParam, *reinterpret_cast<const RECT *>(lParam));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        // The bars beside a video that keeps its aspect ratio, and full screen without video;
        // the video window and the status bar are clipped out and paint themselves.
        if (VideoLeavesBars() || IsFullScreen())
            FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(window, &paint);
        break;
    }
    case WM_CLOSE:
        ClosePath(window);
        break;
    case WM_ENDSESSION:
        if (wParam || (DWORD(lParam) & ENDSESSION_LOGOFF))
            ShowWindow(window, SW_HIDE);
        break;
    case WM_TIMER:
        if (wParam == kRecoveryTimer)
            OnRecoveryTimer(window);
        else
            OnCaptureTimer();
        break;
    case WM_INITMENU:
        // The tray's menu and the system menu come here too; only the menu bar's opening counts.
        if (reinterpret_cast<HMENU>(wParam) == GetMenu(window))
            UpdateMenuState(reinterpret_cast<HMENU>(wParam));
        break;
    case WM_INITMENUPOPUP:
        if (reinterpret_cast<HMENU>(wParam) == GetSubMenu(GetMenu(window), MENU_DEVICES))
            FillDevicesMenu();
        break;
    case WM_DEVICECHANGE:
        OnDeviceChange(window, wParam, lParam);
        break;
    case kGraphEventMessage:
        OnGraphEvents();
        break;
    case kTrayIconMessage:
        OnTrayIcon(window, lParam);
        break;
    case kInputJobMessage:
        OnInputJobs(window);
        break;
    case kTevLostMessage:
        OnTevLost(window);
        break;
    case kVideoGoneMessage:
        OnVideoDeviceGone(window);
        break;
    default: {
        // Noted at once: input held while typing runs still asks for the capture meanwhile.
        if (message == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) != window)
            g_holdsCapture = false;
        if (message == TaskbarCreatedMessage()) {
            AddTrayIcon();
            break;
        }
        if (message == ShowRunningCopyMessage()) {
            ShowAsItWas(window);
            break;
        }
        // The operator's input waits while typing or a mouse test runs, with the modifiers it
        // came with.
        KeyStates states = message >= WM_KEYFIRST && message <= WM_KEYLAST ? ReadKeyStates() : KeyStates();
        if (!HoldInput(message, wParam, lParam, states))
            ForwardInput(window, message, wParam, lParam, states);
    }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

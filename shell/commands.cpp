// Command dispatch: the main menu's commands, the tray menu's, and the program's error box.
#include "capture.h"
#include "download_dialog.h"
#include "input.h"
#include "input_dialogs.h"
#include "input_resource.h"
#include "keycode_dialogs.h"
#include "resource_ids.h"
#include "shell.h"
#include "modal_dialog.h"
#include "shell_resource.h"
#include "win32_support.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// The help documents: the page beside the program, the product's documentation, the maker's site.
const char kLocalHelpFile[] = "\\VistrelHelp.html";
const char kOnlineHelpAddress[] = "https://www.torvasken.com/vistrel/help.html";
const char kMakerAddress[] = "https://www.torvasken.com/";

// The About box: its OK button, or closing it, ends it.
struct AboutData {
    HWND window;
};
void CloseAbout(AboutData &data, int)
{
    EndDialog(data.window, IDOK);
}
const hv::DialogCommand<AboutData> kAboutCommands[] = {{IDOK, CloseAbout}, {IDCANCEL, CloseAbout}};
const hv::DialogProcedures<AboutData> kAbout = {nullptr, kAboutCommands, std::size(kAboutCommands), nullptr};

void ShowAbout(HWND owner)
{
    AboutData about = {};
    hv::RunModalDialog(g_hInstance, IDD_ABOUT, owner, kAbout, about);
}

void OpenDocument(HWND window, const char *address)
{
    // A document that cannot be opened is not reported. The address is UTF-8, as the program's
    // folder in it may be named outside the ANSI code page.
    ShellExecuteW(window, L"open", hv::ToWide(address, CP_UTF8).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// What Video > Measure Latency may do with the target's pointer: absolute reports only.
const LatencyProbe kLatencyProbe = {
    [] { return g_deviceController.handle != nullptr && AbsoluteMode() != 0; },
    [] { return SwitchOs() ? 65536 : 32768; },
    [](uint16_t x, uint16_t y) { return g_deviceController.PlaceAbsolute(x, y) == 0; },
    [] { g_deviceController.RestoreAbsolute(); },
};

HMENU Submenu(HWND window, int position)
{
    return GetSubMenu(GetMenu(window), position);
}

// Puts the local pointer on the top-left corner of the video area and the target's pointer on
// its corner.
void MouseToZero(HWND window, WPARAM wParam, LPARAM lParam)
{
    RECT client;
    GetClientRect(window, &client);
    POINT corner = {client.left, client.top};
    ClientToScreen(window, &corner);
    SetCursorPos(corner.x, corner.y);
    g_deviceController.HandleMouse(window, ID_DEV_MOUSE_TO_ZERO, wParam, lParam);
}

// "Switch OS" is selectable only in absolute mode; its check mark follows its own flag.
void ShowMouseModes(HWND window)
{
    HMENU tev = Submenu(window, MENU_TEV);
    CheckMenuItem(tev, ID_TEV_ABSOLUTE_MODE, MF_BYCOMMAND | (AbsoluteMode() ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(tev, ID_TEV_SWITCH_OS, MF_BYCOMMAND | (SwitchOs() ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(tev, ID_TEV_SWITCH_OS, MF_BYCOMMAND | (AbsoluteMode() ? MF_ENABLED : MF_DISABLED));
}

void OpenTev(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (OpenTevIfPresent(window, wParam, lParam))
        return;
    g_log.Log(4, "ERROR IN OPEN TEV");
    ShowErrorBox("Please connect the TEV.");
}

void CloseTev(HWND window)
{
    g_deviceController.Close();
    StopAwaitingTev(window);
    ShowTevClosed(window);
}

void Upgrade(HWND window)
{
    g_deviceController.Upgrade();
    // Shown whatever the upgrade gave: the TEV leaves the bus to come back as its boot loader.
    ShowErrorBox("please reconnect tev");
    RunDownloadDialog(g_hInstance, window);
}

bool IsHotKey(UINT command)
{
    return command == ID_HOTKEY_CTRL_ALT_DEL || (command >= ID_HOTKEY_WIN && command <= ID_HOTKEY_ALT_TAB);
}

}  // namespace

bool OpenTevIfPresent(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (g_deviceController.Open() == -1)
        return false;
    ShowTevOpen(window, wParam, lParam);
    return true;
}

void ShowTevOpen(HWND window, WPARAM wParam, LPARAM lParam)
{
    HoldCapture(window);
    if (!AbsoluteMode())
        MouseToZero(window, wParam, lParam);
    ShowTevMenusOpen(window);
}

void ShowTevMenusOpen(HWND window)
{
    SetTevMenuOpen(Submenu(window, MENU_TEV));
    SetTevMenuOpen(Submenu(window, MENU_DEVELOPER));
}

void ShowTevClosed(HWND window)
{
    SetTevMenuClosed(Submenu(window, MENU_TEV));
    SetTevMenuClosed(Submenu(window, MENU_DEVELOPER));
}

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    UINT command = LOWORD(wParam);
    if (OnCaptureCommand(int(command)) || OnTargetKeyboardCommand(window, command))
        return 0;
    if (IsHotKey(command)) {
        g_deviceController.PressHotKey(command);
        return 0;
    }
    switch (command) {
    case ID_FILE_EXIT:
    case ID_TRAY_HIDE:
        ShowWindow(window, SW_HIDE);  // the program goes on in the tray
        break;
    case ID_TRAY_SHOW:
        ShowAsItWas(window);
        break;
    case ID_TRAY_EXIT:
        // Without the close path: nothing is written back, but a recording is saved.
        CloseCapture();
        DestroyWindow(window);
        break;
    case ID_CAPTURE_START:
        StartCapture();
        break;
    case ID_CAPTURE_STOP:
        StopCapture();
        break;
    case ID_HELP_ABOUT:
        ShowAbout(window);
        break;
    case ID_HELP_LOCAL:
        OpenDocument(window, (std::string("file:///") + g_programDirectory + kLocalHelpFile).c_str());
        break;
    case ID_HELP_ONLINE:
        OpenDocument(window, kOnlineHelpAddress);
        break;
    case ID_HELP_MAKER:
        OpenDocument(window, kMakerAddress);
        break;
    case ID_TEV_UPGRADE:
        Upgrade(window);
        break;
    case ID_TEV_QUERY:
        RunHealthCheckDialog(window);
        break;
    case ID_DEV_SEND_KEY_EVENT:
        RunKeyPackDialog(window);
        break;
    case ID_TEV_KEYCODE:
        RunManageKeycodesDialog(window);
        break;
    case ID_TEV_OPEN:
        OpenTev(window, wParam, lParam);
        break;
    case ID_TEV_CLOSE:
        CloseTev(window);
        break;
    case ID_HOTKEY_TYPE_CLIPBOARD:
        TypeClipboardText(window);
        break;
    case ID_DEV_LED_ON:
        g_deviceController.SetLed(0, 1);
        break;
    case ID_DEV_LED_OFF:
        g_deviceController.SetLed(0, 0);
        break;
    case ID_DEV_TEST_MOUSE:
        g_deviceController.HandleMouse(window, ID_DEV_TEST_MOUSE, wParam, lParam);
        break;
    case ID_DEV_MOUSE_TO_ZERO:
        MouseToZero(window, wParam, lParam);
        break;
    case ID_VIDEO_FULL_SCREEN:
        EnterFullScreen(window);
        break;
    case ID_VIDEO_SNAPSHOT:
        TakeSnapshot();
        break;
    case ID_VIDEO_MEASURE_LATENCY:
        MeasureLatency(kLatencyProbe);
        break;
    case ID_TEV_SWITCH_OS:
        SetSwitchOs(!SwitchOs());
        ShowMouseModes(window);
        break;
    case ID_TEV_ABSOLUTE_MODE:
        SetAbsoluteMode(!AbsoluteMode());
        if (!AbsoluteMode())
            MouseToZero(window, wParam, lParam);
        ShowMouseModes(window);
        break;
    }
    return 0;
}

int ShowErrorBox(const char *format, ...)
{
    // 2046 characters and the terminator; one buffer, as the box is modal.
    static char text[2047];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return MessageBoxA(g_mainWindow, text, nullptr, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

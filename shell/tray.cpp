// The tray icon: added at start-up and again when the shell restarts, removed at exit; its menu
// shows, hides or ends the program.
#include "platform.h"
#include "resource_ids.h"
#include "shell.h"
#include "shell_resource.h"
#include "win32_support.h"

#include <shlwapi.h>

#include <algorithm>
#include <string>

namespace {

// Written in code page 936, the code page of the program's texts: the comma is a full-width one.
const char kTrayTip[] = "Vistrel\xA3\xACoper ur box via TEV and Luma Display";
const UINT kTextCodePage = 936;
const size_t kTipCharacters = 127;

// The record size the shell understands: the larger record from version 5.0 on. Shell32 is
// loaded: the icon's own calls are imported from it.
DWORD TrayRecordSize()
{
    const auto getVersion = hv::SystemFunction<DLLGETVERSIONPROC>("shell32.dll", "DllGetVersion");
    DLLVERSIONINFO version = {};
    version.cbSize = sizeof version;
    if (getVersion && SUCCEEDED(getVersion(&version)) && version.dwMajorVersion >= 5)
        return NOTIFYICONDATAW_V2_SIZE;
    return NOTIFYICONDATAW_V1_SIZE;
}

void ShowTrayMenu(HWND window)
{
    POINT cursor;
    GetCursorPos(&cursor);
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    if (IsWindowVisible(window))
        AppendMenuA(menu, MF_STRING, ID_TRAY_HIDE, "Hide");
    else
        AppendMenuA(menu, MF_STRING, ID_TRAY_SHOW, "Show");
    AppendMenuA(menu, MF_STRING, ID_TRAY_EXIT, "Exit");
    // Without this the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window);
    TrackPopupMenu(menu, TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, window, nullptr);
    DestroyMenu(menu);
}

}  // namespace

void AddTrayIcon()
{
    g_trayIcon = {};
    g_trayIcon.cbSize = TrayRecordSize();
    g_trayIcon.hWnd = g_mainWindow;
    g_trayIcon.uID = 1;
    g_trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    g_trayIcon.uCallbackMessage = kTrayIconMessage;
    g_trayIcon.hIcon = static_cast<HICON>(LoadImageA(g_hInstance, MAKEINTRESOURCEA(IDI_VISTREL), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    // The older record holds a shorter tip.
    size_t room = g_trayIcon.cbSize == NOTIFYICONDATAW_V1_SIZE ? 64 : sizeof g_trayIcon.szTip / sizeof(WCHAR);
    std::wstring tip = hv::ToWide(kTrayTip, kTextCodePage).substr(0, std::min(kTipCharacters, room - 1));
    tip.copy(g_trayIcon.szTip, tip.size());
    g_trayIcon.szTip[tip.size()] = L'\0';
    Shell_NotifyIconW(NIM_ADD, &g_trayIcon);
    DestroyIcon(g_trayIcon.hIcon);
    g_trayIcon.hIcon = nullptr;
}

void RemoveTrayIcon()
{
    if (!g_trayIcon.hWnd)
        return;
    Shell_NotifyIconW(NIM_DELETE, &g_trayIcon);
    g_trayIcon.hWnd = nullptr;
}

UINT TaskbarCreatedMessage()
{
    static const UINT message = RegisterWindowMessageA("TaskbarCreated");
    return message;
}

UINT ShowRunningCopyMessage()
{
    static const UINT message = RegisterWindowMessageA(hv::kShowRunningCopyMessage);
    return message;
}

void ShowAsItWas(HWND window)
{
    // SW_RESTORE would also take a hidden maximised window out of its maximised state.
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window);
}

void OnTrayIcon(HWND window, LPARAM mouseMessage)
{
    switch (mouseMessage) {
    case WM_RBUTTONDOWN:
    case WM_CONTEXTMENU:
        ShowTrayMenu(window);
        break;
    case WM_LBUTTONDBLCLK:
        ShowAsItWas(window);
        break;
    }
}

// Start-up and the message loop: files, main window, status bar, device notifications, settings.
#include "capture.h"
#include "input.h"
#include "input_dialogs.h"
#include "keycode_dialogs.h"
#include "keycodes.h"
#include "platform.h"
#include "resource_ids.h"
#include "shell.h"
#include "shell_resource.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>

HINSTANCE g_hInstance;
HWND g_mainWindow;
HWND g_statusBar;
NOTIFYICONDATAW g_trayIcon;
HDEVNOTIFY g_deviceNotification;
char g_programDirectory[kHvPathSize];

namespace {

const char kMainTitle[] = "Vistrel (TORVASKEN) Remote Desktop using TEV and LumaDisplay";

bool RegisterMainClass(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    wc.style = CS_BYTEALIGNCLIENT | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_VISTREL));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAIN_MENU);
    wc.lpszClassName = MAKEINTATOM(IDR_MAIN_MENU);
    return RegisterClassA(&wc) != 0;
}

// Input forwarding measures and writes to our status bar; its dialogs and the key code dialogs
// use our error box.
void ConnectInput()
{
    SetInputStatusBar(InputStatusBar{[] { return int32_t(StatusBarHeight()); },
                                     [](const char *text) { SetStatusText(g_statusBar, text); }});
    SetInputVideoRect([](void *, InputRect *rect) {
        VideoRect shown = DisplayedVideoRect();
        *rect = InputRect{shown.left, shown.top, shown.width, shown.height};
    });
    g_inputErrorBox = [](const char *text) { ShowErrorBox("%s", text); };
    SetInputLost([] { PostMessageA(g_mainWindow, kTevLostMessage, 0, 0); });
    g_keycodeErrorBox = [](const char *text) { ShowErrorBox("%s", text); };
}

// Video capture works in our main window and reports through our status bar and error box.
void ConnectCapture()
{
    g_captureShell.mainWindow = [] { return g_mainWindow; };
    g_captureShell.menu = [](CaptureMenu which) { return CaptureMenuOf(g_mainWindow, which); };
    g_captureShell.statusBarHeight = [] { return StatusBarHeight(); };
    g_captureShell.fullScreen = IsFullScreen;
    g_captureShell.showStatus = [](const char *text) { SetStatusText(g_statusBar, text); };
    g_captureShell.errorBox = [](const char *text) { ShowErrorBox("%s", text); };
    g_captureShell.videoDeviceLost = [] { OnVideoDeviceLost(g_mainWindow); };
}

// The program goes on without a file beside it that it cannot open or create, but says which
// and why; Init leaves the system's reason, or an empty path when the path would not fit.
void TellUnusableFile(const HvConfig &file, const char *name)
{
    char reason[512];
    hv::LastSystemError(reason, sizeof reason);
    char text[2 * kHvPathSize + sizeof reason];
    if (file.path[0])
        snprintf(text, sizeof text, "Cannot open or create %s: %s", file.path, reason);
    else
        snprintf(text, sizeof text, "Cannot use %s beside the program: its path would be longer than %d bytes.", name,
                 int(kHvPathSize - 1));
    hv::AlertUser(text);
}

}  // namespace

bool InitApplication(HINSTANCE instance, HINSTANCE previous)
{
    // A failure here shows later, in the capture operations' own messages.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    g_hInstance = instance;
    if (!previous && !RegisterMainClass(instance))
        return false;
    g_mainWindow = CreateWindowExA(WS_EX_CLIENTEDGE, MAKEINTATOM(IDR_MAIN_MENU), kMainTitle,
                                   WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, 0, 320, 300, nullptr,
                                   nullptr, instance, nullptr);
    RegisterStatusClasses(instance, previous);
    g_statusBar = CreateStatusBar(g_mainWindow, instance);
    if (!g_statusBar)
        return false;
    ConnectInput();
    ConnectCapture();

    // No device is selected yet: the Devices menu only lists them.
    ListDevicesAfresh();

    // Whatever show command the program was started with.
    ShowWindow(g_mainWindow, SW_SHOWMAXIMIZED);
    RegisterDeviceNotifications(g_mainWindow);
    SetWindowTextA(g_mainWindow, kMainTitle);
    AddTrayIcon();
    return true;
}

bool StartApplication(HINSTANCE instance)
{
    if (!g_settings.Init("vistrel.cfg", 0)) {
        TellUnusableFile(g_settings, "vistrel.cfg");
        g_log.Log(4, "Error in initing configuration loader!");
    }
    if (!g_keycodeFile.Init("keycode.pd", 0))
        TellUnusableFile(g_keycodeFile, "keycode.pd");
    if (!InitApplication(instance, nullptr))
        return false;
    LoadKeycodeShortcuts();
    char path[kHvPathSize];
    strncpy(g_programDirectory, GetProgramDirectory(path), sizeof g_programDirectory - 1);
    ReadSettings(g_settings, g_programDirectory);
    StartInputJobs();

    LONG_PTR style = GetWindowLongPtrA(g_mainWindow, GWL_EXSTYLE);
    SetWindowLongPtrA(g_mainWindow, GWL_EXSTYLE, style & ~LONG_PTR(WS_EX_CLIENTEDGE));
    SetWindowPos(g_mainWindow, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    ReopenLast(g_mainWindow, g_settings);
    return true;
}

int RunMessageLoop()
{
    MSG msg;
    for (;;) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT)
            return int(msg.wParam);
        // Keeps the pointer's motion and button releases outside the window reaching the target;
        // the main window lets go again over the status bar and outside (MainWndProc).
        if (msg.message == WM_MOUSEMOVE)
            HoldCapture(g_mainWindow);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

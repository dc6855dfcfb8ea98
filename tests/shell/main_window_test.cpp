// The real main window driven with real messages: menu states, commands, layout, pointer capture.
#include "../capture/capture_state.h"
#include "input.h"
#include "input_modes.h"
#include "resource_ids.h"
#include "shell_fixture.h"
#include "shell_resource.h"
#include "tev_sim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

enum ItemState { kEnabled, kGrayed, kDisabled };

struct ItemCase {
    UINT id;
    ItemState state;
    int checked;  // -1: not looked at
};

// Looks up id in menu (its submenus included) and compares its state.
void ExpectItems(HMENU menu, const std::vector<ItemCase> &cases, const char *when)
{
    for (const ItemCase &c : cases) {
        UINT state = GetMenuState(menu, c.id, MF_BYCOMMAND);
        ASSERT_NE(state, UINT(-1)) << when << ": item " << c.id << " is missing";
        ItemState seen = (state & MF_GRAYED) == MF_GRAYED ? kGrayed : (state & MF_DISABLED) ? kDisabled : kEnabled;
        EXPECT_EQ(seen, c.state) << when << ": item " << c.id;
        if (c.checked >= 0) {
            EXPECT_EQ((state & MF_CHECKED) != 0, c.checked != 0) << when << ": check mark of item " << c.id;
        }
    }
}

void Command(UINT id)
{
    SendMessageA(MainWindow(), WM_COMMAND, id, 0);
}

void OpenMenuBar()
{
    SendMessageA(MainWindow(), WM_INITMENU, WPARAM(GetMenu(MainWindow())), 0);
}

const UINT kWinHotKeys[] = {ID_HOTKEY_WIN,     ID_HOTKEY_WIN_D, ID_HOTKEY_WIN_E, ID_HOTKEY_WIN_I,
                            ID_HOTKEY_WIN_L,   ID_HOTKEY_WIN_M, ID_HOTKEY_WIN_P, ID_HOTKEY_WIN_R,
                            ID_HOTKEY_WIN_TAB, ID_HOTKEY_WIN_X};

}  // namespace

TEST(MainWindow, MenuTextsAndCommandsAsListed)
{
    struct Item {
        int submenu;
        UINT id;
        const char *text;
    };
    const Item items[] = {
        {MENU_FILE, ID_FILE_EXIT, "E&xit"},
        {MENU_CAPTURE, ID_CAPTURE_START, "&Start Capture"},
        {MENU_CAPTURE, ID_CAPTURE_STOP, "Sto&p Capture"},
        {MENU_TEV, ID_TEV_OPEN, "&Open"},
        {MENU_TEV, ID_TEV_SWITCH_OS, "Switch OS"},
        {MENU_TEV, ID_TEV_ABSOLUTE_MODE, "Absolute Mode"},
        {MENU_TEV, ID_HOTKEY_CTRL_ALT_DEL, "Host Delete (Ctrl + Alt + Del)"},
        {MENU_TEV, ID_HOTKEY_WIN, "Win"},
        {MENU_TEV, ID_HOTKEY_WIN_TAB, "Win + Tab"},
        {MENU_TEV, ID_HOTKEY_WIN_X, "Win + X"},
        {MENU_TEV, ID_HOTKEY_ALT_TAB, "Alt + Tab"},
        {MENU_TEV, ID_TEV_QUERY, "Query"},
        {MENU_TEV, ID_TEV_UPGRADE, "Upgrade"},
        {MENU_TEV, ID_TEV_KEYCODE, "KeyCode"},
        {MENU_TEV, ID_TEV_CLOSE, "Close"},
        {MENU_HELP, ID_HELP_LOCAL, "Local Help"},
        {MENU_HELP, ID_HELP_ONLINE, "Online Help"},
        {MENU_HELP, ID_HELP_MAKER, "About Vora"},
        {MENU_HELP, ID_HELP_ABOUT, "About Me"},
        {MENU_DEVELOPER, ID_DEV_CONFIG, "Config"},
        {MENU_DEVELOPER, ID_DEV_LED_ON, "On"},
        {MENU_DEVELOPER, ID_DEV_LED_OFF, "Off"},
        {MENU_DEVELOPER, ID_DEV_MOUSE_TO_ZERO, "Mouse To Zero"},
        {MENU_DEVELOPER, ID_DEV_SEND_KEY_EVENT, "Send KeyEvent(HEX ScanCode)"},
        {MENU_DEVELOPER, ID_DEV_TEST_MOUSE, "Test Mouse"},
        {MENU_VIDEO, ID_VIDEO_FULL_SCREEN, "&Full Screen"},
        {MENU_VIDEO, ID_VIDEO_SNAPSHOT, "&Snapshot"},
        {MENU_VIDEO, ID_VIDEO_MEASURE_LATENCY, "Measure &Latency"},
    };
    HMENU bar = GetMenu(MainWindow());
    // The classic menus, then the one added after them.
    const char *titles[] = {"&File", "&Devices", "&Capture", "&TEV", "&Help", "Developer", "&Video"};
    ASSERT_EQ(GetMenuItemCount(bar), 7);
    for (int i = 0; i < 7; ++i) {
        char text[64] = {};
        GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, titles[i]);
    }
    for (const Item &item : items) {
        char text[64] = {};
        EXPECT_GT(GetMenuStringA(Submenu(item.submenu), item.id, text, sizeof text, MF_BYCOMMAND), 0) << item.id;
        EXPECT_STREQ(text, item.text) << item.id;
    }
    char title[128];
    GetWindowTextA(MainWindow(), title, sizeof title);
    EXPECT_STREQ(title, "Vistrel (TORVASKEN) Remote Desktop using TEV and LumaDisplay");
}

// One sequence, since the first opening of the menu bar has settings of its own: no other test
// opens the menu bar. It starts from a fresh menu bar, whatever other tests did to the items.
TEST(MainWindow, MenuStatesFollowSessionModeAndCapture)
{
    HMENU old = GetMenu(MainWindow());
    ASSERT_TRUE(SetMenu(MainWindow(), LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAIN_MENU))));
    DestroyMenu(old);
    HMENU bar = GetMenu(MainWindow());
    // The Devices menu as capture would fill it: one video and one audio device.
    AppendMenuA(Submenu(MENU_DEVICES), MF_STRING, kVideoDeviceCommands.first, "camera");
    AppendMenuA(Submenu(MENU_DEVICES), MF_STRING, kAudioDeviceCommands.first, "microphone");
    ASSERT_EQ(g_absoluteMode, 1);

    // The tray's menu and the system menu opening first leave the menu bar's first opening to it.
    HMENU tray = CreatePopupMenu();
    SendMessageA(MainWindow(), WM_INITMENU, WPARAM(tray), 0);
    DestroyMenu(tray);
    SendMessageA(MainWindow(), WM_INITMENU, WPARAM(GetSystemMenu(MainWindow(), FALSE)), 0);
    OpenMenuBar();
    std::vector<ItemCase> first = {
        {ID_TEV_ABSOLUTE_MODE, kGrayed, 1}, {ID_TEV_SWITCH_OS, kGrayed, 0}, {ID_TEV_OPEN, kEnabled, -1},
        {ID_HOTKEY_ALT_TAB, kEnabled, -1},  {ID_TEV_QUERY, kGrayed, -1},   {ID_DEV_CONFIG, kGrayed, -1},
        {ID_TEV_CLOSE, kGrayed, -1},        {ID_DEV_TEST_MOUSE, kGrayed, -1}, {ID_DEV_MOUSE_TO_ZERO, kGrayed, -1},
        {ID_HOTKEY_CTRL_ALT_DEL, kGrayed, -1}, {ID_DEV_LED_ON, kGrayed, -1}, {ID_DEV_LED_OFF, kGrayed, -1},
        {ID_DEV_SEND_KEY_EVENT, kGrayed, -1}, {ID_TEV_UPGRADE, kGrayed, -1}, {ID_CAPTURE_START, kEnabled, -1},
        {ID_CAPTURE_STOP, kGrayed, -1}, {UINT(kVideoDeviceCommands.first), kEnabled, -1},
        {UINT(kAudioDeviceCommands.first), kEnabled, -1},
    };
    for (UINT id : kWinHotKeys)
        first.push_back({id, kGrayed, -1});
    ExpectItems(bar, first, "first opening");

    ArrangeCapturing(true);
    OpenMenuBar();
    ExpectItems(bar,
                {{ID_CAPTURE_START, kGrayed, -1},
                 {ID_CAPTURE_STOP, kEnabled, -1},
                 {UINT(kVideoDeviceCommands.first), kGrayed, -1},
                 {UINT(kAudioDeviceCommands.first), kGrayed, -1},
                 {ID_TEV_QUERY, kGrayed, -1}},
                "while capturing");
    ArrangeCapturing(false);
    OpenMenuBar();
    ExpectItems(bar, {{ID_CAPTURE_START, kEnabled, -1}, {ID_CAPTURE_STOP, kGrayed, -1}}, "after the capture");

    // The states Open gives on success, submenu by submenu.
    SetTevMenuOpen(Submenu(MENU_TEV));
    SetTevMenuOpen(Submenu(MENU_DEVELOPER));
    std::vector<ItemCase> open = {
        {ID_TEV_OPEN, kGrayed, -1},      {ID_TEV_SWITCH_OS, kEnabled, -1}, {ID_TEV_ABSOLUTE_MODE, kEnabled, 1},
        {ID_TEV_QUERY, kEnabled, -1},    {ID_TEV_CLOSE, kEnabled, -1},     {ID_TEV_UPGRADE, kEnabled, -1},
        {ID_DEV_CONFIG, kEnabled, -1},   {ID_DEV_LED_ON, kEnabled, -1},    {ID_DEV_SEND_KEY_EVENT, kEnabled, -1},
        {ID_HOTKEY_ALT_TAB, kEnabled, -1}, {ID_HOTKEY_CTRL_ALT_DEL, kEnabled, -1},
    };
    for (UINT id : kWinHotKeys)
        open.push_back({id, kEnabled, -1});
    ExpectItems(bar, open, "session open");
    OpenMenuBar();
    ExpectItems(bar, open, "session open, menu bar opened again");

    // Relative mode: Switch OS stays drawn normally but cannot be chosen; its check follows its flag.
    Command(ID_TEV_ABSOLUTE_MODE);
    EXPECT_EQ(g_absoluteMode, 0);
    ExpectItems(bar, {{ID_TEV_ABSOLUTE_MODE, kEnabled, 0}, {ID_TEV_SWITCH_OS, kDisabled, 0}}, "relative mode");
    Command(ID_TEV_SWITCH_OS);
    EXPECT_EQ(g_switchOs, 1);
    ExpectItems(bar, {{ID_TEV_SWITCH_OS, kDisabled, 1}}, "Switch OS on in relative mode");
    Command(ID_TEV_ABSOLUTE_MODE);
    ExpectItems(bar, {{ID_TEV_ABSOLUTE_MODE, kEnabled, 1}, {ID_TEV_SWITCH_OS, kEnabled, 1}}, "absolute again");
    Command(ID_TEV_SWITCH_OS);
    ExpectItems(bar, {{ID_TEV_SWITCH_OS, kEnabled, 0}}, "Switch OS off");

    // Close without a session still sets the closed state.
    Command(ID_TEV_CLOSE);
    std::vector<ItemCase> closed = {
        {ID_TEV_OPEN, kEnabled, -1},     {ID_TEV_SWITCH_OS, kGrayed, -1},  {ID_TEV_ABSOLUTE_MODE, kGrayed, -1},
        {ID_TEV_QUERY, kGrayed, -1},     {ID_TEV_CLOSE, kGrayed, -1},      {ID_TEV_UPGRADE, kGrayed, -1},
        {ID_DEV_CONFIG, kGrayed, -1},    {ID_DEV_LED_ON, kGrayed, -1},     {ID_DEV_LED_OFF, kGrayed, -1},
        {ID_DEV_TEST_MOUSE, kGrayed, -1}, {ID_DEV_MOUSE_TO_ZERO, kGrayed, -1},
        {ID_DEV_SEND_KEY_EVENT, kGrayed, -1}, {ID_HOTKEY_ALT_TAB, kGrayed, -1},
        {ID_HOTKEY_CTRL_ALT_DEL, kGrayed, -1}, {ID_TEV_KEYCODE, kEnabled, -1},
    };
    for (UINT id : kWinHotKeys)
        closed.push_back({id, kGrayed, -1});
    ExpectItems(bar, closed, "after Close");

    // Open without a TEV: the box, and the menus as they were.
    tevsim::reset().devices.clear();
    testing::internal::CaptureStderr();
    BoxAnswerer answer;
    Command(ID_TEV_OPEN);
    EXPECT_EQ(answer.Texts(), std::vector<std::string>{"Please connect the TEV."});
    ExpectItems(bar, closed, "after a failed Open");
    testing::internal::GetCapturedStderr();
    tevsim::reset();

    DeleteMenu(Submenu(MENU_DEVICES), UINT(kVideoDeviceCommands.first), MF_BYCOMMAND);
    DeleteMenu(Submenu(MENU_DEVICES), UINT(kAudioDeviceCommands.first), MF_BYCOMMAND);
}

TEST(MainWindow, ExitHidesAndTheTrayBringsItBack)
{
    HWND window = MainWindow();
    ShowWindow(window, SW_SHOWMAXIMIZED);
    struct Step {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool visible;
        bool maximised;  // shown again as it was hidden
    };
    const Step steps[] = {
        {WM_COMMAND, ID_FILE_EXIT, 0, false, true},
        {kTrayIconMessage, 1, WM_LBUTTONDBLCLK, true, true},
        {WM_COMMAND, ID_TRAY_HIDE, 0, false, true},
        {kTrayIconMessage, 1, WM_LBUTTONDOWN, false, true},  // a single click does nothing
        {WM_COMMAND, ID_TRAY_SHOW, 0, true, true},
        {WM_COMMAND, ID_DEV_CONFIG, 0, true, true},  // Config does nothing
        {WM_ENDSESSION, 0, 0, true, true},           // a cancelled session end
        {WM_ENDSESSION, 0, LPARAM(ENDSESSION_LOGOFF), false, true},
        {WM_COMMAND, ID_TRAY_SHOW, 0, true, true},
    };
    for (const Step &step : steps) {
        SendMessageA(window, step.message, step.wParam, step.lParam);
        EXPECT_EQ(IsWindowVisible(window) != 0, step.visible) << "message " << step.message << ", " << step.wParam;
        EXPECT_EQ(IsZoomed(window) != 0, step.maximised) << "message " << step.message << ", " << step.wParam;
    }
    // Minimised from maximised, the tray brings it back maximised; from the normal state, normal.
    for (int shown : {SW_SHOWMAXIMIZED, SW_SHOWNORMAL}) {
        ShowWindow(window, shown);
        ShowWindow(window, SW_MINIMIZE);
        SendMessageA(window, kTrayIconMessage, 1, WM_LBUTTONDBLCLK);
        EXPECT_FALSE(IsIconic(window)) << shown;
        EXPECT_EQ(IsZoomed(window) != 0, shown == SW_SHOWMAXIMIZED) << shown;
    }
    ShowWindow(window, SW_SHOWMAXIMIZED);
}

// The shell's taskbar made anew has lost every icon: the program adds its own again. At the end
// the window takes its icon away.
TEST(MainWindow, TrayIconComesBackWithTheTaskbarAndGoesAtTheEnd)
{
    MainWindow();
    // A change of an icon the tray does not hold fails, so it tells whether the icon is there.
    auto present = [] {
        NOTIFYICONDATAW probe = g_trayIcon;
        probe.hWnd = MainWindow();
        probe.uFlags = NIF_TIP;
        return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
    };
    ASSERT_TRUE(present());
    // What a restarting shell leaves: no icon.
    NOTIFYICONDATAW gone = g_trayIcon;
    Shell_NotifyIconW(NIM_DELETE, &gone);
    ASSERT_FALSE(present());
    SendMessageA(MainWindow(), RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_TRUE(present());
    EXPECT_EQ(g_trayIcon.hWnd, MainWindow());

    RemoveTrayIcon();
    EXPECT_FALSE(present());
    RemoveTrayIcon();  // a second way out finds nothing left to take away
    AddTrayIcon();
    EXPECT_TRUE(present());
}

TEST(MainWindow, TrayIconRecordIsWideWithTheFullWidthComma)
{
    MainWindow();
    EXPECT_EQ(g_trayIcon.cbSize, DWORD(NOTIFYICONDATAW_V2_SIZE));
    EXPECT_EQ(g_trayIcon.hWnd, MainWindow());
    EXPECT_EQ(g_trayIcon.uID, 1u);
    EXPECT_EQ(g_trayIcon.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(g_trayIcon.uCallbackMessage, 0x8000u);
    EXPECT_EQ(g_trayIcon.hIcon, nullptr);
    EXPECT_EQ(std::wstring(g_trayIcon.szTip), L"Vistrel\xFF0Coper ur box via TEV and Luma Display");
}

TEST(MainWindow, StatusBarAndVideoAreaFollowTheSize)
{
    HWND window = MainWindow();
    ShowWindow(window, SW_RESTORE);
    const SIZE sizes[] = {{320, 300}, {800, 600}, {200, 120}};
    int b = GetSystemMetrics(SM_CXBORDER), c = GetSystemMetrics(SM_CYBORDER), h = StatusBarHeight();
    ASSERT_GT(h, 0);
    for (const SIZE &size : sizes) {
        SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
        RECT client, bar;
        GetClientRect(window, &client);
        GetWindowRect(g_statusBar, &bar);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&bar), 2);
        EXPECT_EQ(bar.left, -b) << size.cx;
        EXPECT_EQ(bar.top, client.bottom - (c + h)) << size.cx;
        EXPECT_EQ(bar.right, client.right + b) << size.cx;
        EXPECT_EQ(bar.bottom, client.bottom + c) << size.cx;
        // The pane sits inside the frame: 2 pixels in from the sides, 1 from top and bottom.
        RECT frame, pane;
        GetClientRect(g_statusBar, &frame);
        GetWindowRect(GetDlgItem(g_statusBar, 1), &pane);
        MapWindowPoints(nullptr, g_statusBar, reinterpret_cast<POINT *>(&pane), 2);
        EXPECT_EQ(pane.left, 2);
        EXPECT_EQ(pane.top, 1);
        EXPECT_EQ(pane.right, frame.right - 2);
        EXPECT_EQ(pane.bottom, frame.bottom - 1);
    }
    ShowWindow(window, SW_SHOWMAXIMIZED);
}

TEST(MainWindow, PointerIsCapturedOverTheVideoAreaOnly)
{
    HWND window = MainWindow();
    RECT client;
    GetClientRect(window, &client);
    struct Move {
        int x, y;
        bool captured;
    };
    const Move moves[] = {
        {10, 10, true},
        {int(client.right), int(client.bottom) - 10, true},  // the last row that keeps it
        {10, int(client.bottom) - 9, false},                 // the bottom 10 pixels
        {20, 20, true},
        {-1, 20, false},
        {20, -1, false},
        {int(client.right) + 1, 20, false},
        {0, 0, true},
    };
    for (const Move &move : moves) {
        SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(move.x, move.y));
        EXPECT_EQ(GetCapture() == window, move.captured) << move.x << ", " << move.y;
    }
    // Another window taking the capture, as a menu or a dialog's button does: the next key or
    // move over the video takes it back.
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_KEYUP), UINT(WM_MOUSEMOVE)}) {
        SetCapture(other);
        ASSERT_EQ(GetCapture(), other);
        const bool move = message == WM_MOUSEMOVE;
        SendMessageA(window, message, move ? 0 : WPARAM('A'), move ? MAKELPARAM(20, 20) : 0);
        EXPECT_EQ(GetCapture(), window) << "message " << message;
    }
    DestroyWindow(other);
    ReleaseCapture();
}

TEST(MainWindow, StatusTextIsTheTextPanesText)
{
    MainWindow();
    HWND pane = GetDlgItem(g_statusBar, 1);
    const char *cases[][2] = {
        {"device: camera", "device: camera"},
        {"", ""},
        {"x=12 y=34", "x=12 y=34"},
        {nullptr, ""},
        {"100% done, %s %n stays text", "100% done, %s %n stays text"},
    };
    for (auto &c : cases) {
        SetStatusText(g_statusBar, c[0]);
        EXPECT_EQ(WindowText(pane), c[1]);
    }
}

namespace {

// Handles this thread's messages, paints and timers included, for ms milliseconds.
void Pump(DWORD ms)
{
    DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < ms) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        Sleep(1);
    }
}

// The status pane with its paints counted.
class StatusPane : public testing::Test {
protected:
    void SetUp() override
    {
        ShowWindow(MainWindow(), SW_SHOWMAXIMIZED);
        pane = GetDlgItem(g_statusBar, 1);
        paints = 0;
        original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProcedure)));
        Pump(100);
        paints = 0;
    }
    void TearDown() override { SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original)); }

    // The pane's pixels as they are on the screen now.
    std::vector<COLORREF> Pixels() const
    {
        RECT rect;
        GetClientRect(pane, &rect);
        HDC dc = GetDC(pane);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < rect.bottom; ++y)
            for (int x = 0; x < rect.right; x += 2)
                pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(pane, dc);
        return pixels;
    }
    // What painting the current text gives.
    std::vector<COLORREF> FreshPixels() const
    {
        InvalidateRect(pane, nullptr, FALSE);
        UpdateWindow(pane);
        return Pixels();
    }

    static LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        paints += message == WM_PAINT;
        return CallWindowProcA(original, window, message, wParam, lParam);
    }

    HWND pane = nullptr;
    static int paints;
    static WNDPROC original;
};

int StatusPane::paints;
WNDPROC StatusPane::original;

}  // namespace

// A burst of texts, as a fast sweep of the pointer gives: each is the pane's text at once, none is
// painted on the spot, and what the pane shows and the system holds once the burst is over is the
// last text.
TEST_F(StatusPane, ABurstIsPaintedAFewTimesAndEndsOnItsLastText)
{
    SetStatusText(g_statusBar, "before the burst");
    Pump(100);
    std::vector<COLORREF> before = Pixels();
    paints = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string text = "(" + std::to_string(i) + ", 7)";
        SetStatusText(g_statusBar, text.c_str());
        ASSERT_EQ(WindowText(pane), text);
    }
    EXPECT_EQ(0, paints) << "painted while the texts came";
    Pump(200);
    EXPECT_GE(paints, 1);
    EXPECT_LE(paints, 3);
    std::vector<COLORREF> shown = Pixels();
    EXPECT_NE(before, shown);
    EXPECT_EQ(FreshPixels(), shown);
    // The system's own copy, which other processes read, has caught up too.
    wchar_t systemCopy[64] = {};
    InternalGetWindowText(pane, systemCopy, 64);
    EXPECT_STREQ(L"(999, 7)", systemCopy);

    Pump(100);
    paints = 0;
    SetStatusText(g_statusBar, "(999, 7)");
    Pump(100);
    EXPECT_EQ(0, paints) << "an unchanged text was painted again";
}

// The system colours reach the pane, which only top-level windows hear of.
TEST_F(StatusPane, FollowsTheSystemColours)
{
    SetStatusText(g_statusBar, "colours");
    const int elements[] = {COLOR_BTNFACE, COLOR_BTNSHADOW};
    const COLORREF saved[] = {GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW)};
    const COLORREF changed[] = {RGB(0, 128, 0), RGB(255, 0, 0)};
    for (const COLORREF *colours : {changed, saved}) {
        ASSERT_TRUE(SetSysColors(2, elements, colours));
        SendMessageA(MainWindow(), WM_SYSCOLORCHANGE, 0, 0);
        Pump(100);
        HDC dc = GetDC(pane);
        RECT rect;
        GetClientRect(pane, &rect);
        EXPECT_EQ(colours[1], GetPixel(dc, 0, 0)) << "the shadow line";
        EXPECT_EQ(colours[0], GetPixel(dc, rect.right - 3, rect.bottom / 2)) << "the face behind the text";
        ReleaseDC(pane, dc);
    }
}

// The DPI the platform shows this program's windows at, which Wine takes from the prefix's
// LogPixels; a run that sets VISTREL_TEST_DPI checks that it took.
int SystemDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (const char *expected = getenv("VISTREL_TEST_DPI")) {
        EXPECT_EQ(atoi(expected), dpi);
    }
    return dpi;
}

// Sizes given in pixels at 96 DPI grow with the DPI: the status font, and with it the bar, and
// the full-screen note; a change of DPI, as moving the window to another monitor brings, remakes
// the font and lays the window out again.
TEST(MainWindow, SizesFollowTheDpi)
{
    HWND window = MainWindow();
    ShowWindow(window, SW_RESTORE);
    const int dpi = SystemDpi();
    const int height = StatusBarHeight();
    // The Helv font's cell is 12 pixels at 96 DPI, and the bar half as high again.
    EXPECT_NEAR(height, 18 * dpi / 96, 2) << dpi;
    RECT rect;
    GetWindowRect(window, &rect);
    for (int to : {2 * dpi, dpi}) {
        SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&rect));
        // Fonts do not scale to the pixel: within a quarter of the height scaled.
        EXPECT_NEAR(StatusBarHeight() * dpi / to, height, height / 4) << to;
        RECT client, bar;
        GetClientRect(window, &client);
        GetWindowRect(g_statusBar, &bar);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&bar), 2);
        EXPECT_EQ(bar.top, client.bottom - (GetSystemMetrics(SM_CYBORDER) + StatusBarHeight())) << to;
    }
    EXPECT_EQ(height, StatusBarHeight());

    EnterFullScreen(window);
    RECT note = {};
    EXPECT_TRUE(GetWindowRect(FullScreenHint(), &note));
    EXPECT_EQ(320 * dpi / 96, note.right - note.left);
    EXPECT_EQ(32 * dpi / 96, note.bottom - note.top);
    EXPECT_EQ(40 * dpi / 96, note.top);
    LeaveFullScreen(window);
    ShowWindow(window, SW_SHOWMAXIMIZED);
}

TEST(MainWindow, ErrorBoxShowsAtMost2046Characters)
{
    MainWindow();
    struct Case {
        size_t length;
        size_t shown;
    };
    const Case cases[] = {{10, 10}, {2046, 2046}, {2047, 2046}, {3000, 2046}};
    for (const Case &c : cases) {
        std::string text;
        for (size_t i = 0; i < c.length; ++i)
            text += char('a' + i % 26);
        BoxAnswerer answer;
        EXPECT_EQ(ShowErrorBox("%s", text.c_str()), IDOK);
        const std::vector<std::string> &texts = answer.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.length;
        EXPECT_EQ(texts[0], text.substr(0, c.shown)) << c.length;
    }
}

TEST(MainWindow, DialogCommandsOpenTheirDialogsModal)
{
    struct Case {
        UINT command;
        int button;  // that closes it
        const char *caption;
        std::vector<std::string> texts;  // of its static controls, when looked at
    };
    const Case cases[] = {
        {ID_HELP_ABOUT, IDOK, "About Vistrel...",
         {"Vistrel - Yet another remote desktop using TEV and LumaDisplay", "Version " VISTREL_PROJECT_VERSION}},
        {ID_HELP_ABOUT, IDCANCEL, "About Vistrel...",
         {"Vistrel - Yet another remote desktop using TEV and LumaDisplay", "Version " VISTREL_PROJECT_VERSION}},
        {ID_TEV_QUERY, IDCANCEL, "Health Check", {}},
        {ID_DEV_SEND_KEY_EVENT, IDCANCEL, "Customize KeyPack To Send(scan code)", {}},
    };
    for (const Case &c : cases) {
        BoxAnswerer answer(c.button);
        SendMessageA(MainWindow(), WM_COMMAND, c.command, 0);
        EXPECT_EQ(answer.Caption(), c.caption) << c.command;
        if (!c.texts.empty()) {
            EXPECT_EQ(answer.Texts(), c.texts) << c.command;
        }
    }
}

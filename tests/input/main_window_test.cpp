// Input delivered to the real main window reaches the simulated TEV as exactly the reports it stands for.
#include "dialog_script.h"
#include "input_resource.h"
#include "keycode_dialogs.h"
#include "keycodes.h"
#include "keycodes_resource.h"
#include "support_fixture.h"
#include "input_fixture.h"
#include "input_modes.h"
#include "key_tables.h"
#include "keycode_store.h"
#include "mouse_math.h"
#include "window_session.h"
#include "shell.h"
#include "shell_fixture.h"
#include "shell_resource.h"
#include "target_layout.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using inputtest::FreshKeycodeStore;
using inputtest::KeyCase;
using inputtest::MainWindowSession;
using inputtest::Message;
using Lines = std::vector<std::string>;

const char kNoKeys[] = "kb 00 00 00 00 00 00 00 00";
const char kPause[] = "pause 100";
const int kLeftShift = 0xA0, kLeftCtrl = 0xA2, kLeftAlt = 0xA4, kRightAlt = 0xA5;

Message Command(WPARAM id)
{
    return {WM_COMMAND, id, 0};
}

// The real window, its status bar and its commands; key states and pauses come from the test's tables.
class MainWindowInput : public MainWindowSession {
protected:
    void SetUp() override
    {
        MainWindowSession::SetUp();
        events().clear();
    }
    Lines Deliver(const std::vector<Message> &messages)
    {
        sim->record = tevsim::Record();
        events().clear();
        for (const Message &m : messages)
            SendMessageA(window, m.message, m.wparam, m.lparam);
        return Transcript();
    }
    // The absolute report for a pointer at x, y of the client area, as the area measures now.
    std::string Absolute(int x, int y, int divisor) const
    {
        RECT client;
        GetClientRect(window, &client);
        int width = client.right, height = client.bottom - 10;
        if (x > width)
            x = width;
        if (y > height - ::StatusBarHeight())
            y = height - ::StatusBarHeight();
        char text[64];
        snprintf(text, sizeof text, "abs 00 %d %d 0", AbsoluteCoordinate(double(x) / width, divisor),
                 AbsoluteCoordinate(double(y) / height, divisor));
        return text;
    }

};

TEST_F(MainWindowInput, KeyboardMessagesAndHotKeys)
{
    g_inputOptions = {0, 0, 0};  // as the classic console sends them
    const KeyCase cases[] = {
        {"A pressed and released", {}, {}, {{WM_KEYDOWN, 'A', 0x1E0001}, {WM_KEYUP, 'A', 0xC01E0001}},
         {"kb 00 00 04 00 00 00 00 00", kNoKeys}},
        {"left Shift, then 2", {}, {kLeftShift}, {{WM_KEYDOWN, VK_SHIFT, 0}, {WM_KEYDOWN, '2', 0}},
         {"kb 02 00 00 00 00 00 00 00", "kb 02 00 1f 00 00 00 00 00"}},
        {"right Ctrl with Delete", {0xA3}, {}, {{WM_KEYDOWN, VK_DELETE, 0}}, {"kb 10 00 4c 00 00 00 00 00"}},
        {"a second key replaces the first", {}, {}, {{WM_KEYDOWN, 'A', 0}, {WM_KEYDOWN, 'B', 0}},
         {"kb 00 00 04 00 00 00 00 00", "kb 00 00 05 00 00 00 00 00"}},
        {"Print Screen and the menu key send no key", {}, {}, {{WM_KEYDOWN, VK_SNAPSHOT, 0}, {WM_KEYDOWN, VK_APPS, 0}},
         {kNoKeys, kNoKeys}},
        {"keypad 5 and main 5", {}, {}, {{WM_KEYDOWN, VK_NUMPAD5, 0}, {WM_KEYDOWN, '5', 0}},
         {"kb 00 00 5d 00 00 00 00 00", "kb 00 00 22 00 00 00 00 00"}},
        // Without the Alt context bit, so that the window's default handling does not close it.
        {"Alt with F4, then the release of everything", {}, {kLeftAlt},
         {{WM_SYSKEYDOWN, VK_F4, 0}, {WM_SYSKEYUP, VK_F4, 0}, {WM_KEYUP, VK_MENU, 0}},
         {"kb 04 00 3d 00 00 00 00 00", kNoKeys}},
        {"right Alt with Tab", {}, {kRightAlt}, {{WM_SYSKEYDOWN, VK_TAB, 0}}, {"kb 40 00 2b 00 00 00 00 00"}},
        {"hot key Ctrl+Alt+Del", {kLeftCtrl}, {kLeftShift}, {Command(40010)}, {"kb 05 00 4c 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Win", {}, {}, {Command(40016)}, {"kb 08 00 00 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Win + D", {}, {}, {Command(40017)}, {"kb 08 00 07 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Win + E", {}, {}, {Command(40018)}, {"kb 08 00 08 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Win + I", {}, {}, {Command(40019)}, {"kb 08 00 0c 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Win + L", {}, {}, {Command(40020)}, {"kb 08 00 0f 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Win + M", {}, {}, {Command(40021)}, {"kb 08 00 10 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Win + P", {}, {}, {Command(40022)}, {"kb 08 00 13 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Win + R", {}, {}, {Command(40023)}, {"kb 08 00 15 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Win + Tab", {}, {}, {Command(40024)}, {"kb 08 00 2b 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Win + X", {}, {}, {Command(40025)}, {"kb 08 00 1b 00 00 00 00 00", kPause, kNoKeys}},
        {"hot key Alt + Tab", {}, {}, {Command(40026)}, {"kb 04 00 2b 00 00 00 00 00", kPause, kNoKeys}},
    };
    for (const KeyCase &c : cases) {
        keys() = inputtest::HeldKeys{c.held, c.heldNow};
        memset(controller.keyboard_report, 0, kReportSize);
        EXPECT_EQ(c.reports, Deliver(c.messages)) << c.name;
    }
}

TEST_F(MainWindowInput, MouseMessagesAndDeveloperCommands)
{
    LPARAM at = MAKELPARAM(100, 50);
    struct Case {
        const char *name;
        int32_t absolute, switchOs;
        std::vector<Message> messages;
        Lines reports;
    } cases[] = {
        {"absolute move, half range", 1, 0, {{WM_MOUSEMOVE, 0, at}}, {Absolute(100, 50, 2)}},
        {"absolute move, full range", 1, 1, {{WM_MOUSEMOVE, 0, at}}, {Absolute(100, 50, 1)}},
        {"absolute move to the far corner stays in range", 1, 1, {{WM_MOUSEMOVE, 0, MAKELPARAM(30000, 30000)}},
         {Absolute(30000, 30000, 1)}},
        {"left press twice, release once", 1, 0, {{WM_LBUTTONDOWN, MK_LBUTTON, at}, {WM_LBUTTONUP, 0, at}},
         {"rel 01 0 0 0", "rel 01 0 0 0", "rel 00 0 0 0"}},
        {"left double click", 1, 0, {{WM_LBUTTONDBLCLK, MK_LBUTTON, at}}, {"rel 01 0 0 0"}},
        {"right press and release", 1, 0, {{WM_RBUTTONDOWN, MK_RBUTTON, at}, {WM_RBUTTONUP, 0, at}},
         {"rel 02 0 0 0", "rel 00 0 0 0"}},
        {"right double click is a right press", 1, 0, {{WM_RBUTTONDBLCLK, MK_RBUTTON, at}, {WM_RBUTTONUP, 0, at}},
         {"rel 02 0 0 0", "rel 00 0 0 0"}},
        {"middle press and release", 1, 0, {{WM_MBUTTONDOWN, MK_MBUTTON, at}, {WM_MBUTTONUP, 0, at}},
         {"rel 04 0 0 0", "rel 00 0 0 0"}},
        {"middle double click is a middle press", 1, 0, {{WM_MBUTTONDBLCLK, MK_MBUTTON, at}, {WM_MBUTTONUP, 0, at}},
         {"rel 04 0 0 0", "rel 00 0 0 0"}},
        {"wheel, three notches down", 1, 0, {{WM_MOUSEWHEEL, MAKEWPARAM(0, -360), at}}, {"rel 00 0 0 -1"}},
        {"relative move", 0, 0, {{WM_MOUSEMOVE, 0, MAKELPARAM(0, 0)}}, {"rel 00 0 0 0"}},
        {"Mouse To Zero, absolute", 1, 0, {Command(32790)}, {"abs 00 10 0 0"}},
        {"Mouse To Zero, relative", 0, 0, {Command(32790)}, Lines(10, "rel 00 -127 -127 0")},
        {"extra buttons and the horizontal wheel send nothing", 1, 0,
         {{WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), at}, {0x020E, MAKEWPARAM(0, 120), at}}, {}},
    };
    g_mapToVideo = 0;  // the classic mapping
    for (const Case &c : cases) {
        g_absoluteMode = c.absolute;
        g_switchOs = c.switchOs;
        memset(controller.mouse_report, 0, kReportSize);
        controller.last_x = controller.last_y = 0;
        EXPECT_EQ(c.reports, Deliver(c.messages)) << c.name;
    }
}

// Handles this thread's messages other than the mouse's, which the real pointer would add to.
void PumpAllButMouse()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, WM_MOUSEFIRST - 1, PM_REMOVE) ||
           PeekMessageA(&message, nullptr, WM_MOUSELAST + 1, 0xFFFFFFFF, PM_REMOVE))
        DispatchMessageA(&message);
}

// A fast sweep: 1,000 moves a millisecond apart, with the window's paints and timers handled
// between them. Every one reaches the TEV, in order, and the status bar ends on the last position.
TEST_F(MainWindowInput, ASweepOfMovesArrivesWholeAndTheStatusEndsOnTheLast)
{
    g_mapToVideo = 0;
    g_switchOs = 1;
    // What the window still has to do (its placement among it) is done before the sweep.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 100; Sleep(1))
        PumpAllButMouse();
    RECT client;
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom - 10;
    const int across = width - 20, down = height - ::StatusBarHeight() - 20;
    ASSERT_GT(across, 0);
    ASSERT_GT(down, 0);
    LARGE_INTEGER frequency, now, next;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&next);
    Lines want;
    int x = 0, y = 0;
    for (int i = 0; i < 1000; ++i) {
        x = 10 + i % across;
        y = 10 + i * down / 1000;
        want.push_back(Absolute(x, y, 1));
        SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        next.QuadPart += frequency.QuadPart / 1000;
        do {
            PumpAllButMouse();
            QueryPerformanceCounter(&now);
        } while (now.QuadPart < next.QuadPart);
    }
    for (DWORD start = GetTickCount(); GetTickCount() - start < 100; Sleep(1))
        PumpAllButMouse();
    EXPECT_EQ(want, Transcript());
    GetClientRect(window, &client);
    ASSERT_EQ(width, client.right) << "the window changed size during the sweep";
    char status[96];
    snprintf(status, sizeof status, "(%d, %d) -> (%d, %d)  W = %d  H = %d", x, y,
             AbsoluteCoordinate(double(x) / width, 1), AbsoluteCoordinate(double(y) / height, 1), width, height);
    EXPECT_EQ(status, shelltest::WindowText(GetDlgItem(g_statusBar, 1)));
    ReleaseCapture();
}

// With MapToVideo and no video yet, the area above the real status bar maps onto the whole
// range: a grid of points across it, the status bar and outside, each read back as a 1920 x 1080
// target reads it (px = v x 1920 / 65536, truncated), lands on the target pixels the local pixel
// stands for.
TEST_F(MainWindowInput, MapToVideoPutsTheTargetPointerUnderTheLocalOne)
{
    g_mapToVideo = 1;
    g_switchOs = 1;
    RECT client;
    GetClientRect(window, &client);
    const int width = client.right, height = client.bottom - ::StatusBarHeight() - GetSystemMetrics(SM_CYBORDER);
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 100);
    const int target[2] = {1920, 1080}, shown[2] = {width, height};
    int worst = 0;
    for (int x = -20; x <= client.right + 20; x += 7)
        for (int y = -20; y <= client.bottom + 20; y += 11) {
            Lines sent = Deliver({{WM_MOUSEMOVE, 0, MAKELPARAM(x, y)}});
            ASSERT_EQ(1u, sent.size()) << x << ", " << y;
            int X, Y;
            ASSERT_EQ(2, sscanf(sent[0].c_str(), "abs 00 %d %d 0", &X, &Y)) << sent[0];
            const int local[2] = {std::min(std::max(x, 0), width - 1), std::min(std::max(y, 0), height - 1)};
            const int coordinate[2] = {X, Y};
            for (int axis = 0; axis < 2; ++axis) {
                int px = int(int64_t(coordinate[axis]) * target[axis] / 65536);
                int first = int(int64_t(local[axis]) * target[axis] / shown[axis]);
                int last = std::max(first, int((int64_t(local[axis] + 1) * target[axis] + shown[axis] - 1) / shown[axis]) - 1);
                worst = std::max({worst, first - px, px - last});
            }
        }
    EXPECT_EQ(0, worst);
    // The corners of the area reach the target's corners.
    EXPECT_EQ(Lines{"abs 00 0 0 0"}, Deliver({{WM_MOUSEMOVE, 0, MAKELPARAM(0, 0)}}));
    EXPECT_EQ(Lines{"abs 00 65535 65535 0"}, Deliver({{WM_MOUSEMOVE, 0, MAKELPARAM(width - 1, height - 1)}}));
}

// Ctrl+Alt+Enter: full screen on the window's monitor and back to where and as the window was.
// The chord (its press, repeat and release, with or without Alt's system-key messages) never
// reaches the target; other keys and the mouse do meanwhile.
TEST_F(MainWindowInput, CtrlAltEnterEntersAndLeavesFullScreenAndIsNeverSent)
{
    g_mapToVideo = 1;
    g_switchOs = 1;
    RECT before;
    GetWindowRect(window, &before);
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE), exStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
    const HMENU menu = GetMenu(window);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT &screen = monitor.rcMonitor;

    keys() = inputtest::HeldKeys{{}, {VK_CONTROL, VK_MENU}};
    EXPECT_EQ(Lines{}, Deliver({{WM_KEYDOWN, VK_RETURN, 0x1C0001}, {WM_KEYDOWN, VK_RETURN, 0x401C0001},
                                {WM_KEYUP, VK_RETURN, LPARAM(0xC01C0001u)}}));
    ASSERT_TRUE(IsFullScreen());
    RECT now, client;
    GetWindowRect(window, &now);
    GetClientRect(window, &client);
    EXPECT_TRUE(EqualRect(&now, &screen));
    EXPECT_EQ(screen.right - screen.left, client.right);
    EXPECT_EQ(screen.bottom - screen.top, client.bottom);
    EXPECT_EQ(nullptr, GetMenu(window));
    EXPECT_FALSE(IsWindowVisible(g_statusBar));
    EXPECT_TRUE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongPtrA(window, GWL_STYLE) & WS_CAPTION);
    ASSERT_TRUE(FullScreenHint());
    EXPECT_TRUE(IsWindowVisible(FullScreenHint()));
    EXPECT_EQ("Ctrl+Alt+Enter leaves full screen", shelltest::WindowText(FullScreenHint()));

    // Keys, Enter alone among them, and the mouse go on to the target; the pointer maps the
    // whole monitor, there being no video yet.
    keys() = inputtest::HeldKeys{};
    EXPECT_EQ((Lines{"kb 00 00 04 00 00 00 00 00", kNoKeys, "kb 00 00 28 00 00 00 00 00", kNoKeys}),
              Deliver({{WM_KEYDOWN, 'A', 0x1E0001}, {WM_KEYUP, 'A', LPARAM(0xC01E0001u)},
                       {WM_KEYDOWN, VK_RETURN, 0x1C0001}, {WM_KEYUP, VK_RETURN, LPARAM(0xC01C0001u)}}));
    EXPECT_EQ((Lines{"abs 00 65535 65535 0", "abs 00 0 0 0"}),
              Deliver({{WM_MOUSEMOVE, 0, MAKELPARAM(client.right - 1, client.bottom - 1)},
                       {WM_MOUSEMOVE, 0, MAKELPARAM(0, 0)}}));

    keys() = inputtest::HeldKeys{{}, {VK_CONTROL, VK_MENU}};
    EXPECT_EQ(Lines{}, Deliver({{WM_SYSKEYDOWN, VK_RETURN, 0x201C0001}, {WM_SYSKEYUP, VK_RETURN, LPARAM(0xE01C0001u)}}));
    EXPECT_FALSE(IsFullScreen());
    GetWindowRect(window, &now);
    EXPECT_TRUE(EqualRect(&now, &before));
    EXPECT_EQ(style, GetWindowLongPtrA(window, GWL_STYLE));
    EXPECT_EQ(exStyle, GetWindowLongPtrA(window, GWL_EXSTYLE));
    EXPECT_EQ(menu, GetMenu(window));
    EXPECT_TRUE(IsWindowVisible(g_statusBar));

    // The Video menu's item enters it too.
    keys() = inputtest::HeldKeys{};
    EXPECT_EQ(Lines{}, Deliver({Command(ID_VIDEO_FULL_SCREEN)}));
    EXPECT_TRUE(IsFullScreen());
    LeaveFullScreen(window);
    GetWindowRect(window, &now);
    EXPECT_TRUE(EqualRect(&now, &before));
}

TEST_F(MainWindowInput, TestMouseWalksAndReturns)
{
    g_absoluteMode = 1;
    Lines sent = Deliver({Command(32789)});
    ASSERT_EQ(2001u, sent.size());
    EXPECT_EQ(Lines(1000, "pause 1000"), [&] {
        Lines pauses;
        for (const std::string &line : sent)
            if (line.rfind("pause", 0) == 0)
                pauses.push_back(line);
        return pauses;
    }());
    EXPECT_EQ("abs 00 10 0 0", sent.back());
}

TEST_F(MainWindowInput, LedItemsSendWhileASessionIsOpen)
{
    EXPECT_EQ((Lines{"command 01", "command 01"}), Deliver({Command(32786), Command(32787)}));
    EXPECT_EQ(0x01, tevsim::request_of(0)[2]);
    EXPECT_EQ(0x00, tevsim::request_of(1)[2]);
    SendMessageA(window, WM_COMMAND, 32788, 0);
    EXPECT_EQ(Lines{}, Deliver({Command(32786), Command(32787)}));
}

TEST_F(MainWindowInput, WithTheSessionClosedNothingIsSent)
{
    SendMessageA(window, WM_COMMAND, 32788, 0);  // TEV > Close
    // The hot key's hold is the command's own, with or without a session.
    EXPECT_EQ(Lines{kPause}, Deliver({{WM_KEYDOWN, 'A', 0}, {WM_KEYUP, 'A', 0}, Command(40010), {WM_MOUSEMOVE, 0, 0},
                                      {WM_LBUTTONDOWN, 0, 0}, Command(32790)}));
}

TEST_F(MainWindowInput, QueryOpensTheHealthCheckOnTheSession)
{
    std::string version, firstRegister;
    suptest::Script()
        .Then([&] {
            HWND dialog = suptest::FindBox("Health Check");
            if (dialog) {
                version = suptest::WindowText(GetDlgItem(dialog, IDC_HEALTH_VERSION));
                firstRegister = suptest::WindowText(GetDlgItem(dialog, IDC_HEALTH_REGISTERS));
            }
            return dialog != nullptr;
        })
        .Click("Health Check", IDCANCEL)
        .Run([&] { SendMessageA(window, WM_COMMAND, 32783, 0); });  // TEV > Query
    EXPECT_EQ("2.1.7", version);
    EXPECT_EQ("de ad be ef ", firstRegister);
}

TEST_F(MainWindowInput, SendKeyEventSendsTheGrid)
{
    const char *kKeyPack = "Customize KeyPack To Send(scan code)";
    suptest::Script()
        .Then([&] {
            HWND dialog = suptest::FindBox(kKeyPack);
            if (dialog) {
                SetDlgItemTextA(dialog, IDC_KEYPACK_FIRST, "2");
                SetDlgItemTextA(dialog, IDC_KEYPACK_FIRST + 2, "4");
            }
            return dialog != nullptr;
        })
        .Click(kKeyPack, IDOK)
        .Click(kKeyPack, IDCANCEL)
        .Run([&] { SendMessageA(window, WM_COMMAND, 32791, 0); });  // Developer > Send KeyEvent(HEX ScanCode)
    EXPECT_EQ((Lines{"kb 02 00 04 00 00 00 00 00", kPause, kNoKeys, kPause, kNoKeys, kPause, kNoKeys, kPause}),
              Transcript());
}

// The "KeyCode" command opens the key code manager on the real store; a shortcut added there
// types its text at once, and the dialogs' messages come in the program's own error box.
TEST_F(MainWindowInput, KeyCodeCommandAddsAShortcutThatTypesAtOnce)
{
    FreshKeycodeStore();
    LoadKeycodeShortcuts();
    const char kManage[] = "Manage Keycodes", kAdd[] = "Add KeyCode";
    std::string refusal;
    auto fill = [&](const char *name, bool ctrl) {
        return [=] {
            HWND dialog = suptest::FindBox(kAdd);
            if (!dialog)
                return false;
            SetDlgItemTextA(dialog, IDC_ADD_NAME, name);
            SetDlgItemTextA(dialog, IDC_ADD_TEXT, "hi");
            CheckDlgButton(dialog, IDC_ADD_CTRL, ctrl ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(dialog, IDC_ADD_ALT, BST_CHECKED);
            LRESULT item = SendDlgItemMessageA(dialog, IDC_ADD_KEY, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("J"));
            SendDlgItemMessageA(dialog, IDC_ADD_KEY, CB_SETCURSEL, WPARAM(item), 0);
            return PostMessageA(dialog, WM_COMMAND, IDOK, 0) != 0;
        };
    };
    suptest::Script()
        .Click(kManage, IDC_KEYCODE_ADD)
        .Then(fill("", true))  // no name: refused, in the program's box titled "Error"
        .Then(suptest::ReadBox("Error", &refusal))
        .Then(fill("greeting", true))
        .Then([&] { return !suptest::FindBox(kAdd); })
        .Click(kManage, IDCANCEL)
        .Run([&] { SendMessageA(window, WM_COMMAND, 32792, 0); });  // TEV > KeyCode
    EXPECT_EQ("Please Check At Least One Key And Sepcial Key!", refusal);
    ASSERT_EQ(1u, g_keycodes.size());

    keys() = inputtest::HeldKeys{{kLeftCtrl, kLeftAlt}, {VK_CONTROL, VK_MENU, kLeftCtrl, kLeftAlt}};
    memset(controller.keyboard_report, 0, kReportSize);
    Lines sent = Deliver({{WM_KEYDOWN, 'J', 0x240001}});
    Lines want = {"kb 00 00 0b 00 00 00 00 00", kPause, kNoKeys, kPause, "kb 00 00 0c 00 00 00 00 00", kPause,
                  kNoKeys, kPause, kNoKeys, kPause, kNoKeys, kPause, "kb 01 00 0d 00 00 00 00 00"};
    EXPECT_EQ(want, sent);
    g_keycodes.clear();
}

// The item of a submenu by its text; 0 when there is none.
UINT ItemOf(HMENU menu, const char *text)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char item[64] = {};
        GetMenuStringA(menu, UINT(i), item, sizeof item, MF_BYPOSITION);
        if (strcmp(item, text) == 0)
            return GetMenuItemID(menu, i);
    }
    return 0;
}

bool Checked(HMENU menu, UINT item, UINT by)
{
    return (GetMenuState(menu, item, by) & MF_CHECKED) != 0;
}

// TEV > Target Keyboard: a pick is checked, written to vistrel.cfg at once (read back by the
// system's own profile reader), said in the status bar and used by the next character typed.
TEST_F(MainWindowInput, TargetKeyboardMenuPicksSavesAndTypes)
{
    FreshKeycodeStore();
    SendMessageA(window, WM_INITMENU, WPARAM(GetMenu(window)), 0);
    HMENU menu = GetSubMenu(shelltest::Submenu(MENU_TEV), TEV_TARGET_KEYBOARD_POSITION);
    char title[64] = {};
    GetMenuStringA(shelltest::Submenu(MENU_TEV), TEV_TARGET_KEYBOARD_POSITION, title, sizeof title, MF_BYPOSITION);
    EXPECT_STREQ("Target Keyboard", title);
    ASSERT_EQ(3, GetMenuItemCount(menu));
    const char *systems[] = {"Windows", "macOS", "Linux"};
    const TargetOs oses[] = {TargetOs::Windows, TargetOs::MacOs, TargetOs::Linux};
    UINT last = 0;
    for (int s = 0; s < 3; ++s) {
        GetMenuStringA(menu, UINT(s), title, sizeof title, MF_BYPOSITION);
        EXPECT_STREQ(systems[s], title);
        HMENU layouts = GetSubMenu(menu, s);
        for (int i = 0; i < GetMenuItemCount(layouts); ++i) {
            char expected[64];
            snprintf(expected, sizeof expected, "%s (%s)", TargetLayoutDescription(oses[s], TargetLayoutName(oses[s], size_t(i))),
                     TargetLayoutName(oses[s], size_t(i)));
            GetMenuStringA(layouts, UINT(i), title, sizeof title, MF_BYPOSITION);
            EXPECT_STREQ(expected, title);
            last = GetMenuItemID(layouts, i);
        }
        EXPECT_EQ(nullptr, TargetLayoutName(oses[s], size_t(GetMenuItemCount(layouts))));
    }
    EXPECT_LE(last, UINT(ID_TARGET_KEYBOARD_LAST));
    EXPECT_TRUE(Checked(menu, 0, MF_BYPOSITION));
    EXPECT_TRUE(Checked(GetSubMenu(menu, 0), ItemOf(GetSubMenu(menu, 0), "US (us)"), MF_BYCOMMAND));

    struct Pick {
        int system;
        const char *item, *status, *os, *layout, *text;
        Lines typed;
    } picks[] = {
        // @ is Option+L on the German Mac layout.
        {1, "German (de)", "Target keyboard: German (de) on macOS", "macos", "de", "@",
         {"kb 04 00 0f 00 00 00 00 00", kPause, "kb 04 00 00 00 00 00 00 00", kPause, "kb 04 00 00 00 00 00 00 00",
          kPause, kNoKeys, kPause}},
        // ~ is a dead key on Spanish Windows: AltGr+4, then space.
        {0, "Spanish (es)", "Target keyboard: Spanish (es) on Windows", "windows", "es", "~",
         {"kb 40 00 21 00 00 00 00 00", kPause, "kb 40 00 00 00 00 00 00 00", kPause, "kb 00 00 2c 00 00 00 00 00",
          kPause, kNoKeys, kPause, kNoKeys, kPause, kNoKeys, kPause}},
    };
    // Each text is typed as a key code, its terminating zero a press and a release without a key.
    for (const Pick &p : picks) {
        const UINT id = ItemOf(GetSubMenu(menu, p.system), p.item);
        ASSERT_NE(0u, id) << p.item;
        EXPECT_EQ(Lines{}, Deliver({Command(id)})) << p.item;
        EXPECT_EQ(p.status, shelltest::WindowText(GetDlgItem(g_statusBar, 1)));
        char os[32] = {}, layout[32] = {};
        GetPrivateProfileStringA("Keyboard", "TargetOs", "", os, sizeof os, g_settings.path);
        GetPrivateProfileStringA("Keyboard", "TargetLayout", "", layout, sizeof layout, g_settings.path);
        EXPECT_STREQ(p.os, os);
        EXPECT_STREQ(p.layout, layout);
        SendMessageA(window, WM_INITMENU, WPARAM(GetMenu(window)), 0);
        menu = GetSubMenu(shelltest::Submenu(MENU_TEV), TEV_TARGET_KEYBOARD_POSITION);
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(s == p.system, Checked(menu, UINT(s), MF_BYPOSITION)) << p.item << " " << systems[s];
        EXPECT_TRUE(Checked(GetSubMenu(menu, p.system), ItemOf(GetSubMenu(menu, p.system), p.item), MF_BYCOMMAND));
        EXPECT_FALSE(Checked(GetSubMenu(menu, p.system), ItemOf(GetSubMenu(menu, p.system), "US (us)"), MF_BYCOMMAND));
        sim->record = tevsim::Record();
        events().clear();
        EXPECT_EQ(1, controller.TypeText(p.text));
        EXPECT_EQ(p.typed, Transcript()) << p.item;
    }
    SelectTarget(TargetOs::Windows, "us");
}

// A key code with a character the target layout cannot type is refused when its shortcut is
// pressed: the program's box says where the characters that cannot be typed stand (never what
// they are), and nothing at all is sent, the key included. On a layout that can type every character it is typed, the key after it.
TEST_F(MainWindowInput, KeyCodeTheLayoutCannotTypeIsRefusedWithNothingSent)
{
    ASSERT_EQ(1252u, GetACP());
    inputtest::StoreKeycodes({{1, 1, 'J', "p\xe9\xe9k\xf1"}});
    struct Case {
        const char *layout;
        const char *refusal;  // nullptr: typed
    } cases[] = {
        {"us", "Key code not typed: the us target layout cannot type 3 of its characters (places 2, 3, 5)."},
        {"de", "Key code not typed: the de target layout cannot type 1 of its characters (places 5)."},
        {"jp", "Key code not typed: the jp target layout cannot type 3 of its characters (places 2, 3, 5)."},
        {"es", nullptr},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SelectTargetLayout(c.layout));
        keys() = inputtest::HeldKeys{{kLeftCtrl, kLeftAlt}, {VK_CONTROL, VK_MENU, kLeftCtrl, kLeftAlt}};
        memset(controller.keyboard_report, 0, kReportSize);
        std::string refusal;
        Lines sent;
        auto press = [&] { sent = Deliver({{WM_KEYDOWN, 'J', 0x240001}}); };
        if (c.refusal)
            suptest::Script().Then(suptest::ReadBox("Error", &refusal)).Run(press);
        else
            press();
        SelectTargetLayout("us");
        if (c.refusal) {
            EXPECT_EQ(c.refusal, refusal);
            EXPECT_EQ(Lines{}, sent) << c.layout;
        } else {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ("kb 01 00 0d 00 00 00 00 00", sent.back());
            EXPECT_EQ("kb 00 00 13 00 00 00 00 00", sent.front());
        }
    }
    g_keycodes.clear();
}

// A key of a physical keyboard: its virtual key under the operator's layout, its scan code
// (0xE0xx for extended keys) and what the target must get: its usage or its modifier bit.
struct PhysicalKey {
    const char *name;
    WORD vk, scan;
    uint8_t usage, modifier;
};

LPARAM KeyLParam(const PhysicalKey &k, bool release)
{
    LPARAM lParam = LPARAM(1 | (k.scan & 0xFF) << 16 | ((k.scan >> 8) == 0xE0 ? 1 << 24 : 0));
    return release ? lParam | LPARAM(0xC0000000u) : lParam;
}

// The 105 keys of an ISO keyboard with the US layout's virtual keys.
const PhysicalKey kIsoKeys[] = {
    {"Esc", 0x1B, 0x01, 0x29, 0}, {"F1", 0x70, 0x3B, 0x3A, 0}, {"F2", 0x71, 0x3C, 0x3B, 0},
    {"F3", 0x72, 0x3D, 0x3C, 0}, {"F4", 0x73, 0x3E, 0x3D, 0}, {"F5", 0x74, 0x3F, 0x3E, 0},
    {"F6", 0x75, 0x40, 0x3F, 0}, {"F7", 0x76, 0x41, 0x40, 0}, {"F8", 0x77, 0x42, 0x41, 0},
    {"F9", 0x78, 0x43, 0x42, 0}, {"F10", 0x79, 0x44, 0x43, 0}, {"F11", 0x7A, 0x57, 0x44, 0},
    {"F12", 0x7B, 0x58, 0x45, 0}, {"Print Screen", 0x2C, 0xE037, 0x46, 0}, {"Scroll Lock", 0x91, 0x46, 0x47, 0},
    {"Pause", 0x13, 0x45, 0x48, 0},
    {"`", 0xC0, 0x29, 0x35, 0}, {"1", '1', 0x02, 0x1E, 0}, {"2", '2', 0x03, 0x1F, 0}, {"3", '3', 0x04, 0x20, 0},
    {"4", '4', 0x05, 0x21, 0}, {"5", '5', 0x06, 0x22, 0}, {"6", '6', 0x07, 0x23, 0}, {"7", '7', 0x08, 0x24, 0},
    {"8", '8', 0x09, 0x25, 0}, {"9", '9', 0x0A, 0x26, 0}, {"0", '0', 0x0B, 0x27, 0}, {"-", 0xBD, 0x0C, 0x2D, 0},
    {"=", 0xBB, 0x0D, 0x2E, 0}, {"Backspace", 0x08, 0x0E, 0x2A, 0},
    {"Tab", 0x09, 0x0F, 0x2B, 0}, {"Q", 'Q', 0x10, 0x14, 0}, {"W", 'W', 0x11, 0x1A, 0}, {"E", 'E', 0x12, 0x08, 0},
    {"R", 'R', 0x13, 0x15, 0}, {"T", 'T', 0x14, 0x17, 0}, {"Y", 'Y', 0x15, 0x1C, 0}, {"U", 'U', 0x16, 0x18, 0},
    {"I", 'I', 0x17, 0x0C, 0}, {"O", 'O', 0x18, 0x12, 0}, {"P", 'P', 0x19, 0x13, 0}, {"[", 0xDB, 0x1A, 0x2F, 0},
    {"]", 0xDD, 0x1B, 0x30, 0}, {"Enter", 0x0D, 0x1C, 0x28, 0},
    {"Caps Lock", 0x14, 0x3A, 0x39, 0}, {"A", 'A', 0x1E, 0x04, 0}, {"S", 'S', 0x1F, 0x16, 0},
    {"D", 'D', 0x20, 0x07, 0}, {"F", 'F', 0x21, 0x09, 0}, {"G", 'G', 0x22, 0x0A, 0}, {"H", 'H', 0x23, 0x0B, 0},
    {"J", 'J', 0x24, 0x0D, 0}, {"K", 'K', 0x25, 0x0E, 0}, {"L", 'L', 0x26, 0x0F, 0}, {";", 0xBA, 0x27, 0x33, 0},
    {"'", 0xDE, 0x28, 0x34, 0}, {"# beside Enter", 0xDC, 0x2B, 0x31, 0},
    {"left Shift", 0x10, 0x2A, 0, 0x02}, {"the key beside left Shift", 0xE2, 0x56, 0x64, 0},
    {"Z", 'Z', 0x2C, 0x1D, 0}, {"X", 'X', 0x2D, 0x1B, 0}, {"C", 'C', 0x2E, 0x06, 0}, {"V", 'V', 0x2F, 0x19, 0},
    {"B", 'B', 0x30, 0x05, 0}, {"N", 'N', 0x31, 0x11, 0}, {"M", 'M', 0x32, 0x10, 0}, {",", 0xBC, 0x33, 0x36, 0},
    {".", 0xBE, 0x34, 0x37, 0}, {"/", 0xBF, 0x35, 0x38, 0}, {"right Shift", 0x10, 0x36, 0, 0x20},
    {"left Ctrl", 0x11, 0x1D, 0, 0x01}, {"left Windows", 0x5B, 0xE05B, 0, 0x08}, {"left Alt", 0x12, 0x38, 0, 0x04},
    {"Space", 0x20, 0x39, 0x2C, 0}, {"right Alt", 0x12, 0xE038, 0, 0x40}, {"right Windows", 0x5C, 0xE05C, 0, 0x80},
    {"Application", 0x5D, 0xE05D, 0x65, 0}, {"right Ctrl", 0x11, 0xE01D, 0, 0x10},
    {"Insert", 0x2D, 0xE052, 0x49, 0}, {"Home", 0x24, 0xE047, 0x4A, 0}, {"Page Up", 0x21, 0xE049, 0x4B, 0},
    {"Delete", 0x2E, 0xE053, 0x4C, 0}, {"End", 0x23, 0xE04F, 0x4D, 0}, {"Page Down", 0x22, 0xE051, 0x4E, 0},
    {"Up", 0x26, 0xE048, 0x52, 0}, {"Left", 0x25, 0xE04B, 0x50, 0}, {"Down", 0x28, 0xE050, 0x51, 0},
    {"Right", 0x27, 0xE04D, 0x4F, 0},
    {"Num Lock", 0x90, 0xE045, 0x53, 0}, {"keypad /", 0x6F, 0xE035, 0x54, 0}, {"keypad *", 0x6A, 0x37, 0x55, 0},
    {"keypad -", 0x6D, 0x4A, 0x56, 0}, {"keypad 7", 0x67, 0x47, 0x5F, 0}, {"keypad 8", 0x68, 0x48, 0x60, 0},
    {"keypad 9", 0x69, 0x49, 0x61, 0}, {"keypad +", 0x6B, 0x4E, 0x57, 0}, {"keypad 4", 0x64, 0x4B, 0x5C, 0},
    {"keypad 5", 0x65, 0x4C, 0x5D, 0}, {"keypad 6", 0x66, 0x4D, 0x5E, 0}, {"keypad 1", 0x61, 0x4F, 0x59, 0},
    {"keypad 2", 0x62, 0x50, 0x5A, 0}, {"keypad 3", 0x63, 0x51, 0x5B, 0}, {"keypad Enter", 0x0D, 0xE01C, 0x58, 0},
    {"keypad 0", 0x60, 0x52, 0x62, 0}, {"keypad .", 0x6E, 0x53, 0x63, 0},
};

// The keys of a 109-key Japanese keyboard that differ from the ISO one, with the Japanese
// layout's virtual keys: the punctuation keys keep their places whatever their virtual keys.
const PhysicalKey kJisKeys[] = {
    {"Hankaku/Zenkaku", 0xF3, 0x29, 0x35, 0}, {"^", 0xDE, 0x0D, 0x2E, 0}, {"@", 0xC0, 0x1A, 0x2F, 0},
    {"[", 0xDB, 0x1B, 0x30, 0}, {";", 0xBB, 0x27, 0x33, 0}, {":", 0xBA, 0x28, 0x34, 0}, {"]", 0xDD, 0x2B, 0x31, 0},
    {"Yen", 0xDC, 0x7D, 0x89, 0}, {"Ro", 0xE2, 0x73, 0x87, 0}, {"Muhenkan", 0x1D, 0x7B, 0x8B, 0},
    {"Henkan", 0x1C, 0x79, 0x8A, 0}, {"Katakana/Hiragana", 0xF2, 0x70, 0x88, 0},
    {"Print Screen seen only on its release", 0x2C, 0xE037, 0x46, 0},
};

TEST_F(MainWindowInput, EveryKeyOfIsoAndJapaneseKeyboardsGivesItsOwnUsage)
{
    std::vector<PhysicalKey> keysToPress(std::begin(kIsoKeys), std::end(kIsoKeys));
    EXPECT_EQ(105u, keysToPress.size());
    keysToPress.insert(keysToPress.end(), std::begin(kJisKeys), std::end(kJisKeys));
    for (size_t i = 0; i < keysToPress.size(); ++i) {
        const PhysicalKey &k = keysToPress[i];
        char press[64];
        snprintf(press, sizeof press, "kb %02x 00 %02x 00 00 00 00 00", k.modifier, k.usage);
        memset(controller.keyboard_report, 0, kReportSize);
        std::vector<Message> messages = {{WM_KEYDOWN, k.vk, KeyLParam(k, false)}, {WM_KEYUP, k.vk, KeyLParam(k, true)}};
        // F10's own release would open the window's menu in a modal loop; any release sends the same.
        if (k.vk == VK_F10)
            messages[1].wparam = 'A';
        if (i + 1 == keysToPress.size())
            messages.erase(messages.begin());
        EXPECT_EQ((Lines{press, kNoKeys}), Deliver(messages)) << k.name;
    }
}

// The platform's own layout judges the table: every virtual key of the classic table, with the
// scan code the platform gives it, keeps the classic usage.
TEST_F(MainWindowInput, ScanCodesAgreeWithTheClassicTableOnThePlatformsLayout)
{
    int checked = 0;
    for (UINT vk = 1; vk < 256; ++vk) {
        uint8_t classic = UsageFromVirtualKey(vk);
        UINT scan = MapVirtualKeyA(vk, 4 /* MAPVK_VK_TO_VSC_EX */);
        if (!classic || !scan || vk == VK_PAUSE || vk == VK_NUMLOCK)
            continue;
        // The cursor block and keypad / share their scan codes with keypad keys and are told
        // apart by the extended-key bit, which some platforms leave out of this answer.
        bool extended = (scan >> 8) == 0xE0 || (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT ||
                        vk == VK_DELETE || vk == VK_DIVIDE;
        LPARAM lParam = LPARAM(1 | (scan & 0xFF) << 16 | (extended ? 1 << 24 : 0));
        EXPECT_EQ(classic, UsageFromKeyMessage(vk, lParam)) << std::hex << vk << " scan " << scan;
        ++checked;
    }
    EXPECT_GE(checked, 26 + 10 + 12 + 11);  // at least the letters, digits, F1 to F12 and punctuation
}

// Leaving the window lets go of every key and button on the target, once.
TEST_F(MainWindowInput, FocusLossAndDeactivationReleaseEverythingOnce)
{
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    auto pump = [] {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    };
    auto moveTo = [&](HWND target) {
        SetForegroundWindow(target);
        SetActiveWindow(target);
        SetFocus(target);
        pump();
    };
    moveTo(window);
    Lines held = Deliver({{WM_KEYDOWN, 'A', 0x1E0001}, {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)}});
    ASSERT_EQ(3u, held.size());
    sim->record = tevsim::Record();
    moveTo(other);
    EXPECT_EQ((Lines{kNoKeys, "rel 00 0 0 0"}), Transcript()) << "deactivated and the focus lost";
    EXPECT_EQ(GetForegroundWindow(), other);

    // Back and away again with nothing sent in between: nothing more.
    moveTo(window);
    sim->record = tevsim::Record();
    moveTo(other);
    EXPECT_EQ(Lines{}, Transcript());

    // Each message alone, and each kind of report released only when one went out since.
    Deliver({{WM_KEYDOWN, 'B', 0x300001}});
    EXPECT_EQ(Lines{kNoKeys}, Deliver({{WM_KILLFOCUS, 0, 0}}));
    Deliver({{WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0}});
    EXPECT_EQ(Lines{"rel 00 0 0 0"}, Deliver({{WM_ACTIVATE, WPARAM(WA_INACTIVE), 0}}));
    EXPECT_EQ(Lines{}, Deliver({{WM_ACTIVATE, WPARAM(WA_ACTIVE), 0}}));
    DestroyWindow(other);
    pump();
}

TEST_F(MainWindowInput, CaptureLossReleasesTheButtonsAndClosingReleasesEverything)
{
    Deliver({{WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10)}});
    SetCapture(window);
    EXPECT_EQ(Lines{}, Deliver({{WM_CAPTURECHANGED, 0, LPARAM(window)}})) << "the capture stays with the window";
    EXPECT_EQ(Lines{"rel 00 0 0 0"}, Deliver({{WM_CAPTURECHANGED, 0, 0}}));
    EXPECT_EQ(Lines{}, Deliver({{WM_CAPTURECHANGED, 0, 0}})) << "no button down any more";

    Deliver({{WM_KEYDOWN, VK_SHIFT, 0x2A0001}, {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)}});
    EXPECT_EQ((Lines{kNoKeys, "rel 00 0 0 0", "command 03"}), Deliver({Command(32788)}));  // TEV > Close
}

TEST_F(MainWindowInput, RolloverThroughTheWindow)
{
    g_inputOptions.rollover = 1;
    // Shift and A held, A released, then Alt with F4 released as system keys: Shift stays.
    EXPECT_EQ((Lines{"kb 02 00 00 00 00 00 00 00", "kb 02 00 04 00 00 00 00 00", "kb 02 00 00 00 00 00 00 00",
                     "kb 06 00 00 00 00 00 00 00", "kb 06 00 3d 00 00 00 00 00", "kb 06 00 00 00 00 00 00 00",
                     "kb 02 00 00 00 00 00 00 00", kNoKeys}),
              Deliver({{WM_KEYDOWN, VK_SHIFT, 0x2A0001}, {WM_KEYDOWN, 'A', 0x1E0001},
                       {WM_KEYUP, 'A', LPARAM(0xC01E0001u)}, {WM_SYSKEYDOWN, VK_MENU, 0x380001},
                       {WM_SYSKEYDOWN, VK_F4, 0x3E0001}, {WM_SYSKEYUP, VK_F4, LPARAM(0xC03E0001u)},
                       {WM_SYSKEYUP, VK_MENU, LPARAM(0xC0380001u)}, {WM_KEYUP, VK_SHIFT, LPARAM(0xC02A0001u)}}));
}

// With Rollover a key leaves the report only on its own release: Alt's, and that of a key pressed
// with it, come as system-key releases and reach the target whatever NoStuckInput says.
TEST_F(MainWindowInput, RolloverReleasesSystemKeysWithOrWithoutNoStuckInput)
{
    g_inputOptions.rollover = 1;
    for (int noStuckInput : {1, 0}) {
        g_inputOptions.noStuckInput = noStuckInput;
        memset(controller.keyboard_report, 0, kReportSize);
        // Without the Alt context bit, so that the window's default handling switches no window.
        EXPECT_EQ((Lines{"kb 04 00 00 00 00 00 00 00", "kb 04 00 2b 00 00 00 00 00", "kb 04 00 00 00 00 00 00 00",
                         kNoKeys}),
                  Deliver({{WM_SYSKEYDOWN, VK_MENU, 0x380001}, {WM_SYSKEYDOWN, VK_TAB, 0x0F0001},
                           {WM_SYSKEYUP, VK_TAB, LPARAM(0xC00F0001u)}, {WM_SYSKEYUP, VK_MENU, LPARAM(0xC0380001u)}}))
            << "NoStuckInput " << noStuckInput;
    }
}

TEST_F(MainWindowInput, AltAndKeysPressedWithItAreReleased)
{
    keys() = inputtest::HeldKeys{{}, {kLeftAlt}};
    // Alt alone, then Alt with Tab: each release is a system key's. Without the Alt context bit,
    // so that the window's default handling opens no menu and switches no window.
    EXPECT_EQ((Lines{"kb 04 00 00 00 00 00 00 00", kNoKeys, "kb 04 00 2b 00 00 00 00 00", kNoKeys}),
              Deliver({{WM_SYSKEYDOWN, VK_MENU, 0x380001}, {WM_SYSKEYUP, VK_MENU, LPARAM(0xC0380001u)},
                       {WM_SYSKEYDOWN, VK_TAB, 0x0F0001}, {WM_SYSKEYUP, VK_TAB, LPARAM(0xC00F0001u)}}));
}

TEST_F(MainWindowInput, WithNoStuckInputOffLeavingSendsNothing)
{
    g_inputOptions.noStuckInput = 0;
    keys() = inputtest::HeldKeys{{}, {kLeftAlt}};
    Deliver({{WM_KEYDOWN, 'A', 0x1E0001}, {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)}});
    EXPECT_EQ(Lines{"kb 04 00 3d 00 00 00 00 00"},
              Deliver({{WM_KILLFOCUS, 0, 0}, {WM_ACTIVATE, WA_INACTIVE, 0}, {WM_CAPTURECHANGED, 0, 0},
                       {WM_SYSKEYDOWN, VK_F4, 0x3E0001}, {WM_SYSKEYUP, VK_F4, LPARAM(0xC03E0001u)}}));
}

// Keystrokes made by the platform (SendInput) to the foreground main window: the key states
// read are the platform's own.
class SynthesizedInput : public MainWindowInput {
protected:
    void SetUp() override
    {
        MainWindowInput::SetUp();
        g_inputPlatform.keyState = savedPlatform.keyState;
        g_inputPlatform.asyncKeyState = savedPlatform.asyncKeyState;
        SetForegroundWindow(window);
        SetFocus(window);
    }
    // Makes the keystrokes one at a time, as fingers do: each is handled before the next is
    // made, since the state "now" of a key is the state after every stroke made so far.
    Lines Type(const std::vector<std::pair<WORD, bool>> &strokes)
    {
        std::vector<INPUT> inputs;
        for (const auto &s : strokes) {
            INPUT input = {};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = s.first;
            input.ki.wScan = WORD(MapVirtualKeyA(s.first, MAPVK_VK_TO_VSC));
            input.ki.dwFlags = s.second ? 0 : KEYEVENTF_KEYUP;
            // The right-hand modifiers and the editing block are extended keys.
            for (WORD extended : {VK_RCONTROL, VK_RMENU, VK_DELETE})
                if (s.first == extended)
                    input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
            inputs.push_back(input);
        }
        sim->record = tevsim::Record();
        events().clear();
        for (INPUT &input : inputs) {
            EXPECT_EQ(1u, SendInput(1, &input, sizeof(INPUT)));
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        return Transcript();
    }
};

TEST_F(SynthesizedInput, ModifiersComeFromThePlatformsKeyStates)
{
    EXPECT_EQ((Lines{"kb 02 00 00 00 00 00 00 00", "kb 02 00 1f 00 00 00 00 00", kNoKeys, kNoKeys,
                     "kb 10 00 00 00 00 00 00 00", "kb 10 00 4c 00 00 00 00 00", kNoKeys, kNoKeys}),
              Type({{VK_LSHIFT, true}, {'2', true}, {'2', false}, {VK_LSHIFT, false}, {VK_RCONTROL, true},
                    {VK_DELETE, true}, {VK_DELETE, false}, {VK_RCONTROL, false}}));
}

TEST_F(SynthesizedInput, KeyCodeShortcutTypesItsTextThenTheKeyGoesOn)
{
    g_inputOptions.everyKey = 0;  // the classic bytes: left Alt is not sent with Ctrl held
    // Key codes in a real store: two on Ctrl+Alt+K (the first one fires) and one on K alone (never).
    inputtest::StoreKeycodes({{0, 0, 'K', "never"}, {1, 1, 'K', "aB!"}, {1, 1, 'K', "second"}});
    Lines typed = {"kb 00 00 04 00 00 00 00 00", kPause, kNoKeys, kPause,
                   "kb 02 00 05 00 00 00 00 00", kPause, "kb 02 00 00 00 00 00 00 00", kPause,
                   "kb 02 00 1e 00 00 00 00 00", kPause, "kb 02 00 00 00 00 00 00 00", kPause,
                   "kb 02 00 00 00 00 00 00 00", kPause, kNoKeys, kPause};
    Lines want = {"kb 01 00 00 00 00 00 00 00", "kb 01 00 00 00 00 00 00 00"};
    want.insert(want.end(), typed.begin(), typed.end());
    want.insert(want.end(), {"kb 01 00 0e 00 00 00 00 00", kNoKeys, kNoKeys, kNoKeys});
    EXPECT_EQ(want, Type({{VK_LCONTROL, true}, {VK_LMENU, true}, {'K', true}, {'K', false}, {VK_LMENU, false},
                          {VK_LCONTROL, false}}));
    g_keycodes.clear();
}

// Keys that the classic table sent as nothing, made by the platform with their scan codes and
// extended-key bits as a keyboard makes them, reach the target as their own keys.
TEST_F(SynthesizedInput, KeysPastTheClassicTableThroughTheirScanCodes)
{
    struct Key {
        const char *name;
        WORD vk, scan;
        bool extended;
        const char *press;
    } keysToPress[] = {
        {"right Ctrl", VK_RCONTROL, 0x1D, true, "kb 10 00 00 00 00 00 00 00"},
        {"keypad Enter", VK_RETURN, 0x1C, true, "kb 00 00 58 00 00 00 00 00"},
        {"F13", VK_F13, 0x64, false, "kb 00 00 68 00 00 00 00 00"},
        {"Application", VK_APPS, 0x5D, true, "kb 00 00 65 00 00 00 00 00"},
        {"the ISO key beside left Shift", VK_OEM_102, 0x56, false, "kb 00 00 64 00 00 00 00 00"},
    };
    for (const Key &k : keysToPress) {
        sim->record = tevsim::Record();
        for (bool down : {true, false}) {
            INPUT input = {};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = k.vk;
            input.ki.wScan = k.scan;
            input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (k.extended ? KEYEVENTF_EXTENDEDKEY : 0);
            EXPECT_EQ(1u, SendInput(1, &input, sizeof(INPUT))) << k.name;
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        EXPECT_EQ((Lines{k.press, kNoKeys}), Transcript()) << k.name;
    }
}

}  // namespace

// Input delivered to the real main window reaches the simulated TEV as exactly the reports it stands for.
#include "dialog_script.h"
#include "input_resource.h"
#include "keycode_dialogs.h"
#include "keycodes.h"
#include "keycodes_resource.h"
#include "support_fixture.h"
#include "input_fixture.h"
#include "shell.h"
#include "shell_fixture.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using inputtest::ControllerTest;
using Lines = std::vector<std::string>;

const char kNoKeys[] = "kb 00 00 00 00 00 00 00 00";
const char kPause[] = "pause 100";
const int kLeftShift = 0xA0, kLeftCtrl = 0xA2, kLeftAlt = 0xA4, kRightAlt = 0xA5;

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

Message Command(WPARAM id)
{
    return {WM_COMMAND, id, 0};
}

// Empties the key code and settings files, which live in one scratch folder for the whole
// program: the stores take their files once, as the program's do.
void FreshKeycodeStore()
{
    static suptest::TempFolder folder;
    suptest::WriteText(folder.File("keycode.pd"), "");
    suptest::WriteText(folder.File("vistrel.cfg"), "");
    ASSERT_EQ(1, g_keycodeFile.Init(folder.File("keycode.pd").c_str(), 1));
    ASSERT_EQ(1, g_settings.Init(folder.File("vistrel.cfg").c_str(), 1));
}

// The real window, its status bar and its commands; key states and pauses come from the test's tables.
class MainWindowInput : public ControllerTest {
protected:
    void SetUp() override
    {
        // Made first, so that the program's status bar is connected before the test saves it.
        window = shelltest::MainWindow();
        ASSERT_NE(nullptr, window);
        ControllerTest::SetUp();
        controller.Close();
        // Mouse positions are measured on the real client area, above the real status bar.
        g_inputPlatform.clientSize = savedPlatform.clientSize;
        g_inputStatusBar = savedStatusBar;
        g_absoluteMode = 1;
        g_switchOs = 0;
        SendMessageA(window, WM_COMMAND, 32780, 0);  // TEV > Open
        ASSERT_NE(nullptr, controller.handle);
        sim->record = tevsim::Record();
        events().clear();
    }
    void TearDown() override
    {
        SendMessageA(window, WM_COMMAND, 32788, 0);  // TEV > Close
        ControllerTest::TearDown();
    }
    Lines Deliver(const std::vector<Message> &messages)
    {
        sim->record = tevsim::Record();
        events().clear();
        for (const Message &m : messages)
            SendMessageA(window, m.message, m.wParam, m.lParam);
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

    HWND window = nullptr;
};

TEST_F(MainWindowInput, KeyboardMessagesAndHotKeys)
{
    struct Case {
        const char *name;
        std::set<int> held, heldNow;
        std::vector<Message> messages;
        Lines reports;
    } cases[] = {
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
    for (const Case &c : cases) {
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
    for (const Case &c : cases) {
        g_absoluteMode = c.absolute;
        g_switchOs = c.switchOs;
        memset(controller.mouse_report, 0, kReportSize);
        controller.last_x = controller.last_y = 0;
        EXPECT_EQ(c.reports, Deliver(c.messages)) << c.name;
    }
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
    inputtest::Script()
        .Then([&] {
            HWND dialog = inputtest::FindBox("Health Check");
            if (dialog) {
                version = inputtest::WindowText(GetDlgItem(dialog, IDC_HEALTH_VERSION));
                firstRegister = inputtest::WindowText(GetDlgItem(dialog, IDC_HEALTH_REGISTERS));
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
    inputtest::Script()
        .Then([&] {
            HWND dialog = inputtest::FindBox(kKeyPack);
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
            HWND dialog = inputtest::FindBox(kAdd);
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
    inputtest::Script()
        .Click(kManage, IDC_KEYCODE_ADD)
        .Then(fill("", true))  // no name: refused, in the program's box titled "Error"
        .Then(inputtest::ReadBox("Error", &refusal))
        .Then(fill("greeting", true))
        .Then([&] { return !inputtest::FindBox(kAdd); })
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
    // Key codes in a real store: two on Ctrl+Alt+K (the first one fires) and one on K alone (never).
    FreshKeycodeStore();
    struct Code {
        int ctrl, alt, key;
        const char *text;
    } codes[] = {{0, 0, 'K', "never"}, {1, 1, 'K', "aB!"}, {1, 1, 'K', "second"}};
    int count = 0;
    for (const Code &c : codes) {
        KeycodeRecord record = {};
        record.ctrl = c.ctrl;
        record.alt = c.alt;
        record.whichKey = c.key;
        snprintf(record.section, sizeof record.section, "Keycode%d", count);
        snprintf(record.name, sizeof record.name, "code %d", count);
        snprintf(record.keycode, sizeof record.keycode, "%s", c.text);
        FormatShortcut(c.ctrl, 0, c.alt, c.key, record.shortcut);
        ASSERT_EQ(1, SaveKeycodeRecord(&record, ++count));
    }
    LoadKeycodeShortcuts();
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

}  // namespace

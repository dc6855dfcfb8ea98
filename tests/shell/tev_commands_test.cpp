// The main window with a simulated TEV: key code shortcuts, hot keys, Open, mouse modes, LED.
#include "input.h"
#include "input_modes.h"
#include "key_tables.h"
#include "keycodes.h"
#include "shell_fixture.h"
#include "shell_resource.h"
#include "tev_sim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

// Keys that HeldNow reports as down; each case sets it before sending its key message, so the
// shortcut code sees exactly those modifiers.
std::set<int> g_heldNow;
// Durations handed to the pause hook, recorded instead of slept; Open and each hot key round clear
// it so only their own pauses are counted.
std::vector<uint32_t> g_pauses;

// Stands in for asyncKeyState: -32768 sets the high bit, which GetAsyncKeyState uses to mean the
// key is down.
int16_t HeldNow(int key)
{
    return g_heldNow.count(key) ? int16_t(-32768) : 0;
}

// Stands in for keyState, reporting every key as up.
int16_t NotHeld(int)
{
    return 0;
}

// Replaces the pause hook so a hot key's hold is recorded rather than waited out; the hot key test
// expects a single 100.
void RecordPause(uint32_t milliseconds)
{
    g_pauses.push_back(milliseconds);
}

// The usages pressed by the keyboard reports, in order (reports with an empty key slot skipped).
std::vector<uint8_t> PressedUsages()
{
    std::vector<uint8_t> usages;
    // Byte 2 is the first key slot and byte 0 the modifiers, as the hot key test reads them; an
    // all-zero release report adds nothing here.
    for (const tevsim::Bytes &report : tevsim::KeyboardReports())
        if (report[2])
            usages.push_back(report[2]);
    return usages;
}

std::vector<uint8_t> UsagesOf(const std::string &text)
{
    std::vector<uint8_t> usages;
    // Only usage bytes are compared, so a character needing Shift is checked by its key alone.
    for (char c : text)
        usages.push_back(TypedKeyOf(c).usage);
    return usages;
}

// A key code file beside nothing else, loaded into the shortcut table.
void LoadKeycodes(const std::string &content)
{
    // The lambda runs once per process: it writes an empty file and binds g_keycodeFile to it
    // (Init must return 1); later calls only rewrite the file's content.
    static std::string path = [] {
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        std::string file = std::string(folder) + "vistrel-shell-keycode.pd";
        std::ofstream(file, std::ios::binary) << "";
        EXPECT_EQ(g_keycodeFile.Init(file.c_str(), 1), 1);
        return file;
    }();
    std::ofstream(path, std::ios::binary) << content;
    // Clearing first makes the loader rebuild the table from the file alone, not add to the
    // previous test's entries.
    g_keycodes.clear();
    LoadKeycodeShortcuts();
}

std::string KeycodeSection(int index, int ctrl, int shift, int alt, int key, const char *text)
{
    char stored[260];
    // The text is stored scrambled, as the file keeps it; for index 2, Ctrl 1, Alt 1 and 'K' the
    // section reads [Keycode2], Ctrl=1, Shift=0, Alt=1, WhichKey=75, Name=n2.
    ScrambleKeycode(text, stored);
    char section[600];
    snprintf(section, sizeof section, "[Keycode%d]\r\nCtrl=%d\r\nShift=%d\r\nAlt=%d\r\nWhichKey=%d\r\nName=n%d\r\nKeycode=%s\r\n",
             index, ctrl, shift, alt, key, index, stored);
    return section;
}

class TevCommands : public testing::Test {
protected:
    void SetUp() override
    {
        MainWindow();
        sim = &tevsim::reset();
        // The real input hooks are saved here and put back in TearDown.
        saved = g_inputPlatform;
        g_inputPlatform.asyncKeyState = HeldNow;
        g_inputPlatform.keyState = NotHeld;
        g_inputPlatform.pause = RecordPause;
        g_heldNow.clear();
        g_pauses.clear();
        // The program's stderr is captured so it stays out of the test output; TearDown discards
        // it.
        testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        // Closing the device and restoring the hooks, absolute mode 1 and g_switchOs 0 undo
        // whatever a case changed, before the next test.
        Command(ID_TEV_CLOSE);
        testing::internal::GetCapturedStderr();
        g_inputPlatform = saved;
        g_absoluteMode = 1;
        g_switchOs = 0;
    }
    void Open()
    {
        Command(ID_TEV_OPEN);
        ASSERT_NE(g_deviceController.handle, nullptr);
        // Writes and pauses made while opening are dropped, so a test sees only what its own
        // commands produce.
        sim->record.writes.clear();
        g_pauses.clear();
    }
    // SendMessage runs the handler before returning, so its writes are recorded by the time the
    // test checks them.
    static void Command(UINT id) { SendMessageA(MainWindow(), WM_COMMAND, id, 0); }
    static void Key(UINT message, WPARAM key) { SendMessageA(MainWindow(), message, key, 1); }

    tevsim::State *sim = nullptr;
    InputPlatform saved{};
};

}  // namespace

TEST_F(TevCommands, KeycodeShortcutTypesItsTextOncePerPress)
{
    const int K = 'K';
    // Entry 0 has no key, entry 1 no modifier, entries 2 and 3 are both Ctrl+Alt+K, and entry 4 is
    // Shift+J; KeycodeCount=5 loads all five.
    LoadKeycodes("[Keycode]\r\nKeycodeCount=5\r\n" + KeycodeSection(0, 1, 0, 0, 0, "no key") +
                 KeycodeSection(1, 0, 0, 0, K, "no modifier") + KeycodeSection(2, 1, 0, 1, K, "first") +
                 KeycodeSection(3, 1, 0, 1, K, "second") + KeycodeSection(4, 0, 1, 0, 'J', "shifted"));
    ASSERT_EQ(g_keycodes.size(), 5u);
    Open();
    struct Case {
        const char *name;
        std::set<int> held;
        UINT message;
        WPARAM key;
        std::string typed;  // then the key itself, on key-down
    };
    const Case cases[] = {
        {"Ctrl+Alt+K, lower entry wins", {VK_CONTROL, VK_MENU}, WM_KEYDOWN, K, "first"},
        {"Ctrl+Alt+Shift+K matches none", {VK_CONTROL, VK_MENU, VK_SHIFT}, WM_KEYDOWN, K, ""},
        {"K alone: a key code without modifier never fires", {}, WM_KEYDOWN, K, ""},
        {"Ctrl+K: modifiers must match exactly", {VK_CONTROL}, WM_KEYDOWN, K, ""},
        {"Shift+J fires after the entries that never do", {VK_SHIFT}, WM_KEYDOWN, 'J', "shifted"},
        {"release with Ctrl+Alt still held types nothing", {VK_CONTROL, VK_MENU}, WM_KEYUP, K, ""},
    };
    for (const Case &c : cases) {
        sim->record.writes.clear();
        g_heldNow = c.held;
        Key(c.message, c.key);
        // Expected: the shortcut's text, then on key-down the key's own usage; "first" gives five
        // usages, then K's.
        std::vector<uint8_t> expected = UsagesOf(c.typed);
        if (c.message == WM_KEYDOWN)
            expected.push_back(UsageFromVirtualKey(unsigned(c.key)));
        EXPECT_EQ(PressedUsages(), expected) << c.name;
        EXPECT_EQ(GetCapture(), MainWindow()) << c.name;
        if (c.message == WM_KEYUP) {
            // A key-up sends a single all-zero report.
            ASSERT_EQ(tevsim::KeyboardReports().size(), 1u) << c.name;
            EXPECT_EQ(tevsim::KeyboardReports()[0], tevsim::Bytes(8, 0)) << c.name;
        }
    }
    // The capture is released and the table emptied, so later tests see no shortcuts.
    ReleaseCapture();
    LoadKeycodes("");
}

TEST_F(TevCommands, HotKeySendsTheCombinationThenReleasesAfter100ms)
{
    Open();
    const UINT ids[] = {ID_HOTKEY_CTRL_ALT_DEL, ID_HOTKEY_WIN, ID_HOTKEY_WIN_R, ID_HOTKEY_ALT_TAB};
    for (UINT id : ids) {
        sim->record.writes.clear();
        g_pauses.clear();
        Command(id);
        const HotKey *hotKey = FindHotKey(id);
        ASSERT_NE(hotKey, nullptr) << id;
        std::vector<tevsim::Bytes> reports = tevsim::KeyboardReports();
        // Each hot key gives a press report carrying the table's modifier and usage, then an
        // all-zero release, with one 100 ms pause between them.
        ASSERT_EQ(reports.size(), 2u) << id;
        EXPECT_EQ(reports[0][0], hotKey->modifier) << id;
        EXPECT_EQ(reports[0][2], hotKey->usage) << id;
        EXPECT_EQ(reports[1], tevsim::Bytes(8, 0)) << id;
        EXPECT_EQ(g_pauses, std::vector<uint32_t>{100}) << id;
    }
}

TEST_F(TevCommands, OpenSetsTheOpenMenusAndRelativeModeMovesToZero)
{
    struct Case {
        int absoluteMode;
        bool movedToZero;
    };
    const Case cases[] = {{1, false}, {0, true}};
    for (const Case &c : cases) {
        g_absoluteMode = c.absoluteMode;
        // The cursor starts away from the client corner, so only a move to zero puts it there:
        // absolute mode 1 leaves it and mode 0 moves it.
        SetCursorPos(300, 200);
        Command(ID_TEV_OPEN);
        ASSERT_NE(g_deviceController.handle, nullptr);
        RECT client;
        GetClientRect(MainWindow(), &client);
        POINT corner = {0, 0}, cursor;
        ClientToScreen(MainWindow(), &corner);
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x == corner.x && cursor.y == corner.y, c.movedToZero) << c.absoluteMode;
        EXPECT_EQ(GetCapture(), MainWindow());
        HMENU tev = Submenu(MENU_TEV);
        EXPECT_EQ(GetMenuState(tev, ID_TEV_OPEN, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
        EXPECT_EQ(GetMenuState(tev, ID_TEV_SWITCH_OS, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), 0u) << c.absoluteMode;
        EXPECT_EQ((GetMenuState(tev, ID_TEV_ABSOLUTE_MODE, MF_BYCOMMAND) & MF_CHECKED) != 0, c.absoluteMode != 0);
        EXPECT_EQ(GetMenuState(Submenu(MENU_DEVELOPER), ID_DEV_TEST_MOUSE, MF_BYCOMMAND) & MF_GRAYED, 0u);
        // Closing must clear the handle; the capture is released so the next case starts without
        // it.
        Command(ID_TEV_CLOSE);
        EXPECT_EQ(g_deviceController.handle, nullptr);
        ReleaseCapture();
    }
}

// Mouse To Zero and Absolute Mode turned off drive the target as the controller's own
// Mouse To Zero does; Absolute Mode turned on and Config send nothing; LED On and Off send
// what SetLed sends.
TEST_F(TevCommands, CommandsSendWhatTheControllerSends)
{
    struct Case {
        const char *name;
        std::vector<UINT> commands;
        int32_t (*direct)();
        int absoluteMode;  // the mode the controller's own call is made in
    };
    // The controller's own Mouse To Zero, the reference that both the menu command and turning
    // Absolute Mode off are compared with.
    auto toZero = [] { return g_deviceController.HandleMouse(MainWindow(), ID_DEV_MOUSE_TO_ZERO, 0, 0); };
    const Case cases[] = {
        {"Mouse To Zero", {ID_DEV_MOUSE_TO_ZERO}, toZero, 1},
        {"Absolute Mode off", {ID_TEV_ABSOLUTE_MODE}, toZero, 0},
        {"Absolute Mode off and on", {ID_TEV_ABSOLUTE_MODE, ID_TEV_ABSOLUTE_MODE}, toZero, 0},
        {"Config", {ID_DEV_CONFIG}, [] { return int32_t(0); }, 1},
        {"LED On", {ID_DEV_LED_ON}, [] { return g_deviceController.SetLed(0, 1); }, 1},
        {"LED Off", {ID_DEV_LED_OFF}, [] { return g_deviceController.SetLed(0, 0); }, 1},
    };
    Open();
    for (const Case &c : cases) {
        g_absoluteMode = c.absoluteMode;
        sim->record.writes.clear();
        // The reference call runs in the case's mode, and its writes are kept.
        c.direct();
        std::vector<tevsim::Bytes> direct = sim->record.writes;
        // The commands always start from mode 1, so one Absolute Mode command turns the mode off,
        // and a second turns it back on without writing anything more.
        g_absoluteMode = 1;
        sim->record.writes.clear();
        for (UINT command : c.commands)
            Command(command);
        EXPECT_EQ(sim->record.writes, direct) << c.name;
    }
    RECT client;
    GetClientRect(MainWindow(), &client);
    POINT corner = {0, 0}, cursor;
    ClientToScreen(MainWindow(), &corner);
    GetCursorPos(&cursor);
    // The last moving case leaves the cursor on the client area's top-left corner in screen
    // coordinates.
    EXPECT_EQ(cursor.x, corner.x);
    EXPECT_EQ(cursor.y, corner.y);
}

// DeviceController against the simulated TEV: every report, byte for byte and in order with its pauses.
#include "input_fixture.h"
#include "input_modes.h"
#include "support_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using inputtest::ControllerTest;
using inputtest::KeyCase;
using inputtest::Message;
using Lines = std::vector<std::string>;

// The transcript line of an empty keyboard report: "kb" and the eight report bytes in hex, all
// zero. Many cases expect it as the release that follows a press.
const char kNoKeys[] = "kb 00 00 00 00 00 00 00 00";

intptr_t Point(int x, int y)
{
    // Packs x into the low 16 bits and y into the high 16 bits, the way a mouse message's lparam
    // carries them. Negative coordinates keep their 16-bit two's complement, so Point(-5, -7) is
    // 0xFFF9FFFB and the controller sees a point outside the client area.
    return intptr_t(uint16_t(x) | uint32_t(uint16_t(y)) << 16);
}

uintptr_t WheelTurn(int delta)
{
    // Puts the signed turn into the high word of wparam, as a wheel message does. WheelTurn(-120)
    // is 0xFF880000, and the low word stays free for the case that ORs in a 1.
    return uintptr_t(uint16_t(int16_t(delta))) << 16;
}

// Keyboard tests share Replay, which feeds a list of key messages to the controller and returns
// only the reports those messages produced.
class Keyboard : public ControllerTest {
protected:
    // The reports that the messages send, from an empty report.
    Lines Replay(const std::vector<Message> &messages)
    {
        // Clears the controller's own report first, so keys or modifiers held at the end of one
        // case do not show up in the next case's reports.
        memset(controller.keyboard_report, 0, sizeof controller.keyboard_report);
        // A fresh record makes the transcript hold only this replay's writes.
        sim->record = tevsim::Record();
        for (const Message &m : messages)
            controller.HandleKey(m.message, m.wparam, m.lparam);
        return Transcript();
    }
};

// With everyKey off, key messages go through the classic table only. The expected modifier bytes
// follow the HID bit order: 0x01 left Ctrl, 0x02 left Shift, 0x04 left Alt, 0x08 left Windows,
// with the right-hand keys four bits higher.
TEST_F(Keyboard, KeyMessagesBecomeReports)
{
    g_inputOptions.everyKey = 0;  // as the classic console sends them
    // Windows virtual-key codes of the left and right modifier keys, used to fill the two
    // key-state lists of each case.
    const int kLeftShift = 0xA0, kRightShift = 0xA1, kLeftCtrl = 0xA2, kRightCtrl = 0xA3, kLeftWin = 0x5B,
              kRightWin = 0x5C, kLeftAlt = 0xA4, kRightAlt = 0xA5;
    // Each case gives a name, the keys held as the message saw them, the keys held now, the
    // messages, and the expected reports. In "every modifier from its own source", Ctrl and
    // Windows come from the first list and Shift from the second: 0x01|0x10|0x08|0x80 plus
    // 0x02|0x20 is 0xBB.
    const KeyCase cases[] = {
        {"A alone", {}, {}, {{kMsgKeyDown, 'A', 0}}, {"kb 00 00 04 00 00 00 00 00"}},
        {"left Shift, then 2", {}, {kLeftShift}, {{kMsgKeyDown, 0x10, 0}, {kMsgKeyDown, '2', 0}},
         {"kb 02 00 00 00 00 00 00 00", "kb 02 00 1f 00 00 00 00 00"}},
        {"right Ctrl with Delete", {kRightCtrl}, {}, {{kMsgKeyDown, 0x2E, 0}}, {"kb 10 00 4c 00 00 00 00 00"}},
        {"a second key replaces the first", {}, {}, {{kMsgKeyDown, 'A', 0}, {kMsgKeyDown, 'B', 0}},
         {"kb 00 00 04 00 00 00 00 00", "kb 00 00 05 00 00 00 00 00"}},
        {"Print Screen", {}, {}, {{kMsgKeyDown, 0x2C, 0}}, {kNoKeys}},
        {"keypad 5 and main 5", {}, {}, {{kMsgKeyDown, 0x65, 0}, {kMsgKeyDown, '5', 0}},
         {"kb 00 00 5d 00 00 00 00 00", "kb 00 00 22 00 00 00 00 00"}},
        {"key up releases everything", {kLeftCtrl}, {}, {{kMsgKeyDown, 'C', 0}, {kMsgKeyUp, 'C', 0}},
         {"kb 01 00 06 00 00 00 00 00", kNoKeys}},
        {"Alt with F4", {}, {kLeftAlt}, {{kMsgSysKeyDown, 0x73, 0}}, {"kb 04 00 3d 00 00 00 00 00"}},
        {"right Alt with Tab", {}, {kRightAlt}, {{kMsgSysKeyDown, 0x09, 0}}, {"kb 40 00 2b 00 00 00 00 00"}},
        {"every modifier from its own source", {kLeftCtrl, kRightCtrl, kLeftWin, kRightWin},
         {kLeftShift, kRightShift}, {{kMsgKeyDown, 'Z', 0}}, {"kb bb 00 1d 00 00 00 00 00"}},
        // Shift counts only as it is now, Ctrl and Windows only as the message saw them.
        {"modifiers from the other source do not count", {kLeftShift, kRightShift},
         {kLeftCtrl, kRightCtrl, kLeftWin, kRightWin}, {{kMsgKeyDown, 'Z', 0}}, {"kb 00 00 1d 00 00 00 00 00"}},
        {"Alt is not read for plain key messages", {kLeftAlt}, {kLeftAlt}, {{kMsgKeyDown, 'Q', 0}},
         {"kb 00 00 14 00 00 00 00 00"}},
        {"only the low word is the key", {}, {}, {{kMsgKeyDown, 0x7FFF0041, 0x1E0001}},
         {"kb 00 00 04 00 00 00 00 00"}},
        {"hot key Ctrl+Alt+Del, then its release", {kLeftShift}, {kLeftShift}, {{40010, 0, 0}, {kMsgKeyUp, 0, 0}},
         {"kb 05 00 4c 00 00 00 00 00", kNoKeys}},
        {"hot key Win alone", {}, {}, {{40016, 0, 0}}, {"kb 08 00 00 00 00 00 00 00"}},
        {"hot key Alt+Tab", {}, {}, {{40026, 0, 0}}, {"kb 04 00 2b 00 00 00 00 00"}},
        {"other messages send nothing", {}, {}, {{0x0102, 'a', 0}, {kMsgMouseMove, 0, 0}, {40011, 0, 0}}, {}},
    };
    for (const KeyCase &c : cases) {
        // Sets the simulated key state for this case. Both lists are replaced, so the state from
        // the previous case never leaks into this one.
        keys() = inputtest::HeldKeys{c.held, c.heldNow};
        // The same reset as Replay, repeated here because the key state has to be set before the
        // report is cleared and the messages sent.
        memset(controller.keyboard_report, 0, sizeof controller.keyboard_report);
        sim->record = tevsim::Record();
        for (const Message &m : c.messages)
            controller.HandleKey(m.message, m.wparam, m.lparam);
        // An empty expected list, as in "other messages send nothing", means no write reached the
        // simulator at all.
        EXPECT_EQ(c.reports, Transcript()) << c.name;
    }
}

// Scan code (bits 16 to 23) and extended-key bit (24) of a key message's lparam.
intptr_t Scan(unsigned scan, bool extended = false)
{
    // Bits 16 to 23 hold the scan code, bit 24 the extended flag, and the low word a repeat count
    // of 1. Scan(0x37, true) is 0x01370001, which is Print Screen's lparam.
    return intptr_t(scan << 16 | (extended ? 1u << 24 : 0u) | 1u);
}

// Here keys are told apart by scan code and extended bit instead of only by virtual key. Enter
// gives usage 0x28, and the same virtual key with the extended bit gives keypad Enter, 0x58. A
// modifier by itself sets only its bit in byte 0 and leaves the usage slots empty.
TEST_F(Keyboard, EveryKeyReachesTheTargetAsItsOwnUsage)
{
    struct Case {
        const char *name;
        std::vector<Message> messages;
        Lines reports;
    } cases[] = {
        {"Print Screen", {{kMsgKeyDown, 0x2C, Scan(0x37, true)}}, {"kb 00 00 46 00 00 00 00 00"}},
        {"Print Screen seen only on its release is pressed, then released", {{kMsgKeyUp, 0x2C, Scan(0x37, true)}},
         {"kb 00 00 46 00 00 00 00 00", kNoKeys}},
        {"Print Screen pressed and released", {{kMsgKeyDown, 0x2C, 0}, {kMsgKeyUp, 0x2C, 0}},
         {"kb 00 00 46 00 00 00 00 00", kNoKeys}},
        {"Application key", {{kMsgKeyDown, 0x5D, Scan(0x5D, true)}}, {"kb 00 00 65 00 00 00 00 00"}},
        {"F13 and F24", {{kMsgKeyDown, 0x7C, Scan(0x64)}, {kMsgKeyDown, 0x87, Scan(0x76)}},
         {"kb 00 00 68 00 00 00 00 00", "kb 00 00 73 00 00 00 00 00"}},
        {"the ISO key beside left Shift", {{kMsgKeyDown, 0xE2, Scan(0x56)}}, {"kb 00 00 64 00 00 00 00 00"}},
        {"Enter and keypad Enter", {{kMsgKeyDown, 0x0D, Scan(0x1C)}, {kMsgKeyDown, 0x0D, Scan(0x1C, true)}},
         {"kb 00 00 28 00 00 00 00 00", "kb 00 00 58 00 00 00 00 00"}},
        {"Home and keypad 7 without Num Lock", {{kMsgKeyDown, 0x24, Scan(0x47, true)}, {kMsgKeyDown, 0x24, Scan(0x47)}},
         {"kb 00 00 4a 00 00 00 00 00", "kb 00 00 5f 00 00 00 00 00"}},
        {"Delete and keypad . without Num Lock", {{kMsgKeyDown, 0x2E, Scan(0x53, true)}, {kMsgKeyDown, 0x2E, Scan(0x53)}},
         {"kb 00 00 4c 00 00 00 00 00", "kb 00 00 63 00 00 00 00 00"}},
        {"right Ctrl by its extended bit, left Ctrl without", {{kMsgKeyDown, 0x11, Scan(0x1D, true)}},
         {"kb 10 00 00 00 00 00 00 00"}},
        {"left Ctrl", {{kMsgKeyDown, 0x11, Scan(0x1D)}}, {"kb 01 00 00 00 00 00 00 00"}},
        {"right Alt as AltGr, a plain key message", {{kMsgKeyDown, 0x12, Scan(0x38, true)}},
         {"kb 40 00 00 00 00 00 00 00"}},
        {"right Shift by its scan code", {{kMsgKeyDown, 0x10, Scan(0x36)}}, {"kb 20 00 00 00 00 00 00 00"}},
        {"Japanese keys", {{kMsgKeyDown, 0x1C, Scan(0x79)}, {kMsgKeyDown, 0x1D, Scan(0x7B)}, {kMsgKeyDown, 0xF2, Scan(0x70)},
          {kMsgKeyDown, 0xE2, Scan(0x73)}, {kMsgKeyDown, 0xDC, Scan(0x7D)}, {kMsgKeyDown, 0xF3, Scan(0x29)}},
         {"kb 00 00 8a 00 00 00 00 00", "kb 00 00 8b 00 00 00 00 00", "kb 00 00 88 00 00 00 00 00",
          "kb 00 00 87 00 00 00 00 00", "kb 00 00 89 00 00 00 00 00", "kb 00 00 35 00 00 00 00 00"}},
        // Keys the table has keep their usage, with or without a scan code.
        {"letters and backslash as before", {{kMsgKeyDown, 'A', Scan(0x1E)}, {kMsgKeyDown, 0xDC, Scan(0x2B)}},
         {"kb 00 00 04 00 00 00 00 00", "kb 00 00 31 00 00 00 00 00"}},
    };
    // Replay resets the report for each case, so every expected list starts from nothing held.
    for (const Case &c : cases)
        EXPECT_EQ(c.reports, Replay(c.messages)) << c.name;
}

TEST_F(Keyboard, WithEveryKeyOffTheClassicTableHolds)
{
    // With everyKey off, the same messages fall back to the classic table. Print Screen sends an
    // empty report on both press and release, keypad Enter becomes main Enter 0x28, and right Alt
    // sends no modifier bit, where the previous test expected 0x40.
    g_inputOptions.everyKey = 0;
    controller.HandleKey(kMsgKeyDown, 0x2C, Scan(0x37, true));
    controller.HandleKey(kMsgKeyUp, 0x2C, Scan(0x37, true));
    controller.HandleKey(kMsgKeyDown, 0x0D, Scan(0x1C, true));
    controller.HandleKey(kMsgKeyDown, 0x12, Scan(0x38, true));
    EXPECT_EQ((Lines{kNoKeys, kNoKeys, "kb 00 00 28 00 00 00 00 00", "kb 00 00 00 00 00 00 00 00"}), Transcript());
}

// In rollover mode, up to six keys stay held in the report and each release takes out only its own
// key. Modifiers come only from the messages.
TEST_F(Keyboard, RolloverHoldsEveryKeyAsTheMessagesTellIt)
{
    g_inputOptions.rollover = 1;
    // Bits 30 and 31 of lparam are the previous-state and transition flags that Windows sets on
    // key-release messages.
    const intptr_t kUp = intptr_t(0xC0000000u);
    struct Case {
        const char *name;
        std::vector<Message> messages;
        Lines reports;
    } cases[] = {
        {"a held Shift survives the release of a letter",
         {{kMsgKeyDown, 0x10, Scan(0x2A)}, {kMsgKeyDown, 'A', Scan(0x1E)}, {kMsgKeyUp, 'A', Scan(0x1E) | kUp},
          {kMsgKeyDown, 'B', Scan(0x30)}, {kMsgKeyUp, 0x10, Scan(0x2A) | kUp}, {kMsgKeyUp, 'B', Scan(0x30) | kUp}},
         {"kb 02 00 00 00 00 00 00 00", "kb 02 00 04 00 00 00 00 00", "kb 02 00 00 00 00 00 00 00",
          "kb 02 00 05 00 00 00 00 00", "kb 00 00 05 00 00 00 00 00", kNoKeys}},
        {"six keys held, a seventh left out, a release takes out its own key only",
         {{kMsgKeyDown, 'A', 0}, {kMsgKeyDown, 'B', 0}, {kMsgKeyDown, 'C', 0}, {kMsgKeyDown, 'D', 0},
          {kMsgKeyDown, 'E', 0}, {kMsgKeyDown, 'F', 0}, {kMsgKeyDown, 'G', 0}, {kMsgKeyUp, 'C', kUp},
          {kMsgKeyDown, 'G', 0}},
         {"kb 00 00 04 00 00 00 00 00", "kb 00 00 04 05 00 00 00 00", "kb 00 00 04 05 06 00 00 00",
          "kb 00 00 04 05 06 07 00 00", "kb 00 00 04 05 06 07 08 00", "kb 00 00 04 05 06 07 08 09",
          "kb 00 00 04 05 06 07 08 09", "kb 00 00 04 05 07 08 09 00", "kb 00 00 04 05 07 08 09 0a"}},
        {"a repeated press is held once", {{kMsgKeyDown, 'A', 0}, {kMsgKeyDown, 'A', 0x401E0001}},
         {"kb 00 00 04 00 00 00 00 00", "kb 00 00 04 00 00 00 00 00"}},
        {"right Ctrl, right Alt as a system key, Delete",
         {{kMsgKeyDown, 0x11, Scan(0x1D, true)}, {kMsgSysKeyDown, 0x12, Scan(0x38, true)},
          {kMsgSysKeyDown, 0x2E, Scan(0x53, true)}, {kMsgKeyUp, 0x11, Scan(0x1D, true) | kUp}},
         {"kb 10 00 00 00 00 00 00 00", "kb 50 00 00 00 00 00 00 00", "kb 50 00 4c 00 00 00 00 00",
          "kb 40 00 4c 00 00 00 00 00"}},
        {"Print Screen seen only on its release", {{kMsgKeyDown, 'A', 0}, {kMsgKeyUp, 0x2C, Scan(0x37, true) | kUp}},
         {"kb 00 00 04 00 00 00 00 00", "kb 00 00 04 46 00 00 00 00", "kb 00 00 04 00 00 00 00 00"}},
    };
    for (const Case &c : cases) {
        // Key states say nothing here: only the messages count.
        keys() = inputtest::HeldKeys{{0xA0, 0xA2}, {0xA0, 0xA4}};
        EXPECT_EQ(c.reports, Replay(c.messages)) << c.name;
    }
}

TEST_F(Keyboard, ModifiersStayUntilTheReportIsCleared)
{
    // The Windows key is held only for the first press, which puts 0x08 in the modifier byte.
    keys().held = {0x5B};
    controller.HandleKey(kMsgKeyDown, 'D', 0);
    // Once the key state is cleared, E still goes out with 0x08. The modifier byte stays until the
    // key release clears the whole report; after that, E is sent with 00.
    keys().held.clear();
    controller.HandleKey(kMsgKeyDown, 'E', 0);
    controller.HandleKey(kMsgKeyUp, 'E', 0);
    controller.HandleKey(kMsgKeyDown, 'E', 0);
    EXPECT_EQ((Lines{"kb 08 00 07 00 00 00 00 00", "kb 08 00 08 00 00 00 00 00", kNoKeys,
                     "kb 00 00 08 00 00 00 00 00"}),
              Transcript());
}

TEST_F(Keyboard, ResultIsThatOfTheReport)
{
    // HandleKey returns the result of the report write: 0 when the simulator accepts it.
    EXPECT_EQ(0, controller.HandleKey(kMsgKeyDown, 'A', 0));
    // From here on every write fails. Presses, releases and the hot-key message all pass on
    // TEV_ERR_COMMAND unchanged.
    sim->faults.write_error = true;
    EXPECT_EQ(TEV_ERR_COMMAND, controller.HandleKey(kMsgKeyDown, 'A', 0));
    EXPECT_EQ(TEV_ERR_COMMAND, controller.HandleKey(kMsgKeyUp, 'A', 0));
    EXPECT_EQ(TEV_ERR_COMMAND, controller.HandleKey(40017, 0, 0));
}

TEST_F(Keyboard, LogNamesNoKey)
{
    suptest::LogCapture log;
    // Left Alt held now. The system-key message logs "system key is 4", and 4 is left Alt's bit in
    // the modifier byte.
    keys().heldNow = {0xA4};
    controller.HandleKey(kMsgKeyDown, 'P', 0);
    controller.HandleKey(kMsgSysKeyDown, 'W', 0);
    // The press lines carry neither usage (0x13 for P, 0x1A for W) nor virtual key.
    EXPECT_EQ((Lines{"kbPack press", "kbPack press", "system key is 4"}), inputtest::LogMessages(log.Text()));
}

class Typing : public ControllerTest {};

// Each character is a press report and then a release that keeps its modifier. The text ends with
// a report that repeats the last modifier without a key, then an empty report. Every report is
// followed by a pause of 100. For "aB", B's release is 02 00, the end repeats 02 00, and then
// comes the empty report.
TEST_F(Typing, TwoReportsPerCharacterAndAllReleasedAtTheEnd)
{
    const char *p = "pause 100";
    struct Case {
        const char *text;
        Lines transcript;
    } cases[] = {
        {"aB",
         {"kb 00 00 04 00 00 00 00 00", p, kNoKeys, p, "kb 02 00 05 00 00 00 00 00", p,
          "kb 02 00 00 00 00 00 00 00", p, "kb 02 00 00 00 00 00 00 00", p, kNoKeys, p}},
        {"&",
         {"kb 02 00 24 00 00 00 00 00", p, "kb 02 00 00 00 00 00 00 00", p, "kb 02 00 00 00 00 00 00 00", p,
          kNoKeys, p}},
        {"`", {"kb 00 00 35 00 00 00 00 00", p, kNoKeys, p, kNoKeys, p, kNoKeys, p}},
        {"", {kNoKeys, p, kNoKeys, p}},
        // Characters outside the table repeat the previous modifier without a key.
        {"A\n",
         {"kb 02 00 04 00 00 00 00 00", p, "kb 02 00 00 00 00 00 00 00", p, "kb 02 00 00 00 00 00 00 00", p,
          "kb 02 00 00 00 00 00 00 00", p, "kb 02 00 00 00 00 00 00 00", p, kNoKeys, p}},
        {"\xe9z",
         {kNoKeys, p, kNoKeys, p, "kb 00 00 1d 00 00 00 00 00", p, kNoKeys, p, kNoKeys, p, kNoKeys, p}},
    };
    for (const Case &c : cases) {
        // The record and the fixture's events are both cleared, so the transcript shows only this
        // text's reports and pauses.
        sim->record = tevsim::Record();
        events().clear();
        // TypeText returns 1 while the session is open; the close test expects -1 once it is
        // closed.
        EXPECT_EQ(1, controller.TypeText(c.text));
        EXPECT_EQ(c.transcript, Transcript()) << '"' << c.text << '"';
    }
}

// Typing builds its reports without touching keyboard_report. After "x", the report still holds
// left Ctrl (0x01) and K's usage (0x0E), as HandleKey left them.
TEST_F(Typing, KeepsTheControllersOwnReport)
{
    keys().held = {0xA2};
    controller.HandleKey(kMsgKeyDown, 'K', 0);
    controller.TypeText("x");
    EXPECT_EQ(0x01, controller.keyboard_report[0]);
    EXPECT_EQ(0x0E, controller.keyboard_report[2]);
}

// The typed text, and even the fact that anything was typed, leaves no log line.
TEST_F(Typing, LogHoldsNoTypedText)
{
    suptest::LogCapture log;
    controller.TypeText("hunter2");
    EXPECT_EQ(Lines{}, inputtest::LogMessages(log.Text()));
}

class Mouse : public ControllerTest {};

// Each case sets absolute mode, the full or half range (switchOs), and a client area of width,
// height and status-bar height. The usable height is the height less 10: a 1000 by 810 client
// gives W 1000, H 800. So (500, 400) maps to 16384 in the half range and 32768 in the full range,
// and the right edge, 65536, is clamped to 65535.
TEST_F(Mouse, MessagesBecomeReports)
{
    struct Case {
        const char *name;
        int32_t absolute, switchOs;
        ControllerTest::Client client;
        std::vector<Message> messages;
        Lines reports;
    } cases[] = {
        {"absolute, middle of the area", 1, 0, {1000, 810, 0}, {{kMsgMouseMove, 0, Point(500, 400)}},
         {"abs 00 16384 16384 0"}},
        {"absolute, full range", 1, 1, {1000, 810, 0}, {{kMsgMouseMove, 0, Point(500, 400)}},
         {"abs 00 32768 32768 0"}},
        {"absolute, right edge keeps within 16 bits", 1, 1, {1000, 810, 0}, {{kMsgMouseMove, 0, Point(1000, 0)}},
         {"abs 00 65535 0 0"}},
        {"absolute, right and bottom edge in the half range", 1, 0, {1000, 810, 0},
         {{kMsgMouseMove, 0, Point(1000, 800)}}, {"abs 00 32768 32768 0"}},
        {"absolute, outside clamps to the area", 1, 1, {1000, 810, 0},
         {{kMsgMouseMove, 0, Point(-5, -7)}, {kMsgMouseMove, 0, Point(3000, 5000)}},
         {"abs 00 0 0 0", "abs 00 65535 65535 0"}},
        {"absolute, never below the status bar", 1, 0, {1000, 810, 20}, {{kMsgMouseMove, 0, Point(0, 900)}},
         {"abs 00 0 31948 0"}},
        {"absolute, no buttons even while one is down", 1, 0, {1000, 810, 0},
         {{kMsgRButtonDown, 0, 0}, {kMsgMouseMove, 0, Point(0, 0)}}, {"rel 02 0 0 0", "abs 00 0 0 0"}},
        {"relative, half the width, then one pixel", 0, 0, {1000, 810, 0},
         {{kMsgMouseMove, 0, Point(500, 0)}, {kMsgMouseMove, 0, Point(501, 0)}},
         {"rel 00 127 0 0", "rel 00 127 0 0", "rel 00 127 0 0", "rel 00 127 0 0", "rel 00 127 0 0",
          "rel 00 127 0 0", "rel 00 6 0 0", "rel 00 1 0 0"}},
        {"relative, the vertical part rides on the last step", 0, 0, {1000, 810, 0},
         {{kMsgMouseMove, 0, Point(500, 20)}},
         {"rel 00 127 0 0", "rel 00 127 0 0", "rel 00 127 0 0", "rel 00 127 0 0", "rel 00 127 0 0",
          "rel 00 127 0 0", "rel 00 6 31 0"}},
        {"relative, small moves in one report, back and forth", 0, 0, {1000, 810, 0},
         {{kMsgMouseMove, 0, Point(20, 30)}, {kMsgMouseMove, 0, Point(0, 0)}},
         {"rel 00 30 47 0", "rel 00 -30 -47 0"}},
        {"relative, dragging carries the button", 0, 0, {1000, 810, 0},
         {{kMsgLButtonDown, 0, 0}, {kMsgMouseMove, 0, Point(10, 10)}, {kMsgLButtonUp, 0, 0}},
         {"rel 01 0 0 0", "rel 01 0 0 0", "rel 01 15 15 0", "rel 00 0 0 0"}},
        {"left press twice, release once", 1, 0, {1000, 810, 0}, {{kMsgLButtonDown, 0, 0}, {kMsgLButtonUp, 0, 0}},
         {"rel 01 0 0 0", "rel 01 0 0 0", "rel 00 0 0 0"}},
        {"left double click keeps the other bytes", 0, 0, {1000, 810, 0},
         {{kMsgMouseMove, 0, Point(10, 0)}, {kMsgLButtonDblClk, 0, 0}}, {"rel 00 15 0 0", "rel 01 15 0 0"}},
        {"right press, double click and release", 1, 0, {1000, 810, 0},
         {{kMsgRButtonDown, 0, 0}, {kMsgRButtonUp, 0, 0}, {kMsgRButtonDblClk, 0, 0}, {kMsgRButtonUp, 0, 0}},
         {"rel 02 0 0 0", "rel 00 0 0 0", "rel 02 0 0 0", "rel 00 0 0 0"}},
        {"middle press, double click and release", 1, 0, {1000, 810, 0},
         {{kMsgMButtonDown, 0, 0}, {kMsgMButtonUp, 0, 0}, {kMsgMButtonDblClk, 0, 0}, {kMsgMButtonUp, 0, 0}},
         {"rel 04 0 0 0", "rel 00 0 0 0", "rel 04 0 0 0", "rel 00 0 0 0"}},
        {"wheel: one report per message, whatever the turn", 1, 0, {1000, 810, 0},
         {{kMsgMouseWheel, WheelTurn(360), 0}, {kMsgMouseWheel, WheelTurn(-120), 0},
          {kMsgMouseWheel, WheelTurn(0) | 0x0001, 0}},
         {"rel 00 0 0 1", "rel 00 0 0 -1", "rel 00 0 0 0"}},
        {"wheel clears the buttons", 1, 0, {1000, 810, 0}, {{kMsgMButtonDown, 0, 0}, {kMsgMouseWheel, WheelTurn(120), 0}},
         {"rel 04 0 0 0", "rel 00 0 0 1"}},
        {"a window without a client area moves nothing", 1, 1, {0, 300, 0}, {{kMsgMouseMove, 0, Point(5, 5)}}, {}},
        {"nor one shorter than its bottom margin", 0, 0, {300, 10, 0}, {{kMsgMouseMove, 0, Point(5, 5)}}, {}},
        {"other messages send nothing", 1, 0, {1000, 810, 0}, {{kMsgKeyDown, 'A', 0}, {0x020B, 0, 0}, {0x020E, 0, 0}},
         {}},
    };
    // Every case in this test uses the classic mapping; the MapToVideo tests below cover the
    // other.
    g_mapToVideo = 0;  // the classic mapping
    for (const Case &c : cases) {
        g_absoluteMode = c.absolute;
        g_switchOs = c.switchOs;
        client() = c.client;
        // Clearing the report and the last position makes each case start at the origin. Relative
        // moves are measured from last_x and last_y.
        memset(controller.mouse_report, 0, sizeof controller.mouse_report);
        controller.last_x = controller.last_y = 0;
        sim->record = tevsim::Record();
        for (const Message &m : c.messages)
            EXPECT_EQ(0, controller.HandleMouse(nullptr, m.message, m.wparam, m.lparam)) << c.name;
        EXPECT_EQ(c.reports, Transcript()) << c.name;
    }
}

// last_x and last_y hold the position scaled to 0 to 65536. 500 of 1000 pixels is 32768. 501 is
// 32833. 400 of the 800 usable rows is 32768.
TEST_F(Mouse, RelativePositionAndStatus)
{
    g_absoluteMode = 0;
    controller.HandleMouse(nullptr, kMsgMouseMove, 0, Point(500, 0));
    EXPECT_EQ(32768, controller.last_x);
    EXPECT_EQ(0, controller.last_y);
    controller.HandleMouse(nullptr, kMsgMouseMove, 0, Point(501, 400));
    EXPECT_EQ(32833, controller.last_x);
    EXPECT_EQ(32768, controller.last_y);
    // The second move went 640 counts down, five steps of 127 and one of 5 carrying the 1 across.
    EXPECT_EQ((Lines{"x_move = 6, y_move = 0", "x_move = 1, y_move = 5"}), statusLines());
}

TEST_F(Mouse, AbsoluteStatusAndLog)
{
    g_mapToVideo = 0;
    suptest::LogCapture log;
    // An 800 by 610 client gives W 800 and H 600, as the status line shows. The point (200, 150)
    // lies a quarter of the way across each, logged as 0.25, and becomes 8192 in the half range.
    client() = {800, 610, 25};
    controller.HandleMouse(nullptr, kMsgMouseMove, 0, Point(200, 150));
    EXPECT_EQ((Lines{"(200, 150) -> (8192, 8192)  W = 800  H = 600"}), statusLines());
    EXPECT_EQ((Lines{"x 0.250000, y 0.250000"}), inputtest::LogMessages(log.Text()));
}

// A report's log line is written once the report has gone, so the line never delays the report:
// the simulated TEV writes "sent" to the log as each report reaches it.
TEST_F(ControllerTest, ReportsGoBeforeTheirLogLines)
{
    struct Case {
        const char *name;
        bool rollover;
        uint32_t message;
        intptr_t lparam;
        Lines lines;
    };
    const Case cases[] = {
        {"key press", false, kMsgKeyDown, 0, {"sent", "kbPack press"}},
        {"key press with Alt", false, kMsgSysKeyDown, 0, {"sent", "kbPack press", "system key is 4"}},
        {"key press with rollover", true, kMsgKeyDown, 0, {"sent", "kbPack press"}},
        {"key release with rollover", true, kMsgKeyUp, 0, {"sent", "kbPack release"}},
        {"absolute move", false, kMsgMouseMove, Point(200, 150), {"sent", "x 0.250000, y 0.250000"}},
    };
    g_absoluteMode = 1;
    g_mapToVideo = 0;
    client() = {800, 610, 25};
    // With left Alt held now, the system-key case also logs "system key is 4".
    keys().heldNow = {0xA4};  // left Alt
    sim->override_reply = [](const tevsim::Bytes &, tevsim::Bytes &) {
        g_log.Log(4, "sent");
        return false;
    };
    for (const Case &c : cases) {
        g_inputOptions.rollover = c.rollover;
        // Clearing the report makes each case a fresh press of A.
        memset(controller.keyboard_report, 0, kReportSize);
        suptest::LogCapture log;
        if (c.message == kMsgMouseMove)
            controller.HandleMouse(nullptr, c.message, 0, c.lparam);
        else
            controller.HandleKey(c.message, 'A', 0);
        EXPECT_EQ(c.lines, inputtest::LogMessages(log.Text())) << c.name;
    }
    // Removing the override keeps later requests in this test from logging "sent".
    sim->override_reply = nullptr;
}

// Where the video is shown in the next test.
InputRect g_video;

// A video-rectangle provider that fills the rectangle from g_video. The tests install it in
// g_inputVideoRect.
void TestVideoRect(void *, InputRect *rect)
{
    *rect = g_video;
}

// When mapping to video, an absolute move is scaled to the video rectangle. A pointer over the
// bars or outside the window is held on the video's nearest edge. A video of size zero sends
// nothing. Relative moves are not affected.
TEST_F(Mouse, MapToVideoScalesTheVideoRectangleAndHoldsThePointerOnIt)
{
    // Pillarbox: the video starts 100 pixels in and is 800 by 600. Letterbox: it starts 100 pixels
    // down and is 1000 by 562, inside the 1000 by 790 area above the status bar.
    const InputRect pillarbox{100, 0, 800, 600}, letterbox{0, 100, 1000, 562}, none{0, 0, 0, 0};
    struct Case {
        const char *name;
        int32_t absolute, switchOs;
        const InputRect *video;  // nullptr: as long as the shell has not connected its own
        std::vector<Message> messages;
        Lines reports;
    } cases[] = {
        {"corners of the client area above the status bar", 1, 1, nullptr,
         {{kMsgMouseMove, 0, Point(0, 0)}, {kMsgMouseMove, 0, Point(999, 789)}},
         {"abs 00 0 0 0", "abs 00 65535 65535 0"}},
        {"the half range", 1, 0, nullptr, {{kMsgMouseMove, 0, Point(999, 789)}}, {"abs 00 32767 32767 0"}},
        {"a pixel by its middle", 1, 1, nullptr, {{kMsgMouseMove, 0, Point(500, 395)}}, {"abs 00 32800 32809 0"}},
        {"over the status bar: the bottom row", 1, 1, nullptr, {{kMsgMouseMove, 0, Point(10, 800)}},
         {"abs 00 688 65535 0"}},
        {"bars beside the video: its edges", 1, 1, &pillarbox,
         {{kMsgMouseMove, 0, Point(50, 300)}, {kMsgMouseMove, 0, Point(950, 300)}},
         {"abs 00 0 32822 0", "abs 00 65535 32822 0"}},
        {"bars above and below", 1, 1, &letterbox,
         {{kMsgMouseMove, 0, Point(500, 99)}, {kMsgMouseMove, 0, Point(500, 662)}},
         {"abs 00 32800 0 0", "abs 00 32800 65535 0"}},
        {"inside a pillarboxed video", 1, 1, &pillarbox, {{kMsgMouseMove, 0, Point(500, 300)}},
         {"abs 00 32808 32822 0"}},
        {"outside the window", 1, 1, &pillarbox,
         {{kMsgMouseMove, 0, Point(-5, -7)}, {kMsgMouseMove, 0, Point(3000, 5000)}},
         {"abs 00 0 0 0", "abs 00 65535 65535 0"}},
        {"a video without a size moves nothing", 1, 1, &none, {{kMsgMouseMove, 0, Point(5, 5)}}, {}},
        {"relative moves are not mapped", 0, 0, &pillarbox, {{kMsgMouseMove, 0, Point(10, 0)}}, {"rel 00 15 0 0"}},
    };
    // 810 high less the 10-pixel margin and the 20-pixel status bar leaves 790 rows. Row 789 is
    // the last one, and the case expects it at 65535.
    client() = {1000, 810, 20};
    for (const Case &c : cases) {
        g_absoluteMode = c.absolute;
        g_switchOs = c.switchOs;
        // Each case first restores the fixture's saved provider, so a case without a video uses
        // the default, and only then installs TestVideoRect when the case has a video.
        g_inputVideoRect = savedVideoRect;
        if (c.video) {
            g_video = *c.video;
            g_inputVideoRect = TestVideoRect;
        }
        // Resets the last position, since the relative case measures its step from it.
        controller.last_x = controller.last_y = 0;
        sim->record = tevsim::Record();
        for (const Message &m : c.messages)
            controller.HandleMouse(nullptr, m.message, m.wparam, m.lparam);
        EXPECT_EQ(c.reports, Transcript()) << c.name;
    }
}

TEST_F(Mouse, MapToVideoStatusAndLogTellTheVideoRectangle)
{
    suptest::LogCapture log;
    // The point (300, 200) is 200 and 150 pixels inside a video of 801 by 601 starting at (100,
    // 50). The log gives this as 0.25 each, and the status line reports the video's own W and H,
    // not the client's.
    g_video = InputRect{100, 50, 801, 601};
    g_inputVideoRect = TestVideoRect;
    g_switchOs = 1;
    controller.HandleMouse(nullptr, kMsgMouseMove, 0, Point(300, 200));
    EXPECT_EQ((Lines{"(300, 200) -> (16404, 16411)  W = 801  H = 601"}), statusLines());
    EXPECT_EQ((Lines{"x 0.250000, y 0.250000"}), inputtest::LogMessages(log.Text()));
}

TEST_F(Mouse, ToZero)
{
    // In absolute mode, going to zero is one absolute report.
    g_absoluteMode = 1;
    controller.HandleMouse(nullptr, kCmdMouseToZero, 0, 0);
    EXPECT_EQ((Lines{"abs 00 10 0 0"}), Transcript());
    EXPECT_EQ((Lines{"ABS MODE TO ZERO (0, 0)"}), statusLines());

    g_absoluteMode = 0;
    sim->record = tevsim::Record();
    statusLines().clear();
    controller.HandleMouse(nullptr, kMsgMouseMove, 0, Point(300, 300));
    controller.HandleMouse(nullptr, kMsgRButtonDown, 0, 0);
    sim->record = tevsim::Record();
    // Byte 4 is set to 7 before the move to zero, yet every report of the move prints 0 in that
    // column. The reports to zero keep the held right button, 02.
    controller.mouse_report[4] = 7;
    controller.HandleMouse(nullptr, kCmdMouseToZero, 0, 0);
    // The relative return is ten steps of -127 on both axes. The last position is then reset to 0.
    EXPECT_EQ(Lines(10, "rel 02 -127 -127 0"), Transcript());
    EXPECT_EQ(0, controller.last_x);
    EXPECT_EQ(0, controller.last_y);
    EXPECT_EQ("REL MODE TO ZERO (129, 129) ", statusLines().back());
}

TEST_F(Mouse, AbsoluteTestWalksHundredPointsTenTimes)
{
    g_absoluteMode = 1;
    // The absolute walk sends 1000 points, each followed by "pause 1000", and ends with the same
    // report as the move to zero: 2001 lines in all. Each point writes one status line, and one
    // more line makes 1001.
    controller.HandleMouse(nullptr, kCmdTestMouse, 0, 0);
    Lines t = Transcript();
    ASSERT_EQ(2001u, t.size());
    // Steps of 10 and 8 pixels; the walk starts at point 1 and wraps to point 0 every hundredth step.
    EXPECT_EQ("abs 00 655 655 0", t[0]);
    EXPECT_EQ("pause 1000", t[1]);
    EXPECT_EQ("abs 00 32768 32768 0", t[2 * 98]);
    EXPECT_EQ("abs 00 327 327 0", t[2 * 99]);
    EXPECT_EQ("abs 00 655 655 0", t[2 * 100]);
    EXPECT_EQ("abs 00 327 327 0", t[2 * 999]);
    EXPECT_EQ("abs 00 10 0 0", t[2000]);
    EXPECT_EQ("MOUSE TEST MOD mouse place target(655, 655)", statusLines().front());
    EXPECT_EQ(1001u, statusLines().size());
}

TEST_F(Mouse, RelativeTestStepsAndReturnsEveryHundred)
{
    g_absoluteMode = 0;
    // The left button is pressed beforehand, but every step of the walk goes out with a button
    // byte of 00.
    controller.HandleMouse(nullptr, kMsgLButtonDown, 0, 0);
    sim->record = tevsim::Record();
    controller.HandleMouse(nullptr, kCmdTestMouse, 0, 0);
    Lines t = Transcript();
    // 1000 steps with their pauses, ten returns of ten reports inside, and the final return.
    ASSERT_EQ(2000u + 100u + 10u, t.size());
    EXPECT_EQ("rel 00 10 8 0", t[0]);
    EXPECT_EQ("pause 1000", t[1]);
    EXPECT_EQ("rel 00 10 8 0", t[2 * 98]);
    EXPECT_EQ(Lines(10, "rel 00 -127 -127 0"), Lines(t.begin() + 2 * 99, t.begin() + 2 * 99 + 10));
    EXPECT_EQ("rel 00 0 0 0", t[2 * 99 + 10]);
    EXPECT_EQ(Lines(10, "rel 00 -127 -127 0"), Lines(t.end() - 10, t.end()));
    EXPECT_EQ("MOUSE TEST MOD RELATIVE MOD mouse place move to (10, 8)", statusLines().front());
}

TEST_F(Mouse, RelativeTestKeepsStepsToTheirLowByte)
{
    g_absoluteMode = 0;
    // Steps are a hundredth of the usable area. Width 20000 and height 13010 less the 10-pixel
    // margin give 200 and 130, and these overflow a signed byte.
    client() = {20000, 13010, 0};
    controller.TestMouseRelative(nullptr);
    // 200 and 130 pixels kept to a signed byte: -56 and -126.
    EXPECT_EQ("rel 00 -56 -126 0", Transcript().at(0));
    EXPECT_EQ("MOUSE TEST MOD RELATIVE MOD mouse place move to (200, 130)", statusLines().front());
}

class Services : public ControllerTest {};

TEST_F(Services, QueryCountersRawAndRegistersAsText)
{
    // The first header byte is the answer's full length including the 4-byte header: 28 for 24
    // data bytes, 7 for 3, 104 for 100.
    tevsim::Bytes counters = {28, 0, 0, 0};
    for (uint8_t i = 1; i <= 24; ++i)
        counters.push_back(i);
    sim->firmware.query = counters;
    uint8_t out[kQueryOutSize];
    // Filled with 0xCC, so any byte the query does not write stands out.
    memset(out, 0xCC, sizeof out);
    // Register 0 returns the counters raw, with their count in out[0]. Any other register returns
    // the count and the bytes as hex text from out[1] onward.
    ASSERT_EQ(1, controller.Query(0, out, 260));
    EXPECT_EQ(24, out[0]);
    for (uint8_t i = 1; i <= 24; ++i)
        EXPECT_EQ(i, out[i]);
    tevsim::Bytes request = tevsim::request_of(0);
    // 0x06 is the query command, the second byte is the output size cut to 8 bits, and byte 4
    // carries the register number.
    EXPECT_EQ(0x06, request[0]);
    EXPECT_EQ(0x04, request[1]);  // the low 8 bits of 260

    sim->firmware.query = {7, 0, 0, 0, 0x0A, 0xFF, 0x00};
    ASSERT_EQ(1, controller.Query(3, out, 260));
    EXPECT_EQ(3, out[0]);
    EXPECT_STREQ("0a ff 00 ", reinterpret_cast<char *>(out + 1));
    EXPECT_EQ(3, tevsim::request_of(1)[4]);
}

TEST_F(Services, LongRegisterAnswerShowsItsFirst86Bytes)
{
    // A 100-byte answer needs the large packets.
    controller.Close();
    sim->firmware.packet_size = {0x00, 0x02};
    sim->firmware.reply_size = 512;
    ASSERT_EQ(1, controller.Open());
    tevsim::Bytes answer = {104, 0, 0, 0};
    std::string want;
    for (int i = 0; i < 100; ++i) {
        answer.push_back(uint8_t(i * 3));
        char two[8];
        snprintf(two, sizeof two, "%02x ", i * 3);
        // Only the first 86 bytes appear in the text, three characters each. out[0] still gives
        // the full count of 100.
        if (i < 86)
            want += two;
    }
    sim->firmware.query = answer;
    uint8_t out[kQueryOutSize];
    ASSERT_EQ(1, controller.Query(5, out, 260));
    EXPECT_EQ(100, out[0]);
    EXPECT_EQ(want, reinterpret_cast<char *>(out + 1));
}

TEST_F(Services, FailedQueryGivesZeroAndAnEmptyText)
{
    // Only the query command gets the one-byte error reply; every other request is answered
    // normally.
    sim->override_reply = [](const tevsim::Bytes &request, tevsim::Bytes &reply) {
        if (request[0] != 0x06)
            return false;
        reply = {0xFF};
        return true;
    };
    uint8_t out[kQueryOutSize];
    memset(out, 0xCC, sizeof out);
    // A failed query returns 0, leaves an empty text in out[1], and keeps the session open.
    EXPECT_EQ(0, controller.Query(2, out, 260));
    EXPECT_EQ(0, out[1]);
    EXPECT_NE(nullptr, controller.handle) << "a failed query leaves the session open";
}

TEST_F(Services, VersionLedAndUpgrade)
{
    char version[TEV_VERSION_TEXT_MAX + 1] = {};
    EXPECT_EQ(0, controller.GetVersion(version));
    EXPECT_STREQ("2.1.7", version);
    EXPECT_EQ(0, controller.SetLed(0, 1));
    EXPECT_EQ(0, controller.SetLed(0, 0));
    EXPECT_EQ(0, controller.Upgrade());
    std::vector<std::string> requests;
    for (size_t i = 0; i < sim->record.writes.size(); ++i) {
        tevsim::Bytes r = tevsim::request_of(i);
        char text[16];
        snprintf(text, sizeof text, "%02x %02x %02x", r[0], r[1], r[2]);
        requests.push_back(text);
    }
    // The first three bytes of each request, in order: the version read, LED on, LED off, upgrade.
    EXPECT_EQ((Lines{"00 04 00", "01 00 01", "01 00 00", "11 00 00"}), requests);
    // A nonzero LED status from the firmware makes SetLed fail with TEV_ERR_COMMAND.
    sim->firmware.led_status = 1;
    EXPECT_EQ(TEV_ERR_COMMAND, controller.SetLed(0, 1));
}

TEST_F(Services, SendKeyboardReportSendsTheBytesAsTheyAre)
{
    const uint8_t report[kReportSize] = {0x02, 0x7F, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    EXPECT_EQ(0, controller.SendKeyboardReport(report));
    // The reserved byte 0x7F goes out unchanged; nothing in the report is rewritten.
    EXPECT_EQ((Lines{"kb 02 7f 04 05 06 07 08 09"}), Transcript());
}

TEST_F(Services, CloseThenNothingIsSent)
{
    EXPECT_EQ(0, controller.Close());
    EXPECT_EQ(nullptr, controller.handle);
    EXPECT_FALSE(sim->record.connected);
    sim->record = tevsim::Record();
    suptest::LogCapture log;
    uint8_t out[kQueryOutSize] = {};
    char version[TEV_VERSION_TEXT_MAX + 1] = {};
    const uint8_t report[kReportSize] = {};
    // After Close, every call returns -1 except Query, which returns 0. Nothing is written and no
    // event is queued.
    EXPECT_EQ(-1, controller.Close());
    EXPECT_EQ(-1, controller.HandleKey(kMsgKeyDown, 'A', 0));
    EXPECT_EQ(-1, controller.HandleKey(40010, 0, 0));
    EXPECT_EQ(-1, controller.TypeText("abc"));
    EXPECT_EQ(-1, controller.SendKeyboardReport(report));
    for (uint32_t message : std::vector<uint32_t>{kMsgMouseMove, kMsgLButtonDown, kMsgMouseWheel, kCmdMouseToZero, kCmdTestMouse})
        EXPECT_EQ(-1, controller.HandleMouse(nullptr, message, 0, 0));
    EXPECT_EQ(-1, controller.SetLed(0, 1));
    EXPECT_EQ(-1, controller.Upgrade());
    EXPECT_EQ(-1, controller.GetVersion(version));
    EXPECT_EQ(0, controller.Query(0, out, 260));
    EXPECT_TRUE(sim->record.writes.empty());
    EXPECT_TRUE(events().empty());
    // One log line for each of the five HandleMouse calls, and none for the keyboard calls.
    EXPECT_EQ(Lines(5, "error in handle mouse hid"), inputtest::LogMessages(log.Text()));
}

TEST_F(Services, ReleaseAllLetsGoOfEverythingOnceUntilInputIsSentAgain)
{
    // Nothing has been sent since the session opened, so there is nothing to release and no report
    // goes out.
    controller.ReleaseAll();  // nothing sent since the session opened
    EXPECT_EQ(Lines{}, Transcript());
    controller.HandleKey(kMsgKeyDown, 'A', 0);
    controller.HandleMouse(nullptr, kMsgRButtonDown, 0, 0);
    // The first ReleaseAll sends an empty keyboard report and a mouse report without buttons. The
    // second sends nothing, since no input went out in between.
    controller.ReleaseAll();
    controller.ReleaseAll();
    EXPECT_EQ((Lines{"kb 00 00 04 00 00 00 00 00", "rel 02 0 0 0", kNoKeys, "rel 00 0 0 0"}), Transcript());
    EXPECT_EQ(0, controller.mouse_report[1]);

    sim->record = tevsim::Record();
    const uint8_t held[kReportSize] = {0x02, 0, 0x04};
    // Report bytes sent directly count as held, so Close releases them before its close command,
    // 0x03.
    controller.SendKeyboardReport(held);  // the key-pack tool's bytes count as held too
    EXPECT_EQ(0, controller.Close());
    // Released before the session's close command; no mouse report went out since the last release.
    EXPECT_EQ((Lines{"kb 02 00 04 00 00 00 00 00", kNoKeys, "command 03"}), Transcript());
}

TEST_F(Services, ReleaseButtonsOnlyWhenButtonsAreDownAndOnlyOnce)
{
    // No button is down, so nothing is sent.
    controller.ReleaseButtons();
    controller.HandleKey(kMsgKeyDown, 'A', 0);
    controller.HandleMouse(nullptr, kMsgLButtonDown, 0, 0);
    // The left press sends two reports. The first release sends "rel 00" once; the second sends
    // nothing.
    controller.ReleaseButtons();
    controller.ReleaseButtons();
    controller.ReleaseAll();  // the buttons are let go already: only the keyboard
    EXPECT_EQ((Lines{"kb 00 00 04 00 00 00 00 00", "rel 01 0 0 0", "rel 01 0 0 0", "rel 00 0 0 0", kNoKeys}),
              Transcript());
}

TEST_F(Services, NoStuckInputOffSendsNothing)
{
    // With noStuckInput off, neither release function nor Close sends a release; only the close
    // command goes out.
    g_inputOptions.noStuckInput = 0;
    controller.HandleKey(kMsgKeyDown, 'A', 0);
    controller.HandleMouse(nullptr, kMsgLButtonDown, 0, 0);
    sim->record = tevsim::Record();
    controller.ReleaseAll();
    controller.ReleaseButtons();
    controller.Close();
    EXPECT_EQ(Lines{"command 03"}, Transcript());
}

// Keys and buttons still held when a session ends, closed or lost without NoStuckInput's
// releases, were never let go on the TEV: a new session must not send them again.
TEST_F(Services, ANewSessionStartsWithNothingHeld)
{
    g_inputOptions.noStuckInput = 0;
    g_inputOptions.rollover = 1;
    struct Case {
        const char *name;
        bool lost;
    } cases[] = {{"closed", false}, {"lost", true}};
    for (const Case &c : cases) {
        // A and the left button stay held through the end of the session, because noStuckInput is
        // off.
        controller.HandleKey(kMsgKeyDown, 'A', 0x1E0001);
        controller.HandleMouse(nullptr, kMsgLButtonDown, 0, 0);
        if (c.lost) {
            // The lost path: the device is unplugged, the session is marked lost and then closed
            // as lost. CloseLost returns true.
            sim->faults.unplugged = true;
            controller.MarkLost();
            EXPECT_TRUE(controller.CloseLost()) << c.name;
            sim->faults.unplugged = false;
        } else {
            controller.Close();
        }
        ASSERT_EQ(1, controller.Open()) << c.name;
        sim->record = tevsim::Record();
        controller.HandleKey(kMsgKeyDown, 'B', 0x300001);
        controller.HandleMouse(nullptr, kMsgRButtonDown, 0, 0);
        // After reopening, B and the right button are alone in their reports: the controller has
        // forgotten A and the left button.
        EXPECT_EQ((Lines{"kb 00 00 05 00 00 00 00 00", "rel 02 0 0 0"}), Transcript()) << c.name;
        // Releases B and the right button so the next case starts with neither held.
        controller.HandleKey(kMsgKeyUp, 'B', 0x300001);
        controller.HandleMouse(nullptr, kMsgRButtonUp, 0, 0);
    }
}

TEST_F(Services, OpenWithoutADevice)
{
    controller.Close();
    sim->devices.clear();
    // Open returns -1 when the simulator lists no device, and the handle stays null.
    EXPECT_EQ(-1, controller.Open());
    EXPECT_EQ(nullptr, controller.handle);
}

TEST_F(Services, OpenRunsTheHandshakeAndTheVersionTrace)
{
    controller.Close();
    sim->record = tevsim::Record();
    EXPECT_EQ(1, controller.Open());
    EXPECT_TRUE(sim->record.connected);
    // tev_test reads the version once more after the handshake's own read.
    int versionReads = 0;
    // Counts the requests with command 0x00 and 0x04 in the second byte, the version read: one
    // from the handshake and one from the version trace.
    for (size_t i : tevsim::writes_of(0x00))
        versionReads += tevsim::request_of(i)[1] == 0x04;
    EXPECT_EQ(2, versionReads);
}

TEST_F(Services, DestructionClosesTheSession)
{
    {
        // The shared controller is closed first, so this second controller can open the device.
        DeviceController other;
        controller.Close();
        ASSERT_EQ(1, other.Open());
        // The record is reset inside the scope, so the counts below cover only what the destructor
        // sends: one close command and one close call.
        sim->record = tevsim::Record();
    }
    EXPECT_EQ(1u, tevsim::writes_of(0x03).size());
    EXPECT_EQ(1, sim->record.close_calls);
}

}  // namespace

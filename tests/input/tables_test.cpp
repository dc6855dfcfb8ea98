// The key tables, judged by the USB HID usage table, and the mouse arithmetic, case by case.
#include "input.h"
#include "key_tables.h"
#include "mouse_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// The Keyboard/Keypad page (0x07) of the USB HID Usage Tables, by key name.
const struct {
    // The key's name exactly as spelled in the usage table; Hid matches it by full string
    // comparison, so case and spacing count.
    const char *name;
    // The usage ID on page 0x07. The modifiers sit at 0xE0 to 0xE7 in table order, which
    // ModifierBit depends on.
    uint8_t usage;
} kHidUsages[] = {
    {"A", 0x04}, {"B", 0x05}, {"C", 0x06}, {"D", 0x07}, {"E", 0x08}, {"F", 0x09}, {"G", 0x0A},
    {"H", 0x0B}, {"I", 0x0C}, {"J", 0x0D}, {"K", 0x0E}, {"L", 0x0F}, {"M", 0x10}, {"N", 0x11},
    {"O", 0x12}, {"P", 0x13}, {"Q", 0x14}, {"R", 0x15}, {"S", 0x16}, {"T", 0x17}, {"U", 0x18},
    {"V", 0x19}, {"W", 0x1A}, {"X", 0x1B}, {"Y", 0x1C}, {"Z", 0x1D},
    {"1 and !", 0x1E}, {"2 and @", 0x1F}, {"3 and #", 0x20}, {"4 and $", 0x21}, {"5 and %", 0x22},
    {"6 and ^", 0x23}, {"7 and &", 0x24}, {"8 and *", 0x25}, {"9 and (", 0x26}, {"0 and )", 0x27},
    {"Return (ENTER)", 0x28}, {"ESCAPE", 0x29}, {"DELETE (Backspace)", 0x2A}, {"Tab", 0x2B},
    {"Spacebar", 0x2C}, {"- and _", 0x2D}, {"= and +", 0x2E}, {"[ and {", 0x2F}, {"] and }", 0x30},
    {"\\ and |", 0x31}, {"Non-US # and ~", 0x32}, {"; and :", 0x33}, {"' and \"", 0x34},
    {"Grave Accent and Tilde", 0x35}, {", and <", 0x36}, {". and >", 0x37}, {"/ and ?", 0x38},
    {"Caps Lock", 0x39}, {"F1", 0x3A}, {"F2", 0x3B}, {"F3", 0x3C}, {"F4", 0x3D}, {"F5", 0x3E},
    {"F6", 0x3F}, {"F7", 0x40}, {"F8", 0x41}, {"F9", 0x42}, {"F10", 0x43}, {"F11", 0x44},
    {"F12", 0x45}, {"PrintScreen", 0x46}, {"Scroll Lock", 0x47}, {"Pause", 0x48}, {"Insert", 0x49},
    {"Home", 0x4A}, {"PageUp", 0x4B}, {"Delete Forward", 0x4C}, {"End", 0x4D}, {"PageDown", 0x4E},
    {"RightArrow", 0x4F}, {"LeftArrow", 0x50}, {"DownArrow", 0x51}, {"UpArrow", 0x52},
    {"Keypad Num Lock and Clear", 0x53}, {"Keypad /", 0x54}, {"Keypad *", 0x55}, {"Keypad -", 0x56},
    {"Keypad +", 0x57}, {"Keypad ENTER", 0x58}, {"Keypad 1 and End", 0x59},
    {"Keypad 2 and Down Arrow", 0x5A}, {"Keypad 3 and PageDn", 0x5B}, {"Keypad 4 and Left Arrow", 0x5C},
    {"Keypad 5", 0x5D}, {"Keypad 6 and Right Arrow", 0x5E}, {"Keypad 7 and Home", 0x5F},
    {"Keypad 8 and Up Arrow", 0x60}, {"Keypad 9 and PageUp", 0x61}, {"Keypad 0 and Insert", 0x62},
    {"Keypad . and Delete", 0x63}, {"Non-US \\ and |", 0x64}, {"Application", 0x65},
    {"LeftControl", 0xE0}, {"LeftShift", 0xE1}, {"LeftAlt", 0xE2}, {"Left GUI", 0xE3},
    {"RightControl", 0xE4}, {"RightShift", 0xE5}, {"RightAlt", 0xE6}, {"Right GUI", 0xE7},
};

// The usage of a named key; a name the table lacks fails the test.
uint8_t Hid(const char *name)
{
    // A linear scan comparing whole names. The first entry whose name matches gives the usage.
    for (const auto &k : kHidUsages)
        if (std::string(k.name) == name)
            return k.usage;
    // ADD_FAILURE marks the test failed but returns, so the caller still gets 0 and the test goes
    // on to report its other mismatches.
    ADD_FAILURE() << "no key named " << name;
    return 0;
}

// A modifier key's bit in a keyboard report's first byte: its usage's offset from LeftControl.
uint8_t ModifierBit(const char *name)
{
    // Worked example: LeftShift is 0xE1 and LeftControl is 0xE0, so the shift is 1 and the bit is
    // 0x02. Left GUI (0xE3) gives 0x08, and RightAlt (0xE6) gives 0x40.
    return uint8_t(1u << (Hid(name) - Hid("LeftControl")));
}

// Probes each contiguous range (letters, digits, F1 to F12, keypad digits) at its ends and a
// middle value, then every single key one by one, then values that must give 0.
TEST(UsageFromVirtualKey, RangesAndSingleKeys)
{
    // The expected usage comes from the HID table through the name, never from a literal, so a
    // typo in a name fails in Hid instead of passing silently.
    struct Case {
        unsigned key;
        const char *name;
    } cases[] = {
        {'A', "A"},
        {'Z', "Z"},
        {'M', "M"},
        {'1', "1 and !"},
        {'5', "5 and %"},
        {'9', "9 and ("},
        {'0', "0 and )"},
        {0x70, "F1"},
        {0x7B, "F12"},
        {0x61, "Keypad 1 and End"},
        {0x65, "Keypad 5"},
        {0x69, "Keypad 9 and PageUp"},
        {0x60, "Keypad 0 and Insert"},
        {0x08, "DELETE (Backspace)"},
        {0x09, "Tab"},
        {0x0D, "Return (ENTER)"},
        {0x13, "Pause"},
        {0x14, "Caps Lock"},
        {0x1B, "ESCAPE"},
        {0x20, "Spacebar"},
        {0x21, "PageUp"},
        {0x22, "PageDown"},
        {0x23, "End"},
        {0x24, "Home"},
        {0x25, "LeftArrow"},
        {0x26, "UpArrow"},
        {0x27, "RightArrow"},
        {0x28, "DownArrow"},
        {0x2D, "Insert"},
        {0x2E, "Delete Forward"},
        {0x6A, "Keypad *"},
        {0x6B, "Keypad +"},
        {0x6D, "Keypad -"},
        {0x6E, "Keypad . and Delete"},
        {0x6F, "Keypad /"},
        {0x90, "Keypad Num Lock and Clear"},
        {0x91, "Scroll Lock"},
        {0xBA, "; and :"},
        {0xBB, "= and +"},
        {0xBC, ", and <"},
        {0xBD, "- and _"},
        {0xBE, ". and >"},
        {0xBF, "/ and ?"},
        {0xC0, "Grave Accent and Tilde"},
        {0xDB, "[ and {"},
        {0xDC, "\\ and |"},
        {0xDD, "] and }"},
        {0xDE, "' and \""},
    };
    // The table's usage is the expected value; a failure prints the virtual key in hex beside its
    // HID name.
    for (const Case &c : cases)
        EXPECT_EQ(Hid(c.name), UsageFromVirtualKey(c.key)) << std::hex << c.key << " " << c.name;
    // Keys the target is not sent: modifiers, Print Screen, the menu key, the keypad separator,
    // F13, and values past the virtual-key range.
    for (unsigned none : {0x10u, 0x11u, 0x12u, 0x5Bu, 0xA0u, 0xA5u, 0x2Cu, 0x5Du, 0x6Cu, 0x7Cu, 0x40u, 0x5Au + 1, 0xFFu,
                          0x141u})
        EXPECT_EQ(0, UsageFromVirtualKey(none)) << std::hex << none;
}

// Counts every value from 0 to 255 that gives a nonzero usage. The expected total, 93, is the size
// of the four ranges plus the 35 single keys listed in the test above.
TEST(UsageFromVirtualKey, EveryOtherKeyGivesNoUsage)
{
    int sent = 0;
    for (unsigned key = 0; key < 256; ++key)
        sent += UsageFromVirtualKey(key) != 0;
    // 26 letters, 10 digits, 12 function keys, 10 keypad digits and 35 single keys.
    EXPECT_EQ(26 + 10 + 12 + 10 + 35, sent);
}

// Checks each hot-key command's label, modifier byte and usage. Modifier bits are ORed from names:
// Ctrl+Alt+Del expects 0x01 | 0x04 = 0x05 with usage 0x4C.
TEST(HotKeys, TableByCommand)
{
    struct Case {
        uint32_t command;
        const char *text;
        // Modifier names, combined by OR into the one modifier byte of a keyboard report.
        std::vector<const char *> modifiers;
        const char *key;  // nullptr: the modifiers alone
    } cases[] = {
        {40010, "Host Delete (Ctrl + Alt + Del)", {"LeftControl", "LeftAlt"}, "Delete Forward"},
        {40016, "Win", {"Left GUI"}, nullptr},
        {40017, "Win + D", {"Left GUI"}, "D"},
        {40018, "Win + E", {"Left GUI"}, "E"},
        {40019, "Win + I", {"Left GUI"}, "I"},
        {40020, "Win + L", {"Left GUI"}, "L"},
        {40021, "Win + M", {"Left GUI"}, "M"},
        {40022, "Win + P", {"Left GUI"}, "P"},
        {40023, "Win + R", {"Left GUI"}, "R"},
        {40024, "Win + Tab", {"Left GUI"}, "Tab"},
        {40025, "Win + X", {"Left GUI"}, "X"},
        {40026, "Alt + Tab", {"LeftAlt"}, "Tab"},
    };
    for (const Case &c : cases) {
        const HotKey *k = FindHotKey(c.command);
        // ASSERT ends the test at the first command without an entry, because k is dereferenced
        // just below.
        ASSERT_NE(nullptr, k) << c.command;
        EXPECT_STREQ(c.text, k->text);
        uint8_t modifier = 0;
        for (const char *name : c.modifiers)
            modifier |= ModifierBit(name);
        EXPECT_EQ(modifier, k->modifier) << c.text;
        // A command made of modifiers alone, such as Win, expects usage 0.
        EXPECT_EQ(c.key ? Hid(c.key) : 0, k->usage) << c.text;
    }
    // Zero, small values and numbers next to or between the table's commands must find no hot key.
    for (uint32_t none : {0u, 40009u, 40011u, 40012u, 40015u, 40027u, 0x100u, 0x101u})
        EXPECT_EQ(nullptr, FindHotKey(none)) << none;
}

// Each character of chars maps to the name at the same index in keys, so a string and its list
// must be the same length; at() throws if the list is too short. The shifted rows reuse the
// unshifted lists: '!' must be Shift (0x02) on the '1' key (0x1E).
TEST(TypedKeyOf, CharacterTable)
{
    const std::vector<const char *> kDigits = {"1 and !", "2 and @", "3 and #", "4 and $", "5 and %",
                                               "6 and ^", "7 and &", "8 and *", "9 and (", "0 and )"};
    const std::vector<const char *> kPunctuation = {"- and _", "= and +", "[ and {", "] and }", "\\ and |",
                                                    "; and :", "' and \"", ", and <", ". and >", "/ and ?"};
    struct Case {
        const char *chars;
        bool shift;
        std::vector<const char *> keys;
    } cases[] = {
        {"az", false, {"A", "Z"}},
        {"1234567890", false, kDigits},
        {"\t ", false, {"Tab", "Spacebar"}},
        {"-=[]\\;',./", false, kPunctuation},
        {"`", false, {"Grave Accent and Tilde"}},
        {"AZ", true, {"A", "Z"}},
        {"!@#$%^&*()", true, kDigits},
        {"_+{}|:\"<>?", true, kPunctuation},
        {"~", true, {"Grave Accent and Tilde"}},
    };
    for (const Case &c : cases)
        for (size_t i = 0; c.chars[i]; ++i) {
            TypedKey k = TypedKeyOf(c.chars[i]);
            // An unshifted character expects modifier 0 exactly, so it must carry no modifier at
            // all, not merely lack Shift.
            EXPECT_EQ(c.shift ? ModifierBit("LeftShift") : 0, k.modifier) << c.chars[i];
            EXPECT_EQ(Hid(c.keys.at(i)), k.usage) << c.chars[i];
        }
    // Control characters, DEL and bytes from 0x80 up must give usage 0. The byte is printed
    // through int so that a failure shows a number.
    for (char none : {'\0', '\n', '\r', '\x7f', '\x80', '\xa3', '\xff'})
        EXPECT_EQ(0, TypedKeyOf(none).usage) << int(none);
}

TEST(TypedKeyOf, EveryPrintableAsciiCharacterIsTyped)
{
    // Stops before 0x7F, so the char counter never needs a value beyond that. Together with the
    // test above, this gives every printable byte some key.
    for (char c = ' '; c < '\x7f'; ++c)
        EXPECT_NE(0, TypedKeyOf(c).usage) << c;
}

// Renders a split as text such as "(127,0)(6,0)", so a whole split can be compared in one
// EXPECT_EQ.
std::string Steps(int32_t dx, int32_t dy)
{
    // A buffer of kMaxMouseSteps entries; only the first n that the call reports are read.
    MouseStep steps[kMaxMouseSteps];
    size_t n = SplitRelativeMove(dx, dy, steps);
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += "(" + std::to_string(steps[i].x) + "," + std::to_string(steps[i].y) + ")";
    return text;
}

// Each step fits a signed byte, from -128 to 127. For example, 768 becomes six steps of 127 (762)
// plus 6. An exact multiple such as 254 still ends with a (0,0) step, and a zero move gives a
// single (0,0) step.
TEST(SplitRelativeMove, StepsOfAtMost127)
{
    struct Case {
        int32_t dx, dy;
        const char *steps;
    } cases[] = {
        {0, 0, "(0,0)"},
        {1, -1, "(1,-1)"},
        {127, -128, "(127,-128)"},
        {768, 0, "(127,0)(127,0)(127,0)(127,0)(127,0)(127,0)(6,0)"},
        {254, 0, "(127,0)(127,0)(0,0)"},
        {-300, 0, "(-128,0)(-128,0)(-44,0)"},
        {-256, 0, "(-128,0)(-128,0)(0,0)"},
        // The small vertical part rides on the last horizontal step.
        {300, 5, "(127,0)(127,0)(46,5)"},
        {-129, -128, "(-128,0)(-1,-128)"},
        // Both axes too long: all of x, then all of y.
        {200, 300, "(127,0)(73,0)(0,127)(0,127)(0,46)"},
        {-200, -300, "(-128,0)(-72,0)(0,-128)(0,-128)(0,-44)"},
        // A small horizontal part rides on the last vertical step.
        {5, 200, "(0,127)(5,73)"},
        {-128, -129, "(0,-128)(-128,-1)"},
        {1536, 1280, "(127,0)(127,0)(127,0)(127,0)(127,0)(127,0)(127,0)(127,0)(127,0)(127,0)(127,0)(127,0)(12,0)"
                     "(0,127)(0,127)(0,127)(0,127)(0,127)(0,127)(0,127)(0,127)(0,127)(0,127)(0,10)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.steps, Steps(c.dx, c.dy)) << c.dx << ", " << c.dy;
}

// Walks a grid of moves: x from -1536 to 1536 in steps of 37, y from -1280 to 1280 in steps of 41.
// The steps must fit the buffer and add back to the exact move on both axes.
TEST(SplitRelativeMove, StepsAddUpToTheMovement)
{
    for (int32_t dx = -1536; dx <= 1536; dx += 37)
        for (int32_t dy = -1280; dy <= 1280; dy += 41) {
            MouseStep steps[kMaxMouseSteps];
            size_t n = SplitRelativeMove(dx, dy, steps);
            // ASSERT stops the test before the sum loop would read beyond the buffer.
            ASSERT_LE(n, kMaxMouseSteps);
            int32_t x = 0, y = 0;
            for (size_t i = 0; i < n; ++i) {
                x += steps[i].x;
                y += steps[i].y;
            }
            EXPECT_EQ(dx, x) << dx << ", " << dy;
            EXPECT_EQ(dy, y) << dx << ", " << dy;
        }
}

// The expected values follow truncate(fraction * 65536 / divisor), held at 65535. For example,
// 0.999 gives 65470.46, truncated to 65470; 0.001 / 2 gives 32.77, truncated to 32; and 1.0 / 1
// would be 65536, so it is held at 65535.
TEST(AbsoluteCoordinate, ScaledTruncatedAndKeptInSixteenBits)
{
    struct Case {
        double fraction;
        int32_t divisor;
        uint16_t coordinate;
    } cases[] = {
        {0.5, 2, 16384},   {0.5, 1, 32768}, {0.0, 1, 0},        {0.0, 2, 0},     {1.0, 2, 32768},
        {1.0, 1, 65535},   {0.99999, 1, 65535}, {0.999, 1, 65470}, {0.001, 2, 32}, {1e-6, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.coordinate, AbsoluteCoordinate(c.fraction, c.divisor)) << c.fraction << " / " << c.divisor;
}

// The expected values put the first pixel at 0 and the last at the top of the range (65535, or
// 32767 with divisor 2). In between, a pixel maps by its middle, truncated: offset 1 of 1920 gives
// 1.5 * 65536 / 1920 = 51.2, so 51. Offsets below 0 give 0, offsets past the extent give the top,
// and extents of 0 or 1 give 0.
TEST(VideoCoordinate, EdgesAtTheEndsAndPixelsByTheirMiddle)
{
    struct Case {
        int32_t offset, extent, divisor;
        uint16_t coordinate;
    } cases[] = {
        {0, 1920, 1, 0},        {1919, 1920, 1, 65535}, {1919, 1920, 2, 32767}, {0, 1920, 2, 0},
        {1, 1920, 1, 51},       {959, 1920, 1, 32750},  {960, 1920, 1, 32785},  {959, 1920, 2, 16375},
        {-3, 800, 1, 0},        {900, 800, 1, 65535},   {0, 1, 1, 0},           {5, 0, 1, 0},
        {1, 3, 1, 32768},       {1, 3, 2, 16384},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.coordinate, VideoCoordinate(c.offset, c.extent, c.divisor))
            << c.offset << " of " << c.extent << " / " << c.divisor;
}

// Every pixel of a video shown at many sizes, for a 1920 x 1080 target reading the range as
// Windows does (px = v x W / range, truncated) and as a rounding target does
// (px = round(v x (W - 1) / (range - 1))): how far the target pixel lies from the part of the
// target's screen the local pixel shows.
TEST(VideoCoordinate, TheTargetPixelLiesUnderTheLocalPixel)
{
    struct Axis {
        int32_t target;
        std::vector<int32_t> shown;
    } axes[] = {
        {1920, {1920, 1280, 960, 800, 333, 1366, 1081, 2560, 3840}},
        {1080, {1080, 720, 540, 450, 767, 1079, 1440, 2160}},
    };
    for (int32_t divisor : {1, 2}) {
        // The number of coordinate values a divisor leaves: 65536 with divisor 1, 32768 with
        // divisor 2.
        const int64_t range = 65536 / divisor;
        for (const Axis &axis : axes)
            for (int32_t shown : axis.shown) {
                int64_t worstTruncated = 0, worstRounded = 0;
                std::set<int64_t> reached;
                for (int32_t i = 0; i < shown; ++i) {
                    int64_t v = VideoCoordinate(i, shown, divisor);
                    // Windows' reading: v = 32750 on a 1920-pixel target with range 65536 gives
                    // 959.47, truncated to 959.
                    int64_t truncated = v * axis.target / range;
                    int64_t rounded = std::llround(double(v) * (axis.target - 1) / (range - 1));
                    // The target pixels the local pixel covers.
                    int64_t first = int64_t(i) * axis.target / shown;
                    int64_t last = std::max(first, (int64_t(i + 1) * axis.target + shown - 1) / shown - 1);
                    // 0 inside the covered span; otherwise the distance to its nearer end.
                    auto miss = [&](int64_t px) { return std::max<int64_t>({first - px, px - last, 0}); };
                    worstTruncated = std::max(worstTruncated, miss(truncated));
                    worstRounded = std::max(worstRounded, miss(rounded));
                    // Collects every truncated pixel, so the ends can be checked: the first local
                    // pixel must reach target pixel 0, and the last must reach target - 1.
                    reached.insert(truncated);
                    // At one-to-one size, both readings must land on the local pixel's own index.
                    if (shown == axis.target) {
                        EXPECT_EQ(i, truncated) << axis.target << " / " << divisor;
                        EXPECT_EQ(i, rounded) << axis.target << " / " << divisor;
                    }
                }
                std::string name = std::to_string(shown) + " pixels for " + std::to_string(axis.target) +
                                   ", divisor " + std::to_string(divisor);
                // Truncation must land inside the covered span for every pixel; rounding may miss
                // by at most one pixel.
                EXPECT_EQ(0, worstTruncated) << name;
                EXPECT_LE(worstRounded, 1) << name;
                EXPECT_EQ(0, *reached.begin()) << name;
                EXPECT_EQ(axis.target - 1, *reached.rbegin()) << name;
            }
    }
}

}  // namespace

// The key tables and the mouse arithmetic, case by case.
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

TEST(UsageFromVirtualKey, RangesAndSingleKeys)
{
    struct Case {
        unsigned key;
        uint8_t usage;
    } cases[] = {
        {'A', 0x04},  {'Z', 0x1D},  {'M', 0x10},  {'1', 0x1E},  {'5', 0x22},  {'9', 0x26},  {'0', 0x27},
        {0x70, 0x3A}, {0x7B, 0x45}, {0x61, 0x59}, {0x65, 0x5D}, {0x69, 0x61}, {0x60, 0x62}, {0x08, 0x2A},
        {0x09, 0x2B}, {0x0D, 0x28}, {0x13, 0x48}, {0x14, 0x39}, {0x1B, 0x29}, {0x20, 0x2C}, {0x21, 0x4B},
        {0x22, 0x4E}, {0x23, 0x4D}, {0x24, 0x4A}, {0x25, 0x50}, {0x26, 0x52}, {0x27, 0x4F}, {0x28, 0x51},
        {0x2D, 0x49}, {0x2E, 0x4C}, {0x6A, 0x55}, {0x6B, 0x57}, {0x6D, 0x56}, {0x6E, 0x63}, {0x6F, 0x54},
        {0x90, 0x53}, {0x91, 0x47}, {0xBA, 0x33}, {0xBB, 0x2E}, {0xBC, 0x36}, {0xBD, 0x2D}, {0xBE, 0x37},
        {0xBF, 0x38}, {0xC0, 0x35}, {0xDB, 0x2F}, {0xDC, 0x31}, {0xDD, 0x30}, {0xDE, 0x34},
        // Keys the target is not sent: modifiers, Print Screen, the menu key, the keypad
        // separator, F13, and values past the virtual-key range.
        {0x10, 0},    {0x11, 0},    {0x12, 0},    {0x5B, 0},    {0xA0, 0},    {0xA5, 0},    {0x2C, 0},
        {0x5D, 0},    {0x6C, 0},    {0x7C, 0},    {0x40, 0},    {0x5A + 1, 0}, {0xFF, 0},   {0x141, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.usage, UsageFromVirtualKey(c.key)) << std::hex << c.key;
}

TEST(UsageFromVirtualKey, EveryOtherKeyGivesNoUsage)
{
    int sent = 0;
    for (unsigned key = 0; key < 256; ++key)
        sent += UsageFromVirtualKey(key) != 0;
    // 26 letters, 10 digits, 12 function keys, 10 keypad digits and 35 single keys.
    EXPECT_EQ(26 + 10 + 12 + 10 + 35, sent);
}

TEST(HotKeys, TableByCommand)
{
    struct Case {
        uint32_t command;
        const char *text;
        uint8_t modifier, usage;
    } cases[] = {
        {40010, "Host Delete (Ctrl + Alt + Del)", 0x05, 0x4C},
        {40016, "Win", 0x08, 0x00},
        {40017, "Win + D", 0x08, 0x07},
        {40018, "Win + E", 0x08, 0x08},
        {40019, "Win + I", 0x08, 0x0C},
        {40020, "Win + L", 0x08, 0x0F},
        {40021, "Win + M", 0x08, 0x10},
        {40022, "Win + P", 0x08, 0x13},
        {40023, "Win + R", 0x08, 0x15},
        {40024, "Win + Tab", 0x08, 0x2B},
        {40025, "Win + X", 0x08, 0x1B},
        {40026, "Alt + Tab", 0x04, 0x2B},
    };
    for (const Case &c : cases) {
        const HotKey *k = FindHotKey(c.command);
        ASSERT_NE(nullptr, k) << c.command;
        EXPECT_STREQ(c.text, k->text);
        EXPECT_EQ(c.modifier, k->modifier) << c.text;
        EXPECT_EQ(c.usage, k->usage) << c.text;
    }
    for (uint32_t none : {0u, 40009u, 40011u, 40012u, 40015u, 40027u, 0x100u, 0x101u})
        EXPECT_EQ(nullptr, FindHotKey(none)) << none;
}

TEST(TypedKeyOf, CharacterTable)
{
    struct Case {
        const char *chars;
        uint8_t modifier;
        std::vector<uint8_t> usages;
    } cases[] = {
        {"az", 0, {0x04, 0x1D}},
        {"190", 0, {0x1E, 0x26, 0x27}},
        {"\t ", 0, {0x2B, 0x2C}},
        {"-=[]\\;',./", 0, {0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x33, 0x34, 0x36, 0x37, 0x38}},
        {"`", 0, {0x35}},
        {"AZ", 0x02, {0x04, 0x1D}},
        {"!@#$%^&*()", 0x02, {0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}},
        {"_+{}|:\"<>?~", 0x02, {0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x33, 0x34, 0x36, 0x37, 0x38, 0x35}},
    };
    for (const Case &c : cases)
        for (size_t i = 0; c.chars[i]; ++i) {
            TypedKey k = TypedKeyOf(c.chars[i]);
            EXPECT_EQ(c.modifier, k.modifier) << c.chars[i];
            EXPECT_EQ(c.usages.at(i), k.usage) << c.chars[i];
        }
    for (char none : {'\0', '\n', '\r', '\x7f', '\x80', '\xa3', '\xff'})
        EXPECT_EQ(0, TypedKeyOf(none).usage) << int(none);
}

TEST(TypedKeyOf, EveryPrintableAsciiCharacterIsTyped)
{
    for (char c = ' '; c < '\x7f'; ++c)
        EXPECT_NE(0, TypedKeyOf(c).usage) << c;
}

std::string Steps(int32_t dx, int32_t dy)
{
    MouseStep steps[kMaxMouseSteps];
    size_t n = SplitRelativeMove(dx, dy, steps);
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += "(" + std::to_string(steps[i].x) + "," + std::to_string(steps[i].y) + ")";
    return text;
}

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

TEST(SplitRelativeMove, StepsAddUpToTheMovement)
{
    for (int32_t dx = -1536; dx <= 1536; dx += 37)
        for (int32_t dy = -1280; dy <= 1280; dy += 41) {
            MouseStep steps[kMaxMouseSteps];
            size_t n = SplitRelativeMove(dx, dy, steps);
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
        const int64_t range = 65536 / divisor;
        for (const Axis &axis : axes)
            for (int32_t shown : axis.shown) {
                int64_t worstTruncated = 0, worstRounded = 0;
                std::set<int64_t> reached;
                for (int32_t i = 0; i < shown; ++i) {
                    int64_t v = VideoCoordinate(i, shown, divisor);
                    int64_t truncated = v * axis.target / range;
                    int64_t rounded = std::llround(double(v) * (axis.target - 1) / (range - 1));
                    // The target pixels the local pixel covers.
                    int64_t first = int64_t(i) * axis.target / shown;
                    int64_t last = std::max(first, (int64_t(i + 1) * axis.target + shown - 1) / shown - 1);
                    auto miss = [&](int64_t px) { return std::max<int64_t>({first - px, px - last, 0}); };
                    worstTruncated = std::max(worstTruncated, miss(truncated));
                    worstRounded = std::max(worstRounded, miss(rounded));
                    reached.insert(truncated);
                    if (shown == axis.target) {
                        EXPECT_EQ(i, truncated) << axis.target << " / " << divisor;
                        EXPECT_EQ(i, rounded) << axis.target << " / " << divisor;
                    }
                }
                std::string name = std::to_string(shown) + " pixels for " + std::to_string(axis.target) +
                                   ", divisor " + std::to_string(divisor);
                EXPECT_EQ(0, worstTruncated) << name;
                EXPECT_LE(worstRounded, 1) << name;
                EXPECT_EQ(0, *reached.begin()) << name;
                EXPECT_EQ(axis.target - 1, *reached.rbegin()) << name;
            }
    }
}

}  // namespace

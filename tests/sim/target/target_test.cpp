// The simulated target: its screen as the TEV's reports change it, and frames that show it read
// back from their pixels.
#include "target_font.h"
#include "target_model.h"
#include "target_picture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using simtarget::Model;
using simtarget::Screen;
using Packet = std::vector<uint8_t>;

// These are bits of the report's modifier byte. The model treats 0x02 and 0x20 as Shift, and 0x01
// as a shortcut modifier that stops the key from typing.
constexpr uint8_t kShift = 0x02, kRightShift = 0x20, kCtrl = 0x01;

// Builds a nine-byte keyboard write: command 0x0E, the modifiers, a zero byte, then six key slots
// from byte 3, filled in order with up to six usages. The model ignores keyboard packets shorter
// than nine bytes.
Packet Keys(uint8_t modifiers, std::vector<uint8_t> usages = {})
{
    Packet packet = {0x0E, modifiers, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < usages.size(); ++i)
        packet[3 + i] = usages[i];
    return packet;
}

// Eight bytes is the shortest packet the model takes. The signed steps travel as their
// two's-complement bytes.
Packet Relative(uint8_t buttons, int8_t dx, int8_t dy)
{
    return {0x0F, buttons, uint8_t(dx), uint8_t(dy), 0, 0, 0, 0};
}

// Coordinates go low byte first, as the model reads them.
Packet Absolute(uint8_t buttons, uint16_t x, uint16_t y)
{
    return {0x10, buttons, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), 0, 0};
}

// Each packet is stamped one microsecond after the last, so At(now) returns the state after the
// final packet. Default settings give a 320 x 240 screen, range 32768 and no delay.
Screen Feed(const std::vector<Packet> &packets, const simtarget::Settings &settings = {})
{
    Model model;
    model.Reset(settings);
    int64_t now = simtarget::Now();
    for (const Packet &p : packets)
        model.Take(p.data(), p.size(), ++now);
    return model.At(now);
}

// Enter appears as '\n' in the result.
std::string Text(const Screen &screen)
{
    return std::string(screen.text, screen.length);
}

// A key types only when a report adds it: in the held-key case 'a' types once and 'b' types when
// it joins. Backspace on empty text does nothing. A Ctrl or 0x40 modifier turns the key into a
// shortcut, and keys without a character add nothing.
TEST(SimTargetModel, TypesAsAUsKeyboard)
{
    const Packet none = Keys(0);
    struct Case {
        const char *name;
        std::vector<Packet> packets;
        std::string text;
    } cases[] = {
        {"letters, each pressed and released", {Keys(0, {0x0B}), none, Keys(0, {0x0C}), none}, "hi"},
        {"either Shift", {Keys(kShift, {0x04}), Keys(kRightShift, {0x1F}), none}, "A@"},
        {"a key held over several reports types once", {Keys(0, {0x04}), Keys(0, {0x04}), Keys(0, {0x04, 0x05})}, "ab"},
        {"digits and punctuation", {Keys(0, {0x1E}), Keys(0, {0x27}), Keys(0, {0x2D}), Keys(0, {0x38}),
                                    Keys(kShift, {0x33}), Keys(kShift, {0x34}), Keys(0, {0x2C})}, "10-/:\" "},
        {"the keypad", {Keys(0, {0x59}), Keys(0, {0x62}), Keys(0, {0x63}), Keys(0, {0x57})}, "10.+"},
        {"Backspace", {Keys(0, {0x04}), Keys(0, {0x05}), Keys(0, {0x2A}), Keys(0, {0x06})}, "ac"},
        {"Backspace on nothing", {Keys(0, {0x2A}), none, Keys(0, {0x04})}, "a"},
        {"Enter and keypad Enter", {Keys(0, {0x04}), Keys(0, {0x28}), Keys(0, {0x58}), Keys(0, {0x05})}, "a\n\nb"},
        {"Ctrl and a letter is a shortcut, not text", {Keys(kCtrl, {0x06}), none, Keys(0x40, {0x04})}, ""},
        {"modifiers alone, Escape, Tab and F1 type nothing", {Keys(kShift), Keys(0, {0x29}), Keys(0, {0x2B}), Keys(0, {0x3A})}, ""},
    };
    // Every case runs on a fresh model, so no text carries over between cases.
    for (const Case &c : cases)
        EXPECT_EQ(c.text, Text(Feed(c.packets))) << c.name;
}

TEST(SimTargetModel, KeepsTheNewestText)
{
    std::vector<Packet> packets;
    // Types 1027 letters, a to z repeating, each followed by an empty report so the next press is
    // new. The three oldest, a, b and c, fall out, leaving 1024 characters starting at d.
    for (size_t i = 0; i < simtarget::kTextCapacity + 3; ++i) {
        packets.push_back(Keys(0, {uint8_t(0x04 + i % 26)}));
        packets.push_back(Keys(0));
    }
    const std::string text = Text(Feed(packets));
    ASSERT_EQ(simtarget::kTextCapacity, text.size());
    EXPECT_EQ("defg", text.substr(0, 4));
}

// Worked examples at 320 x 240 with range 32768: 16384 maps to 16384 * 320 / 32768 = 160, and 8192
// maps to 60. 32767 gives 319.99, truncated to 319, and 40000 gives 390, clamped to 319. The
// relative case starts at 160, 120, steps to 170, 115, then to 167, 242, which is clamped to 239.
TEST(SimTargetModel, PointerFollowsAbsoluteAndRelativeReports)
{
    struct Case {
        const char *name;
        simtarget::Settings settings;
        std::vector<Packet> packets;
        int32_t x, y;
        uint8_t buttons;
    } cases[] = {
        {"absolute, 0 to 32767", {}, {Absolute(0, 16384, 8192)}, 160, 60, 0},
        {"absolute top of the range", {}, {Absolute(0, 32767, 32767)}, 319, 239, 0},
        {"absolute beyond the range is held at the edge", {}, {Absolute(0, 40000, 65535)}, 319, 239, 0},
        {"absolute, 0 to 65535", {1920, 1080, 65536, 0}, {Absolute(0, 32768, 65535)}, 960, 1079, 0},
        {"relative steps add up", {}, {Absolute(0, 16384, 16384), Relative(0, 10, -5), Relative(0, -3, 127)}, 167, 242 - 3, 0},
        {"relative is held at the edges", {}, {Relative(0, -128, -128), Relative(0, 100, 0)}, 100, 0, 0},
        {"a drag carries its buttons", {}, {Relative(0x01, 0, 0), Relative(0x01, 5, 5)}, 5, 5, 0x01},
        {"a release lets go", {}, {Relative(0x03, 0, 0), Relative(0, 0, 0)}, 0, 0, 0},
        {"too short a packet is not taken", {}, {{0x0F, 0x01, 5}}, 0, 0, 0},
    };
    // Buttons come from the last packet alone, so a report with no buttons releases everything.
    for (const Case &c : cases) {
        Screen s = Feed(c.packets, c.settings);
        EXPECT_EQ(c.x, s.x) << c.name;
        EXPECT_EQ(c.y, s.y) << c.name;
        EXPECT_EQ(c.buttons, s.buttons) << c.name;
    }
}

// Reset stamps the empty screen with its own clock reading, at or before start. A capture looking
// back before the first packet therefore shows no text.
TEST(SimTargetModel, CaptureShowsTheScreenAsItWasTheDelayBefore)
{
    Model model;
    simtarget::Settings settings;
    settings.delayMicros = 50000;
    model.Reset(settings);
    const int64_t start = simtarget::Now();
    const Packet a = Keys(0, {0x04}), b = Keys(0, {0x05});
    model.Take(a.data(), a.size(), start + 1000);
    model.Take(b.data(), b.size(), start + 2000);
    // With the 50000 us delay, start + 50999 looks at start + 999, just before 'a' arrived at
    // start + 1000. start + 51000 lands exactly on it, and upper_bound treats an entry at the
    // looked-for time as already shown.
    EXPECT_EQ("", Text(model.Captured(start + 50999)));
    EXPECT_EQ("a", Text(model.Captured(start + 51000)));
    EXPECT_EQ("ab", Text(model.Captured(start + 52000)));
    EXPECT_EQ("a", Text(model.At(start + 1500)));
    // Long after, the newest state holds.
    EXPECT_EQ("ab", Text(model.Captured(start + 10000000)));
}

// ReadCell relies on this: glyphs use only the low seven bits of each column byte, and no two
// printable glyphs match, so each pattern reads back as exactly one character.
TEST(SimTargetFont, EveryGlyphIsItsOwn)
{
    std::set<std::vector<uint8_t>> seen;
    for (char c = simtarget::kFirstGlyph; c <= simtarget::kLastGlyph; ++c) {
        const uint8_t *g = simtarget::Glyph(c);
        ASSERT_NE(nullptr, g);
        for (int x = 0; x < simtarget::kGlyphWidth; ++x)
            EXPECT_EQ(0, g[x] >> simtarget::kGlyphHeight) << c;
        EXPECT_TRUE(seen.insert(std::vector<uint8_t>(g, g + simtarget::kGlyphWidth)).second) << c;
    }
    // Characters outside ' ' to '~' have no glyph, and DrawText skips them.
    EXPECT_EQ(nullptr, simtarget::Glyph('\n'));
    EXPECT_EQ(nullptr, simtarget::Glyph('\x7f'));
}

// A frame drawn from a screen reads back as the screen: every printable character, wrapped and
// broken lines, the buttons, the status and the pointer, at several frame sizes.
TEST(SimTargetPicture, ReadsBackWhatItDrew)
{
    // All 95 printable characters, each of which must read back.
    std::string printable;
    for (char c = ' '; c <= '~'; ++c)
        printable += c;
    // The screen is always 320 x 240 while the picture size varies, so the pointer is expected at
    // scaled coordinates. Example: 5, 7 in a 1280 x 720 frame becomes 11 * 1280 / 640 = 22 and 15
    // * 720 / 480 = 22. The printable case wraps at 26 columns, so its last row starts at
    // character 78.
    struct Case {
        int32_t width, height;
        std::string text;
        int32_t x, y;
        uint8_t buttons;
        std::vector<std::string> lines;  // the last rows, as read
        int32_t pointerX, pointerY;
    } cases[] = {
        {320, 240, "Hello, target!\nok", 100, 200, 0x01, {"Hello, target!", "ok"}, 100, 200},
        {320, 240, printable, 0, 0, 0x06, {printable.substr(78)}, 0, 0},
        {640, 480, "abc\n\nd", 319, 239, 0x02, {"abc", "", "d"}, 639, 479},
        {1280, 720, "x", 5, 7, 0, {"x"}, 22, 22},
    };
    for (const Case &c : cases) {
        Screen screen;
        screen.width = 320;
        screen.height = 240;
        screen.x = c.x;
        screen.y = c.y;
        screen.buttons = c.buttons;
        screen.length = uint32_t(c.text.size());
        c.text.copy(screen.text, c.text.size());
        simtarget::Picture picture;
        picture.width = c.width;
        picture.height = c.height;
        // Frame 1234567 and time 89012345 fit the status line's seven and eight digits, so they
        // read back unchanged.
        simtarget::DrawScreen(screen, 1234567, 89012345, picture);
        simtarget::Reading r = simtarget::ReadPicture(picture);
        ASSERT_TRUE(r.status) << c.text;
        EXPECT_EQ(1234567u, r.frame);
        EXPECT_EQ(89012345u, r.captureMillis);
        EXPECT_EQ(c.buttons, r.buttons) << c.text;
        std::vector<std::string> shown(r.lines.begin(), r.lines.end());
        // Unused text rows read back empty. Trimming them lets the expected lines be compared with
        // the last rows actually drawn.
        while (!shown.empty() && shown.back().empty())
            shown.pop_back();
        ASSERT_GE(shown.size(), c.lines.size()) << c.text;
        EXPECT_EQ(c.lines, std::vector<std::string>(shown.end() - c.lines.size(), shown.end())) << c.text;
        EXPECT_TRUE(r.pointerSeen);
        EXPECT_EQ(c.pointerX, r.pointerX) << c.text;
        EXPECT_EQ(c.pointerY, r.pointerY) << c.text;
    }
}

TEST(SimTargetPicture, ShowsTheNewestRowsWhenTheTextIsLong)
{
    Screen screen;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + "\n";
    text += "last";
    screen.length = uint32_t(text.size());
    text.copy(screen.text, text.size());
    screen.x = 300;
    screen.y = 10;  // the cross over the status line, away from the text
    simtarget::Picture picture;
    picture.width = 320;
    picture.height = 240;
    simtarget::DrawScreen(screen, 0, 0, picture);
    simtarget::Reading r = simtarget::ReadPicture(picture);
    ASSERT_EQ(14u, r.lines.size());
    EXPECT_EQ("line 27", r.lines.front());
    EXPECT_EQ("last", r.lines.back());
}

}  // namespace

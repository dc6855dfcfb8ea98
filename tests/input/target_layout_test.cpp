// The target layout setting: its names, and the keystrokes text becomes on each layout.
#include "input_fixture.h"
#include "key_tables.h"
#include "target_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Each stroke as "modifier:usage", in hex.
std::string Strokes(const char *text)
{
    std::string out;
    for (const TypedKey &k : TypedStrokes(text)) {
        char stroke[16];
        snprintf(stroke, sizeof stroke, "%s%02x:%02x", out.empty() ? "" : " ", k.modifier, k.usage);
        out += stroke;
    }
    return out;
}

class TargetLayout : public testing::Test {
protected:
    void TearDown() override { SelectTarget(TargetOs::Windows, "us"); }
};

Lines NamesOf(TargetOs os)
{
    Lines names;
    for (size_t i = 0; TargetLayoutName(os, i); ++i)
        names.push_back(TargetLayoutName(os, i));
    return names;
}

TEST_F(TargetLayout, NamesAndSelection)
{
    EXPECT_EQ((Lines{"us", "gb", "de", "fr", "es", "it", "jp", "be", "br", "ca", "ch", "ch-fr", "cz", "dk", "fi", "hu",
                     "latam", "nl", "no", "pl", "pl-programmers", "pt", "ru", "se", "tr", "us-intl"}),
              NamesOf(TargetOs::Windows));
    // No Japanese, Latin American, Polish Programmers or US International layout for macOS.
    EXPECT_EQ((Lines{"us", "gb", "de", "fr", "es", "it", "be", "br", "ca", "ch", "ch-fr", "cz", "dk", "fi", "hu", "nl",
                     "no", "pl", "pt", "ru", "se", "tr"}),
              NamesOf(TargetOs::MacOs));
    EXPECT_EQ((Lines{"us", "gb", "de", "fr", "es", "it", "jp", "be", "br", "ca", "ch", "ch-fr", "cz", "dk", "fi", "hu",
                     "latam", "nl", "no", "pl", "pt", "ru", "se", "tr", "us-intl"}),
              NamesOf(TargetOs::Linux));
    EXPECT_EQ(nullptr, TargetLayoutName(TargetOs::Linux, 25));

    EXPECT_EQ(TargetOs::Windows, CurrentTargetOs());
    EXPECT_STREQ("us", CurrentTargetLayout());
    EXPECT_TRUE(SelectTargetLayout("DE"));
    EXPECT_STREQ("de", CurrentTargetLayout());
    for (const char *unknown : {"", "d", "dee", "us ", "ch-"})
        EXPECT_FALSE(SelectTargetLayout(unknown)) << '"' << unknown << '"';
    EXPECT_STREQ("de", CurrentTargetLayout());
    // A layout one system lacks keeps the current pair.
    EXPECT_FALSE(SelectTarget(TargetOs::MacOs, "jp"));
    EXPECT_FALSE(SelectTarget(TargetOs::Linux, "pl-programmers"));
    EXPECT_EQ(TargetOs::Windows, CurrentTargetOs());
    EXPECT_STREQ("de", CurrentTargetLayout());
    EXPECT_TRUE(SelectTarget(TargetOs::MacOs, "Ch-Fr"));
    EXPECT_EQ(TargetOs::MacOs, CurrentTargetOs());
    EXPECT_STREQ("ch-fr", CurrentTargetLayout());
    EXPECT_TRUE(SelectTargetLayout("us"));
    EXPECT_EQ(TargetOs::MacOs, CurrentTargetOs());
    EXPECT_STREQ("Swiss French", TargetLayoutDescription(TargetOs::Windows, "CH-FR"));
    EXPECT_EQ(nullptr, TargetLayoutDescription(TargetOs::MacOs, "jp"));
}

TEST_F(TargetLayout, SystemNames)
{
    const TargetOs systems[] = {TargetOs::Windows, TargetOs::MacOs, TargetOs::Linux};
    const char *names[] = {"windows", "macos", "linux"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(names[i], TargetOsName(systems[i]));
        TargetOs os = TargetOs(-1);
        EXPECT_TRUE(TargetOsOfName(names[i], &os));
        EXPECT_EQ(systems[i], os);
    }
    TargetOs os = TargetOs::Linux;
    EXPECT_TRUE(TargetOsOfName("MacOS", &os));
    EXPECT_EQ(TargetOs::MacOs, os);
    for (const char *unknown : {"", "mac", "osx", "windows ", "win"})
        EXPECT_FALSE(TargetOsOfName(unknown, &os)) << '"' << unknown << '"';
}

TEST_F(TargetLayout, StrokesOfEachLayout)
{
    struct Case {
        TargetOs os;
        const char *layout, *text, *strokes;
    } cases[] = {
        // The character table's own bytes: a line break types nothing.
        {TargetOs::Windows, "us", "zY@\n", "00:1d 02:1c 02:1f 00:00 00:00"},
        {TargetOs::MacOs, "us", "", "00:00"},
        // Z and Y swap places, @ is AltGr+Q, ^ is a dead key let go by space.
        {TargetOs::Windows, "de", "zY@^", "00:1c 02:1d 40:14 00:35 00:2c 00:00"},
        {TargetOs::Linux, "de", "zY@^", "00:1c 02:1d 40:14 00:35 00:2c 00:00"},
        {TargetOs::Windows, "de", "a\r\nb\rc\nd\t", "00:04 00:28 00:05 00:28 00:06 00:28 00:07 00:2b 00:00"},
        {TargetOs::Windows, "fr", "aq1!", "00:14 00:04 02:1e 00:38 00:00"},
        {TargetOs::Windows, "gb", "\"@#~\\|", "02:1f 02:34 00:32 02:32 00:64 02:64 00:00"},
        // Where Windows differs from the X keyboard data: ~ is a dead key on Windows es and fr,
        // { and } are AltGr+Shift on Windows it.
        {TargetOs::Linux, "es", "~", "40:21 00:00"},
        {TargetOs::Windows, "es", "~@[]{}\\", "40:21 00:2c 40:1f 40:2f 40:30 40:34 40:32 40:35 00:00"},
        {TargetOs::Linux, "it", "{", "40:24 00:00"},
        {TargetOs::Windows, "it", "{}[]@\\", "42:2f 42:30 40:2f 40:30 40:33 00:35 00:00"},
        {TargetOs::Windows, "fr", "@~", "40:27 40:1f 00:2c 00:00"},
        {TargetOs::Linux, "jp", "@\"_", "00:2f 02:1f 02:87 00:00"},
        // The JIS keyboard of a Japanese Windows machine.
        {TargetOs::Windows, "jp", "~`\\_|[]", "02:2e 02:2f 00:87 02:87 02:89 00:30 00:32 00:00"},
        // The Option key on macOS: @ is Option+L on the German Mac layout.
        {TargetOs::MacOs, "de", "@", "04:0f 00:00"},
        // A character outside the layout: one stroke without a key.
        {TargetOs::Windows, "de", "`", "02:2e 00:2c 00:00"},
        {TargetOs::Windows, "jp", "\x7f", "00:00 00:00"},
        {TargetOs::Windows, "it", "~", "00:00 00:00"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SelectTarget(c.os, c.layout));
        EXPECT_EQ(c.strokes, Strokes(c.text)) << TargetOsName(c.os) << "/" << c.layout << " \"" << c.text << '"';
    }
}

// What each layout cannot type, listed before anything is typed: each character once, in the
// order it first appears. The Linux layouts, as their XKB keymaps type them.
TEST_F(TargetLayout, UntypeableCharacters)
{
    struct Case {
        const char *layout;
        std::u32string text, untypeable;
    } cases[] = {
        // Line breaks and tabs are Enter and Tab on every layout.
        {"us", U"a\r\nb\rc\nd\t~", U""},
        {"us", U"", U""},
        {"us", U"\u00e9\u20ac\u00e9a\U0001F600\u20ac`\u00a3", U"\u00e9\u20ac\U0001F600\u00a3"},
        {"us", U"\x01\x7f\x01", U"\x01\x7f"},
        // de has no standalone acute and no n with tilde; its dead keys type the rest.
        {"de", U"\u00f1a\u00b4`^\u00e9\u00f1\r\n\t@", U"\u00f1\u00b4"},
        {"gb", U"\u00b4\u00e9\u00a3", U"\u00b4"},
        // jp has ASCII only.
        {"jp", U"\u00a5a\u20ac~\x7f\u00a5\\", U"\u00a5\u20ac\x7f"},
        {"fr", U"\U0001F600\u00e7\u00b5\U0001F600", U"\U0001F600"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SelectTarget(TargetOs::Linux, c.layout));
        EXPECT_EQ(c.untypeable, UntypeableCharacters(c.text)) << c.layout << " case " << (&c - cases);
    }
}

// A key code is checked as TypeText types it: on "us" the character table's bytes, where a line
// break has no key.
TEST_F(TargetLayout, UntypeableKeycodePlaces)
{
    struct Case {
        const char *layout, *text;
        std::vector<size_t> places;
    } cases[] = {
        {"us", "hunter2!\t~", {}},
        {"us", "a\r\nb`\n\x01", {2, 3, 6, 7}},
        {"us", "", {}},
        {"de", "a\r\nb`\t", {}},
        {"jp", "p\x7fw\x01", {2, 4}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SelectTargetLayout(c.layout));
        EXPECT_EQ(c.places, UntypeableKeycodePlaces(c.text)) << c.layout << " \"" << c.text << '"';
    }
}

// The check and the typing agree on every layout: a character is listed exactly when typing it
// leaves it out (code points) or gives it a stroke without a key (key codes).
TEST_F(TargetLayout, UntypeableExactlyWhatTypingLeavesOut)
{
    for (TargetOs os : {TargetOs::Windows, TargetOs::MacOs, TargetOs::Linux})
        for (size_t i = 0; const char *layout = TargetLayoutName(os, i); ++i) {
            ASSERT_TRUE(SelectTarget(os, layout));
            const std::string name = std::string(TargetOsName(os)) + "/" + layout;
            for (char32_t c = 1; c < 0x3000; ++c) {
                uint32_t skipped = 0;
                TypedStrokesOfCodePoints(std::u32string(1, c), &skipped);
                EXPECT_EQ(skipped == 1, !UntypeableCharacters(std::u32string(1, c)).empty())
                    << name << " U+" << std::hex << unsigned(c);
            }
            for (int byte = 1; byte < 0x80; ++byte) {
                const char text[] = {char(byte), '\0'};
                std::vector<TypedKey> strokes = TypedStrokes(text);
                EXPECT_EQ(strokes.front().usage == 0, !UntypeableKeycodePlaces(text).empty()) << name << " byte " << byte;
            }
        }
}

TEST(CharacterList, FirstFewByCodePointThenHowManyMore)
{
    struct Case {
        std::u32string characters;
        const char *list;
    } cases[] = {
        {U"", ""},
        {U"`", "` (U+0060)"},
        // What shows nothing by itself goes by its code point alone.
        {U"\x01 \t\u00a0\x7f", "U+0001, U+0020, U+0009, U+00A0, U+007F"},
        {U"\u00e9\u20ac\U0001F600", "\xc3\xa9 (U+00E9), \xe2\x82\xac (U+20AC), \xf0\x9f\x98\x80 (U+1F600)"},
        {U"abcde", "a (U+0061), b (U+0062), c (U+0063), d (U+0064), e (U+0065)"},
        {U"abcdefg", "a (U+0061), b (U+0062), c (U+0063), d (U+0064), e (U+0065) and 2 more"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.list, CharacterList(c.characters)) << "case " << (&c - cases);
}

TEST(PlaceList, FirstFewThenHowManyMore)
{
    struct Case {
        std::vector<size_t> places;
        const char *list;
    } cases[] = {
        {{}, ""},
        {{7}, "7"},
        {{1, 2, 3, 4, 5}, "1, 2, 3, 4, 5"},
        {{1, 2, 3, 4, 5, 60, 700}, "1, 2, 3, 4, 5 and 2 more"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.list, PlaceList(c.places)) << "case " << (&c - cases);
}

class LayoutTyping : public inputtest::ControllerTest {
protected:
    void TearDown() override
    {
        SelectTarget(TargetOs::Windows, "us");
        ControllerTest::TearDown();
    }
};

TEST_F(LayoutTyping, DeadKeysAndAltGrAreHeldOnlyAsLongAsTheirCharacter)
{
    const char *p = "pause 100";
    const char none[] = "kb 00 00 00 00 00 00 00 00";
    ASSERT_TRUE(SelectTargetLayout("de"));
    EXPECT_EQ(1, controller.TypeText("@^\n"));
    EXPECT_EQ((Lines{"kb 40 00 14 00 00 00 00 00", p, "kb 40 00 00 00 00 00 00 00", p,
                     "kb 00 00 35 00 00 00 00 00", p, none, p, "kb 00 00 2c 00 00 00 00 00", p, none, p,
                     "kb 00 00 28 00 00 00 00 00", p, none, p, none, p, none, p}),
              Transcript());
}

// The end line counts characters: a dead key and its character are one, and a character the
// layout cannot type (a report without a key) is counted apart, not as typed.
TEST_F(LayoutTyping, StatusCountsCharactersNotStrokes)
{
    struct Case {
        const char *layout;
        const char *keycode;  // typed as a key code; else text as code points
        std::u32string text;
        const char *end;
    } cases[] = {
        {"us", "aB", U"", "Typed 2 characters"},
        {"us", "A\n", U"", "Typed 1 characters; 1 skipped, which the us layout cannot type"},
        {"us", "\xe9z\x01", U"", "Typed 1 characters; 2 skipped, which the us layout cannot type"},
        {"de", "@^\n", U"", "Typed 3 characters"},
        {"de", "`\x01", U"", "Typed 1 characters; 1 skipped, which the de layout cannot type"},
        {"de", nullptr, U"\u00e2\u00e9a\u00ea", "Typed 4 characters"},
        {"fr", nullptr, U"\u00ea\u20ac\U0001F600", "Typed 2 characters; 1 skipped, which the fr layout cannot type"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SelectTargetLayout(c.layout));
        statusLines().clear();
        uint32_t skipped = 0;
        EXPECT_EQ(1, c.keycode ? controller.TypeText(c.keycode) : controller.TypeCodePoints(c.text, &skipped));
        EXPECT_EQ(Lines{c.end}, statusLines()) << c.layout << " " << (c.keycode ? c.keycode : "code points");
    }
}

}  // namespace

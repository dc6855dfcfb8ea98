// INI text rules on text in memory: lookups, edits that keep other lines, integer reading.
#include "ini.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text mixes CR LF, bare LF and bare CR line ends. It also has a key before any header, a
// comment, blanks around a key and a value, quoted and half-quoted values, a header with blanks
// around it, a line starting with ']', a line without '=', a value with bytes above 127 plus
// brackets and a second '=', a second section whose name differs only in case, and a last line
// without a line end.
const char kFile[] =
    "top=before any section\r\n"
    "; settings\r\n"
    "[CaptureConfig]\r\n"
    "UseFrameRate=15\r\n"
    "  FrameRate = 666667  \r\n"
    "CaptureFolder=\"C:\\Videos\"\r\n"
    "Quoted='single'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "\r\n"
    "[MouseSetting]\n"
    "AbsoluteMode=0\n"
    "  [ Spaced ]  \n"
    "key=spaced\n"
    "]Section 2\n"
    "novalue\n"
    "[Keycode0]\n"
    "Keycode=\x9a\xfc\x40[x]=y\n"
    "[capturecONFIG]\n"
    "Second=yes\n"
    "[CR]\ra=1\rb=2\r"
    "[Last]\n"
    "tail=end";

// Sections and keys match without regard to case. Blanks around keys and values are trimmed, a
// pair of matching quotes is stripped while a lone quote stays, and keys never leak in from other
// sections. Keys before any header belong to the section named "".
TEST(IniFind, FindsValuesAsThePlatformReadsThem)
{
    struct Case {
        const char *section, *key;
        bool found;
        const char *value;
    } cases[] = {
        {"CaptureConfig", "UseFrameRate", true, "15"},
        {"captureconfig", "USEFRAMERATE", true, "15"},
        {"CaptureConfig", "FrameRate", true, "666667"},
        {"CaptureConfig", "CaptureFolder", true, "C:\\Videos"},
        {"CaptureConfig", "Quoted", true, "single"},
        {"CaptureConfig", "Half", true, "\"open"},
        {"CaptureConfig", "Empty", true, ""},
        {"CaptureConfig", "AbsoluteMode", false, ""},
        {"MouseSetting", "AbsoluteMode", true, "0"},
        {"Spaced", "key", true, "spaced"},
        {"Spaced", "novalue", false, ""},
        {"", "top", true, "before any section"},
        {"CR", "b", true, "2"},
        {"Keycode0", "Keycode", true, "\x9a\xfc\x40[x]=y"},
        {"Last", "tail", true, "end"},
        {"Missing", "tail", false, ""},
        {"Last", "", false, ""},
    };
    for (const Case &c : cases) {
        // The value starts as a marker and is checked only when the entry is found.
        std::string_view value = "untouched";
        bool found = hv::IniFind(kFile, c.section, c.key, value);
        EXPECT_EQ(c.found, found) << c.section << "/" << c.key;
        if (c.found) {
            EXPECT_EQ(c.value, std::string(value)) << c.section << "/" << c.key;
        }
    }
}

TEST(IniFind, FileShapesWrittenByHand)
{
    struct Case {
        const char *name, *text, *section, *key;
        bool found;
        const char *value;
    } cases[] = {
        {"a key without a value hides a later one", "[S]\r\nk\r\nk=5\r\n", "S", "k", false, ""},
        {"other keys after a bare one", "[S]\r\nbare\r\nk=5\r\n", "S", "k", true, "5"},
        {"a bracket line without a close is a bare key", "[S]\r\n[k\r\nk=5\r\n", "S", "[k", false, ""},
        {"a header runs to its last bracket", "[S] [x]\r\nk=1\r\n", "S] [x", "k", true, "1"},
        {"so its first part names no section", "[S] [x]\r\nk=1\r\n", "S", "k", false, ""},
        {"a byte-order mark is skipped", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", true, "1"},
        {"and so are keys before any section", "\xEF\xBB\xBFtop=1\r\n", "", "top", true, "1"},
        {"a UTF-16 file has none of ours", "\xFF\xFE[\0S\0]\0\r\0\n\0", "S", "k", false, ""},
    };
    for (const Case &c : cases) {
        std::string_view value = "untouched";
        EXPECT_EQ(c.found, hv::IniFind(c.text, c.section, c.key, value)) << c.name;
        if (c.found) {
            EXPECT_EQ(c.value, std::string(value)) << c.name;
        }
    }
    // The string is built with an explicit length so that the zero byte stays in it. IniIsUtf16
    // answers true for a leading FF FE or FE FF and false for a UTF-8 mark or a single FF.
    EXPECT_TRUE(hv::IniIsUtf16(std::string("\xFF\xFE[\0", 4)));
    EXPECT_TRUE(hv::IniIsUtf16("\xFE\xFF"));
    EXPECT_FALSE(hv::IniIsUtf16("\xEF\xBB\xBF[S]"));
    EXPECT_FALSE(hv::IniIsUtf16("\xFF"));
}

TEST(IniRemove, TakesTheFirstKeyOrSectionOfTheName)
{
    const char text[] = "\xEF\xBB\xBF[S]\r\na=1\r\nbare\r\n; c\r\n\r\n[T]\r\nb=2\r\n[s]\r\na=3\r\n";
    struct Case {
        const char *name, *section, *key, *want;  // key nullptr: the section
    } cases[] = {
        {"a key", "s", "A", "\xEF\xBB\xBF[S]\r\nbare\r\n; c\r\n\r\n[T]\r\nb=2\r\n[s]\r\na=3\r\n"},
        {"a key without a value", "S", "bare", "\xEF\xBB\xBF[S]\r\na=1\r\n; c\r\n\r\n[T]\r\nb=2\r\n[s]\r\na=3\r\n"},
        {"a missing key", "T", "a", text},
        {"a missing section", "U", "a", text},
        {"the first section with every line up to the next header", "S", nullptr,
         "\xEF\xBB\xBF[T]\r\nb=2\r\n[s]\r\na=3\r\n"},
        {"the last section", "T", nullptr, "\xEF\xBB\xBF[S]\r\na=1\r\nbare\r\n; c\r\n\r\n[s]\r\na=3\r\n"},
        {"a missing section as a whole", "U", nullptr, text},
    };
    for (const Case &c : cases) {
        std::string got = c.key ? hv::IniRemoveKey(text, c.section, c.key) : hv::IniRemoveSection(text, c.section);
        EXPECT_EQ(c.want, got) << c.name;
    }
    // Once the first [S] is gone, the second one answers.
    std::string_view value;
    const std::string rest = hv::IniRemoveSection(text, "S");
    ASSERT_TRUE(hv::IniFind(rest, "S", "a", value));
    EXPECT_EQ("3", value);
    // Keys before any header survive, and a last section without a line end is removed completely.
    EXPECT_EQ("k=1\r\n", hv::IniRemoveSection("k=1\r\n[S]\r\nk=1", "S"));
}

// Looking up through the section index gives what looking through the whole text gives.
TEST(IniSections, FindsWhatTheWholeTextFinds)
{
    const char *texts[] = {kFile,
                           "",
                           "[Sec]\n[Open\nx=1\n",
                           "key=[Sec]\nx=1\n",
                           "[A]\nx=1\n[a]\nx=2\ny=3\n",
                           "[S]\r\nk\r\nk=5\r\n",
                           "[S] [x]\r\nk=1\r\n",
                           "\xEF\xBB\xBF[S]\r\nk=1\r\n",
                           "\xEF\xBB\xBFtop=1\r\n"};
    const char *sections[] = {"CaptureConfig", "CAPTURECONFIG", "MouseSetting", "Spaced", "", "CR", "Keycode0",
                              "Last", "Missing", "Sec", "Open", "A", "a", "Section 2", "S", "S] [x"};
    const char *keys[] = {"UseFrameRate", "Second", "AbsoluteMode", "key", "top", "b", "Keycode", "tail", "x", "y",
                          "novalue", "k", ""};
    for (const char *text : texts) {
        // From must hand IniFind text that reaches the same first matching section as a search of
        // the whole text, so both the found flag and the value agree for every pairing below,
        // including headers that differ only in case and lines that are not headers.
        hv::IniSections index(text);
        for (const char *section : sections)
            for (const char *key : keys) {
                std::string_view whole = "unset", indexed = "unset";
                bool found = hv::IniFind(text, section, key, whole);
                EXPECT_EQ(found, hv::IniFind(index.From(section), section, key, indexed))
                    << text << ": " << section << "/" << key;
                EXPECT_EQ(whole, indexed) << text << ": " << section << "/" << key;
            }
    }
}

TEST(IniFind, OnlyLinesStartingWithABracketAreHeaders)
{
    std::string_view value;
    EXPECT_FALSE(hv::IniFind("key=[Sec]\nx=1\n", "Sec", "x", value));
    EXPECT_TRUE(hv::IniFind("[Sec]\nkey=[Other]\nx=1\n", "Sec", "x", value));
    EXPECT_EQ("1", value);
    EXPECT_FALSE(hv::IniFind("", "Sec", "x", value));
    EXPECT_FALSE(hv::IniFind("[Sec\nx=1\n", "Sec", "x", value));
    // A line starting with '[' but lacking ']' is not a header, so it neither opens a section nor
    // ends Sec.
    EXPECT_TRUE(hv::IniFind("[Sec]\n[Open\nx=1\n", "Sec", "x", value));
}

TEST(IniSet, ChangesOneEntryAndKeepsEveryOtherLine)
{
    struct Case {
        const char *name, *text, *section, *key, *value, *want;
    } cases[] = {
        {"new file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"new section after a last line without end", "[A]\r\nx=1", "S", "k", "v",
         "[A]\r\nx=1\r\n[S]\r\nk=v\r\n"},
        {"replace keeps the key's spelling", "; c\r\n[S]\r\nKey = old \r\nz=2\r\n", "s", "KEY", "new",
         "; c\r\n[S]\r\nKey =new\r\nz=2\r\n"},
        {"replace an LF line", "[S]\nk=old\nz=2\n", "S", "k", "new", "[S]\nk=new\nz=2\n"},
        {"replace a last line without end", "[S]\r\nk=old", "S", "k", "new", "[S]\r\nk=new"},
        {"a line without equals is the key without a value", "[S]\r\nk \r\nk=2\r\n", "S", "k", "v",
         "[S]\r\nk=v\r\nk=2\r\n"},
        {"a byte-order mark stays first and its section is found", "\xEF\xBB\xBF[S]\r\nk=1\r\n", "S", "k", "2",
         "\xEF\xBB\xBF[S]\r\nk=2\r\n"},
        {"a file of only a byte-order mark", "\xEF\xBB\xBF", "S", "k", "v", "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
        {"a header runs to its last bracket", "[S] [x]\r\nk=1\r\n", "S] [x", "k", "2", "[S] [x]\r\nk=2\r\n"},
        {"CR line ends", "[S]\rk=1\r[T]\r", "S", "k", "2", "[S]\rk=2\r[T]\r"},
        {"new key before the blank separator", "[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n", "S", "k", "v",
         "[S]\r\na=1\r\nk=v\r\n\r\n[T]\r\nb=2\r\n"},
        {"new key in an empty last section", "[S]", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"only the first of two equal keys", "[S]\r\nk=1\r\nk=2\r\n", "S", "k", "3", "[S]\r\nk=3\r\nk=2\r\n"},
        {"high bytes pass through", "[S]\r\nk=\xe4\r\n", "S", "k", "\x80\xff\xa3\xac",
         "[S]\r\nk=\x80\xff\xa3\xac\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, hv::IniSet(c.text, c.section, c.key, c.value)) << c.name;
}

TEST(IniSet, WhatIsWrittenIsReadBack)
{
    std::string text;
    const char *values[] = {"15", "-1", "C:\\Program Files\\Vistrel\\Videos", "\x9a\xfc\x40\x7f", ""};
    int n = 0;
    for (const char *value : values) {
        std::string key = "key" + std::to_string(n++);
        // Writing to another section between the writes shows that each new key still lands in the
        // right section. The empty value comes back as "".
        text = hv::IniSet(text, "Section", key, value);
        text = hv::IniSet(text, "Other", key, "x");
    }
    n = 0;
    for (const char *value : values) {
        std::string_view read;
        ASSERT_TRUE(hv::IniFind(text, "SECTION", "key" + std::to_string(n++), read));
        EXPECT_EQ(value, std::string(read));
    }
}

TEST(IniParseInt, ReadsTheDecimalNumberAtTheStart)
{
    struct Case {
        const char *text;
        int want;
    } cases[] = {
        {"15", 15}, {"-1", -1}, {"+7", 7}, {"12abc", 12}, {"abc", 0}, {"0x1F", 31}, {"-0x10", -16}, {"0x", 0},
        {"010", 10}, {"-", 0},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"4294967295", -1},
        // Only the first 29 characters count.
        {"00000000000000000000000000001", 1}, {"000000000000000000000000000012", 1},
        // The prefixes the platform takes, in lower case only, and blanks before the number.
        {"0b101", 5}, {"-0b11", -3}, {"0o17", 15}, {"0b", 0}, {"0b2", 0}, {"0o8", 0}, {"0B1", 0}, {"0O7", 0},
        {" 15", 15}, {"\t-7", -7}, {"- 3", 0}, {"0x 1", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, hv::IniParseInt(c.text)) << c.text;
}

}  // namespace

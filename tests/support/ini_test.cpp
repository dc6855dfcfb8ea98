// INI text rules on text in memory: lookups, edits that keep other lines, integer reading.
#include "ini.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
        std::string_view value = "untouched";
        bool found = hv::IniFind(kFile, c.section, c.key, value);
        EXPECT_EQ(c.found, found) << c.section << "/" << c.key;
        if (c.found) {
            EXPECT_EQ(c.value, std::string(value)) << c.section << "/" << c.key;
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
        {"a line without equals is no entry", "[S]\r\nk\r\n", "S", "k", "v", "[S]\r\nk\r\nk=v\r\n"},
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
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, hv::IniParseInt(c.text)) << c.text;
}

}  // namespace

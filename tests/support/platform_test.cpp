// The portable platform layer: whole-file reads with either rule for a missing file, and the
// last system error.
#include "platform.h"
#include "support_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using suptest::TempFolder;
using suptest::WriteText;

// One table covers both IfMissing rules across a file with text, an empty file, a missing file and
// a missing folder.
TEST(ReadWholeFile, EachRuleForEachKindOfFile)
{
    TempFolder folder;
    // The literal converts to std::string at its first NUL. The file therefore holds the four
    // bytes "a\r\nb", which is the text the first two cases expect.
    WriteText(folder.File("text"), "a\r\nb\0c");
    WriteText(folder.File("empty"), "");
    struct Case {
        const char *name;
        std::string path;
        hv::IfMissing ifMissing;
        hv::FileRead result;
        std::string text;
        bool existsAfter;
    };
    // From the table: an existing file with text gives Done, an empty or missing file gives Empty,
    // and only the Create rule makes a missing file exist. A missing parent folder gives
    // CannotOpen and creates nothing.
    const Case cases[] = {
        {"text", folder.File("text"), hv::IfMissing::ReadEmpty, hv::FileRead::Done, "a\r\nb", true},
        {"text, create rule", folder.File("text"), hv::IfMissing::Create, hv::FileRead::Done, "a\r\nb", true},
        {"empty file", folder.File("empty"), hv::IfMissing::ReadEmpty, hv::FileRead::Empty, "", true},
        {"missing", folder.File("missing"), hv::IfMissing::ReadEmpty, hv::FileRead::Empty, "", false},
        {"missing, created", folder.File("created"), hv::IfMissing::Create, hv::FileRead::Empty, "", true},
        {"missing folder, create rule", folder.File("none/x"), hv::IfMissing::Create, hv::FileRead::CannotOpen, "",
         false},
    };
    for (const Case &c : cases) {
        // Starting from "left over" shows that ReadWholeFile replaces the text in every case,
        // leaving it empty on Empty and on CannotOpen.
        std::string text = "left over";
        EXPECT_EQ(c.result, hv::ReadWholeFile(c.path.c_str(), text, c.ifMissing)) << c.name;
        EXPECT_EQ(c.text, text) << c.name;
        // Shows whether the call left a file behind; only "missing, created" goes from absent to
        // present.
        EXPECT_EQ(c.existsAfter, suptest::fs::exists(c.path)) << c.name;
    }
}

TEST(LastSystemError, GivesTheSystemsTextAndKeepsTheError)
{
    char text[200];
#ifdef _WIN32
    // The error is set just before the call, so the call must both report it and leave it in
    // place.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(uint32_t(ERROR_FILE_NOT_FOUND), hv::LastSystemError(text, sizeof text));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
#else
    errno = ENOENT;
    EXPECT_EQ(uint32_t(ENOENT), hv::LastSystemError(text, sizeof text));
    EXPECT_EQ(ENOENT, errno);
#endif
    // The system must have given some text for the code.
    EXPECT_GT(strlen(text), 0u);
    // A small buffer gets the start of the same text.
    char cut[5];
    hv::LastSystemError(cut, sizeof cut);
    // A 5-byte buffer holds the first four characters and a terminator, equal to the first four of
    // the full text.
    EXPECT_EQ(std::string(text, 4), cut);
}

}  // namespace

namespace {

// Utf8FromGbk returns whether the input was valid. The output is checked only for valid input, so
// what it holds after a failure is not fixed here.
TEST(Utf8FromGbk, ConvertsGbkAndFlagsWhatIsNot)
{
    struct Case {
        std::string gbk;
        std::string utf8;  // for valid text
        bool valid;
    };
    const Case cases[] = {
        {"\xd6\xd0\xce\xc4 ok", u8"中文 ok", true},
        {"", "", true},
        {"plain", "plain", true},
        {"ab\xff", "", false},
    };
    for (const Case &c : cases) {
        std::string utf8 = "left over";
        // The output starts as "left over", so each valid case shows that the text is replaced
        // rather than appended to.
        EXPECT_EQ(c.valid, hv::Utf8FromGbk(c.gbk, utf8)) << c.gbk;
        if (c.valid) {
            EXPECT_EQ(c.utf8, utf8) << c.gbk;
        }
    }
}

TEST(CodePointsOfText, DecodesTheSystemsEightBitText)
{
    // Empty and plain ASCII text must come out one code point per byte on every platform.
    EXPECT_EQ(U"", hv::CodePointsOfText(""));
    EXPECT_EQ(U"Az ~\t\r\n", hv::CodePointsOfText("Az ~\t\r\n"));
#ifdef _WIN32
    // The ANSI code page, as Wine and Western Windows set it up.
    if (GetACP() == 1252) {
        // Checked only when the ANSI code page is 1252; other code pages map these bytes
        // differently.
        EXPECT_EQ(U"\u00e9\u20ac\u00a3", hv::CodePointsOfText("\xe9\x80\xa3"));
    }
#else
    struct Case {
        const char *name;
        std::string text;
        std::u32string points;
    };
    // Elsewhere the text is decoded as UTF-8, and each byte of an invalid sequence becomes one
    // U+FFFD: "a\xe2\x82" gives 'a' and two replacements, and "\xc0\xaf" gives two. "a\x80" "b" is
    // split because \x80b would otherwise be read as a single hex escape.
    const Case cases[] = {
        {"two, three and four bytes", u8"\u00e9\u20ac\U0001F600", U"\u00e9\u20ac\U0001F600"},
        {"a lone continuation byte", "a\x80" "b", U"a\ufffd" "b"},
        {"a lead byte cut short", "a\xe2\x82", U"a\ufffd\ufffd"},
        {"a lead byte before ASCII", "\xc3(", U"\ufffd("},
        {"overlong slash", "\xc0\xaf", U"\ufffd\ufffd"},
        {"overlong in three bytes", "\xe0\x80\xaf", U"\ufffd\ufffd\ufffd"},
        {"a surrogate", "\xed\xa0\x80", U"\ufffd\ufffd\ufffd"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", U"\ufffd\ufffd\ufffd\ufffd"},
        {"bytes that begin nothing", "\xfe\xff", U"\ufffd\ufffd"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.points, hv::CodePointsOfText(c.text)) << c.name;
#endif
}

}  // namespace

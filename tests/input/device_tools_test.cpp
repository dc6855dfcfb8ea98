// The device tools' portable parts: the key-pack grid's fields and the health check's save file.
#include "device_tools.h"
#include "input.h"
#include "support_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The table expects empty text to parse as 0 and one or two hex digits of either case to parse to
// their value; three digits (even "000"), a space on either side, a sign, an "0x" prefix or a
// non-hex character are all rejected.
TEST(ParseKeyPackField, EmptyOrOneOrTwoHexDigits)
{
    struct Case {
        const char *text;
        bool valid;
        uint8_t value;
    } cases[] = {
        {"", true, 0},     {"0", true, 0},     {"F", true, 0x0F},   {"f", true, 0x0F},  {"0f", true, 0x0F},
        {"0F", true, 0x0F}, {"ff", true, 0xFF}, {"2", true, 0x02},  {"4c", true, 0x4C}, {"A0", true, 0xA0},
        {"1g", false, 0},  {"100", false, 0},  {"000", false, 0},  {"g", false, 0},    {" 1", false, 0},
        {"1 ", false, 0},  {"-1", false, 0},   {"0x", false, 0},   {"\xb0", false, 0}, {"+f", false, 0},
    };
    for (const Case &c : cases) {
        // 0x55 is no valid case's value, so a rejected field that still wrote to the output would
        // be caught by the else branch.
        uint8_t value = 0x55;
        EXPECT_EQ(c.valid, ParseKeyPackField(c.text, &value)) << '"' << c.text << '"';
        if (c.valid)
            EXPECT_EQ(c.value, value) << '"' << c.text << '"';
        else
            EXPECT_EQ(0x55, value) << '"' << c.text << '"';
    }
}

#ifdef _WIN32
// The file is read back in binary, so the expected line end follows the platform: CR LF on
// Windows, LF elsewhere.
const char kLineEnd[] = "\r\n";
#else
const char kLineEnd[] = "\n";
#endif

// Builds the exact text one save should add: each label followed at once by its field text and a
// line end. The last two labels have no colon, so "z" becomes "HID IN REPORTz".
std::string Block(const char *const texts[kHealthFields])
{
    const char *labels[kHealthFields] = {
        "BLK_DOG_MICE_CNT_RECV:", "BLK_DOG_MICE_CNT_SENT:", "BLK_DOG_MICE_CNT_FAILURE:", "BLK_DOG_KB_CNT_RECV:",
        "BLK_DOG_KB_CNT_SENT:",   "BLK_DOG_KB_CNT_FAILURE:", "MOUSE:",                   "KEYBOARD:",
        "TEV_REG:",               "HID REPORT BUF:",        "HID TX BUF:",               "HID IDLE COUNT:",
        "HID IN REPORT",          "EPT_STA_COPY",
    };
    std::string block;
    for (int i = 0; i < kHealthFields; ++i)
        block += std::string(labels[i]) + texts[i] + kLineEnd;
    // A row of 21 asterisks, then four line ends: one closes that row and three leave blank lines
    // between blocks.
    block += std::string(21, '*');
    for (int i = 0; i < 4; ++i)
        block += kLineEnd;
    return block;
}

TEST(AppendHealthCheck, EachSaveAppendsOneBlock)
{
    // The texts are written as given, spaces, signs and empty strings included; the second save
    // has only its first and last fields set.
    const char *first[kHealthFields] = {"1", "2", "3", "4", "5", "-6", "de ad ", "", "error", "00 ", "x", "y", "z", "w"};
    const char *second[kHealthFields] = {"7", "", "", "", "", "", "", "", "", "", "", "", "", "last"};
    // The path is UTF-8: a program folder may be named outside the ANSI code page.
    for (const char *folderName : {"", u8"Ελένη 中文"}) {
        suptest::TempFolder folder;
        // With the empty name, save.log sits directly in the temporary folder.
        const std::filesystem::path file = folder.path() / std::filesystem::u8path(folderName) / "save.log";
        std::filesystem::create_directories(file.parent_path());
        const std::string path = file.u8string();
        const auto content = [&file] {
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        ASSERT_TRUE(AppendHealthCheck(path.c_str(), first)) << path;
        EXPECT_EQ(Block(first), content()) << path;
        // The second save must leave the first block in place and add its own after it.
        ASSERT_TRUE(AppendHealthCheck(path.c_str(), second)) << path;
        EXPECT_EQ(Block(first) + Block(second), content()) << path;
    }
}

TEST(AppendHealthCheck, FailsWhenTheFileCannotBeOpened)
{
    suptest::TempFolder folder;
    const char *texts[kHealthFields] = {"", "", "", "", "", "", "", "", "", "", "", "", "", ""};
    // A folder in the file's place cannot be opened for appending.
    EXPECT_FALSE(AppendHealthCheck(folder.path().string().c_str(), texts));
    // A missing parent folder is not created, so the open fails.
    EXPECT_FALSE(AppendHealthCheck(folder.File("missing/save.log").c_str(), texts));
}

#ifndef _WIN32
// On /dev/full, opening succeeds but writing fails, so this case reaches the write check rather
// than the open check.
TEST(AppendHealthCheck, FailsWhenALineCannotBeWritten)
{
    const char *texts[kHealthFields] = {"1", "", "", "", "", "", "", "", "", "", "", "", "", ""};
    // Opens, but every write finds the device full.
    EXPECT_FALSE(AppendHealthCheck("/dev/full", texts));
}
#endif

}  // namespace

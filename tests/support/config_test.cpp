// HvConfig on real files: locating and creating the file, reads, writes, and writes that fail.
#include "support_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using suptest::LogCapture;
using suptest::ReadText;
using suptest::TempFolder;
using suptest::WriteText;
namespace fs = std::filesystem;

std::string ProgramDirectory()
{
    char program[kHvPathSize];
    // The result is copied into a std::string before the buffer goes out of scope.
    return GetProgramDirectory(program);
}

TEST(ConfigInit, CreatesAMissingFileBesideTheProgramAndLogsItsPath)
{
    // The process id keeps concurrent runs from sharing a file, and removing it first means Init
    // has to create it.
    std::string name = "config_test_" + std::to_string(hv::ProcessId()) + ".cfg";
    std::string want = ProgramDirectory() + hv::kPathSeparator + name;
    fs::remove(want);
    HvConfig config;
    LogCapture log;
    // Mode 0 takes a bare name and places it in the program's directory.
    ASSERT_EQ(1, config.Init(name.c_str(), 0));
    EXPECT_EQ(want, config.path);
    EXPECT_TRUE(fs::exists(want));
    EXPECT_EQ(0u, fs::file_size(want));
    std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("#HV:Config file inited as " + want + "\r\n")) << text;
    // The created file is empty, so reads fall back to their defaults.
    EXPECT_EQ(15, config.GetInt("CaptureConfig", "UseFrameRate", 15));
    fs::remove(want);
}

TEST(ConfigInit, OnlyTheFirstCallActsEvenWhenItFailed)
{
    TempFolder folder;
    std::string first = folder.File("first.cfg"), second = folder.File("second.cfg");
    WriteText(first, "");
    WriteText(second, "");

    HvConfig good;
    ASSERT_EQ(1, good.Init(first.c_str(), 1));
    EXPECT_EQ(1, good.Init(second.c_str(), 1));
    EXPECT_EQ(first, good.path);

    // A name that cannot fit beside the program fails; the next call changes nothing.
    HvConfig failed;
    std::string tooLong(300, 'n');
    EXPECT_EQ(0, failed.Init(tooLong.c_str(), 0));
    EXPECT_EQ(1, failed.Init(second.c_str(), 1));
    EXPECT_STREQ("", failed.path);
    // The low bit of initialised stays set after the failed call, which is why the second Init
    // returns 1 yet leaves path empty.
    EXPECT_EQ(1u, failed.initialised & 1);
}

TEST(ConfigInit, RefusesPathsThatWouldBeCut)
{
    std::string directory = ProgramDirectory();
    // The room is the size minus the terminator, the directory and one separator. For a size of
    // 100 and a 40-character directory, room is 100-1-40-1 = 58: a name of 58 characters passes
    // and one of 59 fails.
    size_t room = kHvPathSize - 1 - directory.size() - 1;  // characters left for the name
    struct Case {
        size_t length;
        int want;
    } cases[] = {{room, 1}, {room + 1, 0}};
    for (const Case &c : cases) {
        // The prefix makes the first characters unique to this run; resize then sets the exact
        // length, trimming x's or, for short lengths, the id itself.
        std::string name = "c" + std::to_string(hv::ProcessId()) + std::string(c.length, 'x');
        name.resize(c.length);
        std::string full = directory + hv::kPathSeparator + name;
        HvConfig config;
        EXPECT_EQ(c.want, config.Init(name.c_str(), 0)) << c.length;
        EXPECT_EQ(c.want ? full : "", std::string(config.path)) << c.length;
        // Nothing was created under a cut name either.
        bool created = false;
        for (const auto &entry : fs::directory_iterator(directory))
            created = created || entry.path().filename().string().rfind(name.substr(0, 20), 0) == 0;
        EXPECT_EQ(c.want == 1, created) << c.length;
        if (created)
            fs::remove(full);
    }
}

class ConfigFile : public testing::Test {
protected:
    void SetUp() override
    {
        path = folder.File("vistrel.cfg");
        // The comment line, the blank line and the two sections give the write tests lines whose
        // survival they can check.
        WriteText(path, "; kept\r\n[CaptureConfig]\r\nUseFrameRate=15\r\nCaptureFolder=C:\\Videos\r\n\r\n"
                        "[MouseSetting]\r\nAbsoluteMode=0\r\n");
        ASSERT_EQ(1, config.Init(path.c_str(), 1));
    }

    TempFolder folder;
    std::string path;
    HvConfig config;
};

TEST_F(ConfigFile, ReadsIntegersAndTextsWithTheirDefaults)
{
    struct Case {
        const char *section, *key;
        int want;
    } ints[] = {
        {"CaptureConfig", "UseFrameRate", 15}, {"captureconfig", "USEFRAMERATE", 15},
        {"MouseSetting", "AbsoluteMode", 0},   {"MouseSetting", "Missing", 666667},
        {"Missing", "AbsoluteMode", 666667},
    };
    for (const Case &c : ints)
        EXPECT_EQ(c.want, config.GetInt(c.section, c.key, 666667)) << c.section << "/" << c.key;

    char buffer[8];
    memset(buffer, '#', sizeof buffer);
    // Section and key match regardless of case. An 8-byte buffer holds 7 characters plus the
    // terminator, and the return value counts the 7 characters copied, not the 9 of the whole
    // value.
    EXPECT_EQ(7u, config.GetString("CAPTURECONFIG", "capturefolder", "", buffer, sizeof buffer));
    EXPECT_STREQ("C:\\Vide", buffer);
    EXPECT_EQ(4u, config.GetString("CaptureConfig", "Missing", "dflt", buffer, sizeof buffer));
    EXPECT_STREQ("dflt", buffer);
    buffer[0] = '#';
    // With a buffer size of 0, nothing is copied, the buffer is never written and the return value
    // is 0.
    EXPECT_EQ(0u, config.GetString("CaptureConfig", "CaptureFolder", "", buffer, 0));
    EXPECT_EQ('#', buffer[0]);
}

// A hold reads the file once: changes made to the file meanwhile show only once it ends.
TEST_F(ConfigFile, HeldReadsSeeTheTextOfWhenTheHoldBegan)
{
    // The lambdas read through the config on each call, so each check sees whatever the hold in
    // force allows.
    auto frameRate = [this] { return config.GetInt("CaptureConfig", "UseFrameRate", -1); };
    auto folderText = [this] {
        char buffer[32];
        config.GetString("CaptureConfig", "CaptureFolder", "", buffer, sizeof buffer);
        return std::string(buffer);
    };
    {
        HvConfigHold hold(config);
        WriteText(path, "[CaptureConfig]\r\nUseFrameRate=25\r\nCaptureFolder=D:\\Clips\r\n");
        EXPECT_EQ(15, frameRate());
        EXPECT_EQ("C:\\Videos", folderText());
        {
            // A hold opened inside another one reads the file again, so it sees the text written
            // after the outer hold began.
            HvConfigHold inner(config);
            EXPECT_EQ(25, frameRate());
            EXPECT_EQ("D:\\Clips", folderText());
            WriteText(path, "[CaptureConfig]\r\nUseFrameRate=30\r\n");
        }
        // Once the inner hold ends, reads go back to the outer hold's text, not to the newest
        // file.
        EXPECT_EQ(15, frameRate());
    }
    EXPECT_EQ(30, frameRate());
    // The last rewrite has no CaptureFolder, so the empty default comes back.
    EXPECT_EQ("", folderText());
}

TEST_F(ConfigFile, WritesKeepEveryOtherLine)
{
    // Existing keys are rewritten in place, while the new section is appended at the end; the
    // leading comment and the blank line stay where they were.
    config.WriteInt("CaptureConfig", "UseFrameRate", -1);
    config.WriteInt("MouseSetting", "AbsoluteMode", 15);
    EXPECT_NE(0, config.WriteString("CaptureSection", "TempCaptureFile", "C:\\Videos\\tmp"));
    EXPECT_EQ("; kept\r\n[CaptureConfig]\r\nUseFrameRate=-1\r\nCaptureFolder=C:\\Videos\r\n\r\n"
              "[MouseSetting]\r\nAbsoluteMode=15\r\n[CaptureSection]\r\nTempCaptureFile=C:\\Videos\\tmp\r\n",
              ReadText(path));
    EXPECT_EQ(-1, config.GetInt("CaptureConfig", "UseFrameRate", 0));
    EXPECT_EQ(15, config.GetInt("MouseSetting", "AbsoluteMode", 0));
    // Writes go through a file named path plus ".new", and that file must be gone once the write
    // succeeds.
    EXPECT_FALSE(fs::exists(path + ".new"));
}

TEST_F(ConfigFile, AFileDeletedMeanwhileIsWrittenAnew)
{
    fs::remove(path);
    // A missing file reads as defaults, and the write creates a file holding just the one section.
    EXPECT_EQ(7, config.GetInt("MouseSetting", "AbsoluteMode", 7));
    EXPECT_NE(0, config.WriteString("MouseSetting", "AbsoluteMode", "1"));
    EXPECT_EQ("[MouseSetting]\r\nAbsoluteMode=1\r\n", ReadText(path));
}

TEST_F(ConfigFile, AWriteThatCannotStartLeavesTheFileAlone)
{
    std::string before = ReadText(path);
    // The temporary file's name is taken by a folder, so it cannot be created.
    fs::create_directory(path + ".new");
    // The write reports 0, and the file keeps its exact bytes.
    EXPECT_EQ(0, config.WriteString("CaptureConfig", "UseFrameRate", "25"));
    EXPECT_EQ(before, ReadText(path));
}

#ifndef _WIN32
TEST_F(ConfigFile, AWriteThatFailsMidwayLeavesTheOldContent)
{
    std::string before = ReadText(path);
    std::string big(64 * 1024, 'v');
    // The file size limit stops the write after its first 4 KiB, as a full disk would.
    int result = -1;
    // The limit is 4096 bytes while the value is 64 KiB, so the temporary file cannot be
    // completed.
    suptest::WithFileSizeLimit(4096,
                               [&] { result = config.WriteString("CaptureConfig", "CaptureFolder", big.c_str()); });

    EXPECT_EQ(0, result);
    EXPECT_EQ(before, ReadText(path));
    EXPECT_FALSE(fs::exists(path + ".new"));
    // The same write succeeds once there is room.
    EXPECT_NE(0, config.WriteString("CaptureConfig", "CaptureFolder", big.c_str()));
    char head[5];
    config.GetString("CaptureConfig", "CaptureFolder", "", head, sizeof head);
    // A 5-byte buffer brings back the first four v's, showing the large value was stored.
    EXPECT_STREQ("vvvv", head);
}
#endif

TEST_F(ConfigFile, ABatchOfChangesIsAppliedWholeOrNotAtAll)
{
    // A null value deletes its key; a null key with a null value deletes the whole section; an
    // unknown section is appended. The expected text shows the blank line kept after the removals.
    const HvConfigChange changes[] = {
        {"CaptureConfig", "UseFrameRate", "25"},
        {"CaptureConfig", "CaptureFolder", nullptr},
        {"MouseSetting", nullptr, nullptr},
        {"Keycode0", "Name", "new"},
    };
    ASSERT_NE(0, config.WriteChanges(changes, 4));
    EXPECT_EQ("; kept\r\n[CaptureConfig]\r\nUseFrameRate=25\r\n\r\n[Keycode0]\r\nName=new\r\n", ReadText(path));

    // A change that cannot be made stops the whole batch before the file is touched.
    const std::string before = ReadText(path);
    // A null section makes the batch invalid. Single writes with a null key or a null value are
    // refused too, whereas in a batch a null value deletes the key.
    const HvConfigChange broken[] = {{"CaptureConfig", "UseFrameRate", "30"}, {nullptr, "Name", "x"}};
    EXPECT_EQ(0, config.WriteChanges(broken, 2));
    EXPECT_EQ(before, ReadText(path));
    EXPECT_EQ(0, config.WriteString("CaptureConfig", nullptr, "x"));
    EXPECT_EQ(0, config.WriteString("CaptureConfig", "UseFrameRate", nullptr));
    EXPECT_EQ(before, ReadText(path));
}

TEST(ConfigEncoding, ByteOrderMarks)
{
    TempFolder folder;
    HvConfig utf8, utf16;
    const std::string utf8Path = folder.File("utf8.cfg"), utf16Path = folder.File("utf16.cfg");
    WriteText(utf8Path, "\xEF\xBB\xBF[MouseSetting]\r\nAbsoluteMode=0\r\n");
    ASSERT_EQ(1, utf8.Init(utf8Path.c_str(), 1));
    EXPECT_EQ(0, utf8.GetInt("MouseSetting", "AbsoluteMode", 1));
    EXPECT_NE(0, utf8.WriteString("MouseSetting", "AbsoluteMode", "1"));
    // The UTF-8 byte order mark is kept ahead of the rewritten text.
    EXPECT_EQ("\xEF\xBB\xBF[MouseSetting]\r\nAbsoluteMode=1\r\n", ReadText(utf8Path));

    // UTF-16 text is left as it is, and the log says why the write did not happen.
    const std::string wide("\xFF\xFE[\0M\0]\0\r\0\n\0k\0=\0" "1\0\r\0\n\0", 20);
    WriteText(utf16Path, wide);
    ASSERT_EQ(1, utf16.Init(utf16Path.c_str(), 1));
    LogCapture log;
    EXPECT_EQ(0, utf16.WriteString("M", "k", "2"));
    EXPECT_EQ(wide, ReadText(utf16Path));
    std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("#HV:Config file " + utf16Path + " is UTF-16 text, which is not written"))
        << text;
}

TEST(ConfigPaths, TheLongestPathsThatCanBeReadCanBeWritten)
{
    TempFolder folder;
    // Folders short enough for the platform to create, then names that fill the path up.
    std::string directory = folder.path().string();
    // Each added folder is at most 60 characters, and the total stops at 200: the last piece is
    // min(60, 200 - size), so a 190-character path gains only 10.
    while (directory.size() < 200)
        directory += hv::kPathSeparator + std::string(std::min<size_t>(60, 200 - directory.size()), 'd');
    fs::create_directories(directory);
    // kHvPathSize - 1 is the longest length that still leaves room for the terminator.
    for (size_t length : {kHvPathSize - 5, kHvPathSize - 4, kHvPathSize - 1}) {
        std::string path = directory + hv::kPathSeparator;
        // The name fills the path to exactly length: the directory and separator come first,
        // ".cfg" takes 4 characters, and 'n' fills the rest.
        path += std::string(length - path.size() - 4, 'n') + ".cfg";
        WriteText(path, "[S]\r\nk=1\r\n");
        HvConfig config;
        ASSERT_EQ(1, config.Init(path.c_str(), 1)) << length;
        EXPECT_NE(0, config.WriteString("S", "k", "2")) << length;
        EXPECT_EQ(2, config.GetInt("S", "k", 0)) << length;
        // Only the file itself is left.
        size_t files = 0;
        // A temporary file left behind would make the count 2.
        for (const auto &entry : fs::directory_iterator(directory))
            files += entry.is_regular_file();
        EXPECT_EQ(1u, files) << length;
        fs::remove(path);
    }
}

TEST(ConfigUninitialised, ReadsDefaultsAndWritesNothing)
{
    HvConfig config;
    char buffer[16];
    EXPECT_EQ(4, config.GetInt("Keycode", "KeycodeCount", 4));
    // With no Init, reads return their defaults, and GetString returns the default's length, 3.
    EXPECT_EQ(3u, config.GetString("Keycode", "Name", "abc", buffer, sizeof buffer));
    EXPECT_EQ(0, config.WriteString("Keycode", "Name", "x"));
    // An uninitialised path plus ".new" would name this file in the working directory.
    EXPECT_FALSE(fs::exists(".new"));
}

}  // namespace

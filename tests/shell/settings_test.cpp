// The settings table read into the capture state and the mouse mode, and written back at close.
#include "../capture/capture_state.h"
#include "input.h"
#include "shell.h"
#include "data_path_value.h"
#include "input_modes.h"
#include "target_layout.h"
#include "win32_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <cstdio>
#include <string>

namespace {

// Overwrites the file of that name in the temporary folder. The stream is a temporary that is
// flushed and closed at the end of its statement, so the file is complete before the path is used.
// Cases reuse one name, so no key from an earlier case survives into the next.
std::string TempFile(const char *name, const std::string &content)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::string path = std::string(folder) + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Reads a key with the platform's own INI reader. The default "<missing>" tells an absent key from
// an empty value, and a value is cut to 299 characters.
std::string Profile(const std::string &path, const char *section, const char *key)
{
    char value[300];
    GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, path.c_str());
    return value;
}

}  // namespace

// The duration is in 100 ns units: 10,000,000 / 666667 is 14.99999, truncated to 14.99, and 333334
// gives 29.9999, so 29.99. A zero or negative duration, or one giving under 0.01 frames a second,
// gives 15.
TEST(Settings, FrameRateIsTruncatedToTwoDecimals)
{
    struct Case {
        int duration;
        double rate;
    };
    const Case cases[] = {
        {666667, 14.99}, {400000, 25}, {333333, 30}, {333334, 29.99}, {10000000, 1},
        {2000000000, 15},  // 0.005 frames a second truncates to 0
        {0, 15},         {-400000, 15},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(FrameRateFromDuration(c.duration), c.rate) << c.duration;
}

TEST(Settings, ReadWithDefaultsAndStoredValues)
{
    struct Case {
        const char *name;
        const char *content;
        double frameRate;
        int useFrameRate, useTimeLimit, timeLimit, captureAudio, captureCC, masterStream, absoluteMode;
        const char *folder, *file;
    };
    // With no stored keys, the folder is the program folder plus \Videos and the file is
    // \Videos\tmp inside it. A stored FrameRate of 0 gives 15 rather than the 14.99 default. A
    // stored 400000 gives 25, and MasterStream -1 is kept as stored.
    const Case cases[] = {
        {"empty", "", 14.99, 15, 0, 0, 1, 0, 0, 1, "C:\\prog\\Videos", "C:\\prog\\Videos\\tmp"},
        {"frame rate 0", "[CaptureConfig]\r\nFrameRate=0\r\n", 15, 15, 0, 0, 1, 0, 0, 1, "C:\\prog\\Videos",
         "C:\\prog\\Videos\\tmp"},
        {"every key",
         "[tamsel]\r\nCaptureCC=1\r\n[ShowStreamConfig]\r\nMasterStream=-1\r\n[CaptureConfig]\r\nUseFrameRate=0\r\n"
         "FrameRate=400000\r\nUseTimeLimit=1\r\nTimeLimit=30\r\nCaptureAudio=0\r\nCaptureFolder=D:\\clips\r\n"
         "[MouseSetting]\r\nAbsoluteMode=0\r\n[CaptureSection]\r\nTempCaptureFile=D:\\clips\\t.avi\r\n",
         25, 0, 1, 30, 0, 1, -1, 0, "D:\\clips", "D:\\clips\\t.avi"},
        // The temporary file's default lies in the default folder, not in the stored one.
        {"folder only", "[CaptureConfig]\r\nCaptureFolder=E:\\v\r\n", 14.99, 15, 0, 0, 1, 0, 0, 1, "E:\\v",
         "C:\\prog\\Videos\\tmp"},
    };
    for (const Case &c : cases) {
        HvConfig settings;
        ASSERT_EQ(settings.Init(TempFile("vistrel-settings.cfg", c.content).c_str(), 1), 1);
        ArrangeFreshCapture();
        // The program folder from which the default capture folder and file are derived.
        ReadSettings(settings, "C:\\prog");
        EXPECT_DOUBLE_EQ(g_capture.frameRate, c.frameRate) << c.name;
        EXPECT_EQ(g_capture.useFrameRate, c.useFrameRate) << c.name;
        EXPECT_EQ(g_capture.useTimeLimit, c.useTimeLimit) << c.name;
        EXPECT_EQ(g_capture.timeLimit, uint32_t(c.timeLimit)) << c.name;
        EXPECT_EQ(g_capture.captureAudio, c.captureAudio) << c.name;
        EXPECT_EQ(g_capture.captureCC, c.captureCC) << c.name;
        EXPECT_EQ(g_capture.masterStream, c.masterStream) << c.name;
        EXPECT_EQ(g_absoluteMode, c.absoluteMode) << c.name;
        EXPECT_STREQ(g_capture.captureFolder, c.folder) << c.name;
        EXPECT_STREQ(g_capture.captureFile, c.file) << c.name;
    }
    // The "every key" case read AbsoluteMode 0 into this global, and later tests expect 1.
    g_absoluteMode = 1;
}

TEST(Settings, TargetLayoutIsReadButNeverWritten)
{
    struct Case {
        const char *content, *layout;
    };
    const Case cases[] = {
        {"", "us"},
        {"[Keyboard]\r\nTargetLayout=de\r\n", "de"},
        {"[Keyboard]\r\nTargetLayout=JP\r\n", "jp"},
        {"[Keyboard]\r\nTargetLayout=dvorak\r\n", "us"},
    };
    for (const Case &c : cases) {
        HvConfig settings;
        ASSERT_EQ(settings.Init(TempFile("vistrel-layout.cfg", c.content).c_str(), 1), 1);
        // "fr" is chosen beforehand, so a case expecting "us" shows that the read replaced it.
        // "JP" comes back lower-cased, and the unknown "dvorak" falls back to "us".
        SelectTargetLayout("fr");
        ReadSettings(settings, "C:\\prog");
        EXPECT_STREQ(c.layout, CurrentTargetLayout()) << c.content;
    }
    // The close path leaves the setting to the operator.
    std::string path = TempFile("vistrel-layout.cfg", "");
    HvConfig settings;
    ASSERT_EQ(settings.Init(path.c_str(), 1), 1);
    ReadSettings(settings, "C:\\prog");
    WriteSettings(settings);
    // Reading and then writing on an empty file still leaves the key absent.
    EXPECT_EQ("<missing>", Profile(path, "Keyboard", "TargetLayout"));
    SelectTargetLayout("us");
    g_absoluteMode = 1;
}

// The target's system beside its layout: an unknown system is Windows, a layout the system lacks is us.
TEST(Settings, TargetOsChoosesTheLayoutsSystem)
{
    struct Case {
        const char *content;
        TargetOs os;
        const char *layout;
    };
    const Case cases[] = {
        {"", TargetOs::Windows, "us"},
        {"[Keyboard]\r\nTargetLayout=jp\r\n", TargetOs::Windows, "jp"},
        {"[Keyboard]\r\nTargetOs=MacOS\r\nTargetLayout=ch-fr\r\n", TargetOs::MacOs, "ch-fr"},
        {"[Keyboard]\r\nTargetOs=linux\r\nTargetLayout=de\r\n", TargetOs::Linux, "de"},
        {"[Keyboard]\r\nTargetOs=macos\r\nTargetLayout=jp\r\n", TargetOs::MacOs, "us"},
        {"[Keyboard]\r\nTargetOs=beos\r\nTargetLayout=latam\r\n", TargetOs::Windows, "latam"},
    };
    for (const Case &c : cases) {
        HvConfig settings;
        ASSERT_EQ(settings.Init(TempFile("vistrel-layout.cfg", c.content).c_str(), 1), 1);
        // Linux and "fr" are chosen beforehand, so every expected value must come from the read.
        // "MacOS" and "macos" both give MacOs. "jp" on macOS falls back to "us", and the unknown
        // "beos" gives Windows with "latam" kept.
        SelectTarget(TargetOs::Linux, "fr");
        ReadSettings(settings, "C:\\prog");
        EXPECT_EQ(c.os, CurrentTargetOs()) << c.content;
        EXPECT_STREQ(c.layout, CurrentTargetLayout()) << c.content;
    }
    SelectTarget(TargetOs::Windows, "us");
    g_absoluteMode = 1;
}

TEST(Settings, KeyboardChoicesAndTheirDefaults)
{
    struct Case {
        const char *content;
        int32_t noStuckInput, everyKey, rollover;
    } cases[] = {
        {"", 1, 1, 0},
        {"[Keyboard]\r\nNoStuckInput=0\r\n", 0, 1, 0},
        {"[Keyboard]\r\nEveryKey=0\r\n", 1, 0, 0},
        {"[Keyboard]\r\nNoStuckInput=0\r\nEveryKey=0\r\nRollover=1\r\n", 0, 0, 1},
    };
    for (const Case &c : cases) {
        HvConfig settings;
        ASSERT_EQ(settings.Init(TempFile("vistrel-keyboard.cfg", c.content).c_str(), 1), 1);
        // A -1 in each field shows that the read set every one, defaults included.
        g_inputOptions = {-1, -1, -1};
        ReadSettings(settings, "C:\\prog");
        EXPECT_EQ(c.noStuckInput, g_inputOptions.noStuckInput) << c.content;
        EXPECT_EQ(c.everyKey, g_inputOptions.everyKey) << c.content;
        EXPECT_EQ(c.rollover, g_inputOptions.rollover) << c.content;
    }
    // Back to the values the empty file yields, for later tests.
    g_inputOptions = {1, 1, 0};
    g_absoluteMode = 1;
}

TEST(Settings, VideoMappingAndAspectAreOnByDefaultAndNeverWritten)
{
    struct Case {
        const char *content;
        int32_t mapToVideo, keepAspect;
    } cases[] = {
        {"", 1, 1},
        {"[MouseSetting]\r\nMapToVideo=0\r\n", 0, 1},
        {"[CaptureConfig]\r\nKeepAspect=0\r\n", 1, 0},
        {"[MouseSetting]\r\nMapToVideo=0\r\n[CaptureConfig]\r\nKeepAspect=0\r\n", 0, 0},
    };
    // Kept so that the global can be put back at the end of the test.
    const int32_t mapToVideo = g_mapToVideo;
    KeptRecordingOptions kept;
    for (const Case &c : cases) {
        std::string path = TempFile("vistrel-video.cfg", c.content);
        HvConfig settings;
        ASSERT_EQ(settings.Init(path.c_str(), 1), 1);
        g_mapToVideo = -1;
        // -1 markers, as above, so the defaults of 1 can be seen to be set by the read.
        ChangeRecordingOptions([](RecordingOptions &o) { o.keepAspect = -1; });
        ReadSettings(settings, "C:\\prog");
        EXPECT_EQ(c.mapToVideo, g_mapToVideo) << c.content;
        EXPECT_EQ(c.keepAspect, g_capture.keepAspect) << c.content;
        // A key that was 0 in the file stays 0, and a key that is on is not added. A value of 1 is
        // therefore never written.
        WriteSettings(settings);
        EXPECT_EQ(c.mapToVideo ? "<missing>" : "0", Profile(path, "MouseSetting", "MapToVideo")) << c.content;
        EXPECT_EQ(c.keepAspect ? "<missing>" : "0", Profile(path, "CaptureConfig", "KeepAspect")) << c.content;
    }
    g_mapToVideo = mapToVideo;
    g_absoluteMode = 1;
}

TEST(Settings, TypeDelayIsReadAtStartUp)
{
    struct Case {
        const char *content;
        uint32_t delayMs;
    } cases[] = {
        {"", 100},
        {"[Keyboard]\r\nTypeDelayMs=1\r\n", 1},
        {"[Keyboard]\r\nTypeDelayMs=500\r\n", 500},
        // Outside the range of 1 to 500: the nearest end.
        {"[Keyboard]\r\nTypeDelayMs=0\r\n", 1},
        {"[Keyboard]\r\nTypeDelayMs=-5\r\n", 1},
        {"[Keyboard]\r\nTypeDelayMs=501\r\n", 500},
        {"[Keyboard]\r\nTypeDelayMs=2147483647\r\n", 500},
    };
    for (const Case &c : cases) {
        HvConfig settings;
        ASSERT_EQ(settings.Init(TempFile("vistrel-typedelay.cfg", c.content).c_str(), 1), 1);
        // A marker outside the range, so the default of 100 must come from the read.
        g_typeDelayMs = 12345;
        ReadSettings(settings, "C:\\prog");
        EXPECT_EQ(c.delayMs, g_typeDelayMs) << c.content;
    }
    g_typeDelayMs = 100;
    g_absoluteMode = 1;
}

TEST(Settings, LongFolderIsCutTo119Characters)
{
    // A 203-character folder; only its first 119 characters are kept.
    std::string folder = "C:\\" + std::string(200, 'f');
    HvConfig settings;
    ASSERT_EQ(settings.Init(TempFile("vistrel-long.cfg", "[CaptureConfig]\r\nCaptureFolder=" + folder + "\r\n").c_str(), 1), 1);
    ReadSettings(settings, "C:\\prog");
    EXPECT_EQ(std::string(g_capture.captureFolder), folder.substr(0, 119));
}

TEST(Settings, CloseWritesFourKeysAndAudioAlwaysOn)
{
    // The stored FrameRate and TimeLimit must survive a write that does not touch them.
    std::string path = TempFile("vistrel-write.cfg", "[CaptureConfig]\r\nFrameRate=400000\r\nTimeLimit=5\r\n");
    HvConfig settings;
    ASSERT_EQ(settings.Init(path.c_str(), 1), 1);
    ArrangeFreshCapture();
    ArrangeCaptureFolder("D:\\saved");
    // captureAudio 0 is still written as 1, and useFrameRate 7 is written as it stands.
    ChangeRecordingOptions([](RecordingOptions &o) {
        o.captureAudio = 0;
        o.useFrameRate = 7;
        o.useTimeLimit = 1;
    });
    g_absoluteMode = 0;
    WriteSettings(settings);
    // Restored straight after the write, so that a failed expectation below cannot leave the
    // global at 0.
    g_absoluteMode = 1;
    struct Key {
        const char *section, *key, *value;
    };
    // The four written keys are CaptureFolder, CaptureAudio, UseFrameRate and AbsoluteMode.
    // FrameRate and TimeLimit keep their stored values, and UseTimeLimit and TempCaptureFile stay
    // absent.
    const Key keys[] = {
        {"CaptureConfig", "CaptureFolder", "D:\\saved"}, {"CaptureConfig", "CaptureAudio", "1"},
        {"CaptureConfig", "UseFrameRate", "7"},          {"MouseSetting", "AbsoluteMode", "0"},
        {"CaptureConfig", "FrameRate", "400000"},        {"CaptureConfig", "TimeLimit", "5"},
        {"CaptureConfig", "UseTimeLimit", "<missing>"},  {"CaptureSection", "TempCaptureFile", "<missing>"},
    };
    for (const Key &k : keys)
        EXPECT_EQ(Profile(path, k.section, k.key), k.value) << k.key;
}

TEST(Settings, PathsAreKeptInTheAnsiCodePageWhereItHoldsThemElseInUtf8)
{
    struct Case {
        const wchar_t *program;
        bool ansi;  // whether the ANSI code page holds it, as the premise
    };
    // Each case states whether the machine's ANSI code page can hold the path; the assertion below
    // checks that premise.
    const Case cases[] = {{L"C:\\prog", true}, {L"C:\\café", true}, {L"C:\\Ελένη 中文", false}};
    for (const Case &c : cases) {
        // The program path is passed to the code under test in UTF-8.
        const std::string program = hv::FromWide(c.program, CP_UTF8);
        // The message shows the code page, so a machine whose ANSI code page does not match the
        // premise fails here rather than at the expectations below.
        ASSERT_EQ(suptest::AnsiHolds(c.program), c.ansi) << program << " in code page " << GetACP();
        const std::string path = TempFile("vistrel-paths.cfg", "");
        HvConfig settings;
        ASSERT_EQ(settings.Init(path.c_str(), 1), 1);
        ArrangeFreshCapture();
        ReadSettings(settings, program.c_str());
        // The default folder and file come back in UTF-8, whichever way they are stored.
        EXPECT_EQ(g_capture.captureFolder, program + "\\Videos");
        EXPECT_EQ(g_capture.captureFile, program + "\\Videos\\tmp");
        WriteSettings(settings);
        // The platform's own reading of the file judges what is stored in the ANSI code page.
        wchar_t stored[300];
        // The wide reader converts the file from the ANSI code page. It yields the wide path only
        // if the folder was stored in that code page.
        GetPrivateProfileStringW(L"CaptureConfig", L"CaptureFolder", L"", stored, 300,
                                 hv::ToWide(path, CP_ACP).c_str());
        char bytes[300];
        // The raw bytes, used when the path is expected to be stored in UTF-8.
        settings.GetString("CaptureConfig", "CaptureFolder", "", bytes, sizeof bytes);
        if (c.ansi)
            EXPECT_EQ(std::wstring(stored), std::wstring(c.program) + L"\\Videos");
        else
            EXPECT_EQ(bytes, program + "\\Videos");
        ArrangeFreshCapture();
        // A different program folder, so a match proves that the stored folder round-trips to
        // UTF-8 in either encoding.
        ReadSettings(settings, "D:\\other");
        EXPECT_EQ(g_capture.captureFolder, program + "\\Videos");
    }
    // A file of the classic program holds its paths in the ANSI code page.
    const std::string ansi = hv::FromWide(L"D:\\Vidéos", CP_ACP);
    HvConfig settings;
    // TempCaptureFile is written in ANSI bytes, the way the classic program stores it.
    ASSERT_EQ(settings.Init(TempFile("vistrel-paths.cfg", "[CaptureSection]\r\nTempCaptureFile=" + ansi + "\\t.avi\r\n")
                                .c_str(),
                            1),
              1);
    ReadSettings(settings, "C:\\prog");
    // The ANSI bytes are read back converted to UTF-8.
    EXPECT_EQ(g_capture.captureFile, hv::FromWide(L"D:\\Vidéos\\t.avi", CP_UTF8));
    // Some of the reads above may have changed this global; later tests expect 1.
    g_absoluteMode = 1;
}

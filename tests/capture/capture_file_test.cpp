// The capture file and statistics: texts, the copy of the AVI's own bytes, the progress object.
#include "capture_state.h"
#include "capture_test_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Case 1: 150 frames / 5.0 s = 30.0 fps, and 150 * 460800 / 5 = 13,824,000 bytes a second. Case 3
// shows the figures are cut, not rounded: 3170 ms prints 3.1, and 95 / 3.17 = 29.97 prints 29.9.
// Zero or negative milliseconds give zero rates.
TEST(FinalStatisticsTest, ReadsFramesTimeRateAndDataRate)
{
    struct {
        int32_t captured, dropped, milliseconds, frameSize;
        const char *text;
    } const cases[] = {
        {150, 0, 5000, 460800, "Captured 150 frames in 5.0 sec (0 dropped): 30.0 fps 13.824 Meg/sec"},
        // 2,045,000 bytes a second: the thousands keep their leading zero.
        {100, 0, 4000, 81800, "Captured 100 frames in 4.0 sec (0 dropped): 25.0 fps 2.045 Meg/sec"},
        {95, 3, 3170, 1228800, "Captured 95 frames in 3.1 sec (3 dropped): 29.9 fps 36.825 Meg/sec"},
        // Stopped within the millisecond it started.
        {0, 0, 0, 460800, "Captured 0 frames in 0.0 sec (0 dropped): 0.0 fps 0.000 Meg/sec"},
        {7, 1, -5, 460800, "Captured 7 frames in 0.0 sec (1 dropped): 0.0 fps 0.000 Meg/sec"},
    };
    for (const auto &c : cases) {
        char text[160];
        FinalStatisticsText(text, c.captured, c.dropped, c.milliseconds, c.frameSize);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(ProgressTest, AnswersForItselfAndShowsThePercentage)
{
    CaptureShellRecorder shell;
    CProgress progress;
    void *out = reinterpret_cast<void *>(1);
    // A null out pointer gives E_POINTER, and an unknown interface sets out to null.
    EXPECT_EQ(progress.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(progress.QueryInterface(IID_IAMCopyCaptureFileProgress, &out), S_OK);
    EXPECT_EQ(out, static_cast<IAMCopyCaptureFileProgress *>(&progress));
    EXPECT_EQ(progress.QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IAMCopyCaptureFileProgress *>(&progress));
    EXPECT_EQ(progress.QueryInterface(IID_IBaseFilter, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Not counted: the object lives as long as the save.
    EXPECT_EQ(progress.AddRef(), 1u);
    EXPECT_EQ(progress.Release(), 0u);

    // Each report adds one status line to the shell.
    EXPECT_EQ(progress.Progress(0), S_OK);
    EXPECT_EQ(progress.Progress(42), S_OK);
    EXPECT_EQ(progress.Progress(100), S_OK);
    EXPECT_EQ(shell.statuses,
              (std::vector<std::string>{"Save File Progress: 0%", "Save File Progress: 42%", "Save File Progress: 100%"}));
}

TEST(SavedFileNameTest, CarriesTheFolderAndTheTimeToTheSecond)
{
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 3;
    time.wDay = 7;
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 59;
    char name[260];
    // Each field is zero-padded to two digits, with the year in full.
    SavedFileName(name, "C:\\Videos", time);
    EXPECT_STREQ(name, "C:\\Videos\\VistrelCapturedVideo_2026_03_07_09_05_59.avi");
}

std::string ReadAll(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const char *path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds a RIFF-style chunk: the id, the size in host byte order, the form, the payload, then a
// pad byte when the body is odd. With form "AVIX" and 1001 bytes, the body is 1005 and the whole
// chunk is 8 + 1005 + 1 = 1014 bytes.
std::string Chunk(const char *id, const char *form, size_t payload, char fill)
{
    std::string body = std::string(form, 4) + std::string(payload, fill);
    uint32_t size = uint32_t(body.size());
    return std::string(id, 4) + std::string(reinterpret_cast<const char *>(&size), 4) + body +
           std::string(size & 1, '\0');
}

// Records every percentage the copy reports.
class ProgressLog : public IAMCopyCaptureFileProgress {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    // The object is not counted, so it can live on the stack for one copy.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 0; }
    HRESULT STDMETHODCALLTYPE Progress(int percent) override
    {
        percents.push_back(percent);
        return S_OK;
    }
    std::vector<int> percents;
};

TEST(CopyAviFileTest, CopiesTheRiffChunksAndNothingAfterThem)
{
    const std::string avi = Chunk("RIFF", "AVI ", 3 << 20, 'a');  // three copy blocks and a bit
    const std::string extended = Chunk("RIFF", "AVIX", 1001, 'x');  // odd: padded
    // Bytes after the RIFF chunks are dropped, and a following AVIX chunk is kept. A truncated
    // file is copied as it stands. A WAVE form or an empty file is rejected and leaves no
    // destination.
    struct {
        const char *label;
        std::string file;
        HRESULT result;
        std::string copied;
    } const cases[] = {
        {"a file with the tail of a longer capture", avi + std::string(5000, 'z'), S_OK, avi},
        {"an OpenDML file", avi + extended + "RIFFjunk", S_OK, avi + extended},
        {"a capture cut short", avi.substr(0, 100000), S_OK, avi.substr(0, 100000)},
        {"no AVI", "RIFF\x04\0\0\0WAVE", VFW_E_INVALID_FILE_FORMAT, ""},
        {"an empty file", "", VFW_E_INVALID_FILE_FORMAT, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        WriteAll("copy_from.avi", c.file);
        // The destination is cleared first, so a failing case can check that nothing was created.
        DeleteFileA("copy_to.avi");
        ProgressLog progress;
        EXPECT_EQ(CopyAviFile(L"copy_from.avi", L"copy_to.avi", false, &progress), c.result);
        if (c.result == S_OK) {
            EXPECT_TRUE(ReadAll("copy_to.avi") == c.copied);
            ASSERT_FALSE(progress.percents.empty());
            EXPECT_EQ(progress.percents.back(), 100);
            // Percentages must never go down and must end at 100.
            EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
        } else {
            EXPECT_EQ(GetFileAttributesA("copy_to.avi"), INVALID_FILE_ATTRIBUTES);
        }
    }
    // The missing source's Win32 error comes back wrapped as an HRESULT.
    EXPECT_EQ(CopyAviFile(L"no_such_file.avi", L"copy_to.avi", false, nullptr),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    DeleteFileA("copy_from.avi");
    DeleteFileA("copy_to.avi");
}

// Escape held down stops a copy that allows it, and only such a copy; the part copied goes.
TEST(CopyAviFileTest, EscapeStopsACopyThatAllowsIt)
{
    WriteAll("copy_from.avi", Chunk("RIFF", "AVI ", 3 << 20, 'a'));
    INPUT escape{};
    escape.type = INPUT_KEYBOARD;
    escape.ki.wVk = VK_ESCAPE;
    // Injects an Escape key-down, then waits up to about a second for GetAsyncKeyState to see it
    // held.
    ASSERT_EQ(SendInput(1, &escape, sizeof escape), 1u);
    for (int i = 0; i < 100 && !(GetAsyncKeyState(VK_ESCAPE) & 0x8000); ++i)
        Sleep(10);
    // The copy that allows Escape stops with S_FALSE and removes its partial file. The same copy
    // with Escape not allowed completes with the key still held.
    EXPECT_EQ(CopyAviFile(L"copy_from.avi", L"copy_to.avi", true, nullptr), S_FALSE);
    EXPECT_EQ(GetFileAttributesA("copy_to.avi"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(CopyAviFile(L"copy_from.avi", L"copy_to.avi", false, nullptr), S_OK);
    // Releasing the key keeps later tests from seeing Escape held down.
    escape.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &escape, sizeof escape);
    DeleteFileA("copy_from.avi");
    DeleteFileA("copy_to.avi");
}

// Cuts the source short after the first block, as a failing disk or another program might,
// leaving no error code behind.
class ShrinkingSource : public ProgressLog {
public:
    HRESULT STDMETHODCALLTYPE Progress(int percent) override
    {
        // Only on the first report, the source is cut to 3 << 19 = 1.5 MiB while the copy runs.
        // Clearing the last error means the failure cannot come from a leftover code.
        if (percents.empty()) {
            hv::Handle file(CreateFileA("copy_from.avi", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            LARGE_INTEGER at;
            at.QuadPart = 3 << 19;
            EXPECT_TRUE(file && SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
        }
        SetLastError(0);
        return ProgressLog::Progress(percent);
    }
};

// A read that comes back short is a failure, not a copy, and nothing is left under the name.
TEST(CopyAviFileTest, ASourceCutShortUnderTheCopyFailsAndLeavesNoFile)
{
    WriteAll("copy_from.avi", Chunk("RIFF", "AVI ", 3 << 20, 'a'));
    DeleteFileA("copy_to.avi");
    ShrinkingSource progress;
    const HRESULT hr = CopyAviFile(L"copy_from.avi", L"copy_to.avi", false, &progress);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    // Exactly one report arrives before the copy fails.
    EXPECT_EQ(progress.percents.size(), 1u);
    EXPECT_EQ(GetFileAttributesA("copy_to.avi"), INVALID_FILE_ATTRIBUTES);
    DeleteFileA("copy_from.avi");
    DeleteFileA("copy_to.avi");
}

TEST(EnsureCaptureFileTest, CreatesAMissingFileAndLeavesAnExistingOne)
{
    CaptureShellRecorder shell;
    ArrangeFreshCapture();

    // An empty setting falls back to default.avi in the current folder.
    DeleteFileA("default.avi");
    EXPECT_TRUE(EnsureCaptureFile());
    EXPECT_STREQ(g_capture.captureFile, "default.avi");
    EXPECT_EQ(ReadAll("default.avi"), "");

    WriteAll("default.avi", "earlier capture");
    EXPECT_TRUE(EnsureCaptureFile());
    EXPECT_EQ(ReadAll("default.avi"), "earlier capture");
    DeleteFileA("default.avi");
    EXPECT_TRUE(shell.errors.empty());

    // The folder does not exist, so creating the file fails and produces exactly one error text.
    ArrangeCaptureFile("no_such_folder\\capture.avi");
    EXPECT_FALSE(EnsureCaptureFile());
    EXPECT_EQ(shell.errors, std::vector<std::string>{"Failed to create a new file!"});
    // Resets the capture settings for the tests that follow.
    ArrangeFreshCapture();
}

}  // namespace

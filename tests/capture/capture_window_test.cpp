// Video capture in the real main window on the real platform (under Wine: Wine's DirectShow) with
// the test source: the Devices menu, preview, window size, recording, time limit and device loss.
#include "../shell/shell_fixture.h"
#include "capture_state.h"
#include "capture_test_shell.h"
#include "dshow_services.h"
#include "input.h"
#include "input_modes.h"
#include "platform_fixture.h"
#include "resource_ids.h"
#include "shell_resource.h"
#include "source/test_source.h"
#include "source/tone_source.h"
#include "tev_sim.h"

#include <dbt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using hv::ComPtr;

namespace {

HMENU Submenu(int position)
{
    return GetSubMenu(GetMenu(g_mainWindow), position);
}

std::string ItemText(HMENU menu, UINT id)
{
    char text[260] = "";
    GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

// The Devices menu item id of the named device among the range's items, or 0.
UINT DeviceId(IdRange range, const wchar_t *name)
{
    std::string wanted = hv::FromWide(name, CP_ACP);
    for (int id = range.first; id <= range.last; ++id)
        if (ItemText(Submenu(MENU_DEVICES), UINT(id)) == wanted)
            return UINT(id);
    return 0;
}

UINT VideoDeviceId(const wchar_t *name)
{
    return DeviceId(kVideoDeviceCommands, name);
}

bool Checked(HMENU menu, UINT id)
{
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void Command(UINT id)
{
    SendMessageA(g_mainWindow, WM_COMMAND, id, 0);
}

// Frames the source's preview pin has delivered.
LONG FramesDelivered()
{
    ComPtr<IPin> preview;
    ComPtr<IAMDroppedFrames> counts;
    LONG delivered = -1;
    if (g_capture.builder &&
        SUCCEEDED(g_capture.builder->FindPin(g_capture.videoCapture.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW,
                                             nullptr, FALSE, 0, preview.ReleaseAndGetAddressOf())) &&
        SUCCEEDED(preview.As(&counts)))
        counts->GetNumNotDropped(&delivered);
    return delivered;
}

std::vector<std::string> FilesIn(const std::string &folder, const std::string &extension = "avi")
{
    return FilesMatching(folder, ("*." + extension).c_str());
}

// The platform's video window, the main window's child beside the status bar: its rectangle in
// the main window's client area, empty when there is none.
RECT VideoWindowArea()
{
    RECT area{};
    for (HWND child = GetWindow(g_mainWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (child != g_statusBar) {
            GetWindowRect(child, &area);
            MapWindowPoints(nullptr, g_mainWindow, reinterpret_cast<POINT *>(&area), 2);
        }
    return area;
}

uint64_t FileSize(const char *path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    return uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

std::string Artifact(const wchar_t *name)
{
    return hv::FromWide(ArtifactPath(name), CP_ACP);
}

class CaptureWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registered = MainWindowWithTestSource(); }

    void SetUp() override
    {
        ASSERT_EQ(registered, S_OK);
        recorder = std::make_unique<CaptureShellRecorder>(g_mainWindow, StatusBarHeight());
        ListDevicesAfresh();
    }

    void TearDown() override
    {
        // Back to no selection, as at start.
        if (g_capture.capturing)
            EndCapture();
        if (g_capture.videoDevice || g_capture.audioDevice)
            SelectDevices(g_capture.videoDevice.Get(), g_capture.audioDevice.Get());
        recorder.reset();
    }

    // Picks the named source from the Devices menu and waits for its preview to show frames.
    void Pick(const wchar_t *name)
    {
        const UINT id = VideoDeviceId(name);
        ASSERT_NE(id, 0u);
        Command(id);
        ASSERT_TRUE(g_capture.previewing);
        for (int i = 0; i < 200 && FramesDelivered() < 5; ++i)
            PumpMessages(25);
        ASSERT_GE(FramesDelivered(), 5);
    }

    // Picks the test tone from the Devices menu beside the picked video source. Opening the video
    // source with no audio device switched audio capture off; at start-up it is the setting's, on
    // by default.
    void PickTone()
    {
        g_capture.captureAudio = 1;
        const UINT tone = DeviceId(kAudioDeviceCommands, kTestToneSourceName);
        ASSERT_NE(tone, 0u) << "the tone is not in the Devices menu";
        Command(tone);
        EXPECT_TRUE(recorder->errors.empty()) << testing::PrintToString(recorder->errors);
        EXPECT_TRUE(Checked(Submenu(MENU_DEVICES), tone));
        ASSERT_TRUE(g_capture.audioCapture);
        ASSERT_TRUE(g_capture.captureAudio);
    }

    static HRESULT registered;
    std::unique_ptr<CaptureShellRecorder> recorder;
};

HRESULT CaptureWindowTest::registered = E_UNEXPECTED;

TEST_F(CaptureWindowTest, PickingTheSourcePreviewsItAndPickingItAgainClearsIt)
{
    HMENU devices = Submenu(MENU_DEVICES);
    const UINT id = VideoDeviceId(kTestSourceName);
    ASSERT_NE(id, 0u) << "the source is not in the Devices menu";
    EXPECT_NE(VideoDeviceId(kTestSourceCaptureOnlyName), 0u);
    EXPECT_FALSE(Checked(devices, id));

    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    EXPECT_TRUE(recorder->errors.empty()) << recorder->errors.front();
    EXPECT_TRUE(Checked(devices, id));
    EXPECT_TRUE(g_capture.previewGraphReady);
    EXPECT_STREQ(g_capture.friendlyName, hv::FromWide(kTestSourceName, CP_ACP).c_str());
    EXPECT_EQ(recorder->statuses.back(), g_capture.friendlyName);

    // The client area holds the source's 320 x 240 above the status bar.
    RECT client;
    GetClientRect(g_mainWindow, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240 + StatusBarHeight() + GetSystemMetrics(SM_CYBORDER));
    // The video window, the main window's child beside the status bar, fills it.
    ASSERT_TRUE(g_capture.videoWindow);
    RECT area = VideoWindowArea();
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 320);
    EXPECT_EQ(area.bottom, 240);
    // The source offers no driver dialogs, crossbars or tuners: no property items.
    EXPECT_EQ(GetMenuItemCount(Submenu(MENU_CAPTURE)), 2);

    PumpMessages(300);
    SaveScreenshot(g_mainWindow, ArtifactPath(L"live_preview.bmp"));

    Command(id);
    EXPECT_FALSE(g_capture.previewing);
    EXPECT_FALSE(g_capture.previewGraphReady);
    EXPECT_FALSE(g_capture.videoWindow);
    EXPECT_FALSE(g_capture.videoCapture);
    EXPECT_FALSE(g_capture.videoDevice);
    EXPECT_FALSE(Checked(devices, id));
    EXPECT_TRUE(recorder->errors.empty());
}

TEST_F(CaptureWindowTest, ACaptureDeviceArrivingRefillsTheMenuOnItsNextOpening)
{
    ComPtr<IMoniker> before = g_capture.videoDeviceMenu[VideoDeviceId(kTestSourceName) - kVideoDeviceCommands.first];
    ASSERT_TRUE(before);

    DEV_BROADCAST_DEVICEINTERFACE_W arrival{};
    arrival.dbcc_size = sizeof arrival;
    arrival.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    arrival.dbcc_classguid = {0x65e8773d, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
    SendMessageA(g_mainWindow, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&arrival));
    EXPECT_EQ(g_capture.deviceMenuBuilt, 0);
    EXPECT_TRUE(g_capture.videoDeviceMenu[0]);  // nothing changes before the menu opens

    SendMessageA(g_mainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(Submenu(MENU_DEVICES)), MENU_DEVICES);
    EXPECT_EQ(g_capture.deviceMenuBuilt, 1);
    const UINT id = VideoDeviceId(kTestSourceName);
    ASSERT_NE(id, 0u);
    ComPtr<IMoniker> after = g_capture.videoDeviceMenu[id - kVideoDeviceCommands.first];
    ASSERT_TRUE(after);
    EXPECT_NE(after.Get(), before.Get());
    EXPECT_EQ(after->IsEqual(before.Get()), S_OK);
}

// Frame counts of a recording, for the judge.
void WriteFacts(const wchar_t *name, int width, int height, double seconds, int dropped)
{
    std::ofstream facts(ArtifactPath(name).c_str());
    facts << "width=" << width << "\nheight=" << height << "\nrate=30\nseconds=" << seconds
          << "\ndropped=" << dropped << "\n";
}

// Sets the capture pin to width x height at 30 frames a second, as the format dialog would.
void CaptureAt(LONG width, LONG height)
{
    AM_MEDIA_TYPE *format = nullptr;
    ASSERT_EQ(g_capture.videoStreamConfig->GetFormat(&format), S_OK);
    auto *info = reinterpret_cast<VIDEOINFOHEADER *>(format->pbFormat);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biSizeImage = width * height * info->bmiHeader.biBitCount / 8;
    info->AvgTimePerFrame = 333333;
    format->lSampleSize = info->bmiHeader.biSizeImage;
    EXPECT_EQ(g_capture.videoStreamConfig->SetFormat(format), S_OK);
    DeleteMediaType(format);
}

class RecordingTest : public CaptureWindowTest {
protected:
    void SetUp() override
    {
        CaptureWindowTest::SetUp();
        folder = Artifact(L"saved\\nested");
        RemoveDirectoryA(folder.c_str());
        for (const std::string &name : FilesIn(folder))
            DeleteFileA((folder + "\\" + name).c_str());
        RemoveDirectoryA(folder.c_str());
        RemoveDirectoryA(Artifact(L"saved").c_str());
        ArrangeCaptureFolder(folder);
        // The temporary file still holds a longer earlier capture.
        const std::string temporary = Artifact(L"capture.tmp");
        std::ofstream earlier(temporary, std::ios::binary);
        earlier.seekp(kEarlierCapture - 1);
        earlier << 'z';
        ArrangeCaptureFile(temporary);
        ChangeRecordingOptions([](RecordingOptions &o) {
            o.useFrameRate = 1;
            o.frameRate = 30;
            o.useTimeLimit = 0;
        });
    }
    void TearDown() override
    {
        CaptureWindowTest::TearDown();
        ChangeRecordingOptions([](RecordingOptions &o) { o.useTimeLimit = 0; });
    }

    void StartCapturing()
    {
        ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
        Command(ID_CAPTURE_START);
        ASSERT_TRUE(g_capture.capturing);
        PumpMessages(500);
    }
    // Raises a graph event as the platform does, through the graph's event queue, and waits
    // until the capture has stopped.
    void RaiseAndWait(long event, LONG_PTR first)
    {
        ComPtr<IMediaEventSink> events;
        ASSERT_EQ(g_capture.filterGraph.As(&events), S_OK);
        ASSERT_EQ(events->Notify(event, first, 0), S_OK);
        for (int i = 0; i < 300 && g_capture.capturing; ++i)
            PumpMessages(10);
    }

    // The capture's final statistics, its save, and a preview on a new graph, without a file
    // writer: the temporary file no longer grows.
    void ExpectSavedAndThenNothingWritten()
    {
        EXPECT_GE(FinalDropped(), 0);
        const auto said = [&](const char *text) {
            return std::find(recorder->statuses.begin(), recorder->statuses.end(), text) != recorder->statuses.end();
        };
        EXPECT_TRUE(said("Capture file saved"));
        EXPECT_EQ(FilesIn(folder).size(), 1u);
        EXPECT_TRUE(g_capture.previewing);
        EXPECT_FALSE(g_capture.captureGraphReady);
        EXPECT_FALSE(g_capture.fileMux);
        const std::string recorded = FileContent(g_capture.captureFile);
        const LONG frames = FramesDelivered();
        PumpMessages(1500);
        EXPECT_GT(FramesDelivered(), frames + 10);
        EXPECT_TRUE(FileContent(g_capture.captureFile) == recorded) << "the temporary file changed";
    }
    // The dropped frames of the final statistics, or -1 when they were not shown.
    int FinalDropped() const
    {
        for (const std::string &status : recorder->statuses) {
            int captured = 0, whole = 0, tenths = 0, dropped = 0;
            if (sscanf(status.c_str(), "Captured %d frames in %d.%d sec (%d dropped)", &captured, &whole, &tenths,
                       &dropped) == 4)
                return dropped;
        }
        return -1;
    }

    // Longer than any capture here (3 s of 640 x 480 RGB32 are about 110 MB).
    static constexpr std::streamoff kEarlierCapture = std::streamoff(400) << 20;
    std::string folder;
};

// Records about 3 s of 640 x 480 at 30 frames a second through the Capture menu and saves it;
// the judge (ffprobe) looks at the saved file afterwards.
TEST_F(RecordingTest, StartAndStopCaptureSaveARecordingOfThisCaptureOnly)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    ASSERT_TRUE(HaltPreview());
    ASSERT_NO_FATAL_FAILURE(CaptureAt(640, 480));

    Command(ID_CAPTURE_START);
    ASSERT_TRUE(g_capture.capturing);
    HMENU capture = Submenu(MENU_CAPTURE);
    EXPECT_TRUE(GetMenuState(capture, ID_CAPTURE_START, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(capture, ID_CAPTURE_STOP, MF_BYCOMMAND) & MF_GRAYED);
    PumpMessages(3000);
    // The statistics timer showed the counts as they grew.
    int ticks = 0, last = -1, captured = 0, dropped = 0, tenths = 0, seconds = 0;
    for (const std::string &status : recorder->statuses) {
        if (sscanf(status.c_str(), "Captured %d frames (%d dropped) %d.%dsec", &captured, &dropped, &seconds,
                   &tenths) == 4) {
            ++ticks;
            EXPECT_GE(captured, last);
            last = captured;
        }
    }
    EXPECT_GT(ticks, 30);

    recorder->statuses.clear();
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    Command(ID_CAPTURE_STOP);
    GetLocalTime(&after);
    EXPECT_FALSE(g_capture.capturing);
    EXPECT_TRUE(recorder->errors.empty()) << recorder->errors.front();
    ASSERT_GE(recorder->statuses.size(), 4u);
    int milliseconds = 0, whole = 0, fps = 0, fpsTenths = 0, megabytes = 0, thousands = 0;
    EXPECT_EQ(sscanf(recorder->statuses[0].c_str(), "Captured %d frames in %d.%d sec (%d dropped): %d.%d fps %d.%d Meg/sec",
                     &captured, &whole, &tenths, &dropped, &fps, &fpsTenths, &megabytes, &thousands), 8)
        << recorder->statuses[0];
    milliseconds = int(g_capture.captureStopTime - g_capture.captureStartTime);
    EXPECT_EQ(recorder->statuses[1], "Saving capture file - please wait...");
    EXPECT_EQ(recorder->statuses[2].rfind("Save File Progress: ", 0), 0u) << recorder->statuses[2];
    EXPECT_EQ(recorder->statuses.back().substr(0, 18), hv::FromWide(kTestSourceName, CP_ACP).substr(0, 18));
    EXPECT_NE(std::find(recorder->statuses.begin(), recorder->statuses.end(), "Capture file saved"),
              recorder->statuses.end());

    // One saved file, named for the local time of the save, holding only this capture.
    std::vector<std::string> saved = FilesIn(folder);
    ASSERT_EQ(saved.size(), 1u);
    char earliest[260], latest[260];
    SavedFileName(earliest, folder.c_str(), before);
    SavedFileName(latest, folder.c_str(), after);
    const std::string path = folder + "\\" + saved[0];
    EXPECT_TRUE(path == earliest || path == latest) << path;
    WIN32_FILE_ATTRIBUTE_DATA savedData;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &savedData));
    // The temporary file was emptied for this capture: the earlier one's tail is gone, and the
    // multiplexer wrote at most a little past its RIFF chunk.
    EXPECT_LT(FileSize(g_capture.captureFile), savedData.nFileSizeLow + 4096);
    std::ifstream in(path, std::ios::binary);
    char header[12];
    in.read(header, sizeof header);
    uint32_t riffSize;
    memcpy(&riffSize, header + 4, 4);
    EXPECT_EQ(std::string(header, 4), "RIFF");
    EXPECT_EQ(std::string(header + 8, 4), "AVI ");
    EXPECT_EQ(savedData.nFileSizeLow, riffSize + 8);

    // The preview is back, on freshly opened filters.
    EXPECT_TRUE(g_capture.previewing);
    EXPECT_TRUE(g_capture.videoDevice);
    EXPECT_TRUE(CopyFileA(path.c_str(), Artifact(L"saved_recording.avi").c_str(), FALSE));
    WriteFacts(L"saved_recording.txt", 640, 480, milliseconds / 1000.0, dropped);
}

TEST_F(RecordingTest, TheTimeLimitStopsAndSavesTheCaptureAndThePreviewAfterItWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    ChangeRecordingOptions([](RecordingOptions &o) {
        o.useTimeLimit = 1;
        o.timeLimit = 3;
    });
    Command(ID_CAPTURE_START);
    ASSERT_TRUE(g_capture.capturing);
    for (int i = 0; i < 600 && g_capture.capturing; ++i)
        PumpMessages(10);
    EXPECT_FALSE(g_capture.capturing);
    const int32_t took = int32_t(g_capture.captureStopTime - g_capture.captureStartTime);
    EXPECT_GE(took, 3000);
    EXPECT_TRUE(recorder->errors.empty()) << recorder->errors.front();
    ASSERT_NO_FATAL_FAILURE(ExpectSavedAndThenNothingWritten());
    const std::vector<std::string> saved = FilesIn(folder);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(CopyFileA((folder + "\\" + saved[0]).c_str(), Artifact(L"time_limited_recording.avi").c_str(), FALSE));
    AM_MEDIA_TYPE *format = nullptr;
    ASSERT_EQ(g_capture.videoStreamConfig->GetFormat(&format), S_OK);
    const BITMAPINFOHEADER &bitmap = reinterpret_cast<VIDEOINFOHEADER *>(format->pbFormat)->bmiHeader;
    WriteFacts(L"time_limited_recording.txt", bitmap.biWidth, std::abs(bitmap.biHeight), took / 1000.0,
               FinalDropped());
    DeleteMediaType(format);
}

TEST_F(RecordingTest, LosingTheDeviceStopsTheCaptureAndClearsTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(StartCapturing());
    ComPtr<IUnknown> device;
    ASSERT_EQ(g_capture.videoCapture.As(&device), S_OK);
    shelltest::BoxAnswerer answer;
    ASSERT_NO_FATAL_FAILURE(RaiseAndWait(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(device.Get())));
    EXPECT_EQ(answer.Texts(), std::vector<std::string>{"Stopping Capture (Device Lost). Select New Capture Device"});
    EXPECT_FALSE(g_capture.capturing);
    EXPECT_FALSE(g_capture.videoDevice);
    EXPECT_FALSE(g_capture.videoCapture);
    EXPECT_FALSE(g_capture.previewing);
    // The recording its graph finished at the stop is kept.
    EXPECT_EQ(FilesIn(folder).size(), 1u);
}

TEST_F(RecordingTest, AnAbortedCaptureStopsAndThePreviewComesBack)
{
    ASSERT_NO_FATAL_FAILURE(StartCapturing());
    // A filter reports an error that ends the streaming; capture's error box says so.
    ASSERT_NO_FATAL_FAILURE(RaiseAndWait(EC_ERRORABORT, LONG_PTR(E_OUTOFMEMORY)));
    EXPECT_EQ(recorder->errors, std::vector<std::string>{"ERROR during capture, error code=8007000e"});
    EXPECT_FALSE(g_capture.capturing);
    EXPECT_TRUE(g_capture.videoDevice);
    // The statistics stopped with the capture, which is kept.
    ASSERT_NO_FATAL_FAILURE(ExpectSavedAndThenNothingWritten());
}

// A capture aborted before its file is finished: nothing saved, and the box and the status bar
// say the recording was lost, and why.
TEST_F(RecordingTest, AnAbortedCaptureWithAnUnfinishedFileSaysItWasLost)
{
    ASSERT_NO_FATAL_FAILURE(StartCapturing());
    // What the multiplexer leaves before the stop has no header: the temporary file as the
    // capture reads it is such a file.
    const std::string unfinished = Artifact(L"unfinished.tmp");
    std::ofstream(unfinished, std::ios::binary) << std::string(100000, '\0');
    ArrangeCaptureFile(unfinished);
    ASSERT_NO_FATAL_FAILURE(RaiseAndWait(EC_ERRORABORT, LONG_PTR(E_OUTOFMEMORY)));
    const char kLost[] = "The recording was lost: the capture failed before the file was complete";
    EXPECT_EQ(recorder->errors,
              std::vector<std::string>{std::string("ERROR during capture, error code=8007000e\n") + kLost});
    EXPECT_NE(std::find(recorder->statuses.begin(), recorder->statuses.end(), kLost), recorder->statuses.end());
    EXPECT_FALSE(g_capture.capturing);
    EXPECT_TRUE(g_capture.previewing);
    EXPECT_TRUE(FilesIn(folder).empty());
    DeleteFileA(unfinished.c_str());
}

// The audio device from the Devices menu: the test tone opens beside the video source, with its
// one format, and the preview goes on.
TEST_F(CaptureWindowTest, PickingTheToneOpensItBesideTheVideo)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    EXPECT_FALSE(g_capture.captureAudio) << "opening with no audio device switches audio capture off";
    ASSERT_NO_FATAL_FAILURE(PickTone());
    EXPECT_TRUE(Checked(Submenu(MENU_DEVICES), VideoDeviceId(kTestSourceName)));
    ASSERT_TRUE(g_capture.audioStreamConfig);
    AM_MEDIA_TYPE *format = nullptr;
    ASSERT_EQ(g_capture.audioStreamConfig->GetFormat(&format), S_OK);
    ASSERT_EQ(format->formattype, FORMAT_WaveFormatEx);
    const auto *wave = reinterpret_cast<const WAVEFORMATEX *>(format->pbFormat);
    EXPECT_EQ(wave->nSamplesPerSec, kToneSampleRate);
    EXPECT_EQ(wave->nChannels, 1);
    EXPECT_EQ(wave->wBitsPerSample, 16);
    DeleteMediaType(format);
    const LONG frames = FramesDelivered();
    PumpMessages(500);
    EXPECT_TRUE(g_capture.previewing);
    EXPECT_GT(FramesDelivered(), frames);
}

// A recording with the test tone as its audio device, through the Devices and Capture menus,
// with the multiplexer's master stream at video (0) and at audio (1). The judge (ffprobe and
// ffmpeg) finds the bursts in step with the frames the source marks once a second. It records
// 4 s, or as many seconds as VISTREL_SOUND_SECONDS says (scripts/bench.sh: 60, for drift).
class SoundRecordingTest : public RecordingTest, public testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        keptMaster = g_capture.masterStream;
        g_capture.masterStream = GetParam();
    }
    void TearDown() override
    {
        RecordingTest::TearDown();
        g_capture.masterStream = keptMaster;
    }
    int32_t keptMaster = 0;
};

TEST_P(SoundRecordingTest, TheSavedRecordingHoldsTheToneBesideTheVideo)
{
    const char *asked = getenv("VISTREL_SOUND_SECONDS");
    const DWORD recording = 1000 * DWORD(asked ? std::max(atoi(asked), 1) : 4);
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    ASSERT_NO_FATAL_FAILURE(PickTone());
    ASSERT_TRUE(g_capture.previewing);

    Command(ID_CAPTURE_START);
    ASSERT_TRUE(g_capture.capturing) << testing::PrintToString(recorder->errors);
    PumpMessages(recording);
    Command(ID_CAPTURE_STOP);
    EXPECT_FALSE(g_capture.capturing);
    EXPECT_TRUE(recorder->errors.empty()) << recorder->errors.front();
    EXPECT_NE(std::find(recorder->statuses.begin(), recorder->statuses.end(), "Capture file saved"),
              recorder->statuses.end());
    const std::vector<std::string> saved = FilesIn(folder);
    ASSERT_EQ(saved.size(), 1u);
    const std::wstring name = L"sound_recording_master" + std::to_wstring(GetParam());
    EXPECT_TRUE(CopyFileA((folder + "\\" + saved[0]).c_str(), Artifact((name + L".avi").c_str()).c_str(), FALSE));
    AM_MEDIA_TYPE *format = nullptr;
    ASSERT_EQ(g_capture.videoStreamConfig->GetFormat(&format), S_OK);
    const BITMAPINFOHEADER &bitmap = reinterpret_cast<VIDEOINFOHEADER *>(format->pbFormat)->bmiHeader;
    WriteFacts((name + L".txt").c_str(), bitmap.biWidth, std::abs(bitmap.biHeight),
               (g_capture.captureStopTime - g_capture.captureStartTime) / 1000.0, FinalDropped());
    DeleteMediaType(format);
}

INSTANTIATE_TEST_SUITE_P(MasterStream, SoundRecordingTest, testing::Values(0, 1));

// Where the video is shown in the main window's client area: its size as the platform's
// IVideoWindow tells it, its place from the window itself (Wine's GetWindowPosition gives a
// child window's place on the screen, Windows' in its owner's client area).
std::string VideoWindowPlace()
{
    long left = 0, top = 0, width = 0, height = 0;
    if (!g_capture.videoWindow || FAILED(g_capture.videoWindow->GetWindowPosition(&left, &top, &width, &height)))
        return "no video window";
    RECT area = VideoWindowArea();
    char text[64];
    snprintf(text, sizeof text, "%ld,%ld %ldx%ld", area.left, area.top, width, height);
    return text;
}

COLORREF PixelAt(int x, int y)
{
    HDC dc = GetDC(g_mainWindow);
    COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(g_mainWindow, dc);
    return color;
}

class AspectTest : public CaptureWindowTest {
protected:
    void SetUp() override
    {
        CaptureWindowTest::SetUp();
        kept = std::make_unique<KeptRecordingOptions>();
        ChangeRecordingOptions([](RecordingOptions &o) {
            // The test source takes no format once connected: no frame rate forced after the build.
            o.useFrameRate = 0;
            o.keepAspect = 1;
        });
        savedModes[0] = g_mapToVideo;
        savedModes[1] = g_absoluteMode;
        savedModes[2] = g_switchOs;
    }
    void TearDown() override
    {
        Command(ID_TEV_CLOSE);
        kept.reset();
        g_mapToVideo = savedModes[0];
        g_absoluteMode = savedModes[1];
        g_switchOs = savedModes[2];
        CaptureWindowTest::TearDown();
    }
    // The capture-only source, its capture pin (which the preview comes from) at width x height.
    void PreviewCaptureOnlyAt(LONG width, LONG height)
    {
        if (!g_capture.videoCapture) {
            Command(VideoDeviceId(kTestSourceCaptureOnlyName));
            ASSERT_TRUE(g_capture.previewing);
        }
        ASSERT_TRUE(HaltPreview());
        DismantleGraph();
        ASSERT_NO_FATAL_FAILURE(CaptureAt(width, height));
        ASSERT_TRUE(MakePreviewGraph());
        ASSERT_TRUE(RunPreview());
    }

    std::unique_ptr<KeptRecordingOptions> kept;
    int32_t savedModes[3] = {};
};

// 4:3, 16:10 and 16:9 sources in a wide and a tall video area: the platform's video window sits
// where the letterbox puts it, and the specified stretch fills the area with KeepAspect off.
TEST_F(AspectTest, TheVideoKeepsTheSourcesShapeInWideAndTallAreas)
{
    struct Case {
        const char *name;
        LONG sourceWidth, sourceHeight;
        int areaWidth, areaHeight;
        const char *place;
    } cases[] = {
        {"4:3, wide", 320, 240, 800, 300, "200,0 400x300"},    {"4:3, tall", 320, 240, 300, 600, "0,187 300x225"},
        {"16:10, wide", 480, 300, 800, 300, "160,0 480x300"},  {"16:10, tall", 480, 300, 300, 600, "0,206 300x188"},
        {"16:9, wide", 640, 360, 800, 300, "133,0 533x300"},   {"16:9, tall", 640, 360, 300, 600, "0,215 300x169"},
    };
    for (const Case &c : cases) {
        ASSERT_NO_FATAL_FAILURE(PreviewCaptureOnlyAt(c.sourceWidth, c.sourceHeight)) << c.name;
        FitWindowToVideo(c.areaWidth, c.areaHeight);
        RECT client;
        GetClientRect(g_mainWindow, &client);
        ASSERT_EQ(client.right, c.areaWidth) << c.name;
        ASSERT_EQ(client.bottom, c.areaHeight + StatusBarHeight() + GetSystemMetrics(SM_CYBORDER)) << c.name;
        EXPECT_EQ(c.place, VideoWindowPlace()) << c.name;
    }
    ChangeRecordingOptions([](RecordingOptions &o) { o.keepAspect = 0; });
    SendMessageA(g_mainWindow, WM_SIZE, 0, 0);
    EXPECT_EQ("0,0 300x600", VideoWindowPlace());
    EXPECT_TRUE(recorder->errors.empty()) << recorder->errors.front();
}

// The test pattern pillarboxed in a wide window: the bars are black, and absolute mouse moves
// over a grid of points (the bars, the video and the status bar) put a 1920 x 1080 target's
// pointer (px = v x 1920 / 65536, truncated) on the target pixels under the local pointer, as
// the rectangle the platform's video window reports shows them.
TEST_F(AspectTest, BlackBarsAndTheMouseFollowsTheDisplayedVideo)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    FitWindowToVideo(560, 240);
    ASSERT_EQ("120,0 320x240", VideoWindowPlace());
    UpdateWindow(g_mainWindow);
    PumpMessages(300);
    EXPECT_EQ(RGB(0, 0, 0), PixelAt(60, 120));
    EXPECT_EQ(RGB(0, 0, 0), PixelAt(500, 120));

    tevsim::State &sim = tevsim::reset();
    Command(ID_TEV_OPEN);
    ASSERT_TRUE(g_deviceController.handle);
    g_mapToVideo = 1;
    g_absoluteMode = 1;
    g_switchOs = 1;
    long left, top, width, height;
    ASSERT_EQ(S_OK, g_capture.videoWindow->GetWindowPosition(&left, &top, &width, &height));
    const RECT area = VideoWindowArea();
    const long origin[2] = {area.left, area.top}, shown[2] = {width, height}, target[2] = {1920, 1080};
    RECT client;
    GetClientRect(g_mainWindow, &client);
    long worst = 0, moves = 0;
    for (int x = -10; x <= client.right + 10; x += 5)
        for (int y = -10; y <= client.bottom + 10; y += 5) {
            sim.record = tevsim::Record();
            SendMessageA(g_mainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
            ASSERT_EQ(1u, sim.record.writes.size()) << x << ", " << y;
            const tevsim::Bytes report = tevsim::request_of(0);
            ASSERT_EQ(0x10, report[0]);
            const long coordinate[2] = {report[2] | report[3] << 8, report[4] | report[5] << 8};
            const long at[2] = {x, y};
            for (int axis = 0; axis < 2; ++axis) {
                long local = std::min(std::max(at[axis] - origin[axis], 0L), shown[axis] - 1);
                long px = long(int64_t(coordinate[axis]) * target[axis] / 65536);
                long first = local * target[axis] / shown[axis];
                long last = std::max(first, ((local + 1) * target[axis] + shown[axis] - 1) / shown[axis] - 1);
                worst = std::max({worst, first - px, px - last});
            }
            ++moves;
        }
    EXPECT_GT(moves, 1000);
    EXPECT_EQ(0, worst);

    // Full screen: the picture as large as the monitor allows, the pointer mapped to it; the
    // note on leaving goes after a few seconds; back, the picture is where it was.
    Command(ID_VIDEO_FULL_SCREEN);
    ASSERT_TRUE(IsFullScreen());
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(g_mainWindow, MONITOR_DEFAULTTONEAREST), &monitor);
    const long screenWidth = monitor.rcMonitor.right - monitor.rcMonitor.left;
    const long screenHeight = monitor.rcMonitor.bottom - monitor.rcMonitor.top;
    // 4:3 on a 5:4 monitor: bars above and below; on a wider one, beside.
    const long fullWidth = screenWidth * 3 <= screenHeight * 4 ? screenWidth : screenHeight * 4 / 3;
    const long fullHeight = fullWidth * 3 / 4;
    char place[64];
    snprintf(place, sizeof place, "%ld,%ld %ldx%ld", (screenWidth - fullWidth) / 2, (screenHeight - fullHeight) / 2,
             fullWidth, fullHeight);
    EXPECT_EQ(place, VideoWindowPlace());
    const RECT full = VideoWindowArea();
    sim.record = tevsim::Record();
    SendMessageA(g_mainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(full.left, full.top));
    SendMessageA(g_mainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(full.right - 1, full.bottom - 1));
    ASSERT_EQ(2u, sim.record.writes.size());
    // Command, buttons, x and y (little-endian): the picture's corners are the range's ends.
    const tevsim::Bytes topLeft = tevsim::request_of(0), bottomRight = tevsim::request_of(1);
    EXPECT_EQ((tevsim::Bytes{0x10, 0, 0, 0, 0, 0}), tevsim::Bytes(topLeft.begin(), topLeft.begin() + 6));
    EXPECT_EQ((tevsim::Bytes{0x10, 0, 0xFF, 0xFF, 0xFF, 0xFF}), tevsim::Bytes(bottomRight.begin(), bottomRight.begin() + 6));
    EXPECT_TRUE(FullScreenHint());
    PumpMessages(3500);
    EXPECT_FALSE(FullScreenHint());
    LeaveFullScreen(g_mainWindow);
    EXPECT_EQ("120,0 320x240", VideoWindowPlace());

    // For people: the pointer over the middle of the picture, its mapping in the status bar.
    POINT middle{280, 120};
    ClientToScreen(g_mainWindow, &middle);
    SetCursorPos(middle.x, middle.y);
    SendMessageA(g_mainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(280, 120));
    UpdateWindow(g_mainWindow);
    PumpMessages(300);
    SaveScreenshot(g_mainWindow, ArtifactPath(L"letterboxed_preview.bmp"));
}

}  // namespace

// The frame number the pattern's top band shows: the middle of each of its 32 cells, light for a set bit.
uint32_t FrameNumber(const ClipboardPicture &picture)
{
    uint32_t frame = 0;
    const LONG y = picture.height / 16;
    for (int cell = 0; cell < kCounterBits; ++cell) {
        const LONG x = LONG((2 * cell + 1) * int64_t(picture.width) / (2 * kCounterBits));
        frame = frame << 1 | (picture.bgr[(size_t(y) * size_t(picture.width) + size_t(x)) * 3 + 1] > 128 ? 1u : 0u);
    }
    return frame;
}

std::string SubtypeName(const GUID &subtype)
{
    return subtype == MEDIASUBTYPE_RGB32 ? "RGB32" : subtype == MEDIASUBTYPE_RGB24 ? "RGB24" : "YUY2";
}

class SnapshotTest : public CaptureWindowTest {
protected:
    void SetUp() override
    {
        CaptureWindowTest::SetUp();
        folder = Artifact(L"snapshots");
        for (const std::string &name : FilesIn(folder, "png"))
            DeleteFileA((folder + "\\" + name).c_str());
        RemoveDirectoryA(folder.c_str());
        ArrangeCaptureFolder(folder);
        // A wanted frame rate would override the formats' own.
        ChangeRecordingOptions([](RecordingOptions &o) { o.useFrameRate = 0; });
        // No format kept from an earlier run: each device starts with its own.
        const std::string settings = Artifact(L"snapshot-test.cfg");
        std::ofstream(settings, std::ios::trunc).close();
        if (!g_settings.initialised) {
            ASSERT_TRUE(g_settings.Init(settings.c_str(), 1));
        }
        ASSERT_STREQ(g_settings.path, settings.c_str());
        judged.open(ArtifactPath(L"snapshots.txt").c_str(), std::ios::app);
    }
    void TearDown() override
    {
        // The next test finds the source as it starts: 320 x 240 RGB32 at 30 frames a second.
        if (g_capture.videoDevice && !g_capture.capturing)
            Command(UINT(kFormatCommands.first));
        CaptureWindowTest::TearDown();
    }

    // Takes a snapshot and checks its file: one new PNG named for a local time within the call.
    // Kept in the artifacts as name for ImageMagick to judge, with its size and the tolerance
    // of its colours.
    void Snap(const std::string &name, LONG width, LONG height, int tolerance)
    {
        const std::vector<std::string> before = FilesIn(folder, "png");
        SYSTEMTIME start, end;
        GetLocalTime(&start);
        Command(ID_VIDEO_SNAPSHOT);
        GetLocalTime(&end);
        std::vector<std::string> after = FilesIn(folder, "png");
        ASSERT_FALSE(after.empty()) << recorder->statuses.back();
        std::string made;
        for (const std::string &file : after)
            if (std::find(before.begin(), before.end(), file) == before.end() || after.size() == before.size())
                made = file;
        char early[260], late[260];
        TimeStampedName(early, folder.c_str(), "VistrelSnapshot", start, "png");
        TimeStampedName(late, folder.c_str(), "VistrelSnapshot", end, "png");
        const std::string path = folder + "\\" + made;
        EXPECT_TRUE(path == early || path == late) << path;
        EXPECT_NE(recorder->statuses.back().find(path), std::string::npos) << recorder->statuses.back();
        EXPECT_NE(recorder->statuses.back().find("copied to the clipboard"), std::string::npos);
        ASSERT_TRUE(CopyFileA(path.c_str(), Artifact(hv::ToWide(name, CP_ACP).c_str()).c_str(), FALSE));
        judged << name << " " << width << " " << height << " " << tolerance << "\n";
        judged.flush();
    }

    std::string folder;
    std::ofstream judged;
};

TEST_F(SnapshotTest, ASnapshotSavesTheFrameAtTheSourcesSizeAndPutsItOnTheClipboard)
{
    DeleteFileA(Artifact(L"snapshots.txt").c_str());
    judged.close();
    judged.open(ArtifactPath(L"snapshots.txt").c_str());
    // Without video there is nothing to save.
    Command(ID_VIDEO_SNAPSHOT);
    EXPECT_EQ(recorder->statuses.back(), "Snapshot: no video is shown");
    EXPECT_TRUE(FilesIn(folder, "png").empty());

    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    ASSERT_NO_FATAL_FAILURE(Snap("snapshot_preview.png", 320, 240, 0));
    ClipboardPicture clip = ClipboardDib();
    EXPECT_EQ(clip.width, 320);
    EXPECT_EQ(clip.height, 240);
    EXPECT_EQ(clip.bits, 24);

    // While recording, from the capture graph's preview.
    const std::string temporary = Artifact(L"snapshot-capture.tmp");
    ArrangeCaptureFile(temporary);
    Command(ID_CAPTURE_START);
    ASSERT_TRUE(g_capture.capturing);
    PumpMessages(500);
    ASSERT_NO_FATAL_FAILURE(Snap("snapshot_recording.png", 320, 240, 0));
    EXPECT_TRUE(g_capture.capturing);
    Command(ID_CAPTURE_STOP);
    DeleteFileA(temporary.c_str());
}

// The menu text of a capability: rates here are whole frames a second.
std::string Label(const SourceFormat &format)
{
    return std::to_string(format.width) + " x " + std::to_string(format.height) + ", " +
           std::to_string((10000000 + format.frameInterval / 2) / format.frameInterval) + " fps, " +
           SubtypeName(format.subtype);
}

TEST_F(SnapshotTest, EachListedFormatReachesTheRendererAndTheChoiceIsKeptForTheDevice)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    HMENU formats = GetSubMenu(Submenu(MENU_VIDEO), VIDEO_FORMAT_POSITION);
    std::vector<MenuItem> listed;
    for (int i = 0; i < int(std::size(kCapabilities)); ++i)
        listed.push_back({UINT(kFormatCommands.first + i), Label(kCapabilities[i])});
    EXPECT_EQ(MenuItems(formats), listed);

    for (int i = 0; i < int(std::size(kCapabilities)); ++i) {
        const SourceFormat &format = kCapabilities[i];
        SCOPED_TRACE(Label(format));
        Command(UINT(kFormatCommands.first + i));
        ASSERT_TRUE(g_capture.previewing);
        for (int j = 0; j < int(std::size(kCapabilities)); ++j)
            EXPECT_EQ(Checked(formats, UINT(kFormatCommands.first + j)), i == j) << j;
        // The capture pin has taken it. (Its preview pin offers other subtypes too, and Wine's
        // renderer takes RGB.)
        AM_MEDIA_TYPE *taken = nullptr;
        ASSERT_EQ(g_capture.videoStreamConfig->GetFormat(&taken), S_OK);
        EXPECT_TRUE(taken->subtype == format.subtype);
        DeleteMediaType(taken);

        // Two frames seen in front of the renderer, two seconds apart: their size, and their
        // numbers for the rate (the source numbers frames by their time, dropped ones too).
        for (int wait = 0; wait < 200 && FramesDelivered() < 2; ++wait)
            PumpMessages(25);
        const int tolerance = format.subtype == MEDIASUBTYPE_YUY2 ? 4 : 0;
        const std::string name = "snapshot_" + std::to_string(format.width) + "x" + std::to_string(format.height) +
                                 "_" + std::to_string(i) + ".png";
        ASSERT_NO_FATAL_FAILURE(Snap(name, format.width, format.height, tolerance));
        const DWORD first = GetTickCount();
        ClipboardPicture before = ClipboardDib();
        PumpMessages(2000);
        ASSERT_NO_FATAL_FAILURE(Snap(name, format.width, format.height, tolerance));
        const DWORD second = GetTickCount();
        ClipboardPicture after = ClipboardDib();
        EXPECT_EQ(after.width, format.width);
        EXPECT_EQ(after.height, format.height);
        ASSERT_EQ(after.bgr.size(), size_t(format.width) * size_t(format.height) * 3);
        const double rate = 10000000.0 / double(format.frameInterval);
        const double seen = (double(FrameNumber(after)) - double(FrameNumber(before))) * 1000.0 / double(second - first);
        EXPECT_NEAR(seen, rate, rate * 0.15);
    }

    // Kept for the device, under its moniker's display name, and given to it when it is picked again.
    Command(UINT(kFormatCommands.first + 4));
    std::wstring display;
    ASSERT_EQ(MonikerDisplayName(g_capture.videoDevice.Get(), display), S_OK);
    const std::string device = hv::FromWide(display, CP_ACP);
    char kept[120] = "";
    g_settings.GetString("CaptureFormat", device.c_str(), "", kept, sizeof kept);
    EXPECT_STREQ(kept, "640,480,666667,{E436EB7E-524F-11CE-9F53-0020AF0BA770}");

    const UINT id = VideoDeviceId(kTestSourceName);
    Command(id);
    EXPECT_FALSE(g_capture.videoDevice);
    Command(id);
    ASSERT_TRUE(g_capture.previewing);
    EXPECT_TRUE(Checked(formats, UINT(kFormatCommands.first + 4)));
    EXPECT_FALSE(Checked(formats, UINT(kFormatCommands.first)));
    AM_MEDIA_TYPE *current = nullptr;
    ASSERT_EQ(g_capture.videoStreamConfig->GetFormat(&current), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER *>(current->pbFormat)->bmiHeader.biWidth, 640);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER *>(current->pbFormat)->AvgTimePerFrame, 666667);
    DeleteMediaType(current);

    // A device without a preview pin previews through the builder's tee, tap and all.
    Command(VideoDeviceId(kTestSourceCaptureOnlyName));
    ASSERT_TRUE(g_capture.previewing);
    EXPECT_TRUE(Checked(formats, UINT(kFormatCommands.first)));
    Command(UINT(kFormatCommands.first + 3));
    ASSERT_TRUE(g_capture.previewing);
    PumpMessages(300);
    ASSERT_NO_FATAL_FAILURE(Snap("snapshot_capture_only.png", 640, 480, 0));
    ClipboardPicture clip = ClipboardDib();
    EXPECT_EQ(clip.width, 640);
    EXPECT_EQ(clip.height, 480);
}

// Under a profile named outside the ANSI code page: the recording's temporary file, its save and
// a snapshot all land in the folder as named (the paths are UTF-8 in the capture state).
TEST_F(CaptureWindowTest, RecordingAndSnapshotInAFolderNamedOutsideTheAnsiCodePage)
{
    namespace fs = std::filesystem;
    const fs::path top = ArtifactPath(L"Ελένη 中文");
    const fs::path videos = top / L"Videos";
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, top.c_str(), -1, nullptr, 0, nullptr, &lost);
    ASSERT_TRUE(lost) << "the premise: code page " << GetACP() << " lacks these letters";
    std::error_code ignored;
    fs::remove_all(top, ignored);
    fs::create_directory(top);
    ArrangeCaptureFolder(hv::FromWide(videos.wstring(), CP_UTF8));
    ArrangeCaptureFile(hv::FromWide((top / L"tmp").wstring(), CP_UTF8));
    ChangeRecordingOptions([](RecordingOptions &o) { o.useTimeLimit = 0; });
    const auto made = [&](const wchar_t *extension) {
        std::vector<fs::path> files;
        for (const fs::directory_entry &entry : fs::directory_iterator(videos, ignored))
            if (entry.path().extension() == extension)
                files.push_back(entry.path());
        return files;
    };

    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    Command(ID_CAPTURE_START);
    ASSERT_TRUE(g_capture.capturing);
    PumpMessages(1000);
    Command(ID_CAPTURE_STOP);
    EXPECT_NE(std::find(recorder->statuses.begin(), recorder->statuses.end(), "Capture file saved"),
              recorder->statuses.end());
    EXPECT_GT(fs::file_size(top / L"tmp", ignored), 0u);
    const std::vector<fs::path> recordings = made(L".avi");
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(recordings[0].filename().wstring().rfind(L"VistrelCapturedVideo_", 0), 0u);
    std::ifstream recording(recordings[0], std::ios::binary);
    char header[12] = {};
    recording.read(header, sizeof header);
    EXPECT_EQ(std::string(header, 4) + std::string(header + 8, 4), "RIFFAVI ");
    recording.close();

    Command(ID_VIDEO_SNAPSHOT);
    const std::vector<fs::path> snapshots = made(L".png");
    ASSERT_EQ(snapshots.size(), 1u) << recorder->statuses.back();
    EXPECT_EQ(snapshots[0].filename().wstring().rfind(L"VistrelSnapshot_", 0), 0u);
    // The status bar takes ANSI text: the letters it lacks show as '?'.
    EXPECT_NE(recorder->statuses.back().find(hv::FromWide(snapshots[0].wstring(), CP_ACP)), std::string::npos)
        << recorder->statuses.back();
    fs::remove_all(top, ignored);
}

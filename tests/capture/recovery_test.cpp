// Recovery from unplugging in the real main window, under Wine with the test source and the
// simulated TEV: the lost capture device selected again and the lost TEV session reopened once
// they are back, with the specified box at a video loss and one status line at a TEV loss.
#include "capture_test_shell.h"
#include "input_modes.h"
#include "recovery_cycles.h"
#include "shell_resource.h"
#include "source/test_source.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const char kLostBox[] = "Stopping Capture (Device Lost). Select New Capture Device";
const char kTevLost[] = "TEV removed; input stopped";

// Unplug and replug cycles in the test; the benchmark runs 200 of each and times them. Under Wine
// without a window manager each video loss waits about 2 s for the graph's video window to go and
// 2 s for the box, so the test runs a few.
const int kTevCycles = 200;
const int kVideoCycles = 5;

HMENU Submenu(int position)
{
    return GetSubMenu(GetMenu(g_mainWindow), position);
}

bool Grayed(int submenu, UINT id)
{
    return (GetMenuState(Submenu(submenu), id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) != 0;
}

// The Devices menu item id of the named video device, or 0.
UINT VideoDeviceId(const wchar_t *name)
{
    std::string wanted = hv::FromWide(name, CP_ACP);
    for (int id = kVideoDeviceCommands.first; id <= kVideoDeviceCommands.last; ++id) {
        char text[260] = "";
        GetMenuStringA(Submenu(MENU_DEVICES), UINT(id), text, sizeof text, MF_BYCOMMAND);
        if (wanted == text)
            return UINT(id);
    }
    return 0;
}

bool Checked(UINT id)
{
    return (GetMenuState(Submenu(MENU_DEVICES), id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

class RecoveryTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered = MainWindowWithTestSource();
        StartInputJobs();
    }

    void SetUp() override
    {
        ASSERT_EQ(registered, S_OK);
        recorder = std::make_unique<CaptureShellRecorder>(g_mainWindow, StatusBarHeight());
        ListDevicesAfresh();
        tevsim::reset();
    }

    void TearDown() override
    {
        PlugTestSource(true);
        tevsim::state().faults.unplugged = false;
        SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_CLOSE, 0);
        if (g_capture.capturing)
            EndCapture();
        if (g_capture.videoDevice || g_capture.audioDevice)
            SelectDevices(g_capture.videoDevice.Get(), g_capture.audioDevice.Get());
        ForgetLostDevice();
        recovery::PumpUntil([] { return false; }, 50);
        recorder.reset();
    }

    void Pick(const wchar_t *name)
    {
        const UINT id = VideoDeviceId(name);
        ASSERT_NE(id, 0u);
        SendMessageA(g_mainWindow, WM_COMMAND, id, 0);
        ASSERT_TRUE(recovery::PumpUntil([] { return g_capture.previewing && recovery::PreviewFrames() >= 1; }));
    }

    void OpenTev()
    {
        SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_OPEN, 0);
        ASSERT_TRUE(g_deviceController.handle);
    }

    static HRESULT registered;
    std::unique_ptr<CaptureShellRecorder> recorder;
};

HRESULT RecoveryTest::registered = E_UNEXPECTED;

TEST_F(RecoveryTest, TheLostSourceIsSelectedAgainOnEveryReturn)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    const HWND window = g_mainWindow;
    const std::vector<std::string> box{kLostBox};
    int failed = 0;
    for (int i = 0; i < kVideoCycles && failed < 3; ++i) {
        // The loss told first by the graph or by the platform; the last return untold, for the
        // poll to find.
        recovery::VideoCycle cycle = recovery::UnplugAndReplugVideo(i + 1 < kVideoCycles, i % 2 == 1);
        bool good = cycle.boxTexts == box && cycle.clearedAtLoss && cycle.previewingAgain;
        EXPECT_EQ(cycle.boxTexts, box) << "cycle " << i;
        EXPECT_TRUE(cycle.clearedAtLoss) << "cycle " << i;
        EXPECT_TRUE(cycle.previewingAgain) << "cycle " << i;
        failed += !good;
    }
    // The same program and window throughout, the same device checked, nothing awaited.
    EXPECT_EQ(window, g_mainWindow);
    EXPECT_TRUE(IsWindow(window));
    const UINT id = VideoDeviceId(kTestSourceName);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(Checked(id));
    EXPECT_STREQ(g_capture.friendlyName, hv::FromWide(kTestSourceName, CP_ACP).c_str());
    EXPECT_TRUE(g_capture.lostVideoDevice.empty());
    EXPECT_TRUE(recorder->errors.empty()) << recorder->errors.front();
}

TEST_F(RecoveryTest, ACaptureLostIsNotStartedAgainButThePreviewIs)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    char temporary[MAX_PATH];
    GetTempPathA(sizeof temporary, temporary);
    ArrangeCaptureFile(std::string(temporary) + "vistrel-recovery.avi");
    ArrangeCaptureFolder(std::string(temporary) + "vistrel-recovery");
    SendMessageA(g_mainWindow, WM_COMMAND, ID_CAPTURE_START, 0);
    ASSERT_TRUE(g_capture.capturing);
    recovery::VideoCycle cycle = recovery::UnplugAndReplugVideo();
    EXPECT_EQ(cycle.boxTexts, std::vector<std::string>{kLostBox});
    EXPECT_TRUE(cycle.previewingAgain);
    EXPECT_FALSE(g_capture.capturing);
    EXPECT_FALSE(g_capture.captureGraphReady);
    // What the multiplexer finished at the stop is kept.
    const std::string saved = std::string(g_capture.captureFolder) + "\\VistrelCapturedVideo_*.avi";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(saved.c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    DeleteFileA((std::string(g_capture.captureFolder) + "\\" + found.cFileName).c_str());
    RemoveDirectoryA(g_capture.captureFolder);
}

TEST_F(RecoveryTest, APickAfterTheLossEndsTheWait)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    {
        shelltest::BoxAnswerer answer;
        ASSERT_EQ(PlugTestSource(false), S_OK);
        recovery::PumpUntil([] { return !g_capture.videoDevice; });
        EXPECT_EQ(answer.Texts(), std::vector<std::string>{kLostBox});
    }
    ASSERT_FALSE(g_capture.lostVideoDevice.empty());
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceCaptureOnlyName));
    EXPECT_TRUE(g_capture.lostVideoDevice.empty());
    hv::ComPtr<IMoniker> chosen = g_capture.videoDevice;
    ASSERT_EQ(PlugTestSource(true), S_OK);
    recovery::Notify(DBT_DEVICEARRIVAL, recovery::kCaptureInterface, recovery::kCaptureInterfacePath);
    recovery::PumpUntil([] { return false; }, 700);  // past a poll
    EXPECT_EQ(chosen.Get(), g_capture.videoDevice.Get());
}

TEST_F(RecoveryTest, ARemovalWhileASnapshotWaitsIsHandledOnceTheWaitIsOver)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    shelltest::BoxAnswerer answer;
    // Unplugged, the source sends nothing more; the graph's word of it waits in the queue.
    ASSERT_EQ(PlugTestSource(false), S_OK);
    Sleep(100);
    // The platform's removal comes from another thread while the snapshot waits for a frame.
    std::thread platform([] {
        Sleep(300);
        recovery::Notify(DBT_DEVICEREMOVECOMPLETE, recovery::kCaptureInterface, recovery::kCaptureInterfacePath);
    });
    SendMessageA(g_mainWindow, WM_COMMAND, ID_VIDEO_SNAPSHOT, 0);
    platform.join();
    EXPECT_EQ(recorder->statuses.back(), "Snapshot: no frame came from the source");
    // The graph went after the snapshot, not under it.
    EXPECT_TRUE(g_capture.videoDevice);
    ASSERT_TRUE(recovery::PumpUntil([] { return !g_capture.videoDevice; }));
    EXPECT_EQ(answer.Texts(), std::vector<std::string>{kLostBox});
    EXPECT_FALSE(g_capture.frameTap);
    EXPECT_FALSE(g_capture.lostVideoDevice.empty());
    ASSERT_EQ(PlugTestSource(true), S_OK);
    recovery::Notify(DBT_DEVICEARRIVAL, recovery::kCaptureInterface, recovery::kCaptureInterfacePath);
    EXPECT_TRUE(recovery::PumpUntil([] { return g_capture.previewing && recovery::PreviewFrames() >= 1; }));
}

TEST_F(RecoveryTest, AReturningSourceLeavesFullScreenAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    {
        shelltest::BoxAnswerer answer;
        ASSERT_EQ(PlugTestSource(false), S_OK);
        ASSERT_TRUE(recovery::PumpUntil([] { return !g_capture.videoDevice; }));
    }
    EnterFullScreen(g_mainWindow);
    ASSERT_TRUE(IsFullScreen());
    RECT before;
    GetWindowRect(g_mainWindow, &before);
    ASSERT_EQ(PlugTestSource(true), S_OK);
    recovery::Notify(DBT_DEVICEARRIVAL, recovery::kCaptureInterface, recovery::kCaptureInterfacePath);
    EXPECT_TRUE(recovery::PumpUntil([] { return g_capture.previewing && recovery::PreviewFrames() >= 1; }));
    EXPECT_TRUE(IsFullScreen());
    RECT after;
    GetWindowRect(g_mainWindow, &after);
    LeaveFullScreen(g_mainWindow);
    EXPECT_TRUE(EqualRect(&before, &after)) << after.right - after.left << " x " << after.bottom - after.top;
    EXPECT_EQ(before.right - before.left, GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(RecoveryTest, AnotherCaptureDeviceLeavingKeepsTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kTestSourceName));
    IMoniker *selected = g_capture.videoDevice.Get();
    recovery::Notify(DBT_DEVICEREMOVECOMPLETE, recovery::kCaptureInterface, recovery::kCaptureInterfacePath);
    recovery::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(selected, g_capture.videoDevice.Get());
    EXPECT_TRUE(g_capture.previewing);
    EXPECT_TRUE(g_capture.lostVideoDevice.empty());
    EXPECT_EQ(g_capture.deviceMenuBuilt, 0);
}

TEST_F(RecoveryTest, TheLostTevSessionIsReopenedOnEveryReturn)
{
    ASSERT_NO_FATAL_FAILURE(OpenTev());
    int failed = 0;
    for (int i = 0; i < kTevCycles && failed < 3; ++i) {
        // The loss told by the platform or found by a report; every tenth return untold.
        recovery::TevCycle cycle = recovery::UnplugAndReplugTev(i % 2 == 0, i % 10 != 9);
        bool good = cycle.closedAtLoss && cycle.lossStatus == kTevLost && cycle.writesWhileUnplugged == 0 &&
                    cycle.openAgain && cycle.inputAgain;
        EXPECT_TRUE(cycle.closedAtLoss) << "cycle " << i;
        EXPECT_EQ(cycle.lossStatus, kTevLost) << "cycle " << i;
        EXPECT_EQ(cycle.writesWhileUnplugged, 0u) << "cycle " << i;
        EXPECT_TRUE(cycle.openAgain) << "cycle " << i;
        EXPECT_TRUE(cycle.inputAgain) << "cycle " << i;
        failed += !good;
    }
    // Open again as TEV > Open leaves it: Close offered, Open not.
    EXPECT_TRUE(Grayed(MENU_TEV, ID_TEV_OPEN));
    EXPECT_FALSE(Grayed(MENU_TEV, ID_TEV_CLOSE));
    // Every session the simulator saw ended with a release: no key stays down on the target.
    std::vector<tevsim::Bytes> reports = tevsim::KeyboardReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), tevsim::Bytes(8, 0));
}

TEST_F(RecoveryTest, ALossWhileTheTevStillTakesReportsLetsGoOfEverything)
{
    ASSERT_NO_FATAL_FAILURE(OpenTev());
    tevsim::State &sim = tevsim::state();
    SendMessageA(g_mainWindow, WM_KEYDOWN, VK_SHIFT, 0x002A0001);
    SendMessageA(g_mainWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    const size_t before = sim.record.writes.size();
    recovery::Notify(DBT_DEVICEREMOVECOMPLETE, recovery::kHidInterface, recovery::kTevInterfacePath);
    ASSERT_TRUE(recovery::PumpUntil([] { return !g_deviceController.handle; }));
    EXPECT_EQ(recovery::StatusText(), kTevLost);
    EXPECT_TRUE(Grayed(MENU_TEV, ID_TEV_CLOSE));
    EXPECT_FALSE(Grayed(MENU_TEV, ID_TEV_OPEN));
    // An all-zero keyboard report, a mouse report without buttons, then the disconnect.
    std::vector<uint8_t> commands;
    for (size_t i = before; i < sim.record.writes.size(); ++i)
        commands.push_back(tevsim::request_of(i)[0]);
    EXPECT_EQ(commands, (std::vector<uint8_t>{0x0E, 0x0F, 0x03}));
    EXPECT_EQ(tevsim::KeyboardReports().back(), tevsim::Bytes(8, 0));
    EXPECT_EQ(tevsim::request_of(sim.record.writes.size() - 2)[1], 0);  // no buttons
}

TEST_F(RecoveryTest, UnpluggedWhileTypingStopsTheTypingWithTheLossLine)
{
    ASSERT_NO_FATAL_FAILURE(OpenTev());
    tevsim::State &sim = tevsim::state();
    const uint32_t savedDelay = g_typeDelayMs;
    g_typeDelayMs = 5;
    g_deviceController.TypeText("the quick brown fox jumps over the lazy dog");
    ASSERT_TRUE(recovery::PumpUntil([&] { return tevsim::writes_of(0x0E).size() >= 10; }));
    sim.faults.unplugged = true;
    ASSERT_TRUE(recovery::PumpUntil([] { return !g_deviceController.handle && !InputJobsPending(); }));
    recovery::PumpUntil([] { return false; }, 100);
    g_typeDelayMs = savedDelay;
    EXPECT_EQ(recovery::StatusText(), kTevLost);
    // One failed report ended the typing; then only the disconnect was tried.
    EXPECT_EQ(sim.record.refused_writes, 2);
    // Back, the session opens again and takes input; the typing is not taken up again.
    const size_t typed = tevsim::writes_of(0x0E).size();
    sim.faults.unplugged = false;
    recovery::Notify(DBT_DEVICEARRIVAL, recovery::kHidInterface, recovery::kTevInterfacePath);
    ASSERT_TRUE(g_deviceController.handle);
    EXPECT_EQ(recovery::StatusText(), "TEV back; input resumed");
    recovery::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(tevsim::writes_of(0x0E).size(), typed);
}

TEST_F(RecoveryTest, OnlyATevsOwnInterfaceCountsAndAClosedSessionIsNotReopened)
{
    struct Case {
        const char *name;
        GUID category;
        const wchar_t *path;
        bool tev;
    } cases[] = {
        {"the TEV", recovery::kHidInterface, recovery::kTevInterfacePath, true},
        {"the TEV, lower case", recovery::kHidInterface, L"\\\\?\\hid#vid_e588&pid_2212#1&2&0&0000#{x}", true},
        {"another HID device", recovery::kHidInterface, L"\\\\?\\HID#VID_046D&PID_C52B#7&1&0&0000#{x}", false},
        {"the TEV's ids on a capture interface", recovery::kCaptureInterface, recovery::kTevInterfacePath, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recovery::Broadcast b = recovery::InterfaceBroadcast(c.category, c.path);
        EXPECT_EQ(c.tev, IsTevChange(DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&b)));
        EXPECT_EQ(c.tev, IsTevChange(DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&b)));
        EXPECT_FALSE(IsTevChange(DBT_DEVICEQUERYREMOVE, reinterpret_cast<LPARAM>(&b)));
    }
    // The narrow form of the broadcast names the TEV too.
    union {
        DEV_BROADCAST_DEVICEINTERFACE_A header;
        char bytes[sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) + 128];
    } narrow{};
    const char narrowPath[] = "\\\\?\\HID#VID_E588&PID_2212#7&1&0&0000#{x}";
    const size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    narrow.header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    narrow.header.dbcc_classguid = recovery::kHidInterface;
    memcpy(narrow.bytes + offset, narrowPath, sizeof narrowPath);
    narrow.header.dbcc_size = DWORD(offset + sizeof narrowPath);
    EXPECT_TRUE(IsTevChange(DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&narrow)));

    // Another HID device leaving keeps the session.
    ASSERT_NO_FATAL_FAILURE(OpenTev());
    recovery::Notify(DBT_DEVICEREMOVECOMPLETE, recovery::kHidInterface, cases[2].path);
    recovery::PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(g_deviceController.handle);
    // A lost session the operator closes is not reopened when a TEV arrives.
    tevsim::state().faults.unplugged = true;
    recovery::Notify(DBT_DEVICEREMOVECOMPLETE, recovery::kHidInterface, recovery::kTevInterfacePath);
    ASSERT_TRUE(recovery::PumpUntil([] { return !g_deviceController.handle; }));
    SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_CLOSE, 0);
    tevsim::state().faults.unplugged = false;
    recovery::Notify(DBT_DEVICEARRIVAL, recovery::kHidInterface, recovery::kTevInterfacePath);
    recovery::PumpUntil([] { return false; }, 700);
    EXPECT_FALSE(g_deviceController.handle);
}

TEST_F(RecoveryTest, ATevBackTakesThePointerOnlyFromAWindowInFront)
{
    // Relative mode, where Open puts the target's pointer at its corner with the local one.
    const int savedMode = g_absoluteMode;
    g_absoluteMode = 0;
    const struct Case {
        const char *name;
        int show;
        bool taken;
    } cases[] = {{"hidden in the tray", SW_HIDE, false}, {"in front", SW_SHOWMAXIMIZED, true}};
    const POINT away = {613, 517};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(OpenTev());
        tevsim::state().faults.unplugged = true;
        recovery::Notify(DBT_DEVICEREMOVECOMPLETE, recovery::kHidInterface, recovery::kTevInterfacePath);
        ASSERT_TRUE(recovery::PumpUntil([] { return !g_deviceController.handle; }));
        ShowWindow(g_mainWindow, c.show);
        if (c.taken) {
            SetForegroundWindow(g_mainWindow);
            ASSERT_EQ(GetForegroundWindow(), g_mainWindow);
        }
        ReleaseCapture();
        SetCursorPos(away.x, away.y);
        tevsim::state().faults.unplugged = false;
        recovery::Notify(DBT_DEVICEARRIVAL, recovery::kHidInterface, recovery::kTevInterfacePath);
        ASSERT_TRUE(g_deviceController.handle);
        POINT cursor;
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x != away.x || cursor.y != away.y, c.taken);
        EXPECT_EQ(GetCapture() == g_mainWindow, c.taken);
        // Either way the menus are those of an open session.
        EXPECT_TRUE(Grayed(MENU_TEV, ID_TEV_OPEN));
        EXPECT_FALSE(Grayed(MENU_TEV, ID_TEV_CLOSE));
        SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_CLOSE, 0);
    }
    ShowWindow(g_mainWindow, SW_SHOWMAXIMIZED);
    g_absoluteMode = savedMode;
}

}  // namespace

// Start-up where the user left off, in the real main window under Wine with the test source and
// the simulated TEV: the devices last picked selected again and the TEV opened, or not, and never
// a box for what is absent; and a pick kept in the settings file at once.
#include "capture_test_shell.h"
#include "recovery_cycles.h"
#include "shell_resource.h"
#include "source/test_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

HMENU Submenu(int position)
{
    return GetSubMenu(GetMenu(g_mainWindow), position);
}

std::string TempPath(const char *name)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + name;
}

// Items of the Devices menu that carry a check mark.
int CheckedDevices()
{
    int checked = 0;
    for (int i = 0; i < GetMenuItemCount(Submenu(MENU_DEVICES)); ++i)
        checked += (GetMenuState(Submenu(MENU_DEVICES), UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0;
    return checked;
}

bool TevMenusOpen()
{
    return (GetMenuState(Submenu(MENU_TEV), ID_TEV_OPEN, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

// Every dialog box this thread shows while it lives: its text kept, and the box answered.
class BoxWatch {
public:
    BoxWatch() : hook(SetWindowsHookExA(WH_CBT, Seen, nullptr, GetCurrentThreadId())) { current = this; }
    ~BoxWatch()
    {
        UnhookWindowsHookEx(hook);
        current = nullptr;
    }
    BoxWatch(const BoxWatch &) = delete;
    BoxWatch &operator=(const BoxWatch &) = delete;

    std::vector<std::string> texts;

private:
    static LRESULT CALLBACK Seen(int code, WPARAM wParam, LPARAM lParam)
    {
        char name[16];
        HWND box = reinterpret_cast<HWND>(wParam);
        if (code == HCBT_ACTIVATE && current && GetClassNameA(box, name, sizeof name) && strcmp(name, "#32770") == 0) {
            char text[512] = "";
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            current->texts.push_back(text);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline BoxWatch *current = nullptr;
    HHOOK hook;
};

class ReopenTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered = MainWindowWithTestSource();
        StartInputJobs();
        // The program's own settings file, where a pick is kept.
        settingsPath = TempPath("vistrel-reopen-picks.cfg");
        std::ofstream(settingsPath, std::ios::binary).flush();
        ASSERT_EQ(g_settings.Init(settingsPath.c_str(), 1), 1);
    }

    void SetUp() override
    {
        ASSERT_EQ(registered, S_OK);
        source = TestSourceDisplayName();
        ASSERT_FALSE(source.empty());
        recorder = std::make_unique<CaptureShellRecorder>(g_mainWindow, StatusBarHeight());
        StartAsTheProgramDoes();
    }

    void TearDown() override
    {
        PlugTestSource(true);
        StartAsTheProgramDoes();
        recorder.reset();
    }

    // As the main window is made: nothing selected, the Devices menu listed afresh, the TEV closed.
    void StartAsTheProgramDoes()
    {
        SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_CLOSE, 0);
        if (g_capture.videoDevice || g_capture.audioDevice)
            SelectDevices(g_capture.videoDevice.Get(), g_capture.audioDevice.Get());
        tevsim::reset();
        ListDevicesAfresh();
    }

    static HRESULT registered;
    static std::string settingsPath;
    std::wstring source;
    std::unique_ptr<CaptureShellRecorder> recorder;
};

HRESULT ReopenTest::registered = E_UNEXPECTED;
std::string ReopenTest::settingsPath;

TEST_F(ReopenTest, TheLastDevicesAndTheTevAreOpenedWhenPresentWithoutABoxWhenNot)
{
    const std::string name = hv::FromWide(source, CP_UTF8);
    const std::string devices = "[Devices]\r\nVideoDevice=" + name + "\r\nAudioDevice=@device:cm:absent\\wave:none\r\n";
    struct Case {
        const char *name;
        std::string settings;
        bool sourcePlugged, tevPresent;
        bool selected, tevOpen;
    };
    const Case cases[] = {
        {"by default, both present", devices, true, true, true, true},
        {"ReopenLast 1, no TEV", "[Devices]\r\nReopenLast=1\r\nVideoDevice=" + name + "\r\n", true, false, true, false},
        {"video device absent", devices, false, true, false, true},
        {"another video device last", "[Devices]\r\nVideoDevice=@device:sw:{absent}\\none\r\n", true, true, false,
         true},
        {"nothing picked yet", "", true, true, false, true},
        {"ReopenLast 0", devices + "ReopenLast=0\r\n", true, true, false, false},
    };
    const std::string path = TempPath("vistrel-reopen.cfg");
    for (const Case &c : cases) {
        StartAsTheProgramDoes();
        const int listed = GetMenuItemCount(Submenu(MENU_DEVICES));
        ASSERT_EQ(PlugTestSource(c.sourcePlugged), S_OK) << c.name;
        if (!c.tevPresent)
            tevsim::state().devices.clear();
        std::ofstream(path, std::ios::binary) << c.settings;
        HvConfig settings;
        ASSERT_EQ(settings.Init(path.c_str(), 1), 1) << c.name;
        recorder->errors.clear();
        BoxWatch boxes;
        ReopenLast(g_mainWindow, settings);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{}) << c.name;
        EXPECT_EQ(recorder->errors, std::vector<std::string>{}) << c.name;
        EXPECT_EQ(g_deviceController.handle != nullptr, c.tevOpen) << c.name;
        EXPECT_EQ(TevMenusOpen(), c.tevOpen) << c.name;
        EXPECT_FALSE(g_capture.audioDevice) << c.name;
        if (c.selected) {
            EXPECT_TRUE(recovery::PumpUntil([] { return g_capture.previewing && recovery::PreviewFrames() >= 1; }))
                << c.name;
            EXPECT_STREQ(g_capture.friendlyName, hv::FromWide(kTestSourceName, CP_ACP).c_str()) << c.name;
            EXPECT_EQ(CheckedDevices(), 1) << c.name;
        } else {
            // As the program started before: the menu listed, nothing in it checked.
            EXPECT_FALSE(g_capture.videoDevice) << c.name;
            EXPECT_FALSE(g_capture.previewing) << c.name;
            EXPECT_EQ(CheckedDevices(), 0) << c.name;
            if (c.sourcePlugged) {
                EXPECT_EQ(GetMenuItemCount(Submenu(MENU_DEVICES)), listed) << c.name;
            }
        }
        PlugTestSource(true);
    }
    // The watch sees the box the menu command shows for the same absence.
    tevsim::reset().devices.clear();
    BoxWatch boxes;
    SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_OPEN, 0);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Please connect the TEV."});
}

TEST_F(ReopenTest, APickIsKeptAtOnceAndOpenedAgainAtTheNextStart)
{
    auto stored = [this](const wchar_t *key) {
        wchar_t value[600];
        GetPrivateProfileStringW(L"Devices", key, L"<missing>", value, 600, hv::ToWide(settingsPath, CP_UTF8).c_str());
        return std::wstring(value);
    };
    UINT pick = 0;
    for (int id = kVideoDeviceCommands.first; id <= kVideoDeviceCommands.last && !pick; ++id) {
        char text[260] = "";
        GetMenuStringA(Submenu(MENU_DEVICES), UINT(id), text, sizeof text, MF_BYCOMMAND);
        if (hv::FromWide(kTestSourceName, CP_ACP) == text)
            pick = UINT(id);
    }
    ASSERT_NE(pick, 0u);
    SendMessageA(g_mainWindow, WM_COMMAND, pick, 0);
    ASSERT_TRUE(g_capture.videoDevice);
    EXPECT_EQ(stored(L"VideoDevice"), source);
    EXPECT_EQ(stored(L"AudioDevice"), L"<missing>");

    // The next start selects it again from what was kept.
    StartAsTheProgramDoes();
    ASSERT_FALSE(g_capture.videoDevice);
    ReopenLast(g_mainWindow, g_settings);
    EXPECT_TRUE(recovery::PumpUntil([] { return g_capture.previewing && recovery::PreviewFrames() >= 1; }));
    EXPECT_EQ(stored(L"VideoDevice"), source);

    // Picked again, the device is let go, and so is what was kept.
    SendMessageA(g_mainWindow, WM_COMMAND, pick, 0);
    EXPECT_FALSE(g_capture.videoDevice);
    EXPECT_EQ(stored(L"VideoDevice"), L"<missing>");
}

}  // namespace

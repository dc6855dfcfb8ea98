// vistrel.exe started for real in a folder of its own: files made at first start, the window
// shown maximised, and the two ways out (the close path, and the tray menu's Exit).
#include "process_window.h"
#include "shell_resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Folder(const std::string &path)
{
    return path.substr(0, path.find_last_of('\\'));
}

std::string ThisFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return Folder(path);
}

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Content(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Profile(const std::string &path, const char *section, const char *key)
{
    char value[300];
    GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, path.c_str());
    return value;
}

// A copy of the program in a fresh folder, so that it finds no settings of an earlier run.
struct Installation {
    explicit Installation(const char *name)
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        folder = std::string(temp) + name;
        Remove();
        CreateDirectoryA(folder.c_str(), nullptr);
        CreateDirectoryA((folder + "\\Videos").c_str(), nullptr);
        CopyFileA((ThisFolder() + "\\vistrel.exe").c_str(), Exe().c_str(), FALSE);
    }
    ~Installation() { Remove(); }
    void Remove()
    {
        for (const char *name : {"\\vistrel.exe", "\\vistrel.cfg", "\\keycode.pd", "\\Videos\\tmp"})
            DeleteFileA((folder + name).c_str());
        RemoveDirectoryA((folder + "\\Videos").c_str());
        RemoveDirectoryA(folder.c_str());
    }
    std::string Exe() const { return folder + "\\vistrel.exe"; }
    std::string folder;
};

// The running program: started with a show command, its main window found once visible and idle.
struct Started : shelltest::StartedProgram {
    Started(const Installation &installation, WORD show)
        : StartedProgram(installation.Exe(), installation.folder, show)
    {
    }
};

}  // namespace

TEST(Startup, FirstStartMakesBothFilesAndShowsTheWindowMaximised)
{
    const WORD shows[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_HIDE};
    for (WORD show : shows) {
        Installation installation("vistrel-first-start");
        Started run(installation, show);
        ASSERT_TRUE(run.started);
        ASSERT_NE(run.window, nullptr) << "show " << show;
        EXPECT_TRUE(IsWindowVisible(run.window)) << "show " << show;
        EXPECT_TRUE(IsZoomed(run.window)) << "show " << show;
        EXPECT_FALSE(IsIconic(run.window)) << "show " << show;
        EXPECT_EQ(GetWindowLongPtrA(run.window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0) << "show " << show;
        EXPECT_EQ(Content(installation.folder + "\\vistrel.cfg"), "");
        EXPECT_EQ(Content(installation.folder + "\\keycode.pd"), "");
        EXPECT_TRUE(Exists(installation.folder + "\\vistrel.cfg"));
        EXPECT_TRUE(Exists(installation.folder + "\\keycode.pd"));
        PostMessageA(run.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.Ended(), 0);
    }
}

TEST(Startup, CloseWritesSettingsAndDeletesTheTempFileTrayExitDoesNeither)
{
    struct Case {
        const char *name;
        UINT message;
        WPARAM wParam;
        bool written;
    };
    const Case cases[] = {
        {"window closed", WM_CLOSE, 0, true},
        {"tray menu Exit", WM_COMMAND, ID_TRAY_EXIT, false},
    };
    for (const Case &c : cases) {
        Installation installation("vistrel-exit");
        std::string tmp = installation.folder + "\\Videos\\tmp";
        std::ofstream(tmp, std::ios::binary) << "frames";
        Started run(installation, SW_SHOWNORMAL);
        ASSERT_NE(run.window, nullptr) << c.name;
        PostMessageA(run.window, c.message, c.wParam, 0);
        EXPECT_EQ(run.Ended(), 0) << c.name;
        std::string cfg = installation.folder + "\\vistrel.cfg";
        EXPECT_EQ(Exists(tmp), !c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(Profile(cfg, "CaptureConfig", "CaptureFolder"), installation.folder + "\\Videos");
            EXPECT_EQ(Profile(cfg, "CaptureConfig", "CaptureAudio"), "1");
            EXPECT_EQ(Profile(cfg, "CaptureConfig", "UseFrameRate"), "15");
            EXPECT_EQ(Profile(cfg, "MouseSetting", "AbsoluteMode"), "1");
        } else {
            EXPECT_EQ(Content(cfg), "") << c.name;
        }
    }
}

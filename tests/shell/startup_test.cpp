// vistrel.exe started for real in a folder of its own: files made at first start, the window
// shown maximised, the two ways out (the close path, and the tray menu's Exit), and a second start.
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
struct Started {
    Started(const Installation &installation, WORD show)
    {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = show;
        std::string command = "\"" + installation.Exe() + "\"";
        started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 installation.folder.c_str(), &startup, &process) != 0;
        if (!started)
            return;
        WaitForInputIdle(process.hProcess, 20000);
        for (int tries = 0; tries < 2000 && !window && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
             ++tries) {
            window = shelltest::FindProcessWindow(process.dwProcessId, "#1000");
            if (!window)
                Sleep(10);
        }
    }
    ~Started()
    {
        if (!started)
            return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Waits for the end of the program; its exit code, or -2 when it did not end.
    int Ended()
    {
        if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
            return -2;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return int(code);
    }
    bool started = false;
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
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

TEST(Startup, ASecondStartBringsTheRunningWindowBackAsItWasAndEnds)
{
    Installation installation("vistrel-second-start");
    Started first(installation, SW_SHOWNORMAL);
    ASSERT_NE(first.window, nullptr);
    // File > Exit: the program goes on, hidden, in the tray.
    SendMessageA(first.window, WM_COMMAND, ID_FILE_EXIT, 0);
    ASSERT_FALSE(IsWindowVisible(first.window));
    {
        Started second(installation, SW_SHOWNORMAL);
        ASSERT_TRUE(second.started);
        EXPECT_EQ(second.window, nullptr);
        EXPECT_EQ(second.Ended(), -1);
    }
    for (int tries = 0; tries < 500 && !IsWindowVisible(first.window); ++tries)
        Sleep(10);
    EXPECT_TRUE(IsWindowVisible(first.window));
    EXPECT_TRUE(IsZoomed(first.window));
    PostMessageA(first.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.Ended(), 0);
}

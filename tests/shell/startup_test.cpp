// vistrel.exe started for real in a folder of its own: files made at first start, the window
// shown maximised, the two ways out (the close path, and the tray menu's Exit), and a second start.
#include "data_path_value.h"
#include "platform.h"
#include "process_window.h"
#include "shell_resource.h"
#include "win32_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path ThisFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

std::string Content(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::wstring Profile(const fs::path &path, const wchar_t *section, const wchar_t *key)
{
    wchar_t value[300];
    GetPrivateProfileStringW(section, key, L"<missing>", value, 300, path.c_str());
    return value;
}

// The bytes of a key's value as the file holds them.
std::string StoredValue(const fs::path &path, const std::string &key)
{
    const std::string text = Content(path);
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return "<missing>";
    const size_t start = at + key.size() + 2;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

// The system's own text for an error, as a message quotes it.
std::wstring SystemText(DWORD error)
{
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 512, nullptr);
    return text;
}

// A copy of the program in a fresh folder, so that it finds no settings of an earlier run.
struct Installation {
    explicit Installation(const fs::path &name) : folder(fs::temp_directory_path() / name)
    {
        Remove();
        fs::create_directories(folder / L"Videos");
        fs::copy_file(ThisFolder() / L"vistrel.exe", Exe());
    }
    ~Installation() { Remove(); }
    void Remove()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path Exe() const { return folder / L"vistrel.exe"; }
    fs::path folder;
};

// The running program: started with a show command, its main window (or another top-level
// window of the class awaited) found once visible and idle.
struct Started : shelltest::StartedProgram {
    Started(const Installation &installation, WORD show, const char *awaited = "#1000")
        : StartedProgram(installation.Exe(), installation.folder, show, awaited)
    {
    }
};

}  // namespace

TEST(Startup, FirstStartMakesBothFilesAndShowsTheWindowMaximised)
{
    const WORD shows[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_HIDE};
    for (WORD show : shows) {
        Installation installation(L"vistrel-first-start");
        Started run(installation, show);
        ASSERT_TRUE(run.started);
        ASSERT_NE(run.window, nullptr) << "show " << show;
        EXPECT_TRUE(IsWindowVisible(run.window)) << "show " << show;
        EXPECT_TRUE(IsZoomed(run.window)) << "show " << show;
        EXPECT_FALSE(IsIconic(run.window)) << "show " << show;
        EXPECT_EQ(GetWindowLongPtrA(run.window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0) << "show " << show;
        EXPECT_EQ(Content(installation.folder / L"vistrel.cfg"), "");
        EXPECT_EQ(Content(installation.folder / L"keycode.pd"), "");
        EXPECT_TRUE(fs::exists(installation.folder / L"vistrel.cfg"));
        EXPECT_TRUE(fs::exists(installation.folder / L"keycode.pd"));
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
        Installation installation(L"vistrel-exit");
        const fs::path tmp = installation.folder / L"Videos" / L"tmp";
        std::ofstream(tmp, std::ios::binary) << "frames";
        Started run(installation, SW_SHOWNORMAL);
        ASSERT_NE(run.window, nullptr) << c.name;
        PostMessageA(run.window, c.message, c.wParam, 0);
        EXPECT_EQ(run.Ended(), 0) << c.name;
        const fs::path cfg = installation.folder / L"vistrel.cfg";
        EXPECT_EQ(fs::exists(tmp), !c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(Profile(cfg, L"CaptureConfig", L"CaptureFolder"), (installation.folder / L"Videos").wstring());
            EXPECT_EQ(Profile(cfg, L"CaptureConfig", L"CaptureAudio"), L"1");
            EXPECT_EQ(Profile(cfg, L"CaptureConfig", L"UseFrameRate"), L"15");
            EXPECT_EQ(Profile(cfg, L"MouseSetting", L"AbsoluteMode"), L"1");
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

TEST(Startup, AFolderNamedOutsideTheAnsiCodePageHoldsEveryFile)
{
    struct Case {
        std::wstring name;
        bool ansi;  // whether the ANSI code page holds the name, as the premise
    };
    const Case cases[] = {
        {L"vistrel-café", true},
        {L"vistrel-Ελένη", false},
        {L"vistrel-中文", false},
    };
    for (const Case &c : cases) {
        const std::string name = hv::FromWide(c.name, CP_UTF8);
        ASSERT_EQ(suptest::AnsiHolds(c.name), c.ansi) << name << " in code page " << GetACP();
        Installation installation(c.name);
        const fs::path tmp = installation.folder / L"Videos" / L"tmp";
        std::ofstream(tmp, std::ios::binary) << "frames";
        Started run(installation, SW_SHOWNORMAL);
        ASSERT_TRUE(run.started) << name;
        ASSERT_NE(run.window, nullptr) << name << ": exited with " << run.Ended();
        for (const wchar_t *file : {L"vistrel.cfg", L"keycode.pd", L"vistrel_s1.log"})
            EXPECT_TRUE(fs::exists(installation.folder / file)) << name << ": " << hv::FromWide(file, CP_UTF8);
        PostMessageA(run.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.Ended(), 0) << name;
        EXPECT_FALSE(fs::exists(tmp)) << name;
        // The settings file keeps the folder in the ANSI code page where that holds it, as
        // always (the platform's own reading judges), and in UTF-8 where it does not.
        const fs::path cfg = installation.folder / L"vistrel.cfg";
        const std::wstring videos = (installation.folder / L"Videos").wstring();
        if (c.ansi)
            EXPECT_EQ(Profile(cfg, L"CaptureConfig", L"CaptureFolder"), videos) << name;
        else
            EXPECT_EQ(StoredValue(cfg, "CaptureFolder"), hv::FromWide(videos, CP_UTF8)) << name;
    }
}

// Where a file cannot be made, a box names it with the system's reason before the program goes
// on or, without its log, ends as it always has.
TEST(Startup, AFileThatCannotBeMadeIsNamedWithTheReason)
{
    char ignored[kHvPathSize];
    if (hv::ConfiguredDataPath(ignored, sizeof ignored))
        GTEST_SKIP() << "this machine has a DataPath of its own";
    struct Case {
        const char *name;
        const wchar_t *folder;
        std::wstring dataPath;  // REG_EXPAND_SZ, empty for none
        const wchar_t *blocked;  // a folder in the way of this file in the program's folder
        const wchar_t *unusable;  // the file named, in the expanded data path or the program's folder
        int exitCode;
    };
    const Case cases[] = {
        {"log in a missing folder", L"vistrel-no-log", L"%VISTREL_TEST_DATA%\\missing", nullptr,
         L"missing\\vistrel_s1.log", -1},
        {"key codes blocked", L"vistrel-no-keycodes", L"", L"keycode.pd", L"keycode.pd", 0},
        {"settings blocked", L"vistrel-no-settings", L"", L"vistrel.cfg", L"vistrel.cfg", 0},
    };
    for (const Case &c : cases) {
        Installation installation(c.folder);
        SetEnvironmentVariableW(L"VISTREL_TEST_DATA", installation.folder.c_str());
        std::optional<suptest::DataPathValue> dataPath;
        if (!c.dataPath.empty()) {
            ASSERT_TRUE(dataPath.emplace(c.dataPath, REG_EXPAND_SZ).set()) << c.name;
        }
        if (c.blocked)
            fs::create_directory(installation.folder / c.blocked);
        // The judge: the system's reason for the same open.
        const fs::path unusable = installation.folder / c.unusable;
        HANDLE probe = CreateFileW(unusable.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_EQ(probe, INVALID_HANDLE_VALUE) << c.name;
        const std::wstring reason = SystemText(GetLastError());

        Started run(installation, SW_SHOWNORMAL, "#32770");
        ASSERT_TRUE(run.started) << c.name;
        HWND box = run.window;
        ASSERT_NE(box, nullptr) << c.name;
        wchar_t text[1024] = L"";
        GetDlgItemTextW(box, 0xFFFF, text, 1024);
        const std::wstring said = text;
        EXPECT_NE(said.find(unusable.wstring() + L": " + reason), std::wstring::npos)
            << c.name << ": " << hv::FromWide(said, CP_UTF8);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        if (c.exitCode == 0) {
            HWND window = run.Find("#1000");
            ASSERT_NE(window, nullptr) << c.name;
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        EXPECT_EQ(run.Ended(), c.exitCode) << c.name;
    }
    SetEnvironmentVariableW(L"VISTREL_TEST_DATA", nullptr);
}

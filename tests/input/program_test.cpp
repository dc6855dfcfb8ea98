// vistrel.exe built on the simulated TEV, started for real and driven from outside with menu
// commands and window messages.
#include "clipboard_text.h"
#include "input_fixture.h"
#include "input_resource.h"
#include "key_tables.h"
#include "keycodes.h"
#include "support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const char kTitle[] = "Vistrel (TORVASKEN) Remote Desktop using TEV and LumaDisplay";
const char kNoKeys[] = "kb 00 00 00 00 00 00 00 00";
const WPARAM kOpen = 32780;

// Polls until done() holds, for at most 20 seconds; false when it never did.
template <typename Done>
bool WaitFor(Done done)
{
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        Sleep(20);
    }
    return true;
}

class Program : public testing::Test {
protected:
    void SetUp() override
    {
        char buffer[kHvPathSize];
        std::string here = GetProgramDirectory(buffer);
        folder = here + "\\tevsim";
        program = folder + "\\vistrel.exe";
        record = here + "\\tevsim_record.txt";
        DeleteFileA(record.c_str());
        SetEnvironmentVariableA("TEVSIM_RECORD", record.c_str());
    }
    void TearDown() override
    {
        if (process.hProcess) {
            if (IsWindow(window))
                PostMessageA(window, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
                ADD_FAILURE() << "the program did not end";
                TerminateProcess(process.hProcess, 1);
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        DeleteFileA(record.c_str());
    }

    // Starts the program and waits for its main window.
    void Start()
    {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string command = "\"" + program + "\"";
        ASSERT_TRUE(CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                   folder.c_str(), &startup, &process))
            << program;
        ASSERT_TRUE(WaitFor([&] { return (window = FindWindowA(nullptr, kTitle)) != nullptr; }));
        WaitForInputIdle(process.hProcess, 10000);
        // The window is shown maximised, and the display server may still be placing it: the
        // tests read its size as the program does once it stays put.
        RECT before = {};
        ASSERT_TRUE(WaitFor([&] {
            RECT now;
            GetClientRect(window, &now);
            const bool still = EqualRect(&now, &before);
            before = now;
            Sleep(100);
            return still;
        }));
    }

    // Opens the TEV from the menu unless the program opened it at start-up; the handshake's
    // writes are left out of Reports.
    void Open()
    {
        if (Written().empty())
            SendMessageA(window, WM_COMMAND, kOpen, 0);
        ASSERT_TRUE(WaitFor([&] { return Written().size() > 0; }));
        handshake = Written().size();
    }

    // Every report the program wrote, in the order written, after the handshake.
    Lines Reports() const
    {
        Lines all = Written();
        Lines reports;
        for (size_t i = handshake; i < all.size(); ++i)
            reports.push_back(all[i]);
        return reports;
    }
    // Waits for count reports after the handshake and returns them.
    Lines ReportsWhen(size_t count) const
    {
        WaitFor([&] { return Reports().size() >= count; });
        return Reports();
    }

    // The simulator's record of every packet written, as inputtest::Describe gives it.
    Lines Written() const
    {
        Lines lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) {
            tevsim::Bytes packet;
            for (size_t at = 0; at + 1 < line.size(); at += 3)
                packet.push_back(uint8_t(std::stoi(line.substr(at, 2), nullptr, 16)));
            lines.push_back(inputtest::Describe(packet));
        }
        return lines;
    }

    std::string folder, program, record;
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
    size_t handshake = 0;
};

// A file beside the program replaced for one test and put back as it was afterwards.
class FileForTest {
public:
    FileForTest(std::string path, const std::string &content) : path_(std::move(path))
    {
        std::ifstream in(path_, std::ios::binary);
        had_ = in.good();
        old_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        in.close();
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~FileForTest()
    {
        if (had_)
            std::ofstream(path_, std::ios::binary) << old_;
        else
            DeleteFileA(path_.c_str());
    }
    FileForTest(const FileForTest &) = delete;
    FileForTest &operator=(const FileForTest &) = delete;

private:
    std::string path_, old_;
    bool had_ = false;
};

TEST_F(Program, MessagesToTheMainWindowBecomeReports)
{
    FileForTest settings(folder + "\\vistrel.cfg", "[MouseSetting]\r\nMapToVideo=0\r\n");  // the classic mapping
    Start();
    Open();
    RECT client;
    GetClientRect(window, &client);
    char move[64];
    snprintf(move, sizeof move, "abs 00 %d %d 0", int(100.0 / client.right * 32768), int(50.0 / (client.bottom - 10) * 32768));
    SendMessageA(window, WM_KEYDOWN, 'A', 0);
    SendMessageA(window, WM_KEYUP, 'A', 0);
    SendMessageA(window, WM_COMMAND, 40017, 0);  // Win + D
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(100, 50));
    SendMessageA(window, WM_LBUTTONDOWN, 0, MAKELPARAM(100, 50));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(100, 50));
    SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, -240), MAKELPARAM(100, 50));
    EXPECT_EQ((Lines{"kb 00 00 04 00 00 00 00 00", kNoKeys, "kb 08 00 07 00 00 00 00 00", kNoKeys, move,
                     "rel 01 0 0 0", "rel 01 0 0 0", "rel 00 0 0 0", "rel 00 0 0 -1"}),
              ReportsWhen(9));
}

TEST_F(Program, TargetLayoutFromTheSettingsTypesKeyCodes)
{
    // Ctrl+Alt+K types "zy@" on a German target: Z and Y change places, @ is AltGr+Q.
    char stored[kHvPathSize];
    ScrambleKeycode("zy@", stored);
    FileForTest settings(folder + "\\vistrel.cfg", "[Keyboard]\r\nTargetLayout=de\r\n");
    FileForTest keycodes(folder + "\\keycode.pd", std::string("[Keycode]\r\nKeycodeCount=1\r\n[Keycode0]\r\nCtrl=1\r\n"
                                                               "Shift=0\r\nAlt=1\r\nWhichKey=75\r\nName=at\r\nKeycode=") +
                                                       stored + "\r\n");
    Start();
    Open();
    ASSERT_TRUE(WaitFor([&] {
        SetForegroundWindow(window);
        return GetForegroundWindow() == window;
    }));
    // The keys are let go only once the text is typed: the program reads Ctrl and Alt as they are
    // when it handles K.
    auto keys = [](std::vector<std::pair<WORD, bool>> strokes) {
        std::vector<INPUT> inputs;
        for (auto stroke : strokes) {
            INPUT input = {};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = stroke.first;
            input.ki.wScan = WORD(MapVirtualKeyA(stroke.first, MAPVK_VK_TO_VSC));
            input.ki.dwFlags = stroke.second ? 0 : KEYEVENTF_KEYUP;
            inputs.push_back(input);
        }
        return inputs;
    };
    std::vector<INPUT> press = keys({{VK_LCONTROL, true}, {VK_LMENU, true}, {'K', true}});
    std::vector<INPUT> release = keys({{'K', false}, {VK_LMENU, false}, {VK_LCONTROL, false}});
    const Lines typed = {"kb 00 00 1c 00 00 00 00 00", kNoKeys, "kb 00 00 1d 00 00 00 00 00", kNoKeys,
                         "kb 40 00 14 00 00 00 00 00", "kb 40 00 00 00 00 00 00 00", "kb 40 00 00 00 00 00 00 00", kNoKeys};
    ASSERT_EQ(press.size(), SendInput(UINT(press.size()), press.data(), sizeof(INPUT)));
    Lines reports;
    auto start = reports.end();
    WaitFor([&] {
        reports = Reports();
        start = std::find(reports.begin(), reports.end(), typed[0]);
        return reports.end() - start >= std::ptrdiff_t(typed.size());
    });
    std::string all;
    for (const std::string &r : reports)
        all += "\n" + r;
    SendInput(UINT(release.size()), release.data(), sizeof(INPUT));
    ASSERT_NE(reports.end(), start) << "nothing typed:" << all;
    EXPECT_EQ(typed, Lines(start, std::min(reports.end(), start + std::ptrdiff_t(typed.size()))));
}

// The characters that the keyboard reports type with the character table's keys: a press, then
// its release, each; a pair out of that order is a '#'.
std::string Decode(const Lines &reports)
{
    std::map<std::string, char> byPress;
    for (char c = 0x20; c <= 0x7E; ++c) {
        char press[64];
        snprintf(press, sizeof press, "kb %02x 00 %02x 00 00 00 00 00", TypedKeyOf(c).modifier, TypedKeyOf(c).usage);
        byPress[press] = c;
    }
    std::string typed;
    for (size_t i = 0; i < reports.size(); i += 2) {
        auto press = byPress.find(reports[i]);
        // The release keeps the modifier, but for the very last, which lets go of everything.
        bool released = i + 1 < reports.size() &&
                        (reports[i + 1] == kNoKeys || (reports[i + 1].compare(0, 8, reports[i], 0, 8) == 0 &&
                                                       reports[i + 1].substr(8) == " 00 00 00 00 00 00"));
        typed += press != byPress.end() && released ? press->second : '#';
    }
    return typed;
}

// The program types the clipboard's text on a TEV that takes a report per 1 ms frame, at
// TypeDelayMs 1, and answers messages meanwhile; Escape stops the second run with every key let go.
TEST_F(Program, ClipboardTextIsTypedWhileTheWindowAnswersAndEscapeStopsIt)
{
    FileForTest settings(folder + "\\vistrel.cfg", "[Keyboard]\r\nTypeDelayMs=1\r\n");
    SetEnvironmentVariableA("TEVSIM_PACED", "1");
    Start();
    SetEnvironmentVariableA("TEVSIM_PACED", nullptr);
    Open();
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += char(0x20 + (i * 7919) % 95);
    ASSERT_TRUE(inputtest::PutOnClipboard(nullptr, std::wstring(text.begin(), text.end())));

    const size_t reportsOfText = 2 * text.size();
    std::vector<double> answeredMs;
    int unanswered = 0;
    SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
    for (size_t sent = 0; (sent = Reports().size()) < reportsOfText;) {
        auto start = std::chrono::steady_clock::now();
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) {
            ++unanswered;
            break;
        }
        if (sent > 0 && Reports().size() < reportsOfText)
            answeredMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        Sleep(10);
    }
    EXPECT_EQ(0, unanswered);
    ASSERT_FALSE(answeredMs.empty()) << "no message answered while typing";
    std::sort(answeredMs.begin(), answeredMs.end());
    printf("vistrel.exe answered %zu messages while typing: %.2f ms median, %.2f ms slowest\n", answeredMs.size(),
           answeredMs[answeredMs.size() / 2], answeredMs.back());
    Lines reports = ReportsWhen(reportsOfText);
    ASSERT_EQ(reportsOfText, reports.size());
    EXPECT_EQ(text, Decode(reports)) << "lost or out of order";
    EXPECT_EQ(kNoKeys, reports.back());

    // Again, and Escape once a few hundred characters are through.
    size_t first = reports.size();
    SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
    ASSERT_TRUE(WaitFor([&] { return Reports().size() >= first + 400; }));
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x10001);
    size_t count = 0;
    ASSERT_TRUE(WaitFor([&] {
        size_t now = Reports().size();
        bool still = now == count;
        count = now;
        Sleep(200);
        return still;
    }));
    reports = Reports();
    EXPECT_LT(reports.size(), first + reportsOfText) << "stopped before the end";
    EXPECT_EQ(kNoKeys, reports.back());
    Lines cancelled(reports.begin() + std::ptrdiff_t(first), reports.end() - 1);
    EXPECT_EQ(text.substr(0, cancelled.size() / 2), Decode(cancelled).substr(0, cancelled.size() / 2));
}

}  // namespace

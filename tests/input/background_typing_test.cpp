// Typing and the mouse test through the real main window with the program's worker: the window
// answers while the simulated TEV takes the reports, Escape and the command again cancel, and
// the operator's input waits its turn.
#include "clipboard_text.h"
#include "input_fixture.h"
#include "window_session.h"
#include "input_resource.h"
#include "shell.h"
#include "shell_fixture.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using inputtest::MainWindowSession;
using inputtest::PutOnClipboard;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const char kNoKeys[] = "kb 00 00 00 00 00 00 00 00";

std::string StatusText()
{
    return shelltest::WindowText(GetDlgItem(g_statusBar, 1));
}

class BackgroundTyping : public MainWindowSession {
protected:
    void BeforeOpening() override
    {
        g_typeDelayMs = 1;
        StartInputJobs();
    }
    void TearDown() override
    {
        FinishInputJobs();
        Pump(Clock::now() + std::chrono::seconds(5));
        StopInputWorker();
        g_typeDelayMs = 100;
        sim->paced = false;
        MainWindowSession::TearDown();
    }
    // Handles the window's messages until done() holds or the time is up; false then.
    template <typename Done>
    bool PumpUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        Clock::time_point giveUp = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > giveUp)
                return false;
            Pump(Clock::now() + std::chrono::milliseconds(5));
        }
        return true;
    }
    void Pump(Clock::time_point until)
    {
        do {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        } while (Clock::now() < until);
    }
    bool PumpUntilIdle()
    {
        return PumpUntil([] { return !InputJobsPending(); });
    }
    // Every report written, read once the worker is done with the simulator.
    Lines Reports() const
    {
        Lines reports;
        for (size_t i = 0; i < sim->record.writes.size(); ++i)
            reports.push_back(inputtest::Describe(tevsim::request_of(i)));
        return reports;
    }
    static Lines Strip(const Lines &transcript)
    {
        Lines reports;
        for (const std::string &line : transcript)
            if (line.rfind("pause", 0) != 0)
                reports.push_back(line);
        return reports;
    }
};

// With the default delay the worker sends the very reports, in the very order, that the window's
// own thread sent.
TEST_F(BackgroundTyping, SameReportsAsOnTheWindowsThread)
{
    g_typeDelayMs = 100;
    struct Case {
        const char *name;
        std::vector<UINT> commands;
        const char *text;
    } cases[] = {
        {"key code text", {}, "aB&`\tz"},
        {"hot keys", {40010, 40016, 40026}, nullptr},
    };
    for (const Case &c : cases) {
        auto run = [&] {
            sim->record = tevsim::Record();
            events().clear();
            for (UINT command : c.commands)
                SendMessageA(window, WM_COMMAND, command, 0);
            if (c.text)
                controller.TypeText(c.text);
        };
        run();
        EXPECT_TRUE(PumpUntilIdle()) << c.name;
        Lines background = Reports();
        EXPECT_TRUE(events().empty()) << c.name << ": the window's thread never paused";
        StopInputWorker();
        run();
        EXPECT_EQ(Strip(Transcript()), background) << c.name;
        StartInputJobs();
    }
}

// 10,000 random printable characters through the clipboard command at the shortest delay, on a
// TEV that takes one report per 1 ms frame: every one arrives, in order, and the window answers
// messages all along.
TEST_F(BackgroundTyping, TenThousandCharactersArriveInOrderWhileTheWindowAnswers)
{
    sim->paced = true;
    std::mt19937 random(15);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::wstring text;
    for (int i = 0; i < 10000; ++i)
        text += wchar_t(printable(random));
    ASSERT_TRUE(PutOnClipboard(window, text));

    // Another thread sends the window a message every 20 ms while typing runs.
    std::atomic<bool> typing{true};
    std::vector<double> answeredMs;
    int unanswered = 0;
    std::thread asker([&] {
        while (typing) {
            DWORD_PTR result = 0;
            Clock::time_point sent = Clock::now();
            if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result))
                answeredMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            else
                ++unanswered;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Clock::time_point start = Clock::now();
    SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
    EXPECT_TRUE(InputJobsPending());
    bool ended = PumpUntil([] { return !InputJobsPending(); }, std::chrono::seconds(180));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    typing = false;
    asker.join();
    ASSERT_TRUE(ended);

    EXPECT_EQ(0, unanswered);
    ASSERT_GT(answeredMs.size(), 10u) << "messages answered while typing";
    std::sort(answeredMs.begin(), answeredMs.end());
    printf("10000 characters in %.2f s (%.0f characters/s); a message answered in %.2f ms (median), "
           "%.2f ms (slowest) of %zu\n",
           seconds, 10000 / seconds, answeredMs[answeredMs.size() / 2], answeredMs.back(), answeredMs.size());
    RecordProperty("slowest_answer_ms", std::to_string(answeredMs.back()));

    // Decoded by the character table's keys: a press, then its release, for every character.
    std::map<std::pair<uint8_t, uint8_t>, wchar_t> byKey;
    for (wchar_t c = 0x20; c <= 0x7E; ++c)
        byKey[{TypedKeyOf(char(c)).modifier, TypedKeyOf(char(c)).usage}] = c;
    std::wstring decoded;
    size_t unexpected = 0;
    const std::vector<tevsim::Bytes> &writes = sim->record.writes;
    for (size_t i = 0; i < writes.size(); ++i) {
        const tevsim::Bytes r = tevsim::request_of(i);
        if (r[0] != 0x0E || (i % 2) != (r[3] == 0)) {
            ++unexpected;
            continue;
        }
        if (r[3])
            decoded += byKey.count({r[1], r[3]}) ? byKey[{r[1], r[3]}] : L'?';
    }
    EXPECT_EQ(0u, unexpected) << "every other report a press";
    EXPECT_EQ(20000u, writes.size());
    EXPECT_TRUE(decoded == text) << "lost or out of order";
    EXPECT_EQ(kNoKeys, inputtest::Describe(tevsim::request_of(writes.size() - 1)));
    EXPECT_EQ("Typed 10000 characters", StatusText());
    // The simulator took one report per frame.
    const std::vector<int64_t> &frames = sim->record.frames;
    ASSERT_EQ(writes.size(), frames.size());
    EXPECT_TRUE(std::adjacent_find(frames.begin(), frames.end(), std::greater_equal<int64_t>()) == frames.end());
}

TEST_F(BackgroundTyping, EscapeOrTheCommandAgainCancelsWithEveryKeyReleased)
{
    g_typeDelayMs = 5;
    std::wstring text;
    for (int i = 0; i < 100; ++i)
        text += L"A!b";
    struct Case {
        const char *name;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {"Escape", WM_KEYDOWN, VK_ESCAPE},
        {"the command again", WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(PutOnClipboard(window, text));
        sim->record = tevsim::Record();
        SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
        ASSERT_TRUE(PumpUntil([] { return StatusText().rfind("Typing 2", 0) == 0; })) << c.name << StatusText();
        SendMessageA(window, c.message, c.wParam, 0x10001);
        SendMessageA(window, WM_KEYUP, VK_ESCAPE, LPARAM(0xC0010001u));
        ASSERT_TRUE(PumpUntilIdle()) << c.name;
        Lines reports = Reports();
        ASSERT_GE(reports.size(), 5u) << c.name;
        EXPECT_LT(reports.size(), 600u) << c.name;
        EXPECT_EQ(kNoKeys, reports.back()) << c.name;
        EXPECT_EQ("kb 02 00 04 00 00 00 00 00", reports[0]) << c.name;
        EXPECT_EQ(0u, StatusText().rfind("Typing cancelled at ", 0)) << c.name << ": " << StatusText();
    }
}

TEST_F(BackgroundTyping, MouseTestIsCancelledAndStillEndsAtZero)
{
    SendMessageA(window, WM_COMMAND, 32789, 0);  // Developer > Test Mouse
    ASSERT_TRUE(PumpUntil([] { return StatusText().rfind("MOUSE TEST MOD", 0) == 0; }));
    SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x10001);
    ASSERT_TRUE(PumpUntilIdle());
    Lines reports = Reports();
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("abs 00 10 0 0", reports[1]);
    EXPECT_EQ("Cancelled", StatusText());
}

// Keys and the mouse used while typing runs reach the target after it, in their order; the
// moves made meanwhile as the last of them.
TEST_F(BackgroundTyping, OperatorInputWaitsUntilTypingEnds)
{
    g_typeDelayMs = 20;
    controller.TypeText("xy");
    SendMessageA(window, WM_KEYDOWN, 'A', 0x1E0001);
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
    SendMessageA(window, WM_KEYUP, 'A', LPARAM(0xC01E0001u));
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ((Lines{"kb 00 00 1b 00 00 00 00 00", kNoKeys, "kb 00 00 1c 00 00 00 00 00", kNoKeys, kNoKeys, kNoKeys,
                     "kb 00 00 04 00 00 00 00 00", "abs 00 0 0 0", kNoKeys}),
              Reports());
}

}  // namespace

// Typing and the mouse test through the real main window with the program's worker: the window
// answers while the simulated TEV takes the reports, Escape and the command again cancel, and
// the operator's input waits its turn.
#include "allocation_limit.h"
#include "clipboard_text.h"
#include "dialog_script.h"
#include "input_fixture.h"
#include "input_modes.h"
#include "keycode_store.h"
#include "stack_residue.h"
#include "window_session.h"
#include "input_resource.h"
#include "key_tables.h"
#include "shell.h"
#include "shell_fixture.h"
#include "target_layout.h"
#include "win32_support.h"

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
const int kLeftShift = 0xA0, kLeftCtrl = 0xA2, kLeftAlt = 0xA4;

// A key message and the modifier keys down as it came.
struct Stroke {
    inputtest::HeldKeys keys;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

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
    // Types "x" and delivers the strokes, each with its key states, while that runs; atReplay
    // holds the keys down when the held strokes have their turn. Every report, x's included.
    Lines HeldWhileTyping(const std::vector<Stroke> &strokes, const inputtest::HeldKeys &atReplay)
    {
        g_typeDelayMs = 50;
        sim->record = tevsim::Record();
        controller.TypeText("x");
        EXPECT_TRUE(InputJobsPending());
        for (const Stroke &s : strokes) {
            keys() = s.keys;
            SendMessageA(window, s.message, s.wParam, s.lParam);
        }
        keys() = atReplay;
        EXPECT_TRUE(PumpUntilIdle());
        keys() = inputtest::HeldKeys();
        return Reports();
    }
    static Lines Strip(const Lines &transcript)
    {
        Lines reports;
        for (const std::string &line : transcript)
            if (line.rfind("pause", 0) != 0)
                reports.push_back(line);
        return reports;
    }
    // The keyboard's reports alone: the display server may move the resting pointer over the
    // window at any time, and the mouse report that follows is no part of what was typed.
    static Lines KeyboardReports(const Lines &reports)
    {
        Lines keyboard;
        for (const std::string &line : reports)
            if (line.rfind("kb ", 0) == 0)
                keyboard.push_back(line);
        return keyboard;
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
        EXPECT_EQ(KeyboardReports(Strip(Transcript())), KeyboardReports(background)) << c.name;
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
    std::atomic<bool> typing{true}, askerDone{false};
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
        askerDone = true;
    });
    Clock::time_point start = Clock::now();
    SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
    EXPECT_TRUE(InputJobsPending());
    bool ended = PumpUntil([] { return !InputJobsPending(); }, std::chrono::seconds(180));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    typing = false;
    // A message the asker sent just before it saw the end is answered too.
    PumpUntil([&] { return askerDone.load(); });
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

// Keys pressed while typing runs reach the target with the modifiers that were down as they came,
// whatever is down when their turn comes.
TEST_F(BackgroundTyping, HeldKeysKeepTheModifiersTheyCameWith)
{
    const inputtest::HeldKeys none, shift{{kLeftShift, VK_SHIFT}, {kLeftShift, VK_SHIFT}},
        ctrl{{kLeftCtrl, VK_CONTROL}, {kLeftCtrl, VK_CONTROL}};
    const Lines typedX = {"kb 00 00 1b 00 00 00 00 00", kNoKeys, kNoKeys, kNoKeys};
    struct Case {
        const char *name;
        std::vector<Stroke> strokes;
        Lines after;
    } cases[] = {
        {"H and I with Shift",
         {{shift, WM_KEYDOWN, VK_SHIFT, 0x2A0001}, {shift, WM_KEYDOWN, 'H', 0x230001},
          {shift, WM_KEYUP, 'H', LPARAM(0xC0230001u)}, {shift, WM_KEYDOWN, 'I', 0x170001},
          {shift, WM_KEYUP, 'I', LPARAM(0xC0170001u)}, {none, WM_KEYUP, VK_SHIFT, LPARAM(0xC02A0001u)}},
         {"kb 02 00 00 00 00 00 00 00", "kb 02 00 0b 00 00 00 00 00", kNoKeys, "kb 02 00 0c 00 00 00 00 00", kNoKeys,
          kNoKeys}},
        {"Ctrl+C, then Ctrl+V",
         {{ctrl, WM_KEYDOWN, VK_CONTROL, 0x1D0001}, {ctrl, WM_KEYDOWN, 'C', 0x2E0001},
          {ctrl, WM_KEYUP, 'C', LPARAM(0xC02E0001u)}, {ctrl, WM_KEYDOWN, 'V', 0x2F0001},
          {ctrl, WM_KEYUP, 'V', LPARAM(0xC02F0001u)}, {none, WM_KEYUP, VK_CONTROL, LPARAM(0xC01D0001u)}},
         {"kb 01 00 00 00 00 00 00 00", "kb 01 00 06 00 00 00 00 00", kNoKeys, "kb 01 00 19 00 00 00 00 00", kNoKeys,
          kNoKeys}},
    };
    for (const Case &c : cases) {
        Lines want = typedX;
        want.insert(want.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(want, HeldWhileTyping(c.strokes, none)) << c.name;
    }
}

// A key code shortcut held down while typing runs fires once, when its turn comes and with the
// modifiers it came with; its auto-repeats are keys, and the key follows its text before anything
// pressed later.
TEST_F(BackgroundTyping, HeldShortcutFiresOnceInItsTurnAndItsKeyFollowsItsText)
{
    g_inputOptions.everyKey = 0;  // the classic bytes: left Alt is not sent with Ctrl held
    inputtest::StoreKeycodes({{1, 1, 'K', "ab"}});
    const inputtest::HeldKeys none, ctrlAlt{{kLeftCtrl, kLeftAlt, VK_CONTROL, VK_MENU},
                                            {kLeftCtrl, kLeftAlt, VK_CONTROL, VK_MENU}};
    const std::vector<Stroke> strokes = {
        {ctrlAlt, WM_KEYDOWN, 'K', 0x250001},          {ctrlAlt, WM_KEYDOWN, 'K', 0x40250001},
        {ctrlAlt, WM_KEYDOWN, 'K', 0x40250001},        {ctrlAlt, WM_KEYUP, 'K', LPARAM(0xC0250001u)},
        {none, WM_KEYDOWN, 'A', 0x1E0001},             {none, WM_KEYUP, 'A', LPARAM(0xC01E0001u)}};
    const char kWithCtrl[] = "kb 01 00 0e 00 00 00 00 00";
    const Lines want = {"kb 00 00 1b 00 00 00 00 00", kNoKeys, kNoKeys, kNoKeys,  // x
                        "kb 00 00 04 00 00 00 00 00", kNoKeys, "kb 00 00 05 00 00 00 00 00", kNoKeys,
                        kNoKeys, kNoKeys,  // the key code's text
                        kWithCtrl, kWithCtrl, kWithCtrl, kNoKeys, "kb 00 00 04 00 00 00 00 00", kNoKeys};
    struct Case {
        const char *name;
        inputtest::HeldKeys atReplay;
    } cases[] = {{"Ctrl and Alt let go before its turn", none}, {"Ctrl and Alt still down in its turn", ctrlAlt}};
    for (const Case &c : cases)
        EXPECT_EQ(want, HeldWhileTyping(strokes, c.atReplay)) << c.name;
    g_keycodes.clear();
}

// Escape held after it cancelled: its auto-repeats and its release are the cancel's, even once
// the typing has ended; a new press is the operator's again.
TEST_F(BackgroundTyping, EscapeThatCancelledStaysOffTheTargetUntilReleased)
{
    g_typeDelayMs = 20;
    controller.TypeText("abcdefghijklmnop");
    SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x10001);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(0u, StatusText().rfind("Typing cancelled at ", 0)) << StatusText();
    sim->record = tevsim::Record();
    for (int i = 0; i < 3; ++i)
        SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x40010001);
    SendMessageA(window, WM_KEYUP, VK_ESCAPE, LPARAM(0xC0010001u));
    EXPECT_EQ(Lines{}, Reports());
    SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x10001);
    SendMessageA(window, WM_KEYUP, VK_ESCAPE, LPARAM(0xC0010001u));
    EXPECT_EQ((Lines{"kb 00 00 29 00 00 00 00 00", kNoKeys}), Reports());
}

// A key code's text in the clear is wiped from the window's stack once typing has it.
TEST_F(BackgroundTyping, KeyCodeTextLeavesNoClearCopyOnTheStack)
{
    using namespace inputtest;
    static const char kMark[] = "Wipe-Me-7q3Z";
    const std::string text = kMark + std::string(200, 'x');
    StoreKeycodes({{1, 1, 'J', text.c_str()}});
    // The search finds a copy a returned call left behind.
    g_scrubStack();
    g_leaveOnStack(kMark);
    ASSERT_TRUE(g_onStackBelow(kMark));

    keys() = HeldKeys{{kLeftCtrl, kLeftAlt, VK_CONTROL, VK_MENU}, {kLeftCtrl, kLeftAlt, VK_CONTROL, VK_MENU}};
    g_scrubStack();
    SendMessageA(window, WM_KEYDOWN, 'J', 0x240001);
    EXPECT_FALSE(g_onStackBelow(kMark));
    keys() = HeldKeys();
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ("Typed 212 characters", StatusText());
    g_keycodes.clear();
}

// Clipboard text of more than 100,000 characters is refused and the status bar says so; a
// character of two UTF-16 units counts once.
TEST_F(BackgroundTyping, ClipboardTextPastTheLimitIsRefused)
{
    const char kRefusal[] = "Clipboard text not typed: more than 100000 characters";
    auto emoji = [](size_t count) {
        std::wstring text;
        for (size_t i = 0; i < count; ++i)
            text += L"\xD83D\xDE00";
        return text;
    };
    struct Case {
        const char *name;
        std::wstring text;
        bool refused;
        bool asks;  // the us layout cannot type the emoji: typed once the box is answered Yes
    } cases[] = {
        {"100,001 characters", std::wstring(100001, L'a'), true, false},
        {"100,001 characters of two units", emoji(100001), true, false},
        {"100,000 characters of two units", emoji(100000), false, true},
        {"100,000 characters", std::wstring(100000, L'a'), false, false},
    };
    ASSERT_EQ(100000u, kMaxTypedCharacters);
    for (const Case &c : cases) {
        ASSERT_TRUE(PutOnClipboard(window, c.text)) << c.name;
        sim->record = tevsim::Record();
        SetStatusText(g_statusBar, "");
        if (c.asks) {
            shelltest::BoxAnswerer yes(IDYES);
            SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
            EXPECT_EQ("Type Clipboard Text", yes.Caption()) << c.name;
        } else {
            SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
        }
        if (c.refused) {
            EXPECT_FALSE(InputJobsPending()) << c.name;
            EXPECT_EQ(kRefusal, StatusText()) << c.name;
        } else {
            EXPECT_TRUE(InputJobsPending()) << c.name;
            SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);  // cancels
        }
        ASSERT_TRUE(PumpUntilIdle()) << c.name;
        if (c.refused)
            EXPECT_TRUE(sim->record.writes.empty()) << c.name;
        else
            EXPECT_NE(kRefusal, StatusText()) << c.name;
    }
}

// Without memory for the text or for its reports nothing is typed, the status bar says so, and
// the window goes on.
TEST_F(BackgroundTyping, ClipboardTextWithoutMemoryForItIsNotTyped)
{
    ASSERT_TRUE(PutOnClipboard(window, std::wstring(kMaxTypedCharacters, L'a')));
    struct Case {
        const char *name;
        size_t failFrom;
        const char *status;
    } cases[] = {
        {"the reports, built by the worker", size_t(1) << 20, "Not enough memory to type 100000 characters; nothing typed"},
        {"the text, read by the window", size_t(64) << 10, "Not enough memory for the clipboard text; nothing typed"},
    };
    for (const Case &c : cases) {
        sim->record = tevsim::Record();
        {
            inputtest::FailAllocationsFrom failing(c.failFrom);
            SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
            EXPECT_TRUE(PumpUntilIdle()) << c.name;
        }
        EXPECT_EQ(c.status, StatusText()) << c.name;
        EXPECT_TRUE(sim->record.writes.empty()) << c.name;
    }
    ASSERT_TRUE(PutOnClipboard(window, L"ok"));
    SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ("Typed 2 characters", StatusText());
}

// Clipboard text with characters the target layout cannot type: a box lists them, each once,
// before anything is sent; No sends nothing, Yes types the rest, and the status line counts the
// characters typed and those left out.
TEST_F(BackgroundTyping, ClipboardTextTheLayoutCannotTypeAsksFirst)
{
    const char kTitle[] = "Type Clipboard Text";
    const std::string kQuestion = "The de target layout cannot type 2 of the characters in the clipboard text: "
                                  "\xc3\xb1 (U+00F1), \xc2\xb4 (U+00B4).\n\nType the rest without them?";
    ASSERT_TRUE(PutOnClipboard(window, L"a\u00f1b\u00b4c\u00f1"));
    struct Case {
        int answer;
        Lines reports;
        const char *status;
    } cases[] = {
        {IDNO, {}, "Clipboard text not typed"},
        {IDYES,
         {"kb 00 00 04 00 00 00 00 00", kNoKeys, "kb 00 00 05 00 00 00 00 00", kNoKeys, "kb 00 00 06 00 00 00 00 00",
          kNoKeys},
         "Typed 3 characters; 3 skipped, which the de layout cannot type"},
    };
    // Linux's de: no standalone acute, no n with tilde.
    ASSERT_TRUE(SelectTarget(TargetOs::Linux, "de"));
    for (const Case &c : cases) {
        sim->record = tevsim::Record();
        SetStatusText(g_statusBar, "");
        std::string question;
        bool quietBefore = false;
        suptest::Script()
            .Then([&] {
                HWND box = suptest::FindBox(kTitle);
                if (!box)
                    return false;
                wchar_t text[512] = {};
                GetDlgItemTextW(box, 0xFFFF, text, 512);
                question = hv::FromWide(text, CP_UTF8);
                quietBefore = sim->record.writes.empty() && !InputJobsPending();
                return PostMessageA(box, WM_COMMAND, WPARAM(c.answer), 0) != 0;
            })
            .Run([&] { SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0); });
        ASSERT_TRUE(PumpUntilIdle());
        EXPECT_EQ(kQuestion, question);
        EXPECT_TRUE(quietBefore) << "sent before the answer " << c.answer;
        EXPECT_EQ(c.reports, Reports()) << c.answer;
        EXPECT_EQ(c.status, StatusText()) << c.answer;
    }
    SelectTarget(TargetOs::Windows, "us");
}

}  // namespace

// Cost of input forwarding per event, beside the device link's own cost for the same report.
#include "input.h"
#include "input_modes.h"
#include "key_tables.h"
#include "support.h"
#include "target_layout.h"
#include "tev_sim.h"

#include <cstdio>

namespace {

const double kFrameUs = 1000.0;

int16_t NoKeyDown(int)
{
    return 0;
}

#ifndef _WIN32
// No windows here: a client area of a common size.
void ClientArea(void *, int32_t *width, int32_t *height)
{
    *width = 1280;
    *height = 800;
}
#endif

void NoPause(uint32_t)
{
}

// The program's controller on a quiet simulated TEV; false when it cannot be opened.
bool OpenQuietly()
{
    tevsim::reset().recording = false;
    g_inputPlatform.keyState = NoKeyDown;
    g_inputPlatform.asyncKeyState = NoKeyDown;
#ifndef _WIN32
    g_inputPlatform.clientSize = ClientArea;
#endif
    g_inputPlatform.pause = NoPause;
    return g_deviceController.Open() == 1;
}

const uint8_t kKeyboard[kReportSize] = {0, 0, 0x04};

// A text of 100,000 characters for a French Windows target: letters, AltGr and dead-key
// characters, line breaks and a few the layout cannot type.
const size_t kMappedCharacters = 100000;
std::u32string MappedText()
{
    const std::u32string sample = U"D\u00e9j\u00e0 vu, na\u00efve fa\u00e7ade: @{[]}~^` \u00ea\u00f4\u20ac 42\r\n\u0416\t";
    std::u32string text;
    while (text.size() < kMappedCharacters)
        text += sample;
    text.resize(kMappedCharacters);
    return text;
}

}  // namespace

#ifdef _WIN32
#include "clipboard_text.h"
#include "input_resource.h"
#include "shell.h"
#include "timing.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Spread {
    double median, p99;
};

void NothingBetween()
{
}

// Microseconds per event, one reading per event, for count events; between runs untimed before
// each event.
template <typename Event, typename Between = void (*)()>
Spread Measure(int count, Event event, Between between = NothingBetween)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> us;
    us.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        between();
        QueryPerformanceCounter(&start);
        event(i);
        QueryPerformanceCounter(&end);
        us.push_back(double(end.QuadPart - start.QuadPart) * 1e6 / double(frequency.QuadPart));
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

void Print(const char *name, Spread s)
{
    printf("%-44s median %8.2f us  p99 %8.2f us  (%.2f %% of a 1 ms frame)\n", name, s.median, s.p99,
           100.0 * s.median / kFrameUs);
}

// A press and a release per character, one report per 1 ms frame at best.
const double kCeilingCharactersPerSecond = 500;

// Typing on the program's worker into a TEV that takes one report per 1 ms frame: characters
// per second, from the queueing to the window hearing of the end, and the characters that did
// not arrive as typed.
void TypingSpeed(uint32_t delayMs, int characters)
{
    tevsim::State &sim = tevsim::state();
    sim.paced = true;
    sim.recording = true;
    sim.record = tevsim::Record();
    g_typeDelayMs = delayMs;
    std::u32string text;
    for (int i = 0; i < characters; ++i)
        text += char32_t(0x21 + (i * 37) % 94);
    uint32_t skipped = 0;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    g_deviceController.TypeCodePoints(text, &skipped);
    MSG message;
    while (InputJobsPending() && GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    QueryPerformanceCounter(&end);
    double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    size_t lost = 0, press = 0;
    for (size_t i = 0; i < sim.record.writes.size(); i += 2, ++press) {
        tevsim::Bytes r = tevsim::request_of(i);
        TypedKey want = TypedKeyOf(char(text[press]));
        lost += r[1] != want.modifier || r[3] != want.usage;
    }
    lost += size_t(characters) - std::min(size_t(characters), press);
    double rate = characters / seconds;
    char name[64];
    snprintf(name, sizeof name, "typing, TypeDelayMs %u, paced TEV", unsigned(delayMs));
    // The delay's own limit: a report every delayMs.
    double limit = std::min(kCeilingCharactersPerSecond, 1000.0 / (2 * delayMs));
    printf("%-44s %8.1f characters/s  %5.1f %% of the %.0f/s ceiling, %5.1f %% of the delay's %.0f/s  %zu lost\n",
           name, rate, 100 * rate / kCeilingCharactersPerSecond, kCeilingCharactersPerSecond, 100 * rate / limit, limit,
           lost);
    sim.paced = false;
    sim.recording = false;
}

// Dispatches the thread's messages for about ms milliseconds.
void HandleMessagesFor(DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    } while (GetTickCount64() < end);
}

double Milliseconds(const LARGE_INTEGER &start, const LARGE_INTEGER &end)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(end.QuadPart - start.QuadPart) * 1e3 / double(frequency.QuadPart);
}

// The longest a window may take to answer before it feels stuck.
const double kAnswerMs = 50;

// Hot Key > Type Clipboard Text on clipboard text of this many characters, five times: how long
// the window's thread spends on the command, and the slowest answer to another thread's messages
// (one a millisecond) from just before the command until the job is under way, against kAnswerMs.
// Each job is cancelled once it runs.
void ClipboardStart(HWND window, size_t characters)
{
    if (!inputtest::PutOnClipboard(window, std::wstring(characters, L'a')))
        return;
    std::vector<double> commandMs, slowestMs;
    for (int run = 0; run < 5; ++run) {
        tevsim::state().record = tevsim::Record();
        std::atomic<bool> asking{true}, askerDone{false};
        std::atomic<int> answered{0};
        double slowest = 0;
        std::thread asker([&] {
            while (asking) {
                LARGE_INTEGER sent, back;
                QueryPerformanceCounter(&sent);
                DWORD_PTR result = 0;
                SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
                QueryPerformanceCounter(&back);
                slowest = std::max(slowest, Milliseconds(sent, back));
                ++answered;
                Sleep(1);
            }
            askerDone = true;
        });
        MSG message;
        for (int before = answered; answered < before + 3;)
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
        QueryPerformanceCounter(&end);
        // Answers until the worker has sent its first reports, or the job is over.
        for (int after = answered; (answered < after + 50 || tevsim::state().record.writes.empty()) && InputJobsPending();)
            if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
        // Answers the asker's last message too.
        asking = false;
        while (!askerDone)
            if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
        asker.join();
        if (InputJobsPending())
            SendMessageA(window, WM_COMMAND, ID_HOTKEY_TYPE_CLIPBOARD, 0);
        while (InputJobsPending() && GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        commandMs.push_back(Milliseconds(start, end));
        slowestMs.push_back(slowest);
    }
    std::sort(commandMs.begin(), commandMs.end());
    std::sort(slowestMs.begin(), slowestMs.end());
    printf("clipboard text of %zu characters: the command %.2f ms median, %.2f ms worst; slowest answer %.2f ms "
           "(%.0f %% of %.0f ms)\n",
           characters, commandMs[2], commandMs[4], slowestMs[4], 100 * slowestMs[4] / kAnswerMs, kAnswerMs);
}

// Mapping a long text to keystrokes for the chosen layout, as a typing job starts: the median of
// nine runs.
void MapText()
{
    SelectTarget(TargetOs::Windows, "fr");
    const std::u32string text = MappedText();
    std::vector<double> ms;
    for (int run = 0; run < 9; ++run) {
        LARGE_INTEGER start, end;
        uint32_t skipped = 0;
        QueryPerformanceCounter(&start);
        const size_t strokes = TypedStrokesOfCodePoints(text, &skipped).size();
        QueryPerformanceCounter(&end);
        if (strokes < kMappedCharacters - skipped)
            return;
        ms.push_back(Milliseconds(start, end));
    }
    std::sort(ms.begin(), ms.end());
    printf("mapping %zu characters for windows/fr: %.2f ms median, %.2f ms worst\n", kMappedCharacters, ms[4], ms[8]);
    SelectTarget(TargetOs::Windows, "us");
}

}  // namespace

int main()
{
    if (!OpenQuietly())
        return 1;
    // The program's own main window, its procedure handing the input on.
    if (!InitApplication(GetModuleHandleA(nullptr), nullptr))
        return 1;
    HWND window = g_mainWindow;
    const int kEvents = 20000;
    Print("key press, message to report", Measure(kEvents, [&](int) { SendMessageA(window, WM_KEYDOWN, 'A', 0); }));
    unsigned level = g_log.level;
    g_log.level = 0;
    Print("key press without the diagnostic log", Measure(kEvents, [&](int) {
              SendMessageA(window, WM_KEYDOWN, 'A', 0);
          }));
    g_log.level = level;
    Print("absolute move, message to report", Measure(kEvents, [&](int i) {
              SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(i % 1280, i % 790));
          }));
    // As a user's sweep gives them: a millisecond apart, the window's paints and timers handled
    // between them (untimed), so a move pays for whatever the pane left for it.
    const int kSweep = 2000;
    Print("absolute move in a 1 ms sweep, timers handled",
          Measure(
              kSweep, [&](int i) { SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(i % 1280, i % 790)); },
              [] { HandleMessagesFor(1); }));
    Print("reference: WM_NULL in the same sweep", Measure(
                                                       kSweep, [&](int) { SendMessageA(window, WM_NULL, 0, 0); },
                                                       [] { HandleMessagesFor(1); }));
    Print("reference: tev_keyboard_hid alone", Measure(kEvents, [&](int) {
              tev_keyboard_hid(g_deviceController.handle, kKeyboard);
          }));
    MapText();
    StartInputJobs();
    TypingSpeed(1, 2000);
    TypingSpeed(5, 400);
    TypingSpeed(20, 100);
    tevsim::state().recording = true;
    ClipboardStart(window, kMaxTypedCharacters);
    ClipboardStart(window, 5000000);
    tevsim::state().recording = false;
    StopInputWorker();
    g_deviceController.Close();
    DestroyWindow(window);
    return 0;
}
#else
#include <benchmark/benchmark.h>

namespace {

template <typename Send>
void Events(benchmark::State &state, Send send)
{
    if (!OpenQuietly()) {
        state.SkipWithError("no simulated TEV");
        return;
    }
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(send(i++));
    g_deviceController.Close();
}

void KeyPress(benchmark::State &state)
{
    Events(state, [](int) { return g_deviceController.HandleKey(kMsgKeyDown, 'A', 0); });
}

// The same with the diagnostic log silenced: building and sending the report alone.
void KeyPressWithoutLog(benchmark::State &state)
{
    unsigned level = g_log.level;
    g_log.level = 0;
    KeyPress(state);
    g_log.level = level;
}

void AbsoluteMove(benchmark::State &state)
{
    Events(state, [](int i) {
        return g_deviceController.HandleMouse(nullptr, kMsgMouseMove, 0, intptr_t((i % 1280) | (i % 790) << 16));
    });
}

// The device link alone for the same report: what forwarding adds is the difference.
void ReferenceKeyboardHid(benchmark::State &state)
{
    Events(state, [](int) { return tev_keyboard_hid(g_deviceController.handle, kKeyboard); });
}

// Mapping a long text to keystrokes for the chosen layout, as a typing job starts.
void MapText(benchmark::State &state)
{
    SelectTarget(TargetOs::Windows, "fr");
    const std::u32string text = MappedText();
    for (auto _ : state) {
        uint32_t skipped = 0;
        benchmark::DoNotOptimize(TypedStrokesOfCodePoints(text, &skipped).size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kMappedCharacters));
    SelectTarget(TargetOs::Windows, "us");
}

// The check that lists what the layout cannot type before a job starts, on the same text as
// MapText, the mapping the job then makes.
void UntypeableCheck(benchmark::State &state)
{
    SelectTarget(TargetOs::Windows, "fr");
    const std::u32string text = MappedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(UntypeableCharacters(text));
    SelectTarget(TargetOs::Windows, "us");
}

}  // namespace

BENCHMARK(KeyPress);
BENCHMARK(KeyPressWithoutLog);
BENCHMARK(AbsoluteMove);
BENCHMARK(ReferenceKeyboardHid);
BENCHMARK(MapText)->Unit(benchmark::kMillisecond);
BENCHMARK(UntypeableCheck)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
#endif

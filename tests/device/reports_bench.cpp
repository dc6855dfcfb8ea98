// Host-side cost of one keyboard or mouse report against the simulator, and its share of a 1 ms USB frame.
#include "tev.h"
#include "tev_sim.h"
#include "trace.h"

#include <cstdio>

namespace {

// One 1 ms USB frame in nanoseconds, the base of every share printed.
const double kFrameNs = 1e6;
// Fixed 8-byte reports, sent unchanged on each call.
const uint8_t kKeyboard[8] = {0x02, 0, 0x04};
const uint8_t kMouse[8] = {0, 0x01, 5, 0xFB};

tev_session *OpenQuietly()
{
    // Resets the simulator and clears its recording flag before a session named bench is opened.
    tevsim::reset().recording = false;
    return tev_open("bench");
}

}  // namespace

#ifdef _WIN32
#include "timing.h"

#include <windows.h>

int main()
{
    // Exits with 1 when no simulated session opens.
    tev_session *session = OpenQuietly();
    if (!session)
        return 1;
    struct Case {
        const char *name;
        double ns;
    } cases[] = {
        {"tev_keyboard_hid", bench::NanosecondsPerCall([&] { tev_keyboard_hid(session, kKeyboard); })},
        {"tev_mouse_hid_abs", bench::NanosecondsPerCall([&] { tev_mouse_hid_abs(session, 1, 0x1234, 0x5678, 0); })},
        {"tev_mouse_hid", bench::NanosecondsPerCall([&] { tev_mouse_hid(session, kMouse); })},
        // Four of these bracket every report; nobody listens here, so they should cost next to nothing.
        {"tev_time_mark", bench::NanosecondsPerCall([] { tev_time_mark(">>bench"); })},
        // What each mark cost when it always went to the debugger output.
        {"reference: OutputDebugStringA", bench::NanosecondsPerCall([] { OutputDebugStringA(">>bench: 1ms 2ns\n"); })},
    };
    for (const Case &c : cases) {
        char share[64];
        // The share is 100 × ns / 1e6, e.g. 2500 ns prints as 0.2500 %.
        snprintf(share, sizeof share, "(%.4f %% of a 1 ms frame)", 100.0 * c.ns / kFrameNs);
        bench::Report(c.name, c.ns, share);
    }
    tev_close(session);
    return 0;
}
#else
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

template <typename Send>
void Reports(benchmark::State &state, Send send)
{
    tev_session *session = OpenQuietly();
    if (!session) {
        state.SkipWithError("no simulated TEV");
        return;
    }
    // Wall time is taken around the whole loop, so frame_pct includes the loop's own cost.
    auto start = std::chrono::steady_clock::now();
    // DoNotOptimize keeps each call's result so the call is not dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(send(session));
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // Mean nanoseconds per iteration as a percentage of the frame, e.g. 1000 ns is 0.1.
    state.counters["frame_pct"] = 100.0 * ns / double(state.iterations()) / kFrameNs;
    tev_close(session);
}

void KeyboardHid(benchmark::State &state)
{
    Reports(state, [](tev_session *s) { return tev_keyboard_hid(s, kKeyboard); });
}

void MouseHidAbs(benchmark::State &state)
{
    Reports(state, [](tev_session *s) { return tev_mouse_hid_abs(s, 1, 0x1234, 0x5678, 0); });
}

void MouseHid(benchmark::State &state)
{
    Reports(state, [](tev_session *s) { return tev_mouse_hid(s, kMouse); });
}

// Needs no session: the mark does not go through the simulator.
void TimeMark(benchmark::State &state)
{
    for (auto _ : state)
        tev_time_mark(">>bench");
}

}  // namespace

BENCHMARK(KeyboardHid);
BENCHMARK(MouseHidAbs);
BENCHMARK(MouseHid);
BENCHMARK(TimeMark);
BENCHMARK_MAIN();
#endif

// The loop's speed against the simulated target under Wine, in the real main window: what Video >
// Measure Latency reports with no capture delay at 30 frames a second, less the wait for the next
// frame, and the time 100 characters typed at TypeDelayMs 1 take until a frame shows them all.
//
// loop_bench [runs]   (2 by default)
#include "loop_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A figure of the meter's report, such as "median"; -1 when it has none.
double Figure(const std::string &report, const char *name)
{
    const size_t at = report.find(std::string(name) + " ");
    double value = -1;
    if (at != std::string::npos)
        sscanf(report.c_str() + at + strlen(name) + 1, "%lf", &value);
    return value;
}

}  // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? atoi(argv[1]) : 2;
    if (FAILED(MainWindowWithTestSource())) {
        fprintf(stderr, "The test source is not registered.\n");
        return 1;
    }
    g_absoluteMode = 1;
    g_switchOs = 0;
    g_mapToVideo = 1;
    g_capture.useFrameRate = 0;
    for (int run = 1; run <= runs; ++run) {
        if (!looptest::ShowTarget(simtarget::Settings(), looptest::kThirtyFps)) {
            fprintf(stderr, "No preview of the simulated target.\n");
            return 1;
        }
        const std::string report = looptest::MeasureLatencyNow().text;
        const double median = Figure(report, "median"), p95 = Figure(report, "percentile");
        const double interval = Figure(report, "interval");
        // The wait for the next frame is uniform over an interval: its median is half of one, its
        // 95th percentile 0.95 of one.
        printf("Measure Latency, run %d, no capture delay, frame interval %.1f ms: median %.1f ms, 95th percentile "
               "%.1f ms; the loop's own cost beyond the frame wait: median %.1f ms, 95th percentile %.1f ms\n",
               run, interval, median, p95, median - interval * 0.5, p95 - interval * 0.95);
    }

    std::string text;
    const char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?";
    for (int i = 0; i < 100; ++i)
        text += kCharacters[i % (sizeof kCharacters - 1)];
    for (int run = 1; run <= runs; ++run) {
        if (!looptest::ShowTarget(simtarget::Settings(), looptest::kThirtyFps))
            return 1;
        SetTypeDelayMs(1);
        const auto start = std::chrono::steady_clock::now();
        g_deviceController.TypeText(text.c_str());
        auto whole = [&](const simtarget::Reading &r) {
            std::string shown;
            for (const std::string &row : looptest::Written(r))
                shown += row;
            return shown == text;
        };
        const bool seen = whole(looptest::AwaitFrame(whole, 30000));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        printf("100 characters typed at TypeDelayMs 1, run %d: %s after %.0f ms (200 reports at 1 ms: 200 ms)\n", run,
               seen ? "all in a frame" : "NOT all shown", ms);
    }
    return 0;
}

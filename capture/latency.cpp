// Video > Measure Latency: pointer moves on the target, timed from each report to the first frame
// at the frame tap that shows it.
#include "capture_internal.h"
#include "dshow_services.h"
#include "latency_figures.h"
#include "resource_ids.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>

static_assert(kCaptureResources.Contains(ID_VIDEO_MEASURE_LATENCY) && !kFormatCommands.Contains(ID_VIDEO_MEASURE_LATENCY),
              "Measure Latency in capture's block, apart from the Format commands");

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMoves = 20;
constexpr int kChangeWaitMs = 1000;  // no change seen by then: the pointer is not where we look
// A change in any colour by more than this much is the pointer's, not the picture's noise.
constexpr int kColourStep = 48;
const char kCaption[] = "Measure Latency";
const char kNoPreview[] =
    "Measure Latency needs the video preview: pick the capture device in the Devices menu, then try again.";
const char kNotReady[] =
    "Measure Latency moves the target's pointer in absolute mode: open the TEV (TEV > Open), turn on "
    "TEV > Absolute Mode, then try again.";
const char kNoChange[] =
    "Measure Latency saw no change where the target's pointer was sent within 1 s. Make sure the target "
    "shows its pointer (not hidden, not a text-mode screen) and that the preview shows the target's "
    "screen, then try again.";

struct TapFrame {
    FrameImage image;
    Clock::time_point arrived;
    double intervalMs = 0;
};

double Milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

// The next frame at the tap, decoded, with the time it came; false when none came in timeout ms.
bool NextFrame(int timeout, TapFrame &frame)
{
    AM_MEDIA_TYPE type{};
    std::vector<uint8_t> bytes;
    FrameLayout layout{};
    const bool came = SUCCEEDED(GrabFrame(g_capture.frameTap.Get(), DWORD(std::max(timeout, 1)), type, bytes));
    frame.arrived = Clock::now();
    const bool read = came && LayoutOf(type, layout) && DecodeFrame(layout, bytes.data(), bytes.size(), frame.image);
    // Both video info headers hold the frame interval at the same place.
    if (read)
        frame.intervalMs = double(reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->AvgTimePerFrame) / 10000;
    FreeMediaType(type);
    return read;
}

struct Place {
    int32_t x, y;
};

bool ChangedAround(const FrameImage &before, const FrameImage &after, Place at)
{
    if (before.width != after.width || before.height != after.height)
        return true;
    const int32_t radius = std::max(4, after.width / 40);
    for (int32_t y = std::max(0, at.y - radius); y <= std::min(after.height - 1, at.y + radius); ++y)
        for (int32_t x = std::max(0, at.x - radius); x <= std::min(after.width - 1, at.x + radius); ++x)
            for (size_t i = (size_t(y) * size_t(after.width) + size_t(x)) * 3, end = i + 3; i < end; ++i)
                if (std::abs(int(before.bgr[i]) - int(after.bgr[i])) > kColourStep)
                    return true;
    return false;
}

// Milliseconds from sent to the first frame after previous that changes around at, previous
// following the frames; -1 when none does within the wait.
double AwaitChange(TapFrame &previous, Place at, Clock::time_point sent)
{
    const Clock::time_point end = sent + std::chrono::milliseconds(kChangeWaitMs);
    TapFrame next;
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        if (!NextFrame(int(Milliseconds(end - now)) + 1, next))
            continue;
        const bool changed = ChangedAround(previous.image, next.image, at);
        previous = std::move(next);
        if (changed)
            return Milliseconds(previous.arrived - sent);
    }
    return -1;
}

void LogReport(const std::string &report)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        g_log.Log(4, "Measure Latency: %s", line.c_str());
}

}  // namespace

void MeasureLatency(const LatencyProbe &probe)
{
    TapFrame previous;
    if (!g_capture.frameTap || !(g_capture.previewing || g_capture.capturing)) {
        g_captureShell.errorBox(kNoPreview);
        return;
    }
    if (!probe.ready()) {
        g_captureShell.errorBox(kNotReady);
        return;
    }
    if (!NextFrame(kChangeWaitMs, previous)) {
        g_captureShell.errorBox(kNoPreview);
        return;
    }
    // Two points on the diagonal, a third of the way from either corner, far enough apart that
    // the pointer at one leaves the other's surroundings as they were.
    const int32_t range = probe.range();
    const uint16_t points[2] = {uint16_t(range / 3), uint16_t(range * 2 / 3)};
    auto placeOf = [&](uint16_t point) {
        return Place{int32_t(int64_t(point) * previous.image.width / range),
                     int32_t(int64_t(point) * previous.image.height / range)};
    };
    // The pointer may be anywhere: the first move is not timed.
    probe.place(points[0], points[0]);
    AwaitChange(previous, placeOf(points[0]), Clock::now());
    std::vector<double> latencies;
    for (int i = 1; i <= kMoves; ++i) {
        const uint16_t point = points[i % 2];
        NextFrame(kChangeWaitMs, previous);  // the picture just before the move
        // A hand moves at any time between two frames: the moves are spread evenly over the
        // frame interval, or each would wait a whole frame.
        Sleep(DWORD(previous.intervalMs * (i - 0.5) / kMoves));
        const Clock::time_point sent = Clock::now();
        const double latency = probe.place(point, point) ? AwaitChange(previous, placeOf(point), sent) : -1;
        if (latency < 0)
            break;
        latencies.push_back(latency);
    }
    probe.restore();
    if (latencies.size() < size_t(kMoves)) {
        g_log.Log(4, "Measure Latency: no change seen within %d ms of move %d", kChangeWaitMs, int(latencies.size()) + 1);
        g_captureShell.errorBox(kNoChange);
        return;
    }
    const std::string report = LatencyReport(latencies, previous.intervalMs);
    LogReport(report);
    MessageBoxA(CaptureMainWindow(), report.c_str(), kCaption, MB_OK | MB_ICONINFORMATION);
}

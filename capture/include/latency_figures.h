// The figures of a latency measurement and the text that reports them.
#pragma once

#include <string>
#include <vector>

struct LatencyFigures {
    double median = 0, p95 = 0, worst = 0;  // milliseconds; the percentiles by nearest rank
};
// The figures of the measured latencies; all 0 for none.
LatencyFigures SummarizeLatencies(std::vector<double> milliseconds);

// What Video > Measure Latency shows and logs: the figures, the frame interval and a histogram of
// the measurements in bins one frame interval wide (10 ms without an interval), a bar of '#' per
// measurement.
std::string LatencyReport(const std::vector<double> &milliseconds, double frameIntervalMs);

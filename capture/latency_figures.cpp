// The figures of a latency measurement, and its report with a small histogram.
#include "latency_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kBinWithoutInterval = 10.0;

// The nearest-rank percentile of sorted values: the smallest that at least percent of them reach.
double Percentile(const std::vector<double> &sorted, double percent)
{
    // The rank is the count of values at or below the percentile; for 20 values and percent 50 it
    // is ceil(10.0) = 10, giving element 9, the tenth smallest.
    const size_t rank = size_t(std::ceil(percent / 100.0 * double(sorted.size())));
    // The caller never passes an empty vector; clamping the rank to 1 keeps a percent small enough
    // to give rank 0 on the first element instead of before it.
    return sorted[std::max<size_t>(rank, 1) - 1];
}

}  // namespace

// The vector is taken by value so that sorting it leaves the caller's measurements in their order.
LatencyFigures SummarizeLatencies(std::vector<double> milliseconds)
{
    LatencyFigures figures;
    // With no values the figures stay all 0, and Percentile is never asked to read an empty
    // vector.
    if (milliseconds.empty())
        return figures;
    std::sort(milliseconds.begin(), milliseconds.end());
    figures.median = Percentile(milliseconds, 50);
    figures.p95 = Percentile(milliseconds, 95);
    figures.worst = milliseconds.back();
    return figures;
}

std::string LatencyReport(const std::vector<double> &milliseconds, double frameIntervalMs)
{
    const LatencyFigures figures = SummarizeLatencies(milliseconds);
    char line[160];
    snprintf(line, sizeof line,
             "Latency from a pointer move to the first frame that shows it, %d moves:\n"
             "median %.1f ms, 95th percentile %.1f ms, worst %.1f ms; frame interval %.1f ms\n",
             int(milliseconds.size()), figures.median, figures.p95, figures.worst, frameIntervalMs);
    std::string report = line;
    const double bin = frameIntervalMs > 0 ? frameIntervalMs : kBinWithoutInterval;
    // Bins run from 0 to the worst value, so every measurement lands in one; worst 41.5 ms with a
    // 16.7 ms interval gives 41.5 / 16.7 = 2.48, so 2 + 1 = 3 bins up to 50.1 ms.
    const size_t bins = milliseconds.empty() ? 0 : size_t(figures.worst / bin) + 1;
    for (size_t i = 0; i < bins; ++i) {
        // Each measurement is counted in the bin its truncated quotient by the bin width names, so
        // a value exactly on a boundary goes to the upper bin.
        const size_t count = size_t(std::count_if(milliseconds.begin(), milliseconds.end(), [&](double ms) {
            return size_t(ms / bin) == i;
        }));
        snprintf(line, sizeof line, "%6.1f - %6.1f ms  %s\n", double(i) * bin, double(i + 1) * bin,
                 std::string(count, '#').c_str());
        report += line;
    }
    return report;
}

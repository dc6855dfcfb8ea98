// The latency meter's figures (nearest-rank percentiles) and its report with the histogram.
#include "latency_figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Nearest-rank takes the value at rank ceil(p·n) of the sorted list. With 20 values the median is
// the 10th (0.5·20) and the 95th percentile the 19th (0.95·20). With two values the median is rank
// 1, the lower one. An empty list gives zeros.
TEST(LatencyFigures, MedianPercentileAndWorst)
{
    std::vector<double> twenty;
    // Filled from 20 down to 1, so the ranks only come out right if the values are sorted first.
    for (int i = 20; i >= 1; --i)
        twenty.push_back(i);  // unsorted on purpose
    struct Case {
        const char *name;
        std::vector<double> ms;
        double median, p95, worst;
    } cases[] = {
        {"none", {}, 0, 0, 0},
        {"one", {7.5}, 7.5, 7.5, 7.5},
        {"two: the lower is the median", {30, 10}, 10, 30, 30},
        {"twenty: the 10th and the 19th", twenty, 10, 19, 20},
        {"an outlier moves only the top", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 900}, 5, 5, 900},
    };
    for (const Case &c : cases) {
        const LatencyFigures f = SummarizeLatencies(c.ms);
        EXPECT_EQ(c.median, f.median) << c.name;
        EXPECT_EQ(c.p95, f.p95) << c.name;
        EXPECT_EQ(c.worst, f.worst) << c.name;
    }
}

TEST(LatencyFigures, ReportWithAHistogramOfFrameIntervals)
{
    // The four moves sort to 10, 20, 30, 45: the median is rank 2 (20) and the 95th percentile
    // rank ceil(3.8) = 4 (45). With 16.7 ms bins, 10 lands in the first, 20 and 30 in the second
    // and 45 in the third.
    EXPECT_EQ("Latency from a pointer move to the first frame that shows it, 4 moves:\n"
              "median 20.0 ms, 95th percentile 45.0 ms, worst 45.0 ms; frame interval 16.7 ms\n"
              "   0.0 -   16.7 ms  #\n"
              "  16.7 -   33.3 ms  ##\n"
              "  33.3 -   50.0 ms  #\n",
              LatencyReport({20, 10, 45, 30}, 50.0 / 3));
    // Without a frame interval the bins are 10 ms wide.
    EXPECT_EQ("Latency from a pointer move to the first frame that shows it, 1 moves:\n"
              "median 12.0 ms, 95th percentile 12.0 ms, worst 12.0 ms; frame interval 0.0 ms\n"
              "   0.0 -   10.0 ms  \n"
              "  10.0 -   20.0 ms  #\n",
              LatencyReport({12}, 0));
}

}  // namespace

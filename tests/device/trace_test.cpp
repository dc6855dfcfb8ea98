// Trace messages and timing marks of the device link.
#include "trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Each level up to TEV_LOG_DEBUG is written as just the formatted text and a line feed. One level
// above debug writes nothing, so the cut-off is exactly at TEV_LOG_DEBUG.
TEST(TraceLog, WritesUpToDebugLevelOnly)
{
    struct Case {
        int level;
        const char *want;
    } cases[] = {
        {TEV_LOG_ERROR, "at level 0\n"},
        {TEV_LOG_INFO, "at level 2\n"},
        {TEV_LOG_DEBUG, "at level 3\n"},
        {TEV_LOG_DEBUG + 1, ""},
    };
    for (const Case &c : cases) {
        CaptureStderr();
        // None of the expected outputs contains the module, line or function arguments; only the
        // format and its arguments reach stderr.
        tev_log(c.level, "tev_host", 1, "op", "at level %d", c.level);
        EXPECT_EQ(c.want, GetCapturedStderr()) << "level " << c.level;
    }
}

TEST(TraceLog, EmptyTextStillWritesItsLineFeed)
{
    CaptureStderr();
    tev_log(TEV_LOG_ERROR, "tev_host", 1, "op", "%s", "");
    EXPECT_EQ("\n", GetCapturedStderr());
}

TEST(TraceLog, WritesOnlyTheFormattedTextAndOneLineFeed)
{
    CaptureStderr();
    tev_log(TEV_LOG_ERROR, "usb_hid", 42, "tev_usb_hid_read", "error reading data: %ls (%d, 0x%x)",
            L"gone", -1, 0xE588u);
    // The wide %ls argument comes out as narrow text, and %x prints in lowercase, so 0xE588u
    // appears as "0xe588".
    EXPECT_EQ("error reading data: gone (-1, 0xe588)\n", GetCapturedStderr());
}

TEST(TraceLog, LongMessagesAreWrittenWhole)
{
    // A 5000-character text is far beyond the 100-byte buffers the mark tests use, and the whole
    // of it must still appear, followed by the separator.
    std::string long_text(5000, 'q');
    CaptureStderr();
    tev_log(TEV_LOG_INFO, "tev_host", 1, "op", "%s|", long_text.c_str());
    EXPECT_EQ(long_text + "|\n", GetCapturedStderr());
}

// Milliseconds are the whole part of counter * 1000 / frequency, and nanoseconds are what is left
// below a millisecond. For example, 12345678 at 10000000 is 1.2345678 s, which gives 1234 ms and
// 567800 ns. The large counters check that the split stays exact where counter * 1000 would
// overflow.
TEST(TimeMark, SplitsTheCounterIntoMillisecondsAndNanoseconds)
{
    struct Case {
        int64_t counter, frequency;
        const char *want;
    } cases[] = {
        {12345678, 10000000, "step: 1234ms 567800ns\n"},
        {1999999999, 1000000000, "step: 1999ms 999999ns\n"},
        {0, 1000000000, "step: 0ms 0ns\n"},
        {3, 3, "step: 1000ms 0ns\n"},
        // A nanosecond counter after 200 days (17,280,000 s): c * 1000 would not fit 64 bits.
        {17280000000000000, 1000000000, "step: 17280000000ms 0ns\n"},
        {17280000000000001, 1000000000, "step: 17280000000ms 1ns\n"},
        {INT64_MAX, 1000000000, "step: 9223372036854ms 775807ns\n"},
    };
    for (const Case &c : cases) {
        char text[100];
        tev_format_mark(text, sizeof text, "step", c.counter, c.frequency);
        EXPECT_STREQ(c.want, text) << c.counter << " at " << c.frequency;
    }
}

TEST(TimeMark, LongLabelIsCutTo99CharactersWithoutLineFeed)
{
    std::string label(120, 'L');
    char text[100];
    // A 100-byte buffer holds at most 99 characters before its terminator. A 120-character label
    // therefore fills it, and the numbers and the line feed are dropped.
    tev_format_mark(text, sizeof text, label.c_str(), 12345678, 10000000);
    EXPECT_EQ(label.substr(0, 99), std::string(text));

    // One character short of the limit the line feed is what is lost.
    std::string fits = std::string(99 - std::string(": 1234ms 567800ns").size(), 'L');
    tev_format_mark(text, sizeof text, fits.c_str(), 12345678, 10000000);
    EXPECT_EQ(fits + ": 1234ms 567800ns", std::string(text));
}

}  // namespace

// Trace messages (standard error) and timing marks (debugger output) of the device link.
#include "trace.h"

#include "tev_platform.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
const int kLogThreshold = TEV_LOG_DEBUG;
int64_t g_frequency = 1;
}

void tev_log(int level, const char *, int, const char *, const char *format, ...)
{
    if (level > kLogThreshold)
        return;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    char *text = length < 0 ? nullptr : static_cast<char *>(malloc(size_t(length) + 2));
    if (text) {
        vsnprintf(text, size_t(length) + 1, format, args);
        text[length] = '\n';
        text[length + 1] = '\0';
        fwrite(text, 1, size_t(length) + 1, stderr);
        fflush(stderr);
        free(text);
    }
    va_end(args);
}

void tev_time_init()
{
    g_frequency = tev_counter_frequency();
}

void tev_format_mark(char *out, size_t size, const char *label, int64_t c, int64_t f)
{
    // Equal to (c * 1000) / f and ((c * 1000) % f) * 1000000 / f, but without
    // overflowing once a nanosecond counter passes about 106 days.
    int64_t rest = c % f * 1000;
    int64_t ms = c / f * 1000 + rest / f;
    int64_t ns = rest % f * 1000000 / f;
    snprintf(out, size, "%s: %" PRId64 "ms %" PRId64 "ns\n", label, ms, ns);
}

void tev_time_mark(const char *label)
{
    // Where no one can read the mark, neither the counter nor the format is worth its time.
    if (!tev_has_debug_channel())
        return;
    char text[100];
    tev_format_mark(text, sizeof text, label, tev_counter_now(), g_frequency);
    tev_debug_output(text);
}

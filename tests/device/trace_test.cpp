// Trace messages and timing marks of the device link.
#include "trace.h"

#include <gtest/gtest.h>

TEST(Trace, MarkArithmetic)
{
    char text[100];
    tev_format_mark(text, sizeof text, "x", 12345678, 10000000);
    EXPECT_STREQ("x: 1234ms 567800ns\n", text);
}

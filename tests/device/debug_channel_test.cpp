// Timing marks reach a debug-output monitor that starts after them, and nobody is asked when none listens.
#include "tev_platform.h"
#include "trace.h"

#include "debug_monitor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <regex>
#include <string>

namespace {

TEST(DebugChannel, NobodyListensAtFirst)
{
    ASSERT_FALSE(IsDebuggerPresent());
    EXPECT_FALSE(tev_has_debug_channel());
}

TEST(DebugChannel, AMonitorStartedLaterGetsTheMarks)
{
    ASSERT_FALSE(tev_has_debug_channel());
    suptest::DebugMonitor monitor;
    ASSERT_TRUE(monitor.Ready());
    // The next look happens within a second or so; wait for it rather than for a fixed time.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!tev_has_debug_channel() && std::chrono::steady_clock::now() < give_up)
        Sleep(20);
    ASSERT_TRUE(tev_has_debug_channel());
    tev_time_init();
    tev_time_mark(">>xfer_write");
    DWORD process = 0;
    std::string text = monitor.Next(&process);
    EXPECT_EQ(GetCurrentProcessId(), process);
    EXPECT_TRUE(std::regex_match(text, std::regex(">>xfer_write: [0-9]+ms [0-9]{1,6}ns\n"))) << text;
}

}  // namespace

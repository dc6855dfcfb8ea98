// Timing marks reach a debug-output monitor that starts after them, and nobody is asked when none listens.
#include "tev_platform.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <regex>
#include <string>

namespace {

// A debug-output monitor as such tools set one up: the platform writes each text into the shared
// buffer (process id first) once the buffer is ready, then signals that data is there.
class Monitor {
public:
    Monitor()
    {
        mutex_ = CreateMutexA(nullptr, FALSE, "DBWinMutex");
        buffer_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, "DBWIN_BUFFER");
        view_ = static_cast<char *>(MapViewOfFile(buffer_, FILE_MAP_READ, 0, 0, kSize));
        ready_ = CreateEventA(nullptr, FALSE, TRUE, "DBWIN_BUFFER_READY");
        data_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    }
    ~Monitor()
    {
        UnmapViewOfFile(view_);
        for (HANDLE h : {data_, ready_, buffer_, mutex_})
            CloseHandle(h);
    }
    bool Ready() const { return mutex_ && view_ && ready_ && data_; }
    // The next text written, with the id of the process that wrote it; empty after 5 s.
    std::string Next(DWORD *process)
    {
        if (WaitForSingleObject(data_, 5000) != WAIT_OBJECT_0)
            return "";
        memcpy(process, view_, sizeof *process);
        std::string text(view_ + sizeof(DWORD));
        SetEvent(ready_);
        return text;
    }

private:
    static const DWORD kSize = 4096;
    HANDLE mutex_, buffer_, ready_, data_;
    char *view_;
};

TEST(DebugChannel, NobodyListensAtFirst)
{
    ASSERT_FALSE(IsDebuggerPresent());
    EXPECT_FALSE(tev_has_debug_channel());
}

TEST(DebugChannel, AMonitorStartedLaterGetsTheMarks)
{
    ASSERT_FALSE(tev_has_debug_channel());
    Monitor monitor;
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

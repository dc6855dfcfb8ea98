// A debug-output monitor for the tests, as tools such as DebugView set one up (Windows only).
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace suptest {

// A debug-output monitor as such tools set one up: the platform writes each text into the shared
// buffer (process id first) once the buffer is ready, then signals that data is there.
class DebugMonitor {
public:
    DebugMonitor()
    {
        mutex_ = CreateMutexA(nullptr, FALSE, "DBWinMutex");
        buffer_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, "DBWIN_BUFFER");
        view_ = static_cast<char *>(MapViewOfFile(buffer_, FILE_MAP_READ, 0, 0, kSize));
        ready_ = CreateEventA(nullptr, FALSE, TRUE, "DBWIN_BUFFER_READY");
        data_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    }
    ~DebugMonitor()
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

}  // namespace suptest

// What the support tests share: scratch folders, whole-file reads and writes, the log file's lines.
#pragma once

#include "platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace suptest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        static int count = 0;
        path_ = fs::temp_directory_path() /
                ("vistrel_support_" + std::to_string(hv::ProcessId()) + "_" + std::to_string(count++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string File(const std::string &name) const { return (path_ / name).string(); }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

inline void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifndef _WIN32
// Runs body with files limited to bytes, so that a longer write fails as on a full disk.
template <typename Body>
void WithFileSizeLimit(size_t bytes, Body body)
{
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit, saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    body();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
}
#endif

// While alive, g_logger writes into a file of its own folder; Text() gives what it got.
class LogCapture {
public:
    LogCapture() : file_(folder_.File("captured.log"))
    {
        hv::File capture = hv::CreateExclusiveLog(file_.c_str(), nullptr);
        EXPECT_TRUE(capture.IsOpen());
        std::swap(*g_logger.file, capture);
        held_ = std::move(capture);
    }
    ~LogCapture() { Restore(); }

    // Gives the program's log back, closes the captured one and returns its text.
    std::string Text()
    {
        Restore();
        return ReadText(file_);
    }

private:
    void Restore()
    {
        if (held_.IsOpen()) {
            std::swap(*g_logger.file, held_);
            held_ = hv::File();
        }
    }

    TempFolder folder_;
    std::string file_;
    hv::File held_;  // the program's own log while the capture is in place
};

}  // namespace suptest

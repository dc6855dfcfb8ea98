// The portable platform layer: the operating-system services of the portable folders, one
// implementation per platform (platform_win32.cpp, platform_posix.cpp).
#pragma once

#include "support.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace hv {

// An open file, closed when the holder goes; move-only so that exactly one owner closes it.
class File {
public:
#ifdef _WIN32
    using Native = void *;
#else
    using Native = int;
#endif
    File() = default;
    explicit File(Native native) : native_(native) {}
    File(File &&other) noexcept : native_(other.release()) {}
    File &operator=(File &&other) noexcept
    {
        if (this != &other) {
            File old(release());
            native_ = other.release();
        }
        return *this;
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    bool IsOpen() const;
    Native get() const { return native_; }
    Native release()
    {
        Native native = native_;
        native_ = Empty();
        return native;
    }

private:
    Native native_ = Empty();
    static Native Empty();
};

struct LocalTime {
    int year, month, day, hour, minute, second;
};

extern const char kPathSeparator;

// Paths are UTF-8 on Windows too (the platform layer converts them at the system's calls), so
// that a folder named outside the ANSI code page works.

// Shows text (UTF-8) to the user and returns once it is read: a message box on Windows,
// standard error elsewhere. For what must be said before any window exists.
void AlertUser(const char *text);
// The debugger's output channel on Windows, standard error elsewhere.
void DebugOutput(const char *text);
// Whether anyone reads that channel now (checked at most about once a second on Windows); the
// text for it need not be made otherwise.
bool HasDebugListener();
// The calling thread's last system error number (GetLastError, errno), which stays set, and its
// text from the system in UTF-8 on Windows, cut to size - 1 bytes at a character's start.
uint32_t LastSystemError(char *text, size_t size);
LocalTime Now();
int ProcessId();
// Full path of the running program file; false when it does not fit in size.
bool ProgramPath(char *buffer, size_t size);
// The configured data directory (no final separator), with a REG_EXPAND_SZ value's variables
// expanded; false when none is configured or it does not fit.
bool ConfiguredDataPath(char *buffer, size_t size);

bool CanOpenForReading(const char *path);
bool CreateEmptyFile(const char *path);
// What ReadWholeFile does with a file that does not exist: read it as empty, or create it
// empty first (a tool that has always done so).
enum class IfMissing { ReadEmpty, Create };
enum class FileRead {
    Done,
    Empty,       // no bytes, or missing
    CannotOpen,  // it exists but cannot be opened, or cannot be created
    TooLarge,    // 2 GiB or more
    ReadFailed,
};
// Reads the whole file into text (replacing its content, emptied on any failure).
FileRead ReadWholeFile(const char *path, std::string &text, IfMissing ifMissing);
// The same for a path in the system's own form, so that a name outside the ANSI code page
// still opens on Windows.
FileRead ReadWholeFile(const std::filesystem::path &path, std::string &text, IfMissing ifMissing);
// Replaces the file's content all at once: a temporary file beside it is written,
// flushed and renamed over it, so a failure leaves the old content in place.
bool ReplaceFileContent(const char *path, const std::string &text);

// Code page 936 (GBK) text as UTF-8, for a terminal or a test's message. False when the text
// holds a sequence that is not GBK; utf8 then holds the platform's best effort (Windows
// replaces the sequence, iconv stops before it).
bool Utf8FromGbk(std::string_view gbk, std::string &utf8);

// The characters of text in the system's 8-bit encoding (the ANSI code page on Windows, UTF-8
// elsewhere) as Unicode code points; a byte that begins no character becomes U+FFFD.
std::u32string CodePointsOfText(std::string_view text);

// The temporary file's name: path with ".new", or where that would not fit the platform's
// path buffers, path with its last character changed, so that any path that can be read can
// be written.
inline std::string TemporaryName(const char *path)
{
    std::string name(path);
    if (name.size() + 4 < kHvPathSize)
        return name + ".new";
    name.back() = name.back() == '~' ? '_' : '~';
    return name;
}

// Moves current to previous, then creates current empty, open for writing and held
// exclusively; an empty File when another process holds it or it cannot be created.
File CreateExclusiveLog(const char *current, const char *previous);
// The last system error CreateExclusiveLog leaves when another process holds the file.
extern const uint32_t kHeldByAnother;
// Writes all bytes and flushes them to the file; false when fewer were written.
bool WriteAndFlush(File &file, const char *data, size_t length);

// A second start ends because the running copy holds the log; the user expected a window, so the
// running copy's windows (those of a process of the same program file) are sent the message
// registered under kShowRunningCopyMessage, to come forward as they were. True when one was
// found (Windows only).
inline constexpr char kShowRunningCopyMessage[] = "Vistrel.ShowRunningCopy";
bool ShowRunningCopy();

}  // namespace hv

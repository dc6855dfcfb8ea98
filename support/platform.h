// The operating-system services the support library needs, one implementation per platform.
#pragma once

#include <cstddef>
#include <string>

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

void DebugOutput(const char *text);
LocalTime Now();
int ProcessId();
// Full path of the running program file; false when it does not fit in size.
bool ProgramPath(char *buffer, size_t size);
// The configured data directory (no final separator); false when none is configured.
bool ConfiguredDataPath(char *buffer, size_t size);

bool CanOpenForReading(const char *path);
bool CreateEmptyFile(const char *path);
// Reads the whole file into text (replacing its content). A missing file reads as empty;
// false when the file exists but cannot be read.
bool ReadWholeFile(const char *path, std::string &text);
// Replaces the file's content all at once: a temporary file beside it is written,
// flushed and renamed over it, so a failure leaves the old content in place.
bool ReplaceFileContent(const char *path, const std::string &text);

// Moves current to previous, then creates current empty, open for writing and held
// exclusively; an empty File when another process holds it or it cannot be created.
File CreateExclusiveLog(const char *current, const char *previous);
// Writes all bytes and flushes them to the file; false when fewer were written.
bool WriteAndFlush(File &file, const char *data, size_t length);

}  // namespace hv

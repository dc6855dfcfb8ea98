// Support-library services on POSIX: stderr for the debugger channel, flock for the exclusive log.
#include "platform.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace hv {

const char kPathSeparator = '/';

// -1 is what open returns on failure, so a File built from a failed open is simply not open and
// its destructor closes nothing.
File::Native File::Empty()
{
    return -1;
}

File::~File()
{
    if (IsOpen())
        close(native_);
}

bool File::IsOpen() const
{
    return native_ >= 0;
}

void DebugOutput(const char *text)
{
    fputs(text, stderr);
}

bool HasDebugListener()
{
    return true;  // standard error is always there
}

// strerror and snprintf may change errno, so the code is saved and put back; TellWhyThereIsNoLog
// compares the returned code with kHeldByAnother.
uint32_t LastSystemError(char *text, size_t size)
{
    int code = errno;
    snprintf(text, size, "%s", strerror(code));
    errno = code;
    return uint32_t(code);
}

LocalTime Now()
{
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

int ProcessId()
{
    return int(getpid());
}

void AlertUser(const char *text)
{
    fprintf(stderr, "%s\n", text);
}

bool ProgramPath(char *buffer, size_t size)
{
    char path[PATH_MAX];
    // readlink writes no terminator and returns the byte count, so the terminator is added after
    // the copy; a length of size or more leaves no room for it and is refused.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || size_t(length) >= size)
        return false;
    memcpy(buffer, path, size_t(length));
    buffer[length] = '\0';
    return true;
}

bool ConfiguredDataPath(char *, size_t)
{
    // No data directory is configured here, so HvLogger puts the log beside the program file.
    return false;
}

bool CanOpenForReading(const char *path)
{
    File file(open(path, O_RDONLY | O_CLOEXEC));
    return file.IsOpen();
}

bool CreateEmptyFile(const char *path)
{
    File file(open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    return file.IsOpen();
}

FileRead ReadWholeFile(const char *path, std::string &text, IfMissing ifMissing)
{
    text.clear();
    // With IfMissing::Create, O_CREAT makes a missing file, which then reads as empty; with
    // ReadEmpty only ENOENT counts as empty, and any other open failure is CannotOpen.
    int flags = O_RDONLY | O_CLOEXEC | (ifMissing == IfMissing::Create ? O_CREAT : 0);
    File file(open(path, flags, 0666));
    if (!file.IsOpen())
        return errno == ENOENT && ifMissing == IfMissing::ReadEmpty ? FileRead::Empty : FileRead::CannotOpen;
    int fd = file.get();
    struct stat info;
    if (fstat(fd, &info) != 0)
        return FileRead::ReadFailed;
    if (info.st_size > 0x7FFFFFFF)
        return FileRead::TooLarge;
    // The fstat size is only a first guess: the loop reads until read returns 0, growing the
    // buffer by 4096 whenever it fills; e.g. st_size 0 gives an empty buffer, the first pass grows
    // it to 4096, and the final resize trims it to the bytes read.
    text.resize(size_t(info.st_size));
    size_t have = 0;
    for (;;) {
        if (have == text.size())
            text.resize(have + 4096);
        ssize_t got = read(fd, &text[have], text.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            text.clear();
            return FileRead::ReadFailed;
        }
        if (got == 0)
            break;
        have += size_t(got);
        if (have > 0x7FFFFFFF) {
            text.clear();
            return FileRead::TooLarge;
        }
    }
    text.resize(have);
    return text.empty() ? FileRead::Empty : FileRead::Done;
}

FileRead ReadWholeFile(const std::filesystem::path &path, std::string &text, IfMissing ifMissing)
{
    return ReadWholeFile(path.c_str(), text, ifMissing);
}

namespace {

bool WriteAll(int fd, const char *data, size_t length)
{
    // The loop retries EINTR and carries on after a partial write; a return of 0 ends in failure
    // rather than looping forever.
    while (length > 0) {
        ssize_t put = write(fd, data, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        length -= size_t(put);
    }
    return true;
}

}  // namespace

bool ReplaceFileContent(const char *path, const std::string &text)
{
    if (!*path)
        return false;
    std::string temporary = TemporaryName(path);
    bool written;
    {
        // The file closes at the block's end, before the rename, and fsync puts the bytes on disk
        // first; any failure unlinks the temporary and leaves the file at path as it was.
        File file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!file.IsOpen())
            return false;
        written = WriteAll(file.get(), text.data(), text.size()) && fsync(file.get()) == 0;
    }
    if (written && rename(temporary.c_str(), path) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

bool Utf8FromGbk(std::string_view gbk, std::string &utf8)
{
    iconv_t convert = iconv_open("UTF-8", "GBK");
    if (convert == iconv_t(-1)) {
        utf8.assign(gbk);
        return false;
    }
    // iconv advances non-const pointers, so the input is copied; the room left after the call
    // gives the bytes written, and on a bad sequence utf8 keeps what was converted before it.
    std::string in(gbk);
    utf8.assign(4 * gbk.size() + 4, '\0');
    char *from = &in[0], *to = &utf8[0];
    size_t left = in.size(), room = utf8.size();
    const bool valid = iconv(convert, &from, &left, &to, &room) != size_t(-1);
    iconv_close(convert);
    utf8.resize(utf8.size() - room);
    return valid;
}

std::u32string CodePointsOfText(std::string_view text)
{
    std::u32string points;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // e.g. C3 A9: lead C3 gives extra 1 and c = 0x03, then c = 0x03 << 6 | 0x29 = 0xE9, at
        // least 0x80, so U+00E9 and i moves 2. A lead 0x80 to 0xC1 or from 0xF5 gets extra 4,
        // never valid (so least is not indexed with it): U+FFFD, one byte on.
        size_t extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                     : lead >= 0xF0 && lead < 0xF5 ? 3 : 4;
        char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        bool valid = extra < 4 && i + extra < text.size();
        for (size_t k = 1; valid && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF encode nothing.
        const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        valid = valid && c >= least[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
        points.push_back(valid ? c : char32_t(0xFFFD));
        i += valid ? extra + 1 : 1;
    }
    return points;
}

// The errno flock with LOCK_NB leaves when another open file holds the lock.
const uint32_t kHeldByAnother = EWOULDBLOCK;

File CreateExclusiveLog(const char *current, const char *previous)
{
    // A lock on the file we are about to move away tells whether another copy still writes it.
    File old(open(current, O_RDONLY | O_CLOEXEC));
    if (old.IsOpen()) {
        // Locking before the rename keeps a log another copy still writes from being moved; the
        // lock follows the file to its previous name until old closes.
        if (flock(old.get(), LOCK_EX | LOCK_NB) != 0)
            return File();
        if (previous && rename(current, previous) != 0)
            return File();
    }
    File log(open(current, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!log.IsOpen())
        return File();
    if (flock(log.get(), LOCK_EX | LOCK_NB) != 0)
        return File();
    return log;
}

bool WriteAndFlush(File &file, const char *data, size_t length)
{
    // Nothing is buffered in the process, so a written line is in the file at once.
    return file.IsOpen() && WriteAll(file.get(), data, length);
}

bool ShowRunningCopy()
{
    return false;  // a terminal program has no window to bring forward
}

}  // namespace hv

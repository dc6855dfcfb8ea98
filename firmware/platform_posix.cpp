// POSIX services of the firmware core: whole-file reads and the last error text.
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileRead ReadWholeFile(const char *path, std::vector<char> *contents)
{
    int fd = open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return FileRead::CannotOpen;
    struct stat info;
    FileRead result = FileRead::Done;
    if (fstat(fd, &info) != 0) {
        result = FileRead::ReadFailed;
    } else if (uint32_t(info.st_size) == 0) {
        result = FileRead::Empty;
    } else {
        // The size is taken as 32 bits, as on the platform the tool was made for.
        contents->resize(uint32_t(info.st_size));
        size_t got = 0;
        while (got < contents->size()) {
            ssize_t n = read(fd, contents->data() + got, contents->size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                result = FileRead::ReadFailed;
                break;
            }
            got += size_t(n);
        }
    }
    close(fd);
    return result;
}

uint32_t LastSystemError(char *text, size_t size)
{
    int code = errno;
    snprintf(text, size, "%s", strerror(code));
    return uint32_t(code);
}

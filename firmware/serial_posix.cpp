// The serial line on POSIX (termios): 8N1 raw, with the tool's per-byte time-outs.
#include "firmware.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Read: 1000 ms per byte plus 2000 ms; write: 50 ms per byte plus 500 ms.
constexpr int kReadPerByteMs = 1000, kReadTotalMs = 2000;
constexpr int kWritePerByteMs = 50, kWriteTotalMs = 500;

struct Port {
    int fd;
};

speed_t Speed(uint32_t baud)
{
    static const struct {
        uint32_t baud;
        speed_t speed;
    } kSpeeds[] = {{1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
                   {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
                   {460800, B460800}, {921600, B921600}};
    for (const auto &s : kSpeeds)
        if (s.baud == baud)
            return s.speed;
    return B0;
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Moves length bytes through fd until done or the deadline; false on an error.
template <typename Step>
bool Transfer(int fd, short event, uint32_t length, int timeoutMs, uint32_t *done, Step step)
{
    const int64_t deadline = NowMs() + timeoutMs;
    *done = 0;
    while (*done < length) {
        int64_t left = deadline - NowMs();
        if (left <= 0)
            return true;
        pollfd wait = {fd, event, 0};
        int ready = poll(&wait, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready == 0)
            return true;
        ssize_t n = step(*done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        *done += uint32_t(n);
    }
    return true;
}

void *Open(const char *name, uint32_t baud)
{
    int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    termios line;
    if (tcgetattr(fd, &line) == 0) {
        cfmakeraw(&line);
        line.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CSIZE | CRTSCTS);
        line.c_cflag |= CS8 | CLOCAL | CREAD;
        // A speed the line cannot take leaves it at its earlier one, as on Windows.
        if (speed_t speed = Speed(baud))
            cfsetspeed(&line, speed);
        tcsetattr(fd, TCSANOW, &line);
    }
    tcflush(fd, TCIOFLUSH);
    return new Port{fd};
}

bool Write(void *port, const uint8_t *bytes, uint32_t length, uint32_t *done)
{
    if (port == nullptr) {
        errno = EBADF;
        return false;
    }
    int fd = static_cast<Port *>(port)->fd;
    return Transfer(fd, POLLOUT, length, kWritePerByteMs * int(length) + kWriteTotalMs, done,
                    [&](uint32_t at) { return write(fd, bytes + at, length - at); });
}

bool Read(void *port, uint8_t *bytes, uint32_t length, uint32_t *done)
{
    if (port == nullptr) {
        errno = EBADF;
        return false;
    }
    int fd = static_cast<Port *>(port)->fd;
    return Transfer(fd, POLLIN, length, kReadPerByteMs * int(length) + kReadTotalMs, done,
                    [&](uint32_t at) { return read(fd, bytes + at, length - at); });
}

void Purge(void *port)
{
    if (port != nullptr)
        tcflush(static_cast<Port *>(port)->fd, TCIOFLUSH);
}

void Close(void *port)
{
    if (port == nullptr)
        return;
    close(static_cast<Port *>(port)->fd);
    delete static_cast<Port *>(port);
}

}  // namespace

const IapTransport kSerialPortTransport = {IapInterface::Serial, Open, Write, Read, Purge, Close};

// The serial line on POSIX (termios): 8N1 raw, with the tool's per-byte time-outs.
#include "firmware.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Read: 1000 ms per byte plus 2000 ms; write: 50 ms per byte plus 500 ms.
constexpr int kReadPerByteMs = 1000, kReadTotalMs = 2000;
constexpr int kWritePerByteMs = 50, kWriteTotalMs = 500;

struct Port {
    int fd;
    termios saved;  // the line's settings before we took it
};

// The speeds of kSerialBauds, in its order.
const speed_t kSpeeds[] = {B1200, B2400, B4800, B9600, B19200, B38400, B57600, B115200, B230400, B460800, B921600};
static_assert(sizeof kSpeeds / sizeof kSpeeds[0] == sizeof kSerialBauds / sizeof kSerialBauds[0],
              "one speed per baud");

speed_t Speed(uint32_t baud)
{
    for (size_t i = 0; i < sizeof kSpeeds / sizeof kSpeeds[0]; ++i)
        if (kSerialBauds[i] == baud)
            return kSpeeds[i];
    return B0;
}

// Closes fd and returns nullptr, keeping error as the reason.
void *Refuse(int fd, int error)
{
    close(fd);
    errno = error;
    return nullptr;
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
    const speed_t speed = Speed(baud);
    if (speed == B0) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Packets written to anything but a terminal would overwrite a file.
    termios saved;
    if (!isatty(fd) || tcgetattr(fd, &saved) != 0)
        return Refuse(fd, ENOTTY);
    // Not shared, as a port is opened on Windows: the lock keeps out tools that take it too,
    // exclusive mode every other open but root's.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0)
        return Refuse(fd, EBUSY);
    termios line = saved;
    cfmakeraw(&line);
    line.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CSIZE | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    cfsetspeed(&line, speed);
    if (tcsetattr(fd, TCSANOW, &line) != 0) {
        int error = errno;
        ioctl(fd, TIOCNXCL);
        return Refuse(fd, error);
    }
    tcflush(fd, TCIOFLUSH);
    return new Port{fd, saved};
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

void Close(void *opaque)
{
    if (opaque == nullptr)
        return;
    Port *port = static_cast<Port *>(opaque);
    // The line goes back as it was found, for whoever uses it next.
    tcdrain(port->fd);
    tcsetattr(port->fd, TCSANOW, &port->saved);
    ioctl(port->fd, TIOCNXCL);
    close(port->fd);
    delete port;
}

}  // namespace

const IapTransport kSerialPortTransport = {IapInterface::Serial, Open, Write, Read, Purge, Close};

// Serves the IAP boot-loader model on a POSIX pseudo-terminal, optionally at a line's pace.
#include "iap_sim.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace iapsim {

namespace {

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Sleeps, then yields for the last stretch: a plain sleep overshoots by tens of
// microseconds, a sizeable part of a byte time at high rates.
void SleepUntil(double when)
{
    const double spin = 300e-6;
    double wait = when - Now() - spin;
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    while (Now() < when)
        std::this_thread::yield();
}

}  // namespace

PtyServer::PtyServer(Device *device, unsigned baud) : device(device), baud(baud)
{
    device->framing = Framing::Serial;
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
        close(master);
        master = -1;
        return;
    }
    slavePath = ptsname(master);
    // Holding the slave open keeps the master readable between the host's opens, and a
    // raw line from the start means nothing the host sends is echoed back to it.
    slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw;
    if (slave >= 0 && tcgetattr(slave, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
    }
}

PtyServer::~PtyServer()
{
    if (slave >= 0)
        close(slave);
    if (master >= 0)
        close(master);
}

void PtyServer::Serve(int timeoutMs)
{
    pollfd wait = {master, POLLIN, 0};
    if (poll(&wait, 1, timeoutMs) <= 0 || !(wait.revents & POLLIN))
        return;
    uint8_t bytes[4096];
    ssize_t got = read(master, bytes, sizeof bytes);
    if (got <= 0)
        return;
    const double byteTime = baud ? 10.0 / baud : 0.0;
    // The bytes could not have arrived faster than the line carries them.
    lineFreeAt = std::max(lineFreeAt, Now()) + double(got) * byteTime;
    device->Receive(bytes, size_t(got));
    uint8_t reply[64];
    while (size_t n = device->Send(reply, sizeof reply)) {
        // The device answers as the last byte comes in; the answer takes its own line time.
        SleepUntil(lineFreeAt + double(n) * byteTime);
        for (size_t done = 0; done < n;) {
            ssize_t put = write(master, reply + done, n - done);
            if (put <= 0)
                break;
            done += size_t(put);
        }
    }
}

}  // namespace iapsim

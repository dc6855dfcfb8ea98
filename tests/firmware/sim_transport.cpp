// An IapTransport over the in-process boot-loader model, for tests of the core.
#include "sim_transport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace fwtest {

namespace {

// The one rig every transport call reaches; reset replaces it wholesale.
Rig g_rig;
int g_token;  // the port handed out; only its address matters

void *Open(const char *name, uint32_t)
{
    // Every name is recorded, even when opening fails.
    g_rig.opened.push_back(name);
    return g_rig.openFails ? nullptr : &g_token;
}

bool Write(void *port, const uint8_t *bytes, uint32_t length, uint32_t *done)
{
    // Writes to a null port, which a failed Open hands out, fail with errno set, and so do writes
    // while writeFails is set.
    if (port == nullptr || g_rig.writeFails) {
        errno = EBADF;
        return false;
    }
    // Recorded before the short-write check, so short writes appear among the wire bytes but never
    // reach the device model.
    g_rig.writes.emplace_back(bytes, bytes + length);
    if (g_rig.shortWrite >= 0) {
        *done = uint32_t(g_rig.shortWrite);
        return true;
    }
    g_rig.device.Receive(bytes, length);
    *done = length;
    return true;
}

bool Read(void *port, uint8_t *bytes, uint32_t length, uint32_t *done)
{
    if (port == nullptr)
        return false;
    *done = uint32_t(g_rig.device.Send(bytes, length));
    return true;
}

void Purge(void *) { ++g_rig.purges; }
void Close(void *) { ++g_rig.closes; }

void Append(void *context, const char *text)
{
    static_cast<CapturedLog *>(context)->lines.push_back(text);
}

}  // namespace

const IapTransport kUsbTransport = {IapInterface::Usb, Open, Write, Read, Purge, Close};
const IapTransport kSerialTransport = {IapInterface::Serial, Open, Write, Read, Purge, Close};

Rig &rig() { return g_rig; }

Rig &reset(IapInterface kind)
{
    // Replacing the whole rig clears every fault setting, counter and the device state; the
    // framing follows the interface kind.
    g_rig = Rig();
    g_rig.device.framing = kind == IapInterface::Usb ? iapsim::Framing::Usb : iapsim::Framing::Serial;
    return g_rig;
}

IapLog CapturedLog::log(bool chinese) { return IapLog{Append, this, chinese}; }

std::string CapturedLog::text() const
{
    std::string all;
    for (const std::string &line : lines)
        all += line;
    return all;
}

std::string WriteTempFile(const std::string &name, const std::string &bytes)
{
    std::string path = testing::TempDir() + name;
    // The temporary stream truncates any earlier file and is flushed and closed at the end of the
    // statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

}  // namespace fwtest

// The IAP run's USB transport: a device name opened with CreateFile, transfers through CH375 calls.
#include "ch375/ch375.h"
#include "ch375_transport.h"

namespace {

// Boot-loader replies are prompt; a second each way is the library's usual setting.
constexpr ULONG kWriteTimeoutMs = 1000, kReadTimeoutMs = 1000;

// The library takes a handle's value where it expects a device index; kernel handles fit in 32 bits.
ULONG IndexOf(void *port)
{
    return port ? ULONG(reinterpret_cast<ULONG_PTR>(port)) : ULONG(-1);
}

void *Open(const char *name, uint32_t)
{
    // Overlapped, because WinUSB takes no other device handle.
    HANDLE device = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return nullptr;
    CH375SetExclusive(IndexOf(device), 1);
    CH375SetTimeout(IndexOf(device), kWriteTimeoutMs, kReadTimeoutMs);
    return device;
}

bool Write(void *port, const uint8_t *bytes, uint32_t length, uint32_t *done)
{
    ULONG count = length;
    if (!CH375WriteData(IndexOf(port), const_cast<uint8_t *>(bytes), &count))
        return false;
    *done = count;
    return true;
}

bool Read(void *port, uint8_t *bytes, uint32_t length, uint32_t *done)
{
    ULONG count = length;
    if (!CH375ReadData(IndexOf(port), bytes, &count))
        return false;
    *done = count;
    return true;
}

void Purge(void *) {}

void Close(void *port)
{
    if (port)
        CloseHandle(port);
}

}  // namespace

const IapTransport kCh375Transport = {IapInterface::Usb, Open, Write, Read, Purge, Close};

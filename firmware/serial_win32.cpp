// The serial line on Windows: the communications functions, with the tool's time-outs.
#include "firmware.h"
#include "win32_support.h"

#include <string>
#include <utility>

namespace {

// Read: 1000 ms per byte plus 2000 ms; write: 50 ms per byte plus 500 ms.
constexpr DWORD kReadPerByteMs = 1000, kReadTotalMs = 2000;
constexpr DWORD kWritePerByteMs = 50, kWriteTotalMs = 500;
constexpr DWORD kQueueSize = 8192;

struct Port {
    hv::Handle file;
    hv::Handle done;  // the event of the one transfer in flight
};

void *Open(const char *name, uint32_t baud)
{
    // Names are UTF-8, as the lines that name them.
    std::wstring path = L"\\\\.\\" + hv::ToWide(name, CP_UTF8);
    // Overlapped, because a synchronous handle on Wine reports no written count; the
    // transfers below still wait for their end.
    hv::Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr));
    if (!file.valid())
        return nullptr;
    SetupComm(file.get(), kQueueSize, kQueueSize);
    COMMTIMEOUTS timeouts = {};
    GetCommTimeouts(file.get(), &timeouts);
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = kReadPerByteMs;
    timeouts.ReadTotalTimeoutConstant = kReadTotalMs;
    timeouts.WriteTotalTimeoutMultiplier = kWritePerByteMs;
    timeouts.WriteTotalTimeoutConstant = kWriteTotalMs;
    SetCommTimeouts(file.get(), &timeouts);
    PurgeComm(file.get(), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    DCB line = {};
    line.DCBlength = sizeof line;
    GetCommState(file.get(), &line);
    line.BaudRate = baud;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    // A setting the port refuses leaves it as it was.
    SetCommState(file.get(), &line);
    Port *port = new Port{std::move(file), hv::Handle(CreateEventA(nullptr, TRUE, FALSE, nullptr))};
    return port;
}

// Runs one overlapped transfer to its end; false with the system's error on failure.
template <typename Start>
bool Complete(void *opaque, uint32_t *done, Start start)
{
    Port *port = static_cast<Port *>(opaque);
    if (port == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    OVERLAPPED transfer = {};
    transfer.hEvent = port->done.get();
    DWORD count = 0;
    if (!start(port->file.get(), &transfer) && GetLastError() != ERROR_IO_PENDING)
        return false;
    if (!GetOverlappedResult(port->file.get(), &transfer, &count, TRUE))
        return false;
    *done = count;
    return true;
}

bool Write(void *port, const uint8_t *bytes, uint32_t length, uint32_t *done)
{
    return Complete(port, done, [&](HANDLE file, OVERLAPPED *transfer) {
        return WriteFile(file, bytes, length, nullptr, transfer) != FALSE;
    });
}

bool Read(void *port, uint8_t *bytes, uint32_t length, uint32_t *done)
{
    return Complete(port, done, [&](HANDLE file, OVERLAPPED *transfer) {
        return ReadFile(file, bytes, length, nullptr, transfer) != FALSE;
    });
}

void Purge(void *port)
{
    if (port != nullptr)
        PurgeComm(static_cast<Port *>(port)->file.get(),
                  PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void Close(void *port)
{
    delete static_cast<Port *>(port);
}

}  // namespace

const IapTransport kSerialPortTransport = {IapInterface::Serial, Open, Write, Read, Purge, Close};

// A model of the MCU's IAP boot loader: the 0x80-0x83 commands over either framing, a flash,
// fault knobs, and a pseudo-terminal server for the serial line (optionally paced).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace iapsim {

using Bytes = std::vector<uint8_t>;

enum class Framing { Usb, Serial };

constexpr size_t kFlashSize = 819200;

struct Device {
    Framing framing = Framing::Usb;
    Bytes flash = Bytes(kFlashSize, 0xFF);
    // Every packet's payload as received, framing removed; serial frames with a bad
    // checksum are recorded too and answered with kBadFrame.
    std::vector<Bytes> packets;
    bool erased = false;
    bool ended = false;

    // Fault knobs: failStatus answers the program packet with index failProgramAt (from 0),
    // or the erase when failErase is set.
    int failProgramAt = -1;
    uint8_t failStatus[2] = {0x01, 0x00};
    bool failErase = false;
    // Reply bytes sent per answer: 2 normally, 1 for a short reply, 0 for none.
    size_t replyLength = 2;

    // Host to device: bytes of one USB payload, or any part of the serial stream.
    void Receive(const uint8_t *bytes, size_t length);
    // Device to host: takes up to length queued reply bytes.
    size_t Send(uint8_t *bytes, size_t length);
    size_t Pending() const { return replies.size() - replyRead; }

    // Highest flash offset programmed, plus one.
    size_t programmedEnd = 0;

private:
    void Execute(const Bytes &payload);
    void Reply(const uint8_t status[2]);
    Bytes serialBuffer;
    Bytes replies;
    size_t replyRead = 0;
    int programCount = 0;
    uint8_t lastCommand = 0;
    uint32_t lastOffset = 0;
};

constexpr uint8_t kBadFrame[2] = {0xEE, 0x00};
constexpr uint8_t kVerifyMismatch[2] = {0x02, 0x00};

// Serves a Device with serial framing on a new pseudo-terminal until stop() says so.
// With baud non-zero, bytes cost 10 bit times each way, as on an 8N1 line.
class PtyServer {
public:
    explicit PtyServer(Device *device, unsigned baud = 0);
    ~PtyServer();
    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;
    bool ok() const { return master >= 0; }
    const std::string &path() const { return slavePath; }
    // Handles what has arrived; waits at most timeoutMs for it. False once stopped.
    void Serve(int timeoutMs);

private:
    Device *device;
    unsigned baud;
    int master = -1;
    int slave = -1;
    std::string slavePath;
    double lineFreeAt = 0;  // when the host-to-device line has carried all it was given
};

}  // namespace iapsim

// The IAP boot-loader model: packets, flash, replies and fault knobs.
#include "iap_sim.h"

#include <algorithm>
#include <cstring>

namespace iapsim {

namespace {

constexpr uint8_t kProgram = 0x80, kErase = 0x81, kVerify = 0x82, kEnd = 0x83;
const uint8_t kOk[2] = {0, 0};

// Payload bytes of a packet, known once its first two bytes are in.
size_t PayloadLength(const uint8_t *head)
{
    // Program and verify packets carry a length byte, so their payload is the four-byte header
    // (command, length, address low, address high) plus that many data bytes; for example a length
    // byte of 16 gives 20 bytes, and every other command has just the header.
    return head[0] == kProgram || head[0] == kVerify ? 4u + head[1] : 4u;
}

}  // namespace

void Device::Receive(const uint8_t *bytes, size_t length)
{
    if (framing == Framing::Usb) {
        Execute(Bytes(bytes, bytes + length));
        return;
    }
    // Serial bytes build up across calls, and the loop below takes out every complete frame before
    // returning.
    serialBuffer.insert(serialBuffer.end(), bytes, bytes + length);
    for (;;) {
        // Skip to a sync pair; whatever precedes it is line noise.
        size_t sync = 0;
        while (sync + 1 < serialBuffer.size() &&
               !(serialBuffer[sync] == 0x57 && serialBuffer[sync + 1] == 0xAB))
            ++sync;
        // When no sync pair is found, the scan stops at the last byte and keeps it, since it may
        // be the first half of a pair that is still to come.
        serialBuffer.erase(serialBuffer.begin(), serialBuffer.begin() + long(sync));
        if (serialBuffer.size() < 4)
            return;
        size_t payload = PayloadLength(&serialBuffer[2]);
        // A frame is two sync bytes, the payload and a one-byte checksum; for example a 20-byte
        // program payload needs 23 buffered bytes.
        if (serialBuffer.size() < payload + 3)
            return;
        Bytes packet(serialBuffer.begin() + 2, serialBuffer.begin() + 2 + long(payload));
        uint8_t sum = 0;
        for (uint8_t b : packet)
            sum = uint8_t(sum + b);
        bool good = sum == serialBuffer[2 + payload];
        // The frame is consumed whether or not its checksum matched.
        serialBuffer.erase(serialBuffer.begin(), serialBuffer.begin() + long(payload + 3));
        if (good) {
            Execute(packet);
        } else {
            packets.push_back(packet);
            Reply(kBadFrame);
        }
    }
}

void Device::Execute(const Bytes &payload)
{
    packets.push_back(payload);
    // A payload shorter than the header is recorded but gets no reply.
    if (payload.size() < 4)
        return;
    const uint8_t command = payload[0];
    const uint16_t address = uint16_t(payload[2] | payload[3] << 8);
    // The packet holds 16 address bits; a run's offsets only grow, so a smaller address
    // means the offset passed the next 64 KiB.
    uint32_t offset = (lastOffset & ~0xFFFFu) | address;
    // For example, with lastOffset 0xFFF0 and a program packet at address 0x0010, the offset comes
    // to 0x0010, which is below 0xFFF0, so it becomes 0x10010.
    if (command == lastCommand && offset < lastOffset)
        offset += 0x10000;
    // A change of command starts again from the raw address.
    if (command != lastCommand)
        offset = address;
    lastCommand = command;
    lastOffset = offset;
    const uint8_t *data = payload.data() + 4;
    const size_t n = payload.size() - 4;
    switch (command) {
    case kErase:
        if (failErase) {
            Reply(failStatus);
            return;
        }
        std::fill(flash.begin(), flash.end(), 0xFF);
        erased = true;
        programmedEnd = 0;
        // Resetting programCount makes failProgramAt count program packets from the last erase.
        programCount = 0;
        Reply(kOk);
        return;
    case kProgram:
        // The index is compared before it is incremented; the default of -1 never matches.
        if (programCount++ == failProgramAt) {
            Reply(failStatus);
            return;
        }
        // Programming only clears bits, as flash does: unerased cells come out wrong.
        for (size_t i = 0; i < n && offset + i < kFlashSize; ++i)
            flash[offset + i] &= data[i];
        programmedEnd = std::max(programmedEnd, std::min(kFlashSize, offset + n));
        Reply(kOk);
        return;
    case kVerify:
        for (size_t i = 0; i < n; ++i) {
            // Any byte past the end of flash counts as a mismatch.
            if (offset + i >= kFlashSize || flash[offset + i] != data[i]) {
                Reply(kVerifyMismatch);
                return;
            }
        }
        Reply(kOk);
        return;
    case kEnd:
        // The end packet gets no reply.
        ended = true;
        return;
    default:
        Reply(kBadFrame);
    }
}

void Device::Reply(const uint8_t status[2])
{
    // A replyLength of 0 queues nothing, and any value above 2 is capped at 2.
    replies.insert(replies.end(), status, status + std::min<size_t>(replyLength, 2));
}

size_t Device::Send(uint8_t *bytes, size_t length)
{
    size_t n = std::min(length, Pending());
    if (n == 0)
        return 0;
    memcpy(bytes, replies.data() + replyRead, n);
    replyRead += n;
    // Once every queued reply byte has been read, the queue is emptied so that it does not keep
    // growing.
    if (replyRead == replies.size()) {
        replies.clear();
        replyRead = 0;
    }
    return n;
}

}  // namespace iapsim

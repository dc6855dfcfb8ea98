// IAP command packets, the two framings and the block loop of program and verify.
#include "firmware.h"

#include <cstring>

// Builds IAP command packets and moves them over the link, then drives the block loop that
// programs or verifies the image. A packet is a four-byte header (command, data length, 16-bit
// address low byte first), followed by data when there is any. USB sends the packet as it is.
// Serial wraps it in two sync bytes and a checksum, and purges the port before each write.
// WriteImageBlocks handles each block in turn: build, send, read a two-byte status that must be
// 0,0, then report progress.
uint32_t BuildIapPacket(uint8_t *packet, uint8_t command, uint8_t length, uint16_t address,
                        const uint8_t *data)
{
    packet[0] = command;
    packet[1] = length;
    // The address goes low byte first, so 0x1234 is sent as 0x34, 0x12.
    packet[2] = uint8_t(address);
    packet[3] = uint8_t(address >> 8);
    if (data == nullptr)
        return kIapHeaderSize;
    memcpy(packet + kIapHeaderSize, data, length);
    return kIapHeaderSize + length;
}

uint32_t FrameSerialPacket(uint8_t *frame, const uint8_t *payload, uint32_t length)
{
    frame[0] = kSerialSync[0];
    frame[1] = kSerialSync[1];
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        frame[2 + i] = payload[i];
        // The checksum is the payload summed modulo 256, without the sync bytes; a payload of
        // 0xF0, 0x20 gives 0x10.
        sum = uint8_t(sum + payload[i]);
    }
    frame[2 + length] = sum;
    // Two sync bytes, the payload, then one checksum byte.
    return length + 3;
}

bool SendIapPacket(const IapLink &link, const IapLog &log, const uint8_t *payload, uint32_t *length)
{
    const uint32_t wanted = *length;
    uint32_t written = 0;
    const IapTransport &t = *link.transport;
    if (t.kind == IapInterface::Usb) {
        if (!t.write(link.port, payload, wanted, &written)) {
            LogMessage(log, Msg::UsbWriteFailed);
            *length = 0;
            return false;
        }
        if (written < wanted) {
            LogMessage(log, Msg::UsbWriteShort, int(written), int(wanted));
            *length = written;
            return false;
        }
        *length = written;
        return true;
    }
    uint8_t frame[kSerialFrameMax];
    uint32_t frameLength = FrameSerialPacket(frame, payload, wanted);
    t.purge(link.port);
    if (!t.write(link.port, frame, frameLength, &written)) {
        LogLastError(log, "WriteFile");
        LogMessage(log, Msg::SerialWriteFailed);
        *length = 0;
        return false;
    }
    if (written != frameLength) {
        LogMessage(log, Msg::SerialWriteShort, int(written), int(wanted));
        *length = written;
        return false;
    }
    *length = frameLength;
    return true;
}

bool ReadIapReply(const IapLink &link, const IapLog &log, uint8_t *buffer, uint32_t wanted, uint32_t *got)
{
    const bool usb = link.transport->kind == IapInterface::Usb;
    *got = 0;
    if (!link.transport->read(link.port, buffer, wanted, got)) {
        LogMessage(log, usb ? Msg::UsbReadFailed : Msg::SerialReadFailed);
        *got = 0;
        return false;
    }
    if (*got != wanted) {
        LogMessage(log, usb ? Msg::UsbReadShort : Msg::SerialReadShort, int(*got), int(wanted));
        return false;
    }
    return true;
}

bool WriteImageBlocks(const IapLink &link, const IapLog &log, uint8_t command, uint16_t start,
                      const uint8_t *image, uint32_t length)
{
    // The offset counts on past 65535; only its low 16 bits travel in the packet.
    uint32_t offset = start, remaining = length;
    while (remaining > 0) {
        // The stop flag is checked only between blocks, so a packet already sent still gets its
        // status read.
        if (link.stop && *link.stop)
            return false;
        uint32_t block = remaining < kIapBlockSize ? remaining : kIapBlockSize;
        uint8_t packet[kIapPacketMax];
        // Data is taken relative to start: with start 0x100 and offset 0x180 it reads image+0x80.
        // The address field wraps, so offset 0x10040 is sent as 0x0040.
        uint32_t size = BuildIapPacket(packet, command, uint8_t(block), uint16_t(offset), image + offset - start);
        if (!SendIapPacket(link, log, packet, &size)) {
            LogMessage(log, Msg::BlockNotSent, unsigned(offset), int(block));
            return false;
        }
        // Both status bytes start nonzero, so a reply the read leaves unfilled cannot pass as
        // success.
        uint8_t reply[kIapReplySize] = {0xFF, 0xFF};
        uint32_t got = 0;
        if (!ReadIapReply(link, log, reply, kIapReplySize, &got)) {
            LogMessage(log, Msg::ReadStatusFailed, unsigned(offset), int(block));
            return false;
        }
        if (reply[0] != 0 || reply[1] != 0) {
            LogMessage(log, Msg::BlockStatus, unsigned(reply[0]), unsigned(reply[1]));
            return false;
        }
        offset += block;
        remaining -= block;
        // The count passed is bytes done so far, so the last block reports done equal to total.
        if (log.progress)
            log.progress(log.context, command, length - remaining, length);
    }
    return true;
}

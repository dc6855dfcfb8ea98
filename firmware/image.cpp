// Turns a firmware file into the flat image the boot loader is given: Intel HEX or raw binary.
#include "firmware.h"
#include "platform.h"

#include <cstring>
#include <string>

namespace {

// Record types of the Intel HEX format.
constexpr uint8_t kData = 0, kEndOfFile = 1, kSegmentAddress = 2, kStartSegment = 3,
                  kLinearAddress = 4, kStartLinear = 5;

// Characters from a record's ':' to the next one, with the CR LF the reader expects.
constexpr size_t kAddressRecordStride = 17;  // two data bytes
constexpr size_t kStartRecordStride = 21;    // four data bytes
constexpr size_t DataRecordStride(size_t count) { return 2 * count + 13; }

// Images of parts whose flash is mapped here are placed from offset 0.
constexpr uint32_t kFlashMapping = 0x08000000;

// Digit values by character; -1 for anything that is not a hex digit.
struct HexDigits {
    int8_t value[256];
    constexpr HexDigits() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9' ? int8_t(c - '0')
                     : c >= 'a' && c <= 'f' ? int8_t(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? int8_t(c - 'A' + 10)
                                            : int8_t(-1);
    }
};
constexpr HexDigits kHexDigits;

int HexValue(char c) { return kHexDigits.value[uint8_t(c)]; }

// The byte written by the two characters at text[at]; -1 when either is not a hex digit.
int HexByte(const char *text, size_t at)
{
    int high = HexValue(text[at]), low = HexValue(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

bool ContainsHexExtension(const char *path)
{
    std::string upper(path);
    for (char &c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper.find(".HEX") != std::string::npos;
}

}  // namespace

bool ParseIntelHex(const char *text, size_t textLength, uint8_t *image, uint32_t *imageLength)
{
    uint16_t upperAddress = 0, segmentAddress = 0;
    uint32_t baseAddress = 0, length = 0;
    bool haveBase = false;
    size_t at = 0;
    if (textLength < 2)
        return false;
    for (;;) {
        if (text[at] != ':')
            return false;
        int count = at + 3 <= textLength ? HexByte(text, at + 1) : -1;
        if (count < 0)
            count = 0;
        // Address high and low, type, data, checksum.
        uint8_t bytes[255 + 4];
        size_t fields = size_t(count) + 4;
        if (at + 3 + 2 * fields > textLength)
            return false;
        uint8_t sum = uint8_t(count);
        for (size_t i = 0; i < fields; ++i) {
            int value = HexByte(text, at + 3 + 2 * i);
            if (value < 0)
                return false;
            bytes[i] = uint8_t(value);
            sum = uint8_t(sum + value);
        }
        if (sum != 0)
            return false;
        const uint8_t type = bytes[2], *data = bytes + 3;
        size_t stride;
        if (type == kData) {
            uint32_t address = uint32_t(upperAddress) * 65536u + uint32_t(segmentAddress) * 16u +
                               (uint32_t(bytes[0]) << 8 | bytes[1]);
            if (!haveBase) {
                baseAddress = address;
                haveBase = true;
            }
            if (address >= kFlashMapping)
                address -= baseAddress != 0 ? baseAddress : uint32_t(upperAddress) * 65536u;
            if (address > kImageCapacity)
                return false;
            for (int i = 0; i < count && address + uint32_t(i) < kImageCapacity; ++i)
                image[address + uint32_t(i)] = data[i];
            if (address + uint32_t(count) > length)
                length = address + uint32_t(count);
            stride = DataRecordStride(size_t(count));
        } else if (type == kEndOfFile) {
            *imageLength = length;
            return true;
        } else if (type == kSegmentAddress || type == kLinearAddress) {
            // An address record without its two bytes cannot say where the data goes.
            if (count < 2)
                return false;
            uint16_t value = uint16_t(data[0] << 8 | data[1]);
            (type == kSegmentAddress ? segmentAddress : upperAddress) = value;
            stride = kAddressRecordStride;
        } else if (type == kStartSegment || type == kStartLinear) {
            stride = kStartRecordStride;
        } else {
            return false;
        }
        at += stride;
        if (at + 2 > textLength)
            return false;
    }
}

bool LoadFirmwareImage(const std::filesystem::path &path, const IapLog &log, uint8_t *image, uint32_t *imageLength,
                       bool createMissing)
{
    const std::string name = path.u8string();
    std::string text;
    // The dialog has always opened the file creating it when missing, so a mistyped name reads as empty.
    switch (hv::ReadWholeFile(path, text, createMissing ? hv::IfMissing::Create : hv::IfMissing::ReadEmpty)) {
    case hv::FileRead::CannotOpen:
        LogMessage(log, Msg::CantOpenFile, name.c_str());
        return false;
    case hv::FileRead::Empty:
        LogMessage(log, Msg::EmptyFile, name.c_str());
        return false;
    case hv::FileRead::TooLarge:
        LogMessage(log, Msg::FileTooLarge, int(kImageCapacity));
        return false;
    case hv::FileRead::ReadFailed:
        return false;
    case hv::FileRead::Done:
        break;
    }
    const uint32_t capacity = *imageLength;
    uint32_t length = 0;
    if (ContainsHexExtension(name.c_str())) {
        if (!ParseIntelHex(text.data(), text.size(), image, &length)) {
            LogMessage(log, Msg::HexInvalid);
            return false;
        }
        if (length > capacity) {
            LogMessage(log, Msg::FileTooLarge, int(kImageCapacity));
            return false;
        }
    } else {
        if (text.size() > capacity) {
            LogMessage(log, Msg::FileTooLarge, int(kImageCapacity));
            return false;
        }
        memcpy(image, text.data(), text.size());
        length = uint32_t(text.size());
    }
    // The boot loader programs whole 32-bit words.
    while (length % 4 != 0)
        image[length++] = 0x00;
    *imageLength = length;
    return true;
}

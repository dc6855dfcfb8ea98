// Image loading: Intel HEX records, binary files, padding, limits and the messages of each failure.
#include "sim_transport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

using fwtest::CapturedLog;
using fwtest::WriteTempFile;

// One record with its checksum, ending in CR LF.
std::string Record(uint8_t type, uint16_t address, const std::vector<uint8_t> &data)
{
    // The checksum is the two's complement of the byte sum of the count, both address bytes, the
    // type and the data. For Record(1, 0, {}) the sum is 1, giving ":00000001FF\r\n".
    uint8_t sum = uint8_t(data.size() + (address >> 8) + (address & 0xFF) + type);
    char text[16];
    // ":" plus 8 hex digits and the NUL fits in 16.
    snprintf(text, sizeof text, ":%02X%04X%02X", unsigned(data.size()), address, type);
    std::string record = text;
    for (uint8_t b : data) {
        snprintf(text, sizeof text, "%02X", b);
        record += text;
        sum = uint8_t(sum + b);
    }
    // The negated sum is cut to one byte, so the sum of every byte in the record, checksum
    // included, is 0 modulo 256.
    snprintf(text, sizeof text, "%02X\r\n", uint8_t(-sum) & 0xFF);
    return record + text;
}

const std::string kEnd = Record(1, 0, {});

struct Parsed {
    bool valid;
    uint32_t length;
    std::vector<uint8_t> image;
};

Parsed Parse(const std::string &text)
{
    // The length is preset to a value the parser would not produce, so a test can see whether it
    // was written. The image buffer starts as kImageCapacity zeros.
    Parsed result{false, 0xDEADBEEF, std::vector<uint8_t>(kImageCapacity, 0)};
    result.valid = ParseIntelHex(text.data(), text.size(), result.image.data(), &result.length);
    return result;
}

TEST(ParseIntelHex, PlacesRecordsAndLeavesGapsZero)
{
    Parsed p = Parse(Record(0, 0x0000, {1, 2, 3}) + Record(0, 0x0010, {0xAA, 0xBB}) + kEnd);
    ASSERT_TRUE(p.valid);
    // The length is the highest address written plus one: 0x10 + 2 = 0x12. The gap between the
    // records stays as the zeros the buffer started with.
    EXPECT_EQ(p.length, 0x12u);
    const std::vector<uint8_t> want = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB};
    EXPECT_EQ(std::vector<uint8_t>(p.image.begin(), p.image.begin() + 18), want);
}

TEST(ParseIntelHex, ExtendedAddressesApplyTogether)
{
    // Linear 0x0001 and segment 0x0010: 0x10000 + 0x100 + 0x20.
    Parsed p = Parse(Record(4, 0, {0x00, 0x01}) + Record(2, 0, {0x00, 0x10}) + Record(0, 0x20, {7}) + kEnd);
    ASSERT_TRUE(p.valid);
    // The byte lands at 0x10120, so the length is one more than that.
    EXPECT_EQ(p.length, 0x10121u);
    EXPECT_EQ(p.image[0x10120], 7);
}

TEST(ParseIntelHex, FlashMappedAt0x08000000StartsAtOffsetZero)
{
    // Under linear base 0x0800 the records map from offset 0, and base 0x0801 maps to 0x10000.
    Parsed p = Parse(Record(4, 0, {0x08, 0x00}) + Record(0, 0x0000, {1, 2, 3, 4}) +
                     Record(0, 0x0100, {5, 6}) + Record(4, 0, {0x08, 0x01}) + Record(0, 0x0000, {9}) + kEnd);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.length, 0x10001u);
    EXPECT_EQ(p.image[0], 1);
    EXPECT_EQ(p.image[0x101], 6);
    EXPECT_EQ(p.image[0x10000], 9);
}

TEST(ParseIntelHex, StartAddressRecordsAreSkipped)
{
    Parsed p = Parse(Record(3, 0, {0, 0, 1, 0}) + Record(0, 4, {8}) + Record(5, 0, {0, 0, 2, 0}) + kEnd);
    ASSERT_TRUE(p.valid);
    // Types 3 and 5 place nothing, so the length is just 4 + 1.
    EXPECT_EQ(p.length, 5u);
    EXPECT_EQ(p.image[4], 8);
}

TEST(ParseIntelHex, DataAtTheImageEndIsCountedButNotStored)
{
    // 819200 is 0xC8000: linear 0x000C, offset 0x8000.
    std::vector<uint8_t> canary(kImageCapacity + 16, 0x5A);
    // The 4 bytes land at 819198 to 819201. The first two are stored and the last two are only
    // counted.
    std::string text = Record(4, 0, {0x00, 0x0C}) + Record(0, 0x7FFE, {1, 2, 3, 4}) + kEnd;
    uint32_t length = 0;
    // Only the image's own bytes are zeroed. The 16 bytes after it keep 0x5A, so a store past the
    // end would show.
    std::fill(canary.begin(), canary.begin() + kImageCapacity, 0);
    ASSERT_TRUE(ParseIntelHex(text.data(), text.size(), canary.data(), &length));
    EXPECT_EQ(length, kImageCapacity + 2);
    EXPECT_EQ(canary[kImageCapacity - 1], 2);
    EXPECT_EQ(canary[kImageCapacity], 0x5A);
}

TEST(ParseIntelHex, RejectsMalformedText)
{
    const std::string data = Record(0, 0, {1, 2});
    // Both records end in a bare LF.
    std::string lfOnly = data.substr(0, data.size() - 2) + "\n" + ":00000001FF\n";
    std::string badSum = data;
    // size - 3 is the last checksum digit before CR LF; flipping its low bit changes the digit.
    badSum[badSum.size() - 3] ^= 1;
    std::string badDigit = data;
    // Index 9 is the first data digit, after the colon, count, address and type.
    badDigit[9] = 'G';
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one character", ":"},
        {"no colon", "X" + data.substr(1) + kEnd},
        {"LF line ends", lfOnly},
        {"no end record", data},
        {"no end record, trailing blank line", data + "\r\n"},
        {"checksum", badSum + kEnd},
        {"not a hex digit in the data", badDigit + kEnd},
        {"record runs past the text", data.substr(0, 9)},
        {"record type 6", Record(6, 0, {}) + kEnd},
        {"record type 0xFF", Record(0xFF, 0, {}) + kEnd},
        {"address record without its bytes", Record(4, 0, {0x01}) + kEnd},
        {"data starting past the image", Record(4, 0, {0x00, 0x0C}) + Record(0, 0x8001, {1}) + kEnd},
        {"0x08000000 record below the first one", Record(4, 0, {0x08, 0x00}) + Record(0, 0x10, {1}) + Record(0, 0x0, {2}) + kEnd},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(Parse(c.text).valid) << c.name;
}

TEST(ParseIntelHex, CountThatIsNotHexReadsAsZero)
{
    // "G0" as the count: a zero-length record whose checksum covers the rest.
    EXPECT_TRUE(Parse(":G0000001FF\r\n").valid);
}

// LoadFirmwareImage with a file of the given name and contents.
struct Loaded {
    bool ok;
    uint32_t length;
    std::vector<uint8_t> image;
    CapturedLog log;
};

Loaded Load(const std::string &path)
{
    Loaded result{false, kImageCapacity, std::vector<uint8_t>(kImageCapacity, 0), {}};
    result.ok = LoadFirmwareImage(path.c_str(), result.log.log(), result.image.data(), &result.length);
    return result;
}

TEST(LoadFirmwareImage, ChoosesHexByAnyDotHexInThePath)
{
    const std::string hex = Record(0, 0, {0x11, 0x22}) + kEnd;
    const struct {
        const char *name;
        bool isHex;
    } cases[] = {
        {"a.hex", true}, {"b.HEX", true}, {"c.Hex", true}, {"d.hex.bin", true},
        {"e.bin", false}, {"f", false}, {"g.hx", false},
    };
    for (const auto &c : cases) {
        Loaded l = Load(WriteTempFile(c.name, hex));
        ASSERT_TRUE(l.ok) << c.name;
        if (c.isHex) {
            EXPECT_EQ(l.length, 4u) << c.name;
            EXPECT_EQ(l.image[1], 0x22) << c.name;
        } else {
            // A binary file's length is rounded up to a multiple of 4. The 30-byte hex text loads
            // as 32.
            EXPECT_EQ(l.length, (hex.size() + 3) / 4 * 4) << c.name;
            EXPECT_EQ(l.image[0], ':') << c.name;
        }
    }
}

TEST(LoadFirmwareImage, FolderNamedDotHexMakesTheFileHex)
{
    std::string folder = testing::TempDir() + "fw.hex.old";
#ifdef _WIN32
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
#else
    // The result is ignored, so a folder left over from an earlier run is accepted.
    mkdir(folder.c_str(), 0777);
#endif
    Loaded l = Load(WriteTempFile("fw.hex.old/image", Record(0, 0, {5, 6, 7, 8, 9}) + kEnd));
    ASSERT_TRUE(l.ok);
    // 5 data bytes are padded to 8.
    EXPECT_EQ(l.length, 8u);
    EXPECT_EQ(l.image[4], 9);
}

TEST(LoadFirmwareImage, BinaryIsPaddedToWholeWords)
{
    std::string bytes(1001, '\x77');
    Loaded l = Load(WriteTempFile("pad.bin", bytes));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.length, 1004u);
    EXPECT_EQ(l.image[1000], 0x77);
    EXPECT_EQ(l.image[1001], 0);
    EXPECT_EQ(l.image[1003], 0);
    // A successful load writes no log line.
    EXPECT_TRUE(l.log.lines.empty());
}

TEST(LoadFirmwareImage, BinaryLimitIsTheImageSize)
{
    // Exactly kImageCapacity bytes is accepted, and one more byte is rejected.
    Loaded full = Load(WriteTempFile("full.bin", std::string(kImageCapacity, '\x01')));
    EXPECT_TRUE(full.ok);
    EXPECT_EQ(full.length, kImageCapacity);

    Loaded over = Load(WriteTempFile("over.bin", std::string(kImageCapacity + 1, '\x01')));
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.log.text(), "    The target file can`t over 819200 bytes\r\n");
}

TEST(LoadFirmwareImage, FailuresAreLogged)
{
    std::string missing = testing::TempDir() + "missing-image.bin";
    // Removed first so that the case starts with no file at that path.
    std::remove(missing.c_str());
    // Two bytes at 0xC7FFF end one byte past the image. The parser accepts them, but the loader
    // rejects them with the size message.
    const std::string tooLong = Record(4, 0, {0x00, 0x0C}) + Record(0, 0x7FFF, {1, 2}) + kEnd;
    const struct {
        const char *name;
        std::string path;
        std::string log;
    } cases[] = {
        // A missing file is created empty, which is then reported.
        {"missing", missing, "    The targer file if invalid:" + missing + "\r\n"},
        {"empty", WriteTempFile("empty.bin", ""), "    The targer file if invalid:" + testing::TempDir() + "empty.bin\r\n"},
        {"bad hex", WriteTempFile("bad.hex", "hello\r\n"), "    The hex file is invalid\r\n"},
        {"hex past the end", WriteTempFile("long.hex", tooLong), "    The target file can`t over 819200 bytes\r\n"},
        {"cannot open", testing::TempDir() + "no-such-folder/x.bin", "    Can`t open target file:" + testing::TempDir() + "no-such-folder/x.bin\r\n"},
    };
    for (const auto &c : cases) {
        Loaded l = Load(c.path);
        EXPECT_FALSE(l.ok) << c.name;
        EXPECT_EQ(l.log.text(), c.log) << c.name;
    }
}

TEST(LoadFirmwareImage, ChineseMessagesCarryTheirArguments)
{
    Loaded l{false, kImageCapacity, std::vector<uint8_t>(kImageCapacity, 0), {}};
    std::string path = WriteTempFile("over-zh.bin", std::string(kImageCapacity + 4, '\x01'));
    IapLog log = l.log.log(true);
    ASSERT_FALSE(LoadFirmwareImage(path.c_str(), log, l.image.data(), &l.length));
    // The number is formatted into the Chinese text, and the captured text is UTF-8.
    EXPECT_EQ(l.log.text(), u8"    下载文件不能超过819200字节\r\n");
}

}  // namespace

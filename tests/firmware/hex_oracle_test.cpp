// Our Intel HEX reader against srec_cat: HEX files of many shapes, made and flattened by srec_cat.
#include "firmware.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Chunk {
    uint32_t offset;
    uint32_t size;
};

struct Shape {
    uint32_t base;          // 0 or where the part maps its flash
    int addressLength;      // 4: extended linear records, 3: extended segment records
    int recordSize;         // data bytes per record, 1 to 255
    std::vector<Chunk> chunks;  // ascending, not overlapping, relative to base
};

// Text for SCOPED_TRACE, for example "base 0x8000000, address length 4, records of 32: 0+4096
// 65529+20".
std::string Describe(const Shape &s)
{
    std::ostringstream text;
    text << std::hex << "base 0x" << s.base << std::dec << ", address length " << s.addressLength
         << ", records of " << s.recordSize << ":";
    for (const Chunk &c : s.chunks)
        text << " " << c.offset << "+" << c.size;
    return text.str();
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Run(const std::string &command)
{
    // std::system returns 0 only when the command exits with status 0; srec_cat's error messages
    // are discarded.
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// Makes the HEX file with srec_cat and its flat image with srec_cat; checks our reader agrees.
void Check(const Shape &shape, std::mt19937 &random)
{
    SCOPED_TRACE(Describe(shape));
    // A folder of this process's own: other test runs on the machine use the same names.
    static const struct Scratch {
        std::string path = testing::TempDir() + "oracle-" + std::to_string(getpid()) + "/";
        Scratch() { std::filesystem::create_directories(path); }
        ~Scratch() { std::filesystem::remove_all(path); }
    } scratch;
    const std::string &dir = scratch.path;
    std::string make = std::string(SREC_CAT);
    for (size_t i = 0; i < shape.chunks.size(); ++i) {
        std::string data(shape.chunks[i].size, '\0');
        for (char &b : data)
            b = char(random());
        std::string path = dir + "oracle-chunk" + std::to_string(i) + ".bin";
        std::ofstream(path, std::ios::binary) << data;
        char offset[32];
        // srec_cat gets absolute addresses: base plus the chunk's offset.
        snprintf(offset, sizeof offset, "0x%X", shape.base + shape.chunks[i].offset);
        make += " '" + path + "' -binary -offset " + offset;
    }
    const std::string hex = dir + "oracle.hex", flat = dir + "oracle.bin";
    // -address-length picks extended linear or extended segment records, and -obs sets the data
    // bytes per record.
    make += " -o '" + hex + "' -intel -address-length=" + std::to_string(shape.addressLength) +
            " -obs " + std::to_string(shape.recordSize) + " -CRLF";
    ASSERT_TRUE(Run(make)) << make;
    // Relocated images start at their first data record.
    char shift[32];
    // For example, base 0x08000000 with a first chunk at 0x40 gives -0x8000040; base 0 shifts by
    // nothing, so the image keeps its absolute addresses.
    snprintf(shift, sizeof shift, "-0x%X", shape.base ? shape.base + shape.chunks[0].offset : 0);
    std::string flatten = std::string(SREC_CAT) + " '" + hex + "' -intel -offset " + shift + " -o '" + flat + "' -binary";
    ASSERT_TRUE(Run(flatten)) << flatten;

    const std::string text = ReadFile(hex), expected = ReadFile(flat);
    std::vector<uint8_t> image(kImageCapacity, 0);
    uint32_t length = 0;
    // The reader must give srec_cat's exact length and bytes.
    ASSERT_TRUE(ParseIntelHex(text.data(), text.size(), image.data(), &length));
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(std::string(image.begin(), image.begin() + length), expected);
    // Every byte past length must still be zero, which shows the reader wrote nothing beyond the
    // image it reported.
    EXPECT_EQ(std::count(image.begin() + length, image.end(), 0), long(kImageCapacity - length));
}

TEST(HexOracle, ChosenShapes)
{
    // Covers 1-byte and 255-byte records, a chunk at 0xFFF9 that crosses a 64 KiB boundary,
    // segment addresses past 64 KiB and a full-capacity image.
    const Shape shapes[] = {
        {0, 4, 16, {{0, 1000}}},
        {0, 4, 1, {{0, 300}, {700, 5}}},
        {0, 4, 255, {{0x100, 70000}, {0x20000, 999}}},
        {0x08000000, 4, 32, {{0, 4096}, {0xFFF9, 20}}},
        {0x08000000, 4, 255, {{0x40, 100000}}},
        {0, 3, 16, {{0, 10}, {0x1FFF0, 300}, {0xB0000, 77}}},
        {0, 3, 255, {{0x12345, 5000}}},
        {0, 4, 64, {{0, kImageCapacity}}},
    };
    std::mt19937 random(7);
    for (const Shape &shape : shapes)
        Check(shape, random);
}

TEST(HexOracle, RandomShapes)
{
    std::mt19937 random(20261215);
    for (int n = 0; n < 40; ++n) {
        Shape shape;
        // About one shape in three is based at 0x08000000; segment records are chosen only with
        // base 0.
        shape.base = random() % 3 == 0 ? 0x08000000 : 0;
        shape.addressLength = shape.base == 0 && random() % 2 ? 3 : 4;
        shape.recordSize = int(1 + random() % 255);
        uint32_t at = random() % 3 == 0 ? 0 : random() % 0x20000;
        int count = int(1 + random() % 5);
        // Each size is capped at 20000 and at the room left, so every chunk fits: with 100 bytes
        // left, a size falls between 1 and 100.
        for (int i = 0; i < count && at < kImageCapacity - 1; ++i) {
            uint32_t size = 1 + random() % std::min<uint32_t>(20000, kImageCapacity - at);
            shape.chunks.push_back({at, size});
            // A gap of up to 0x17FFF follows each chunk; once at reaches kImageCapacity - 1, the
            // loop stops adding chunks.
            at += size + random() % 0x18000;
        }
        Check(shape, random);
    }
}

}  // namespace

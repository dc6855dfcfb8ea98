// Frames into pictures: row order, row padding, YUY2's shared chroma and short buffers.
#include "frame_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct DecodeCase {
    const char *name;
    FrameLayout layout;
    std::vector<uint8_t> data;
    std::vector<uint8_t> bgr;  // top row first; empty when the frame must be refused
};

// 2 x 2 pictures: top row blue, red; bottom row green, white.
const DecodeCase kCases[] = {
    {"RGB32 bottom-up",
     {FramePixels::Rgb32, 2, 2, false, 0},
     {0, 255, 0, 0, 255, 255, 255, 0, 255, 0, 0, 0, 0, 0, 255, 0},
     {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255}},
    {"RGB32 top-down",
     {FramePixels::Rgb32, 2, 2, true, 0},
     {255, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 255, 0},
     {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255}},
    // Rows of 6 bytes padded to 8.
    {"RGB24 padded rows",
     {FramePixels::Rgb24, 2, 2, false, 0},
     {0, 255, 0, 255, 255, 255, 9, 9, 255, 0, 0, 0, 0, 255, 9, 9},
     {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255}},
    // Studio-range white, black, and a pair sharing the chroma of pure red (Y 82, U 90, V 240).
    {"YUY2 top-down whatever the sign",
     {FramePixels::Yuy2, 2, 2, false, 0},
     {235, 128, 16, 128, 82, 90, 82, 240},
     {255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 255}},
    // A surface 4 pixels wide showing the 2 on the left.
    {"RGB32 rows wider than the picture",
     {FramePixels::Rgb32, 2, 2, true, 4},
     {255, 0, 0, 0, 0, 0, 255, 0, 7, 7, 7, 0, 7, 7, 7, 0,
      0, 255, 0, 0, 255, 255, 255, 0, 7, 7, 7, 0, 7, 7, 7, 0},
     {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 255}},
    {"buffer a row short", {FramePixels::Rgb32, 2, 2, false, 0}, std::vector<uint8_t>(8), {}},
    {"no size", {FramePixels::Rgb24, 0, 2, false, 0}, std::vector<uint8_t>(16), {}},
    {"YUY2 of an odd width", {FramePixels::Yuy2, 3, 1, false, 0}, std::vector<uint8_t>(6), {}},
};

TEST(FrameImage, DecodesEachLayoutTopRowFirst)
{
    for (const DecodeCase &c : kCases) {
        SCOPED_TRACE(c.name);
        FrameImage image;
        const bool decoded = DecodeFrame(c.layout, c.data.data(), c.data.size(), image);
        EXPECT_EQ(decoded, !c.bgr.empty());
        if (!decoded)
            continue;
        EXPECT_EQ(image.width, c.layout.width);
        EXPECT_EQ(image.height, c.layout.height);
        ASSERT_EQ(image.bgr.size(), c.bgr.size());
        for (size_t i = 0; i < c.bgr.size(); ++i)
            EXPECT_NEAR(image.bgr[i], c.bgr[i], 2) << "byte " << i;
    }
}

}  // namespace

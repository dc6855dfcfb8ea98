// A video frame as a plain picture: uncompressed RGB and YUY2 frames turned into rows of BGR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class FramePixels { Rgb32, Rgb24, Yuy2 };

// How a frame lies in its buffer: RGB rows padded to four bytes, bottom row first unless
// topDown; YUY2 rows of two bytes a pixel, top row first. A buffer's rows may hold more pixels
// than the picture is wide (rowPixels, 0 for none more), as renderers' surfaces do.
struct FrameLayout {
    FramePixels pixels;
    int32_t width;
    int32_t height;
    bool topDown;
    int32_t rowPixels;
};

// Top row first, three bytes a pixel (blue, green, red), rows without padding.
struct FrameImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgr;
};

// Bytes one row of the layout takes in the frame's buffer.
size_t FrameStride(const FrameLayout &layout);
// The picture of a frame; false when the layout has no size or the buffer is too short for it.
bool DecodeFrame(const FrameLayout &layout, const uint8_t *data, size_t size, FrameImage &image);

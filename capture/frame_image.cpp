// Uncompressed frames into BGR pictures: RGB rows reordered, YUY2 read as studio-range BT.601.
#include "frame_image.h"

namespace {

uint8_t Clamp(int value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Fixed point with 8 fractional bits, rounded, as the studio range's 16..235 luma and
// 16..240 chroma stretch to 0..255.
void YuvToBgr(int y, int u, int v, uint8_t *bgr)
{
    const int c = 298 * (y - 16), d = u - 128, e = v - 128;
    bgr[0] = Clamp((c + 516 * d + 128) >> 8);
    bgr[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
    bgr[2] = Clamp((c + 409 * e + 128) >> 8);
}

}  // namespace

size_t FrameStride(const FrameLayout &layout)
{
    const size_t pixels = size_t(layout.rowPixels > layout.width ? layout.rowPixels : layout.width);
    switch (layout.pixels) {
    case FramePixels::Rgb32:
        return pixels * 4;
    case FramePixels::Rgb24:
        return (pixels * 3 + 3) & ~size_t(3);
    case FramePixels::Yuy2:
        return pixels * 2;
    }
    return 0;
}

bool DecodeFrame(const FrameLayout &layout, const uint8_t *data, size_t size, FrameImage &image)
{
    // YUY2 comes in pixel pairs: an odd width would read past its rows.
    if (layout.width <= 0 || layout.height <= 0 || !data || (layout.pixels == FramePixels::Yuy2 && layout.width % 2))
        return false;
    const size_t stride = FrameStride(layout);
    if (size / stride < size_t(layout.height))
        return false;
    image.width = layout.width;
    image.height = layout.height;
    image.bgr.resize(size_t(layout.width) * 3 * size_t(layout.height));
    const bool bottomUp = layout.pixels != FramePixels::Yuy2 && !layout.topDown;
    for (int32_t y = 0; y < layout.height; ++y) {
        const uint8_t *row = data + stride * size_t(bottomUp ? layout.height - 1 - y : y);
        uint8_t *out = &image.bgr[size_t(y) * size_t(layout.width) * 3];
        for (int32_t x = 0; x < layout.width; ++x, out += 3) {
            if (layout.pixels == FramePixels::Yuy2) {
                // Two pixels share one U and one V: Y0 U Y1 V.
                const uint8_t *pair = row + size_t(x / 2) * 4;
                YuvToBgr(pair[x % 2 == 0 ? 0 : 2], pair[1], pair[3], out);
            } else {
                const uint8_t *pixel = row + size_t(x) * (layout.pixels == FramePixels::Rgb32 ? 4 : 3);
                out[0] = pixel[0];
                out[1] = pixel[1];
                out[2] = pixel[2];
            }
        }
    }
    return true;
}

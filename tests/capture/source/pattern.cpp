// The test source's names, formats and its moving pattern with the frame counter.
#include "test_source.h"
#include "dshow_services.h"

// The two video source classes; the server's class table and the filter constructor pick between
// them by whether a preview pin is wanted.
const CLSID CLSID_VistrelTestSource = {0x6b0f1a52, 0x3c8e, 0x4d7a, {0x9e, 0x21, 0x5a, 0x4c, 0x7d, 0x3b, 0x9f, 0x10}};
const CLSID CLSID_VistrelTestSourceCaptureOnly = {
    0x6b0f1a52, 0x3c8e, 0x4d7a, {0x9e, 0x21, 0x5a, 0x4c, 0x7d, 0x3b, 0x9f, 0x11}};
const wchar_t kTestSourceName[] = L"Vistrel Test Source";
const wchar_t kTestSourceCaptureOnlyName[] = L"Vistrel Test Source (capture only)";

// Formats GetStreamCaps lists, by index. Frame intervals are in 100 ns units: 333333 is about 30
// frames a second, 666667 about 15 and 1000000 exactly 10.
const SourceFormat kCapabilities[8] = {
    {MEDIASUBTYPE_RGB32, 320, 240, 333333},   {MEDIASUBTYPE_RGB24, 320, 240, 333333},
    {MEDIASUBTYPE_YUY2, 320, 240, 333333},    {MEDIASUBTYPE_RGB32, 640, 480, 333333},
    {MEDIASUBTYPE_RGB32, 640, 480, 666667},   {MEDIASUBTYPE_YUY2, 640, 480, 1000000},
    {MEDIASUBTYPE_RGB24, 1280, 720, 333333},  {MEDIASUBTYPE_RGB32, 1920, 1080, 333333},
};

// Eight bars in RGB, ordered left to right before the shift; BarIndexAt chooses one for each
// column.
const BarColor kBarColors[8] = {
    {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0},
};

int BarIndexAt(LONG x, LONG width, uint32_t frame)
{
    // Each frame moves the bars by kBarShiftPerFrame columns, wrapping at the width. The offset is
    // reduced modulo the width and the width is added before subtracting, so the unsigned value
    // cannot wrap below zero. The wrapped column is then scaled to a bar from 0 to 7: for width
    // 320, a shifted column of 100 gives 100 * 8 / 320 = 2.
    uint64_t shifted = (uint64_t(x) + uint64_t(width) - (uint64_t(frame) * kBarShiftPerFrame) % uint64_t(width)) %
                       uint64_t(width);
    return int(shifted * 8 / uint64_t(width));
}

// Any subtype other than RGB32 and RGB24 counts as 16 bits per pixel, which is the YUY2 packing.
WORD BitCount(const GUID &subtype)
{
    if (subtype == MEDIASUBTYPE_RGB32)
        return 32;
    if (subtype == MEDIASUBTYPE_RGB24)
        return 24;
    return 16;
}

LONG Stride(const SourceFormat &format)
{
    // Rows are padded to a multiple of 4 bytes: RGB24 at width 322 needs 966 bytes and is rounded
    // up to 968, while RGB32 rows, and YUY2 rows at even widths, are already aligned.
    return (format.width * BitCount(format.subtype) / 8 + 3) & ~3;
}

DWORD ImageSize(const SourceFormat &format)
{
    // RGB32 at 320x240 gives 1280 * 240 = 307200 bytes.
    return DWORD(Stride(format)) * DWORD(format.height);
}

HRESULT MakeMediaType(const SourceFormat &format, AM_MEDIA_TYPE &type)
{
    type = AM_MEDIA_TYPE{};
    // The format block comes from CoTaskMemAlloc so that FreeMediaType can release it; the caller
    // owns the filled type and must free it.
    auto *info = static_cast<VIDEOINFOHEADER *>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (!info)
        return E_OUTOFMEMORY;
    *info = VIDEOINFOHEADER{};
    info->AvgTimePerFrame = format.frameInterval;
    // Bits per frame times frames per second: 307200 bytes * 8 * 10^7 / 333333 comes to about 73.7
    // million bits a second.
    info->dwBitRate = DWORD(uint64_t(ImageSize(format)) * 8 * 10000000 / uint64_t(format.frameInterval));
    BITMAPINFOHEADER &bitmap = info->bmiHeader;
    bitmap.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.biWidth = format.width;
    // A positive height marks an RGB bitmap as bottom-up, which is the row order Paint writes.
    bitmap.biHeight = format.height;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = BitCount(format.subtype);
    bitmap.biCompression = format.subtype == MEDIASUBTYPE_YUY2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : BI_RGB;
    bitmap.biSizeImage = ImageSize(format);
    type.majortype = MEDIATYPE_Video;
    type.subtype = format.subtype;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = ImageSize(format);
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof(VIDEOINFOHEADER);
    type.pbFormat = reinterpret_cast<BYTE *>(info);
    return S_OK;
}

bool ReadMediaType(const AM_MEDIA_TYPE &type, SourceFormat &format)
{
    // Only video types with a VIDEOINFOHEADER and one of the three subtypes pass. Then the bit
    // count and compression must match the subtype, width and height must be even and within their
    // limits, and the frame interval must be within its range. On false, format is left as it was.
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo || !type.pbFormat ||
        type.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    if (type.subtype != MEDIASUBTYPE_RGB32 && type.subtype != MEDIASUBTYPE_RGB24 && type.subtype != MEDIASUBTYPE_YUY2)
        return false;
    const auto *info = reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat);
    const BITMAPINFOHEADER &bitmap = info->bmiHeader;
    DWORD compression = type.subtype == MEDIASUBTYPE_YUY2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : BI_RGB;
    if (bitmap.biWidth < kMinWidth || bitmap.biWidth > kMaxWidth || bitmap.biWidth % 2 != 0 ||
        bitmap.biHeight < kMinHeight || bitmap.biHeight > kMaxHeight || bitmap.biHeight % 2 != 0 ||
        bitmap.biBitCount != BitCount(type.subtype) || bitmap.biCompression != compression)
        return false;
    REFERENCE_TIME interval = info->AvgTimePerFrame;
    if (interval < kMinFrameInterval || interval > kMaxFrameInterval)
        return false;
    format = {type.subtype, bitmap.biWidth, bitmap.biHeight, interval};
    return true;
}

namespace {

BYTE Clamp(int value)
{
    // Values below 0 become 0 and values above 255 become 255.
    return BYTE(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Studio-range BT.601, as YUY2 video is read.
void ToYuv(const BarColor &c, BYTE &y, BYTE &u, BYTE &v)
{
    // Coefficients are scaled by 256, and the 128 rounds the shift. White gives (220 * 255 + 128)
    // >> 8 = 219, plus 16 makes 235, the top of the studio range.
    y = Clamp(((66 * c.red + 129 * c.green + 25 * c.blue + 128) >> 8) + 16);
    u = Clamp(((-38 * c.red - 74 * c.green + 112 * c.blue + 128) >> 8) + 128);
    v = Clamp(((112 * c.red - 94 * c.green - 18 * c.blue + 128) >> 8) + 128);
}

BarColor PixelAt(const SourceFormat &format, LONG x, LONG y, uint32_t frame)
{
    // The top eighth of the picture shows the frame number in binary across kCounterBits cells,
    // most significant bit on the left, white for 1 and black for 0; the moving bars fill the
    // rest. The cell is computed in 64 bits so that x times the bit count cannot overflow.
    if (y < format.height / 8) {
        int cell = int(int64_t(x) * kCounterBits / format.width);
        bool set = (frame >> (kCounterBits - 1 - cell)) & 1u;
        return set ? BarColor{255, 255, 255} : BarColor{0, 0, 0};
    }
    return kBarColors[BarIndexAt(x, format.width, frame)];
}

// Writes the picture that colorAt(x, y) gives (top row first) into an image of the format.
template <typename ColorAt>
void Paint(const SourceFormat &format, BYTE *image, ColorAt colorAt)
{
    const LONG stride = Stride(format);
    const bool yuy2 = format.subtype == MEDIASUBTYPE_YUY2;
    const int bytes = BitCount(format.subtype) / 8;
    // image must hold ImageSize(format) bytes. Rows are indexed with the padded stride, and YUY2
    // is written top row first.
    for (LONG y = 0; y < format.height; ++y) {
        // RGB images are stored bottom row first.
        BYTE *row = image + stride * (yuy2 ? y : format.height - 1 - y);
        for (LONG x = 0; x < format.width; ++x) {
            BarColor c = colorAt(x, y);
            if (yuy2) {
                BYTE luma, u, v;
                ToYuv(c, luma, u, v);
                row[x * 2] = luma;
                // YUY2 packs two pixels as Y0 U Y1 V: each pixel's luma goes in its own even byte,
                // U is taken from the even pixel and V from the odd one, without averaging.
                row[x * 2 + 1] = x % 2 == 0 ? u : v;
            } else {
                BYTE *pixel = row + x * bytes;
                // RGB bytes are stored blue, green, red, and the fourth RGB32 byte is zeroed.
                pixel[0] = c.blue;
                pixel[1] = c.green;
                pixel[2] = c.red;
                if (bytes == 4)
                    pixel[3] = 0;
            }
        }
    }
}

}  // namespace

void DrawPattern(const SourceFormat &format, uint32_t frame, BYTE *image)
{
    // The frame number drives both the counter row and the bar shift, so consecutive frames differ
    // and each can be recognised.
    Paint(format, image, [&](LONG x, LONG y) { return PixelAt(format, x, y, frame); });
}

void DrawPicture(const SourceFormat &format, const uint8_t *bgr, BYTE *image)
{
    // bgr is read as a top-down, tightly packed buffer of width * height * 3 bytes in blue, green,
    // red order, and is converted to the target subtype and row order.
    Paint(format, image, [&](LONG x, LONG y) {
        const uint8_t *pixel = bgr + (size_t(y) * size_t(format.width) + size_t(x)) * 3;
        return BarColor{pixel[2], pixel[1], pixel[0]};
    });
}

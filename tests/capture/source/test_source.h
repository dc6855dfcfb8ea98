// The test video source: its class ids, names, formats and the moving pattern it draws.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>

// {6B0F1A52-3C8E-4D7A-9E21-5A4C7D3B9F10}: a capture pin and a preview pin.
extern const CLSID CLSID_VistrelTestSource;
// {6B0F1A52-3C8E-4D7A-9E21-5A4C7D3B9F11}: a capture pin only.
extern const CLSID CLSID_VistrelTestSourceCaptureOnly;
extern const wchar_t kTestSourceName[];
extern const wchar_t kTestSourceCaptureOnlyName[];

// Sizes and frame intervals (100 ns) the source offers.
constexpr LONG kMinWidth = 64, kMinHeight = 48, kMaxWidth = 1920, kMaxHeight = 1080;
constexpr REFERENCE_TIME kMinFrameInterval = 166667;   // 60 frames a second
constexpr REFERENCE_TIME kMaxFrameInterval = 10000000; // one a second

// For tests of a whole program's way out: the environment variable that names a file to which
// each filter, as it goes, appends a line, "with COM" when COM was still initialised on the thread
// of its last release, "after COM" when it was not.
constexpr char kReleaseLogVariable[] = "VISTREL_TEST_SOURCE_RELEASES";

struct SourceFormat {
    GUID subtype;  // MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24 or MEDIASUBTYPE_YUY2
    LONG width;
    LONG height;
    REFERENCE_TIME frameInterval;
};

// What the pins list as capabilities, in order: the default 320 x 240 at 30 frames a second in
// each subtype first, then other sizes and rates. Each also allows any size and rate in range.
extern const SourceFormat kCapabilities[8];

// The pattern: a band of 32 cells across the top eighth, white for the set bits of the frame
// number (most significant first), black for the clear ones; below it eight colour bars, each an
// eighth of the width, moved right by 4 pixels a frame and wrapping around.
constexpr int kCounterBits = 32;
constexpr int kBarShiftPerFrame = 4;
struct BarColor {
    uint8_t red, green, blue;
};
extern const BarColor kBarColors[8];
// The bar colour index of pixel column x in frame number frame.
int BarIndexAt(LONG x, LONG width, uint32_t frame);

WORD BitCount(const GUID &subtype);
// Bytes per row: RGB rows are padded to four bytes.
LONG Stride(const SourceFormat &format);
DWORD ImageSize(const SourceFormat &format);
// The format's media type with its VIDEOINFOHEADER, to be freed with FreeMediaType.
HRESULT MakeMediaType(const SourceFormat &format, AM_MEDIA_TYPE &type);
// Reads a media type the source can produce; false for any other.
bool ReadMediaType(const AM_MEDIA_TYPE &type, SourceFormat &format);
// Draws frame number frame into an image of the format (RGB bottom-up, YUY2 top-down).
void DrawPattern(const SourceFormat &format, uint32_t frame, BYTE *image);
// Writes a picture of the format's size (top row first, blue, green and red bytes) into an image.
void DrawPicture(const SourceFormat &format, const uint8_t *bgr, BYTE *image);

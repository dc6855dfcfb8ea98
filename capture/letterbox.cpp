// The letterbox arithmetic: the source's aspect ratio kept inside an area of any shape.
#include "letterbox.h"

namespace {

// a * b / c rounded to the nearest integer, for positive values.
int32_t ScaleRounded(int32_t a, int32_t b, int32_t c)
{
    return int32_t((int64_t(a) * b * 2 + c) / (int64_t(c) * 2));
}

}  // namespace

VideoRect LetterboxRect(const VideoRect &area, int32_t sourceWidth, int32_t sourceHeight)
{
    if (area.width <= 0 || area.height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return area;
    VideoRect shown = area;
    if (int64_t(area.width) * sourceHeight > int64_t(area.height) * sourceWidth) {
        // Wider than the source: bars left and right.
        shown.width = ScaleRounded(area.height, sourceWidth, sourceHeight);
        if (shown.width < 1)
            shown.width = 1;
        shown.left += (area.width - shown.width) / 2;
    } else {
        shown.height = ScaleRounded(area.width, sourceHeight, sourceWidth);
        if (shown.height < 1)
            shown.height = 1;
        shown.top += (area.height - shown.height) / 2;
    }
    return shown;
}

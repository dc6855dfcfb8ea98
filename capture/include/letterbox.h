// Where a picture of the source's shape sits in an area: centred, as large as fits, bars around it.
#pragma once

#include <cstdint>

struct VideoRect {
    int32_t left, top, width, height;
};

// The largest rectangle of the source's aspect ratio inside the area, centred (the two bars
// differ by at most a pixel), its sides rounded to the nearest pixel. The area itself when the
// area or the source has no size.
VideoRect LetterboxRect(const VideoRect &area, int32_t sourceWidth, int32_t sourceHeight);

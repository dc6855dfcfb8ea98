// Mouse arithmetic, in the device's counts: relative steps and absolute coordinates.
#pragma once

#include <cstddef>
#include <cstdint>

struct MouseStep {
    int8_t x, y;
};
// The relative reports for a movement of dx, dy: steps of at most 127 (or -128) per axis, the
// other axis's movement riding on the last step. Returns the number of steps written to steps
// (room for kMaxMouseSteps).
// A move spans at most 1536 counts across and 1280 down: 13 steps and 11 steps.
constexpr size_t kMaxMouseSteps = 32;
size_t SplitRelativeMove(int32_t dx, int32_t dy, MouseStep *steps);
// A fraction of the client area (0 to 1) as an absolute coordinate: fraction x 65536 / divisor,
// truncated, at most 65535.
uint16_t AbsoluteCoordinate(double fraction, int32_t divisor);
// With MapToVideo: a pixel of the video rectangle (offset 0 to extent - 1 along one axis) as an
// absolute coordinate on 0 to 65536 / divisor - 1: the middle of the pixel's share of the range,
// the first pixel at 0 and the last at the top, so that a target scaling the range onto its
// screen puts its pointer on the part of its screen the pixel shows, edges included.
uint16_t VideoCoordinate(int32_t offset, int32_t extent, int32_t divisor);

// Mouse arithmetic: relative movements split into report-sized steps, absolute coordinates.
#include "mouse_math.h"

namespace {

const int32_t kStepMax = 127;
const int32_t kStepMin = -128;
const double kAbsoluteScale = 65536.0;
const uint16_t kAbsoluteMax = 65535;

bool FitsStep(int32_t d)
{
    return d >= kStepMin && d <= kStepMax;
}

// Steps of d along one axis: full steps, then the rest (possibly 0).
size_t SplitAxis(int32_t d, bool alongX, MouseStep *steps)
{
    int32_t full = d > 0 ? kStepMax : kStepMin;
    int32_t count = d > 0 ? d / kStepMax : -d / -kStepMin;
    size_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        steps[n++] = alongX ? MouseStep{int8_t(full), 0} : MouseStep{0, int8_t(full)};
    int8_t rest = int8_t(d - full * count);
    steps[n++] = alongX ? MouseStep{rest, 0} : MouseStep{0, rest};
    return n;
}

}  // namespace

size_t SplitRelativeMove(int32_t dx, int32_t dy, MouseStep *steps)
{
    if (FitsStep(dx) && FitsStep(dy)) {
        steps[0] = MouseStep{int8_t(dx), int8_t(dy)};
        return 1;
    }
    size_t n = 0;
    if (!FitsStep(dx)) {
        n = SplitAxis(dx, true, steps);
        if (FitsStep(dy)) {
            // A small vertical part rides on the last horizontal step instead of being lost.
            steps[n - 1].y = int8_t(dy);
            return n;
        }
    }
    size_t first = n;
    n += SplitAxis(dy, false, steps + n);
    if (first == 0)
        steps[n - 1].x = int8_t(dx);  // likewise a small horizontal part
    return n;
}

uint16_t AbsoluteCoordinate(double fraction, int32_t divisor)
{
    double scaled = fraction * kAbsoluteScale / divisor;
    // The right and bottom edges would give 65536, which the 16-bit field cannot carry.
    return scaled >= kAbsoluteMax ? kAbsoluteMax : scaled > 0 ? uint16_t(scaled) : 0;
}

uint16_t VideoCoordinate(int32_t offset, int32_t extent, int32_t divisor)
{
    const int64_t range = int64_t(kAbsoluteScale) / divisor;
    if (extent <= 1 || offset <= 0)
        return 0;
    // The edge pixels reach the range's ends, so the target's edges can be pointed at.
    if (offset >= extent - 1)
        return uint16_t(range - 1);
    // The middle of the pixel's share of the range.
    return uint16_t((2 * int64_t(offset) + 1) * range / (2 * int64_t(extent)));
}

// The letterbox arithmetic: 4:3, 16:10 and 16:9 sources in wide and tall areas.
#include "letterbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Text(const VideoRect &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

TEST(LetterboxRect, SourcesInWideAndTallAreas)
{
    // The wide area is wider than every source's shape and the tall area taller, so each source
    // gets bars on one axis only.
    const VideoRect wide{0, 0, 1280, 600}, tall{0, 0, 600, 900};
    // In the wide area the height fills: 600·4/3 = 800 wide, left (1280 − 800)/2 = 240. For 16:9,
    // 600·16/9 = 1066.7 rounds to 1067 and left is 213/2 = 106. In the tall area the width fills:
    // 600·9/16 = 337.5 gives 338, top (900 − 338)/2 = 281. The sliver's exact width, 64/1080 of a
    // pixel, is below one, yet 1 is expected, centred at 499.
    struct Case {
        const char *name;
        VideoRect area;
        int32_t sourceWidth, sourceHeight;
        VideoRect shown;
    } cases[] = {
        {"4:3 in a wide area: bars left and right", wide, 640, 480, {240, 0, 800, 600}},
        {"16:10 in a wide area", wide, 1280, 800, {160, 0, 960, 600}},
        {"16:9 in a wide area, the width rounded", wide, 1920, 1080, {106, 0, 1067, 600}},
        {"4:3 in a tall area: bars above and below", tall, 640, 480, {0, 225, 600, 450}},
        {"16:10 in a tall area", tall, 1680, 1050, {0, 262, 600, 375}},
        {"16:9 in a tall area, the height rounded", tall, 1920, 1080, {0, 281, 600, 338}},
        {"16:9 in a 16:9 area: no bars", {0, 0, 1280, 720}, 1920, 1080, {0, 0, 1280, 720}},
        {"an area that does not start at the corner", {10, 20, 1280, 600}, 640, 480, {250, 20, 800, 600}},
        {"a source without a size fills the area", wide, 0, 480, wide},
        {"an area without a size stays as it is", {0, 0, 1280, -4}, 640, 480, {0, 0, 1280, -4}},
        {"a sliver of an area still shows a pixel", {0, 0, 1000, 1}, 64, 1080, {499, 0, 1, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(c.shown), Text(LetterboxRect(c.area, c.sourceWidth, c.sourceHeight))) << c.name;
}

// For every area up to 400 x 400 in steps: the picture fills one side, sits centred, and its
// other side is the source's shape to within half a pixel.
TEST(LetterboxRect, FillsOneSideCentredInTheSourcesShape)
{
    // Widths step by 9 and heights by 11, so odd and even sizes of many shapes are tried against
    // each source.
    const int32_t sources[][2] = {{640, 480}, {1680, 1050}, {1920, 1080}, {720, 576}};
    for (const auto &source : sources)
        for (int32_t width = 7; width <= 400; width += 9)
            for (int32_t height = 5; height <= 400; height += 11) {
                VideoRect r = LetterboxRect({3, 4, width, height}, source[0], source[1]);
                std::string name = std::to_string(source[0]) + "x" + std::to_string(source[1]) + " in " +
                                   std::to_string(width) + "x" + std::to_string(height);
                ASSERT_TRUE(r.width == width || r.height == height) << name;
                ASSERT_TRUE(r.width <= width && r.height <= height) << name;
                // Margins are measured from the area's corner (3, 4); the two margins on one axis
                // may differ by one pixel when the spare space is odd.
                int32_t before = r.left - 3, after = width - r.width - before;
                int32_t above = r.top - 4, below = height - r.height - above;
                ASSERT_TRUE(before >= 0 && above >= 0 && std::abs(after - before) <= 1 && std::abs(below - above) <= 1)
                    << name;
                // Twice the error of the rounded side, in units of the source's other side.
                int64_t error = r.width == width ? std::llabs(2 * int64_t(r.height) * source[0] - 2 * int64_t(width) * source[1])
                                                 : std::llabs(2 * int64_t(r.width) * source[1] - 2 * int64_t(height) * source[0]);
                // When the width fills, the exact height is width·sourceHeight/sourceWidth, so
                // |2·height·sourceWidth − 2·width·sourceHeight| ≤ sourceWidth means within half a
                // pixel; doubling keeps it in integers.
                int64_t unit = r.width == width ? source[0] : source[1];
                // A side of one pixel is exempt, since that minimum can be more than half a pixel
                // from the exact size.
                ASSERT_TRUE(error <= unit || (r.width == 1 || r.height == 1)) << name;
            }
}

}  // namespace

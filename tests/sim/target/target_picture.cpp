// The simulated target drawn into a frame and read back from the frame's pixels alone.
#include "target_picture.h"
#include "target_font.h"

#include <algorithm>
#include <cstdio>

namespace simtarget {
namespace {

// Colours are given red first here; Put writes the three bytes in the picture's blue, green, red
// order.
struct Color {
    uint8_t red, green, blue;
};
// The colours can be told apart by channel alone. ReadCell counts a pixel as ink when its green
// exceeds 128, which of these only kInk passes. IsPointer wants strong red with weak green and
// blue, which only kPointer passes.
const Color kInk = {255, 255, 255}, kStatusPaper = {0, 0, 0}, kTextPaper = {16, 32, 112}, kPointer = {255, 0, 0};

// Cells of the font grid: a glyph and a blank column and row, magnified so that a 320-pixel
// frame holds 26 columns.
struct Grid {
    int32_t scale, cellWidth, cellHeight, columns, rows;
};

// Scale is one picture pixel for each 160 of width, at least 1. For 320 x 240 this gives scale 2,
// cells 12 x 16, 26 columns and 15 rows, the first row being the status line. For 640 x 480 it
// gives scale 4, cells 24 x 32, and again 26 x 15.
Grid GridOf(int32_t width, int32_t height)
{
    Grid grid;
    grid.scale = std::max(1, width / 160);
    grid.cellWidth = (kGlyphWidth + 1) * grid.scale;
    grid.cellHeight = (kGlyphHeight + 1) * grid.scale;
    grid.columns = width / grid.cellWidth;
    grid.rows = height / grid.cellHeight;
    return grid;
}

// Pixels outside the picture are skipped, so a cross near an edge is clipped rather than written
// out of range.
void Put(Picture &picture, int32_t x, int32_t y, Color c)
{
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return;
    uint8_t *pixel = &picture.bgr[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
    pixel[0] = c.blue;
    pixel[1] = c.green;
    pixel[2] = c.red;
}

void Fill(Picture &picture, int32_t top, int32_t bottom, Color c)
{
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            Put(picture, x, y, c);
}

// Characters past the last grid column are dropped, and characters without a glyph leave the cell
// as paper. Each lit glyph bit becomes a scale x scale block, while the cell's extra column and
// row stay paper to space the glyphs.
void DrawText(Picture &picture, const Grid &grid, int32_t row, const std::string &text)
{
    for (size_t column = 0; column < text.size() && int32_t(column) < grid.columns; ++column) {
        const uint8_t *glyph = Glyph(text[column]);
        if (!glyph)
            continue;
        for (int gx = 0; gx < kGlyphWidth; ++gx)
            for (int gy = 0; gy < kGlyphHeight; ++gy)
                if (glyph[gx] >> gy & 1)
                    for (int32_t dy = 0; dy < grid.scale; ++dy)
                        for (int32_t dx = 0; dx < grid.scale; ++dx)
                            Put(picture, int32_t(column) * grid.cellWidth + gx * grid.scale + dx,
                                row * grid.cellHeight + gy * grid.scale + dy, kInk);
    }
}

// The text as the screen shows it: a row for each line, long lines wrapped at the last column.
std::vector<std::string> Rows(const Screen &screen, int32_t columns)
{
    // Starting with one empty row means empty text still yields one row.
    std::vector<std::string> rows(1);
    for (uint32_t i = 0; i < screen.length; ++i) {
        if (screen.text[i] == '\n') {
            rows.emplace_back();
            continue;
        }
        // A row wraps only when another character arrives, so a full row followed by '\n' makes no
        // blank row. Example: 95 printable characters in 26 columns give rows of 26, 26, 26 and
        // 17, the last starting at character 78.
        if (int32_t(rows.back().size()) == columns)
            rows.emplace_back();
        rows.back() += screen.text[i];
    }
    return rows;
}

// The middle of the picture's share of a target pixel.
int32_t Scaled(int32_t at, int32_t picture, int32_t target)
{
    // Maps target pixel at to the centre of its span in the picture, rounding down. Example: 5 of
    // 320 into 1280 gives 11 * 1280 / 640 = 22, and 319 of 320 into 640 gives 639.
    return int32_t((2 * int64_t(at) + 1) * picture / (2 * int64_t(target)));
}

// Samples the middle of each scaled glyph pixel and rebuilds the column bytes the way Glyph stores
// them. It then returns the first glyph that matches; a pattern that matches none reads as '?'.
// Cells lie inside the picture because GridOf counts only whole cells.
char ReadCell(const Picture &picture, const Grid &grid, int32_t row, int32_t column)
{
    uint8_t seen[kGlyphWidth] = {};
    for (int gx = 0; gx < kGlyphWidth; ++gx)
        for (int gy = 0; gy < kGlyphHeight; ++gy) {
            const int32_t x = column * grid.cellWidth + gx * grid.scale + grid.scale / 2;
            const int32_t y = row * grid.cellHeight + gy * grid.scale + grid.scale / 2;
            if (picture.bgr[(size_t(y) * size_t(picture.width) + size_t(x)) * 3 + 1] > 128)
                seen[gx] = uint8_t(seen[gx] | 1 << gy);
        }
    for (char c = kFirstGlyph; c <= kLastGlyph; ++c)
        if (std::equal(seen, seen + kGlyphWidth, Glyph(c)))
            return c;
    return '?';
}

std::string ReadRow(const Picture &picture, const Grid &grid, int32_t row)
{
    std::string text;
    for (int32_t column = 0; column < grid.columns; ++column)
        text += ReadCell(picture, grid, row, column);
    // Drops trailing spaces. For an all-blank row the search gives npos, and npos + 1 wraps to 0,
    // so the result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

bool IsPointer(const uint8_t *bgr)
{
    // Channels are blue, green, red: strong red with weak green and blue matches kPointer but not
    // ink or either paper.
    return bgr[2] > 200 && bgr[1] < 80 && bgr[0] < 80;
}

}  // namespace

void DrawScreen(const Screen &screen, uint32_t frame, uint32_t captureMillis, Picture &picture)
{
    // The picture's width and height are kept and its pixels are rebuilt from zero, so earlier
    // content is gone.
    picture.bgr.assign(size_t(picture.width) * size_t(picture.height) * 3, 0);
    const Grid grid = GridOf(picture.width, picture.height);
    Fill(picture, 0, grid.cellHeight, kStatusPaper);
    Fill(picture, grid.cellHeight, picture.height, kTextPaper);
    char status[32];
    snprintf(status, sizeof status, "F%07u T%08u %c%c%c", frame % 10000000u, captureMillis % 100000000u,
             screen.buttons & 0x01 ? 'L' : '-', screen.buttons & 0x04 ? 'M' : '-', screen.buttons & 0x02 ? 'R' : '-');
    DrawText(picture, grid, 0, status);
    const std::vector<std::string> rows = Rows(screen, grid.columns);
    // Only the newest rows that fit below the status line are drawn. Example: 41 rows at 320 x 240
    // leave room for 14, so rows 27 to 40 are shown.
    const size_t shown = std::min(rows.size(), size_t(std::max(grid.rows - 1, 0)));
    for (size_t i = 0; i < shown; ++i)
        DrawText(picture, grid, int32_t(1 + i), rows[rows.size() - shown + i]);
    const int32_t x = Scaled(screen.x, picture.width, screen.width), y = Scaled(screen.y, picture.height, screen.height);
    // Each arm reaches 3 * scale pixels either side of the centre, so the cross grows with the
    // frame.
    for (int32_t d = -3 * grid.scale; d <= 3 * grid.scale; ++d) {
        Put(picture, x + d, y, kPointer);
        Put(picture, x, y + d, kPointer);
    }
}

Reading ReadPicture(const Picture &picture)
{
    Reading reading;
    // A picture with no area or too few bytes reads as nothing: no status, no lines and no
    // pointer.
    if (picture.width <= 0 || picture.height <= 0 || picture.bgr.size() < size_t(picture.width) * picture.height * 3)
        return reading;
    const Grid grid = GridOf(picture.width, picture.height);
    if (grid.rows > 0) {
        const std::string status = ReadRow(picture, grid, 0);
        char buttons[4] = {};
        // The status counts only when all three fields scan. A button letter not in its place
        // leaves that button's bit clear.
        reading.status = sscanf(status.c_str(), "F%7u T%8u %3c", &reading.frame, &reading.captureMillis, buttons) == 3;
        reading.buttons = uint8_t((buttons[0] == 'L' ? 0x01 : 0) | (buttons[1] == 'M' ? 0x04 : 0) |
                                  (buttons[2] == 'R' ? 0x02 : 0));
    }
    for (int32_t row = 1; row < grid.rows; ++row)
        reading.lines.push_back(ReadRow(picture, grid, row));
    // The cross's centre is where its two arms meet: the column and the row with the most red.
    std::vector<int32_t> columns(size_t(picture.width), 0), rows(size_t(picture.height), 0);
    // Each red pixel counts towards its column and its row. The horizontal arm fills one row and
    // the vertical arm one column, so those two win even when an edge clips the arms.
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            if (IsPointer(&picture.bgr[(size_t(y) * size_t(picture.width) + size_t(x)) * 3])) {
                ++columns[size_t(x)];
                ++rows[size_t(y)];
                reading.pointerSeen = true;
            }
    // max_element returns the first maximum. With no red pixel, both coordinates stay 0 and
    // pointerSeen stays false.
    reading.pointerX = int32_t(std::max_element(columns.begin(), columns.end()) - columns.begin());
    reading.pointerY = int32_t(std::max_element(rows.begin(), rows.end()) - rows.begin());
    return reading;
}

}  // namespace simtarget

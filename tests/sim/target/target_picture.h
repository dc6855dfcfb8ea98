// How a captured frame shows the simulated target, and how a test reads it back from the pixels
// alone: a status line (frame number, capture time, buttons held), the typed text in a fixed
// 5 x 7 font, and a red cross on the pointer.
#pragma once

#include "target_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simtarget {

// Top row first, three bytes a pixel (blue, green, red), rows without padding.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgr;
};

// Draws the screen into picture (its size kept), scaled from the target's size to the picture's.
void DrawScreen(const Screen &screen, uint32_t frame, uint32_t captureMillis, Picture &picture);

// What a frame shows, read from its pixels.
struct Reading {
    bool status = false;  // the status line was read
    uint32_t frame = 0;
    uint32_t captureMillis = 0;
    uint8_t buttons = 0;
    std::vector<std::string> lines;  // the text area's rows, top first, trailing blanks dropped
    bool pointerSeen = false;
    int32_t pointerX = 0, pointerY = 0;  // in picture pixels: the centre of the cross
};
Reading ReadPicture(const Picture &picture);

}  // namespace simtarget

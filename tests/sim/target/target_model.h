// A simulated target computer: what its screen shows as the TEV's keyboard and mouse reports
// reach it (a line of typed text and a pointer), with the screen's past kept for a capture delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

namespace simtarget {

constexpr size_t kTextCapacity = 1024;  // the oldest characters go first

// The target's screen at one moment; plain data, so that it may cross module boundaries.
struct Screen {
    int32_t width = 320;
    int32_t height = 240;
    int32_t x = 0, y = 0;  // the pointer, in target pixels
    uint8_t buttons = 0;   // 0x01 left, 0x02 right, 0x04 middle
    uint32_t length = 0;   // of text; '\n' where Enter was typed
    char text[kTextCapacity] = {};
};

struct Settings {
    int32_t width = 320;
    int32_t height = 240;
    // Absolute reports run from 0 to range - 1 across the screen; the program's range with
    // "Switch OS" off, as at start.
    int32_t absoluteRange = 32768;
    int64_t delayMicros = 0;  // what a capture shows lags the target by this much
};

// Microseconds of the process's steady clock, the time base of the model.
int64_t Now();

class Model {
public:
    // A fresh screen: no text, the pointer at the top-left corner, nothing held.
    void Reset(const Settings &settings);
    // One packet as the host writes it to the TEV (command byte first); other commands are ignored.
    void Take(const uint8_t *packet, size_t length, int64_t now);
    // The screen as it was at time, the most recent state if nothing older is kept.
    Screen At(int64_t time) const;
    // The screen a capture shows at time now: as it was the settings' delay before.
    Screen Captured(int64_t now) const;

private:
    void Keyboard(const uint8_t *report);
    void Type(uint8_t usage, bool shifted);
    void Keep(int64_t now);

    mutable std::mutex lock;
    Settings settings;
    Screen screen;
    uint8_t held[6] = {};
    std::deque<std::pair<int64_t, Screen>> history;  // each change with its time, oldest first
};

}  // namespace simtarget

// The simulated target's screen as the TEV's reports change it.
#include "target_model.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace simtarget {
namespace {

constexpr uint8_t kKeyboardReport = 0x0E, kRelativeMouse = 0x0F, kAbsoluteMouse = 0x10;
constexpr uint8_t kShift = 0x22, kShortcutModifiers = 0xDD;  // Ctrl, Alt and GUI, either side
constexpr uint8_t kUsageEnter = 0x28, kUsageBackspace = 0x2A, kUsageKeypadEnter = 0x58;
// How long the past is kept for a capture delay, beyond any delay tests use.
constexpr int64_t kHistoryMicros = 2000000;

// What a US keyboard types, from usage 0x04 (A) to 0x38 (slash), then the keypad from 0x54
// (keypad slash, Num Lock on); 0 for keys that type nothing.
constexpr uint8_t kFirstUsage = 0x04, kFirstKeypadUsage = 0x54;
const char kPlain[] = "abcdefghijklmnopqrstuvwxyz1234567890\0\0\0\0 -=[]\\\0;'`,./";
const char kShifted[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()\0\0\0\0 _+{}|\0:\"~<>?";
const char kKeypad[] = "/*-+\0001234567890.";

char Character(uint8_t usage, bool shifted)
{
    const size_t mainKeys = sizeof kPlain - 1, keypadKeys = sizeof kKeypad - 1;
    if (usage >= kFirstUsage && usage < kFirstUsage + mainKeys)
        return (shifted ? kShifted : kPlain)[usage - kFirstUsage];
    if (usage >= kFirstKeypadUsage && usage < kFirstKeypadUsage + keypadKeys)
        return kKeypad[usage - kFirstKeypadUsage];
    return 0;
}

int32_t Clamp(int32_t value, int32_t extent)
{
    return std::min(std::max(value, 0), extent - 1);
}

}  // namespace

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Model::Reset(const Settings &given)
{
    std::lock_guard<std::mutex> hold(lock);
    settings = given;
    screen = Screen();
    screen.width = settings.width;
    screen.height = settings.height;
    std::fill(std::begin(held), std::end(held), uint8_t(0));
    history.clear();
    history.emplace_back(Now(), screen);
}

void Model::Take(const uint8_t *packet, size_t length, int64_t now)
{
    if (length < 8)
        return;
    std::lock_guard<std::mutex> hold(lock);
    switch (packet[0]) {
    case kKeyboardReport:
        if (length < 9)
            return;
        Keyboard(packet + 1);
        break;
    case kRelativeMouse:
        screen.buttons = packet[1];
        screen.x = Clamp(screen.x + int8_t(packet[2]), screen.width);
        screen.y = Clamp(screen.y + int8_t(packet[3]), screen.height);
        break;
    case kAbsoluteMouse: {
        const int32_t x = packet[2] | packet[3] << 8, y = packet[4] | packet[5] << 8;
        screen.buttons = packet[1];
        screen.x = Clamp(int32_t(int64_t(x) * screen.width / settings.absoluteRange), screen.width);
        screen.y = Clamp(int32_t(int64_t(y) * screen.height / settings.absoluteRange), screen.height);
        break;
    }
    default:
        return;
    }
    Keep(now);
}

// A key types when it appears in the report; held, it does not type again.
void Model::Keyboard(const uint8_t *report)
{
    const uint8_t modifiers = report[0];
    const uint8_t *keys = report + 2;
    for (int i = 0; i < 6; ++i)
        if (keys[i] && std::find(std::begin(held), std::end(held), keys[i]) == std::end(held) &&
            !(modifiers & kShortcutModifiers))
            Type(keys[i], (modifiers & kShift) != 0);
    std::copy(keys, keys + 6, held);
}

void Model::Type(uint8_t usage, bool shifted)
{
    if (usage == kUsageBackspace) {
        if (screen.length)
            --screen.length;
        return;
    }
    const char typed = usage == kUsageEnter || usage == kUsageKeypadEnter ? '\n' : Character(usage, shifted);
    if (!typed)
        return;
    if (screen.length == kTextCapacity) {
        memmove(screen.text, screen.text + 1, kTextCapacity - 1);
        --screen.length;
    }
    screen.text[screen.length++] = typed;
}

void Model::Keep(int64_t now)
{
    history.emplace_back(now, screen);
    // The newest state older than the horizon stays: it is what the horizon shows.
    while (history.size() > 1 && history[1].first < now - kHistoryMicros)
        history.pop_front();
}

Screen Model::At(int64_t time) const
{
    std::lock_guard<std::mutex> hold(lock);
    auto later = std::upper_bound(history.begin(), history.end(), time,
                                  [](int64_t t, const std::pair<int64_t, Screen> &kept) { return t < kept.first; });
    return later == history.begin() ? (history.empty() ? screen : history.front().second) : std::prev(later)->second;
}

Screen Model::Captured(int64_t now) const
{
    int64_t delay;
    {
        std::lock_guard<std::mutex> hold(lock);
        delay = settings.delayMicros;
    }
    return At(now - delay);
}

}  // namespace simtarget

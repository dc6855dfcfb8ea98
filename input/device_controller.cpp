// The input-forwarding object: keyboard reports, key code texts, hot keys and the device services.
#include "device_tools.h"
#include "input.h"
#include "input_jobs.h"
#include "input_modes.h"
#include "key_tables.h"
#include "support.h"

#include <algorithm>
#include <cstring>

int32_t g_absoluteMode = 1;
int32_t g_switchOs = 0;
InputOptions g_inputOptions = {1, 1, 0};
uint32_t g_typeDelayMs = 100;
void (*g_inputLost)() = [] {};

void SetAbsoluteMode(int32_t on)
{
    g_absoluteMode = on;
}

int32_t AbsoluteMode()
{
    return g_absoluteMode;
}

void SetSwitchOs(int32_t on)
{
    g_switchOs = on;
}

int32_t SwitchOs()
{
    return g_switchOs;
}

void SetInputOptions(const InputOptions &options)
{
    g_inputOptions = options;
}

const InputOptions &CurrentInputOptions()
{
    return g_inputOptions;
}

void SetTypeDelayMs(uint32_t delayMs)
{
    g_typeDelayMs = delayMs;
}

void SetInputLost(void (*lost)())
{
    g_inputLost = lost;
}

namespace {

const unsigned kLogLevel = 4;
const uint32_t kHotKeyHoldMs = 100;
const char kOpenTag[] = "vistrel";

// Virtual keys of the modifiers.
enum : int {
    kVkLeftWin = 0x5B,
    kVkRightWin = 0x5C,
    kVkLeftShift = 0xA0,
    kVkRightShift = 0xA1,
    kVkLeftCtrl = 0xA2,
    kVkRightCtrl = 0xA3,
    kVkLeftAlt = 0xA4,
    kVkRightAlt = 0xA5,
    kVkShift = 0x10,
    kVkCtrl = 0x11,
    kVkAlt = 0x12,
    kVkPrintScreen = 0x2C,
};
const unsigned kRightShiftScan = 0x36;
const uint8_t kPrintScreenUsage = 0x46;

// Shift is read as it is now; Ctrl and Windows as they were for the message being handled.
struct ModifierSource {
    uint8_t bit;
    int virtualKey;
    bool now;
};
const ModifierSource kModifierSources[] = {
    {kModLeftShift, kVkLeftShift, true}, {kModRightShift, kVkRightShift, true},
    {kModLeftCtrl, kVkLeftCtrl, false},  {kModRightCtrl, kVkRightCtrl, false},
    {kModLeftWin, kVkLeftWin, false},    {kModRightWin, kVkRightWin, false},
};

// The keys KeyStates keeps, bit i for entry i: those above, Alt, and the shortcut scan's.
const int kStateKeys[] = {kVkLeftShift, kVkRightShift, kVkLeftCtrl, kVkRightCtrl, kVkLeftWin, kVkRightWin,
                          kVkLeftAlt,   kVkRightAlt,   kVkShift,    kVkCtrl,      kVkAlt};
static_assert(sizeof kStateKeys / sizeof kStateKeys[0] <= 16, "a bit each in KeyStates");

void ClearKeys(uint8_t *report)
{
    memset(report + 2, 0, kReportSize - 2);
}

bool HasScanCode(intptr_t lparam)
{
    return ((lparam >> 16) & 0xFF) != 0;
}

// The modifier bit of the key a message is for, by its side: the Windows keys and the sided
// virtual keys by themselves, right Ctrl and Alt by the extended-key bit, right Shift by its scan
// code, the left one when lparam does not tell. 0 for keys that are no modifier.
uint8_t ModifierOfKey(unsigned virtualKey, intptr_t lparam)
{
    bool extended = (lparam >> 24) & 1;
    switch (virtualKey) {
    case kVkLeftWin:
        return kModLeftWin;
    case kVkRightWin:
        return kModRightWin;
    case kVkShift:
        return (unsigned(lparam >> 16) & 0xFF) == kRightShiftScan ? kModRightShift : kModLeftShift;
    case kVkCtrl:
        return extended ? kModRightCtrl : kModLeftCtrl;
    case kVkAlt:
        return extended ? kModRightAlt : kModLeftAlt;
    case kVkLeftShift:
        return kModLeftShift;
    case kVkRightShift:
        return kModRightShift;
    case kVkLeftCtrl:
        return kModLeftCtrl;
    case kVkRightCtrl:
        return kModRightCtrl;
    case kVkLeftAlt:
        return kModLeftAlt;
    case kVkRightAlt:
        return kModRightAlt;
    default:
        return 0;
    }
}

uint8_t UsageOfKey(unsigned virtualKey, intptr_t lparam)
{
    return g_inputOptions.everyKey ? UsageFromKeyMessage(virtualKey, lparam) : UsageFromVirtualKey(virtualKey);
}

}  // namespace

bool KeyStates::IsDown(int virtualKey, bool now) const
{
    for (size_t i = 0; i < sizeof kStateKeys / sizeof kStateKeys[0]; ++i)
        if (kStateKeys[i] == virtualKey)
            return ((now ? downNow : down) >> i) & 1;
    return false;
}

KeyStates ReadKeyStates()
{
    KeyStates states;
    for (size_t i = 0; i < sizeof kStateKeys / sizeof kStateKeys[0]; ++i) {
        if (g_inputPlatform.keyState(kStateKeys[i]) < 0)
            states.down = uint16_t(states.down | 1u << i);
        if (g_inputPlatform.asyncKeyState(kStateKeys[i]) < 0)
            states.downNow = uint16_t(states.downNow | 1u << i);
    }
    return states;
}

DeviceController::~DeviceController()
{
    Close();
}

int32_t DeviceController::Sent(int32_t result)
{
    // A report awaits no reply: it fails only when it cannot be written, the TEV gone.
    if (result != 0)
        MarkLost();
    return result;
}

int32_t DeviceController::SendKeyboard()
{
    keyboard_dirty = true;
    return Sent(tev_keyboard_hid(handle, keyboard_report));
}

int32_t DeviceController::KeyDown(uintptr_t wparam, intptr_t lparam, const KeyStates &states)
{
    if (g_inputOptions.rollover)
        return RolloverKey(wparam, lparam, true);
    ClearKeys(keyboard_report);
    for (const ModifierSource &m : kModifierSources)
        if (states.IsDown(m.virtualKey, m.now))
            keyboard_report[0] |= m.bit;
    unsigned key = unsigned(wparam & 0xFFFF);
    // The key's own side where the message tells it; the states above may not.
    if (g_inputOptions.everyKey && (HasScanCode(lparam) || key == kVkLeftWin || key == kVkRightWin))
        keyboard_report[0] |= ModifierOfKey(key, lparam);
    keyboard_report[2] = UsageOfKey(key, lparam);
    int32_t result = SendKeyboard();
    // Which key was pressed stays out of the log: operators type passwords. The line after the
    // report, which it would only delay.
    g_log.Log(kLogLevel, "kbPack press");
    return result;
}

int32_t DeviceController::RolloverKey(uintptr_t wparam, intptr_t lparam, bool down)
{
    unsigned key = unsigned(wparam & 0xFFFF);
    uint8_t *keys = keyboard_report + 2, *end = keyboard_report + kReportSize;
    if (uint8_t modifier = ModifierOfKey(key, lparam)) {
        keyboard_report[0] = uint8_t(down ? keyboard_report[0] | modifier : keyboard_report[0] & ~modifier);
    } else if (uint8_t usage = UsageOfKey(key, lparam)) {
        uint8_t *held = std::find(keys, end, usage);
        uint8_t *free = std::find(keys, end, uint8_t(0));
        // A seventh key is left out; a repeated press is there already.
        if (down && held == end && free != end)
            *free = usage;
        if (!down && held != end) {
            std::copy(held + 1, end, held);
            end[-1] = 0;
        }
    }
    int32_t result = SendKeyboard();
    g_log.Log(kLogLevel, down ? "kbPack press" : "kbPack release");
    return result;
}

int32_t DeviceController::HandleKey(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Hot key commands read no state.
    bool isKey = message == kMsgKeyDown || message == kMsgSysKeyDown || message == kMsgKeyUp;
    return HandleKey(message, wparam, lparam, isKey ? ReadKeyStates() : KeyStates());
}

int32_t DeviceController::HandleKey(uint32_t message, uintptr_t wparam, intptr_t lparam, const KeyStates &states)
{
    if (!handle)
        return -1;
    switch (message) {
    case kMsgKeyDown:
        return KeyDown(wparam, lparam, states);
    case kMsgSysKeyDown: {
        if (g_inputOptions.rollover)  // the modifiers come from the key messages alone
            return KeyDown(wparam, lparam, states);
        if (states.IsDown(kVkLeftAlt, true))
            keyboard_report[0] |= kModLeftAlt;
        if (states.IsDown(kVkRightAlt, true))
            keyboard_report[0] |= kModRightAlt;
        const uint8_t modifiers = keyboard_report[0];
        int32_t result = KeyDown(wparam, lparam, states);
        g_log.Log(kLogLevel, "system key is %d", modifiers);  // after the report, as every line
        return result;
    }
    case kMsgKeyUp:
        // The platform keeps Print Screen's press for itself and shows only its release.
        if (g_inputOptions.everyKey && (wparam & 0xFFFF) == kVkPrintScreen &&
            std::find(keyboard_report + 2, keyboard_report + kReportSize, kPrintScreenUsage) ==
                keyboard_report + kReportSize)
            KeyDown(wparam, lparam, states);
        if (g_inputOptions.rollover)
            return RolloverKey(wparam, lparam, false);
        memset(keyboard_report, 0, kReportSize);
        return SendKeyboard();
    default:
        break;
    }
    const HotKey *hotKey = FindHotKey(message);
    if (!hotKey)
        return 0;
    memset(keyboard_report, 0, kReportSize);
    keyboard_report[0] = hotKey->modifier;
    keyboard_report[2] = hotKey->usage;
    return SendKeyboard();
}

InputJob DeviceController::TypingJob(std::vector<TypedKey> &&strokes)
{
    InputJob job;
    job.typing = true;
    for (const TypedKey &key : strokes) {
        if (!key.usage)
            ++job.skipped;
        else if (!key.leads)
            ++job.characters;
    }
    uint32_t delayMs = g_typeDelayMs;
    job.build = [strokes = std::move(strokes), delayMs](InputJob &built) {
        built.steps.reserve(2 * strokes.size());
        JobStep step = {JobStep::kKeyboard, {}, delayMs, 0, {}};
        for (size_t i = 0; i < strokes.size(); ++i) {
            const TypedKey &key = strokes[i];
            // A stroke without a key repeats the previous modifier, as the character table always did.
            if (key.usage) {
                step.report[0] = key.modifier;
                step.report[2] = key.usage;
            }
            built.steps.push_back(step);
            ClearKeys(step.report);
            // The very last release lets go of Shift too, so that nothing stays held on the target.
            if (i + 1 == strokes.size())
                step.report[0] = 0;
            if (key.usage && !key.leads)
                ++step.typed;
            built.steps.push_back(step);
        }
    };
    job.onCancel.push_back(JobStep{JobStep::kKeyboard, {}, 0, 0, {}});
    return job;
}

int32_t DeviceController::TypeText(const char *text)
{
    if (!handle)
        return -1;
    // The terminating zero is typed too: a press and a release without a key, no character.
    InputJob job = TypingJob(TypedStrokes(text));
    --job.skipped;
    RunInputJob(handle, std::move(job));
    return 1;
}

int32_t DeviceController::TypeCodePoints(const std::u32string &text, uint32_t *skipped)
{
    *skipped = 0;
    if (!handle)
        return -1;
    InputJob job = TypingJob(TypedStrokesOfCodePoints(text, skipped));
    job.skipped = *skipped;
    RunInputJob(handle, std::move(job));
    return 1;
}

void DeviceController::PressHotKey(uint32_t command)
{
    const HotKey *hotKey = FindHotKey(command);
    if (!hotKey)
        return;
    // Without a session nothing is sent, and the hold is kept all the same.
    if (handle)
        keyboard_dirty = true;
    memset(keyboard_report, 0, kReportSize);
    InputJob job;
    JobStep press = {JobStep::kKeyboard, {hotKey->modifier, 0, hotKey->usage}, kHotKeyHoldMs, 0, {}};
    JobStep release = {JobStep::kKeyboard, {}, 0, 0, {}};
    job.steps = {press, release};
    job.onCancel = {release};
    RunInputJob(handle, std::move(job));
}

int32_t DeviceController::SendKeyboardReport(const uint8_t report[kReportSize])
{
    if (!handle)
        return -1;
    FinishInputJobs();
    keyboard_dirty = true;
    return Sent(tev_keyboard_hid(handle, report));
}

void DeviceController::ReleaseAll()
{
    if (!handle || !g_inputOptions.noStuckInput)
        return;
    if (keyboard_dirty) {
        memset(keyboard_report, 0, kReportSize);
        tev_keyboard_hid(handle, keyboard_report);
        keyboard_dirty = false;
    }
    if (mouse_dirty) {
        memset(mouse_report, 0, kReportSize);
        tev_mouse_hid(handle, mouse_report);
        mouse_dirty = false;
    }
}

int32_t DeviceController::Open()
{
    handle = tev_open(kOpenTag);
    // Keys and buttons held when the last session ended were never let go there: the new one
    // starts with none.
    memset(keyboard_report, 0, kReportSize);
    memset(mouse_report, 0, kReportSize);
    keyboard_dirty = mouse_dirty = false;
    lost = false;
    if (!handle)
        return -1;
    char unused[TEV_VERSION_TEXT_MAX + 1] = {};
    tev_test(handle, unused);
    return 1;
}

int32_t DeviceController::Close()
{
    if (!handle)
        return -1;
    FinishInputJobs();
    ReleaseAll();
    tev_close(handle);
    handle = nullptr;
    lost = false;
    return 0;
}

void DeviceController::MarkLost()
{
    if (handle && !lost.exchange(true))
        g_inputLost();
}

bool DeviceController::CloseLost()
{
    if (!handle || !lost)
        return false;
    g_log.Log(kLogLevel, "TEV lost");
    Close();
    return true;
}

// The device services take the session from the worker: what it types is cancelled first.
int32_t DeviceController::SetLed(uint8_t led, uint8_t state)
{
    if (!handle)
        return -1;
    FinishInputJobs();
    return tev_led(handle, led, state);
}

int32_t DeviceController::Upgrade()
{
    if (!handle)
        return -1;
    FinishInputJobs();
    return tev_upgrade(handle);
}

int32_t DeviceController::GetVersion(char *text)
{
    if (!handle)
        return -1;
    FinishInputJobs();
    return tev_get_version(handle, text);
}

int32_t DeviceController::Query(uint32_t address, uint8_t *out, uint32_t selector)
{
    if (!handle)
        return 0;
    FinishInputJobs();
    uint8_t data[TEV_QUERY_DATA_MAX] = {};
    uint64_t length = 0;
    int32_t result = tev_query(handle, address, data, &length, uint8_t(selector));
    out[1] = 0;
    if (result != 0)
        return 0;
    out[0] = uint8_t(length);
    if (address == 0) {
        memcpy(out + 1, data, size_t(length));
        return 1;
    }
    size_t shown = length < kQueryTextBytes ? size_t(length) : kQueryTextBytes;
    static const char kDigits[] = "0123456789abcdef";
    char *text = reinterpret_cast<char *>(out + 1);
    for (size_t i = 0; i < shown; ++i) {
        *text++ = kDigits[data[i] >> 4];
        *text++ = kDigits[data[i] & 15];
        *text++ = ' ';
    }
    *text = '\0';
    return 1;
}

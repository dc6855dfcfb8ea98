// Input forwarding and device tools: keys, hot keys, key code texts and the mouse become TEV reports.
#pragma once

#include "tev.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Window messages and menu commands that reach input forwarding, numbered as Win32 numbers them
// (the Windows build checks each against <windows.h>).
enum : uint32_t {
    kMsgKeyDown = 0x0100,
    kMsgKeyUp = 0x0101,
    kMsgSysKeyDown = 0x0104,
    kMsgMouseMove = 0x0200,
    kMsgLButtonDown = 0x0201,
    kMsgLButtonUp = 0x0202,
    kMsgLButtonDblClk = 0x0203,
    kMsgRButtonDown = 0x0204,
    kMsgRButtonUp = 0x0205,
    kMsgRButtonDblClk = 0x0206,
    kMsgMButtonDown = 0x0207,
    kMsgMButtonUp = 0x0208,
    kMsgMButtonDblClk = 0x0209,
    kMsgMouseWheel = 0x020A,
};
enum : uint32_t {
    kCmdTestMouse = 32789,
    kCmdMouseToZero = 32790,
};

// Keyboard and mouse report bytes.
constexpr size_t kReportSize = 8;
enum : uint8_t {
    kModLeftCtrl = 0x01,
    kModLeftShift = 0x02,
    kModLeftAlt = 0x04,
    kModLeftWin = 0x08,
    kModRightCtrl = 0x10,
    kModRightShift = 0x20,
    kModRightAlt = 0x40,
    kModRightWin = 0x80,
};
enum : uint8_t { kButtonLeft = 0x01, kButtonRight = 0x02, kButtonMiddle = 0x04 };

// The USB keyboard usage of a virtual key, 0 for keys the target is not sent.
uint8_t UsageFromVirtualKey(unsigned virtualKey);
// The usage of a key message's key, lparam as delivered with it: by the key's place on the
// keyboard (scan code and extended-key bit), so that every key of an ISO or Japanese keyboard,
// keypad Enter and the keypad's cursor keys reach the target as their own keys; by
// UsageFromVirtualKey and a few more virtual keys (Print Screen, Application, F13 to F24, the
// ISO and Japanese keys) when lparam has no scan code the table knows.
uint8_t UsageFromKeyMessage(unsigned virtualKey, intptr_t lparam);

// One item of the "Hot Key" menu: a combination the operator's own system would keep.
struct HotKey {
    uint32_t command;
    const char *text;
    uint8_t modifier;
    uint8_t usage;  // 0: the modifier alone
};
// The hot key of a menu command, or nullptr.
const HotKey *FindHotKey(uint32_t command);

// How a character of a key code text is typed: left Shift or not, and its usage.
struct TypedKey {
    uint8_t modifier;
    uint8_t usage;  // 0: the character cannot be typed
    // A dead key: this stroke and the next type one character.
    bool leads = false;
};
TypedKey TypedKeyOf(char c);

// What input forwarding asks of the platform and of the window around it. The program's table
// holds the platform's calls; tests put tables and recorders of their own in its place.
struct InputPlatform {
    // Key states as GetKeyState (the state belonging to the message being handled) and
    // GetAsyncKeyState (the state now) give them: negative when the key is down.
    int16_t (*keyState)(int virtualKey);
    int16_t (*asyncKeyState)(int virtualKey);
    // Every pause of a hot key, typed report, key-pack row and mouse test.
    void (*pause)(uint32_t milliseconds);
    // The window's client area in pixels.
    void (*clientSize)(void *window, int32_t *width, int32_t *height);
};
extern InputPlatform g_inputPlatform;

// The key message's auto-repeat bit: set when the key was down before the message.
constexpr intptr_t kKeyRepeatBit = intptr_t(1) << 30;

// The states of the modifier keys (Shift, Ctrl, Alt and Windows, each side and either) that
// belong to one key message, read as it arrives: as the message's own (keyState) and as they
// are then (asyncKeyState). A message held back while typing runs is handled with these, not
// with the states of the moment it is handled.
struct KeyStates {
    uint16_t down = 0;     // bit i: the i-th modifier key down for the message
    uint16_t downNow = 0;  // bit i: down as the message arrived
    // Whether a modifier key was down; false for any other key.
    bool IsDown(int virtualKey, bool now) const;
};
KeyStates ReadKeyStates();

// The status bar under the video: its height in pixels and a line of text in it. Height 0 and
// no text until the shell connects its own status bar.
struct InputStatusBar {
    int32_t (*height)();
    void (*show)(const char *text);
};
extern InputStatusBar g_inputStatusBar;

// Choices past the classic console's behaviour, from the settings file's [Keyboard] section;
// each is on unless the file turns it off.
struct InputOptions {
    // NoStuckInput: every key and button let go on the target when the window loses the
    // keyboard focus or the mouse capture and before a session closes; the release of a key
    // pressed with Alt (WM_SYSKEYUP) sent like any other key's.
    int32_t noStuckInput;
    // EveryKey: keys are sent as UsageFromKeyMessage gives them, not only as UsageFromVirtualKey.
    int32_t everyKey;
    // Rollover (off unless the file turns it on): the report holds every key down, up to six,
    // and the modifiers, all as the key messages tell them; a release takes out its own key only.
    int32_t rollover;
};
extern InputOptions g_inputOptions;
// The pause after each report of typed text, in milliseconds (the setting Keyboard/TypeDelayMs,
// from kMinTypeDelayMs to kMaxTypeDelayMs): a typed report goes every g_typeDelayMs.
extern uint32_t g_typeDelayMs;
constexpr uint32_t kMinTypeDelayMs = 1;
constexpr uint32_t kMaxTypeDelayMs = 500;
// The most characters typed from the clipboard at once: about 6 minutes at the shortest delay.
constexpr size_t kMaxTypedCharacters = 100000;

// Mouse modes, toggled by the shell's commands: absolute positions rather than relative steps
// (the setting MouseSetting/AbsoluteMode), and absolute positions on 0 to 65535 rather than
// 0 to 32767 (never stored).
extern int32_t g_absoluteMode;
extern int32_t g_switchOs;
// MapToVideo (setting MouseSetting/MapToVideo, on unless the file turns it off): absolute
// positions map the rectangle the video is shown in, not the client area, onto the whole range,
// so that the target's pointer sits under the local one.
extern int32_t g_mapToVideo;

// The TEV gone (unplugged): a report it did not take, or the shell's word that it left the bus,
// marks the open session lost, and the first mark of a session calls g_inputLost on the thread
// that made it (the window's, or the worker's while typing). The shell connects it to a message
// of its own, on which the window's thread ends the session with DeviceController::CloseLost.
// Nothing until the shell connects it.
extern void (*g_inputLost)();

// A rectangle of the window's client area, in pixels.
struct InputRect {
    int32_t left, top, width, height;
};
// Where the window shows the video. The shell connects it to the video window's place; until
// then it is the client area above the status bar.
extern void (*g_inputVideoRect)(void *window, InputRect *rect);

// A run of reports with a pause after each: typed text, a hot key, a mouse test.
struct JobStep {
    enum Kind : uint8_t { kKeyboard, kMouse, kMouseAbsolute };
    Kind kind;
    // Keyboard: the report. Mouse: as tev_mouse_hid takes it. Absolute: buttons, x and y
    // little-endian, wheel.
    uint8_t report[kReportSize];
    uint32_t pauseMs;
    uint32_t typed;      // characters typed once this report has gone
    std::string status;  // shown in the status bar after the pause, when not empty
};
struct InputJob {
    std::vector<JobStep> steps;
    // When set, fills steps on the thread that runs the job, before its first report, so that a
    // long text's reports are not built on the window's thread. May throw std::bad_alloc: the
    // job then ends without a report.
    std::function<void(InputJob &)> build;
    // Sent at once, without pauses, when the job is cancelled after its first report: what
    // leaves nothing held (typing) or the pointer where the job would have left it.
    std::vector<JobStep> onCancel;
    // A typing job: the characters it types and those it leaves out, which the target layout
    // cannot type. Other jobs: 0 and 0.
    uint32_t characters = 0;
    uint32_t skipped = 0;
    bool typing = false;
};

// Jobs run on the caller's thread, the pauses through g_inputPlatform.pause, until a worker
// is started. Then they queue and run in order on the worker's thread, so that the window
// goes on answering; the worker calls wake on its own thread whenever there is progress or an
// end to show, and the window's thread then calls ShowInputJobs. The window's thread sends
// nothing itself while jobs are pending: it holds the operator's input until they end.
void StartInputWorker(void (*wake)());
// Cancels what runs and what is queued, and ends the worker.
void StopInputWorker();
void RunInputJob(tev_session *handle, InputJob &&job);
// True from the moment a job is queued until ShowInputJobs has shown its end.
bool InputJobsPending();
// Cancels the running job, which then sends its cancel reports, and every queued one.
void CancelInputJobs();
// CancelInputJobs, then waits until the worker has stopped sending.
void FinishInputJobs();
// Shows the running job's progress ("Typing 120/400") or how the last one ended; true when
// no job is pending any more.
bool ShowInputJobs();

// The program's one input-forwarding object. Without an open session every operation but Open
// sends nothing. Arguments named as in a window procedure take those of the message.
class DeviceController {
public:
    constexpr DeviceController() = default;
    DeviceController(const DeviceController &) = delete;
    DeviceController &operator=(const DeviceController &) = delete;
    ~DeviceController();

    // Keyboard: WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or a hot key command, with the modifier
    // states read now or those the message came with. -1 without a session, else the result of
    // the last report sent.
    int32_t HandleKey(uint32_t message, uintptr_t wparam, intptr_t lparam);
    int32_t HandleKey(uint32_t message, uintptr_t wparam, intptr_t lparam, const KeyStates &states);
    // The report for one pressed key with the modifiers of states; the caller holds a session.
    int32_t KeyDown(uintptr_t wparam, intptr_t lparam, const KeyStates &states);
    // Types text on the target, a press and a release per character with a pause after each,
    // ending with every key released; characters the target layout cannot type send a report
    // without a key and are counted apart. 1, or -1 without a session.
    int32_t TypeText(const char *text);
    // Types text given as code points (the clipboard's), as TypeText does, with line breaks as
    // Enter on every layout; characters the target layout cannot type are left out and
    // counted in *skipped. 1, or -1 without a session.
    int32_t TypeCodePoints(const std::u32string &text, uint32_t *skipped);
    // A hot key command: the combination, a hold of 100 ms, then every key released.
    void PressHotKey(uint32_t command);
    // Sends 8 report bytes as they are: tev_keyboard_hid's result, or -1 without a session.
    int32_t SendKeyboardReport(const uint8_t report[kReportSize]);
    // With NoStuckInput: an all-zero keyboard report if a keyboard report went out since
    // the last release, and a mouse report without buttons if a mouse report did.
    void ReleaseAll();
    // With NoStuckInput: a mouse report without buttons if buttons are down on the target.
    void ReleaseButtons();

    // Mouse messages of the window, kCmdTestMouse or kCmdMouseToZero. 0, or -1 without a session.
    int32_t HandleMouse(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
    void MoveAbsolute(void *window, intptr_t lparam);
    void MoveRelative(void *window, intptr_t lparam);
    void MoveToZero(void *window);
    void TestMouseAbsolute(void *window);
    void TestMouseRelative(void *window);

    // Opens the TEV: 1, or -1 when it cannot be opened.
    int32_t Open();
    // Closes the session: 0, or -1 without one.
    int32_t Close();
    // The TEV is gone: marks the open session lost (see g_inputLost). Any thread.
    void MarkLost();
    // Ends a session marked lost: what is typed is cancelled, every key and button let go if
    // the TEV still takes a report, the session closed; nothing is sent after. True when it
    // ended one. The window's thread only.
    bool CloseLost();
    // Device services: the device link's result, or -1 without a session.
    int32_t SetLed(uint8_t led, uint8_t state);
    int32_t Upgrade();
    int32_t GetVersion(char *text);
    // Reads address with the low 8 bits of selector into out (kQueryOutSize bytes): out[0] the
    // data length, then the data (address 0) or its "%02x " text. 1 on success, else 0.
    int32_t Query(uint32_t address, uint8_t *out, uint32_t selector);

    tev_session *handle = nullptr;
    uint8_t keyboard_report[kReportSize] = {};
    uint8_t mouse_report[kReportSize] = {};  // byte 0 is never sent
    int32_t last_x = 0;                       // last relative position, 0 to 65536
    int32_t last_y = 0;
    // A keyboard or mouse report went out since the session opened or the last release.
    bool keyboard_dirty = false;
    bool mouse_dirty = false;
    std::atomic<bool> lost{false};  // marked lost since it opened

private:
    // A report's result; a failure marks the session lost.
    int32_t Sent(int32_t result);
    int32_t SendKeyboard();
    // A typing job for strokes: a press and a release each, every report TypeDelayMs apart,
    // the reports built by the thread that runs it. Counts the characters: a dead key and the
    // key after it are one, a stroke without a key is one skipped.
    InputJob TypingJob(std::vector<TypedKey> &&strokes);
    void AddMoveToZero(std::vector<JobStep> &steps);
    void AddTestMouseAbsolute(void *window, InputJob &job);
    void AddTestMouseRelative(void *window, InputJob &job);
    // With Rollover: puts the key in the report or takes it out, and sends the report.
    int32_t RolloverKey(uintptr_t wparam, intptr_t lparam, bool down);
    int32_t SendMouse();
    // A report with only these buttons down.
    int32_t PressButtons(uint8_t buttons);
};

extern DeviceController g_deviceController;

// Mouse arithmetic, in the device's counts.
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

// Device tools.
constexpr size_t kQueryOutSize = 272;
// Register text: at most this many data bytes are shown.
constexpr size_t kQueryTextBytes = 86;

// The health check's fields saved to "save.log": counters and registers, in control order.
constexpr int kHealthFields = 14;
// Appends one block to the file at path: each field's label and text on a line of its own,
// then 21 asterisks and four line feeds. false as soon as a line cannot be opened or written.
bool AppendHealthCheck(const char *path, const char *const texts[kHealthFields]);

// One field of the key-pack grid: empty, or one or two hexadecimal digits. false stops the send.
bool ParseKeyPackField(const char *text, uint8_t *value);

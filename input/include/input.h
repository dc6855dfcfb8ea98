// Input forwarding and device tools: keys, hot keys, key code texts and the mouse become TEV reports.
#pragma once

#include "tev.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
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
void SetInputStatusBar(const InputStatusBar &bar);

// Choices past the classic console's behaviour, from the settings file's [Keyboard] section;
// each is on unless the file turns it off.
struct InputOptions {
    // NoStuckInput: every key and button let go on the target when the window loses the
    // keyboard focus or the mouse capture and before a session closes; the release of a key
    // pressed with Alt (WM_SYSKEYUP) sent like any other key's.
    int32_t noStuckInput;
    // EveryKey: keys are sent as the key's place on the keyboard gives them, not only as its
    // virtual key does.
    int32_t everyKey;
    // Rollover (off unless the file turns it on): the report holds every key down, up to six,
    // and the modifiers, all as the key messages tell them; a release takes out its own key only.
    int32_t rollover;
};
void SetInputOptions(const InputOptions &options);
const InputOptions &CurrentInputOptions();
// The pause after each report of typed text, in milliseconds (the setting Keyboard/TypeDelayMs,
// from kMinTypeDelayMs to kMaxTypeDelayMs): a typed report goes every delayMs.
void SetTypeDelayMs(uint32_t delayMs);
constexpr uint32_t kMinTypeDelayMs = 1;
constexpr uint32_t kMaxTypeDelayMs = 500;
// The most characters typed from the clipboard at once: about 6 minutes at the shortest delay.
constexpr size_t kMaxTypedCharacters = 100000;

// Mouse modes, toggled by the shell's commands, each on while non-zero: absolute positions
// rather than relative steps (the setting MouseSetting/AbsoluteMode), and absolute positions on
// 0 to 65535 rather than 0 to 32767 (SwitchOs, never stored).
void SetAbsoluteMode(int32_t on);
int32_t AbsoluteMode();
void SetSwitchOs(int32_t on);
int32_t SwitchOs();
// MapToVideo (setting MouseSetting/MapToVideo, on unless the file turns it off): absolute
// positions map the rectangle the video is shown in, not the client area, onto the whole range,
// so that the target's pointer sits under the local one.
void SetMapToVideo(int32_t on);

// The TEV gone (unplugged): a report it did not take, or the shell's word that it left the bus,
// marks the open session lost, and the first mark of a session calls lost on the thread that
// made it (the window's, or the worker's while typing). The shell connects it to a message of
// its own, on which the window's thread ends the session with DeviceController::CloseLost.
// Nothing until the shell connects it.
void SetInputLost(void (*lost)());

// A rectangle of the window's client area, in pixels.
struct InputRect {
    int32_t left, top, width, height;
};
// Where the window shows the video. The shell connects it to the video window's place; until
// then it is the client area above the status bar.
void SetInputVideoRect(void (*videoRect)(void *window, InputRect *rect));

// Jobs run on the caller's thread, the pauses through g_inputPlatform.pause, until a worker
// is started. Then they queue and run in order on the worker's thread, so that the window
// goes on answering; the worker calls wake on its own thread whenever there is progress or an
// end to show, and the window's thread then calls ShowInputJobs. The window's thread sends
// nothing itself while jobs are pending: it holds the operator's input until they end.
void StartInputWorker(void (*wake)());
// Cancels what runs and what is queued, and ends the worker.
void StopInputWorker();
// True from the moment a job is queued until ShowInputJobs has shown its end.
bool InputJobsPending();
// Cancels the running job, which then sends its cancel reports, and every queued one.
void CancelInputJobs();
// CancelInputJobs, then waits until the worker has stopped sending.
void FinishInputJobs();
// Shows the running job's progress ("Typing 120/400") or how the last one ended; true when
// no job is pending any more.
bool ShowInputJobs();

struct InputJob;
struct JobStep;
struct TypedKey;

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
    // For tools that move the target's pointer themselves: an absolute report to x, y without
    // buttons, and the position the last pointer move (MoveAbsolute) sent, sent again (nothing
    // before the first). tev_mouse_hid_abs's result, or -1 without a session.
    int32_t PlaceAbsolute(uint16_t x, uint16_t y);
    int32_t RestoreAbsolute();
    void TestMouseAbsolute(void *window);
    void TestMouseRelative(void *window);

    // Opens the TEV: 1, or -1 when it cannot be opened.
    int32_t Open();
    // Closes the session: 0, or -1 without one.
    int32_t Close();
    // The TEV is gone: marks the open session lost (see SetInputLost). Any thread.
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
    int32_t last_abs_x = -1;                  // last absolute position of a pointer move, -1 before one
    int32_t last_abs_y = -1;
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

// The room Query's out takes.
constexpr size_t kQueryOutSize = 272;

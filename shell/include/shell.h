// The application shell: start-up, the main window and its menus, the status bar and the error box.
#pragma once

#include "capture.h"
#include "input.h"
#include "support.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>

// The shell's globals, owned by the user-interface thread.
extern HINSTANCE g_hInstance;
extern HWND g_mainWindow;
extern HWND g_statusBar;
// The tray icon's record, kept for the program's life. Wide, so that its tip reads the same
// whatever the system's ANSI code page.
extern NOTIFYICONDATAW g_trayIcon;
extern HDEVNOTIFY g_deviceNotification;  // capture-device notifications, or none
extern char g_programDirectory[kHvPathSize];

// Start-up: the settings and key code files, the main window, the settings, then where the
// user left off (ReopenLast); false when the main window or its status bar could not be made.
bool StartApplication(HINSTANCE instance);
// Registers the main window class, makes the main window and its status bar, lists the
// capture devices, shows the window maximised and adds the tray icon.
bool InitApplication(HINSTANCE instance, HINSTANCE previous);
// Runs the thread's messages until WM_QUIT and returns its code.
int RunMessageLoop();

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the mouse capture for window (the main window) unless it holds it already.
void HoldCapture(HWND window);
// The operator's keyboard and mouse input, and the window's focus, activation and mouse
// capture messages, handed to input forwarding; false for other messages. Key messages are
// handled with the modifier states they came with (ReadKeyStates as they arrived). A key-down
// that is no auto-repeat fires the key code shortcuts first unless scanShortcuts is false.
bool ForwardInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const KeyStates &states,
                  bool scanShortcuts = true);

// Typing and the mouse tests run on input forwarding's worker, which the main window's thread
// hears of through kInputJobMessage; started once the main window is there.
void StartInputJobs();
// While jobs are pending, keeps a message ForwardInput takes, with its modifier states, for
// later and returns true; Escape cancels them instead, and its repeats and release are kept
// from the target even after the jobs have ended. scanShortcuts is passed on to ForwardInput.
bool HoldInput(UINT message, WPARAM wParam, LPARAM lParam, const KeyStates &states, bool scanShortcuts = true);
// While jobs are pending, keeps a key-down whose key code shortcut has just fired ahead of
// everything held, so that the key follows the text it typed and not later input; true then.
bool HoldFirst(UINT message, WPARAM wParam, LPARAM lParam, const KeyStates &states);
// kInputJobMessage: shows the jobs' progress or end and, once none is left, forwards what was
// held meanwhile.
void OnInputJobs(HWND window);
// Hot Key > Type Clipboard Text: types the clipboard's text, or cancels the jobs under way. Text
// of more than kMaxTypedCharacters characters is refused, and so is text there is no memory
// for; the status bar says so.
void TypeClipboardText(HWND window);
// TEV > Target Keyboard: fills menu with a submenu per system listing its layouts, the current
// system and layout checked. A command of it types for that layout from the next character on,
// writes the pair to the settings file at once and says it in the status bar; false for
// another command.
void FillTargetKeyboardMenu(HMENU menu);
bool OnTargetKeyboardCommand(HWND window, UINT command);
// Carries out a menu command (the low word of wParam); always 0.
LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);

// Tells the user about an error: printf rules (format is always the program's own text; outside
// text goes in through %s), cut to 2046 characters, in a task-modal warning box owned by the
// main window. Returns when the box is closed, with its result.
int ShowErrorBox(const char *format, ...) HV_PRINTF(1, 2);

// The settings file: reads every key of settings into video capture, the mouse mode and
// keyboard options; capture's folder defaults lie in programDirectory.
void ReadSettings(HvConfig &settings, const char *programDirectory);
// The end of start-up, unless [Devices] ReopenLast of settings is 0: the devices last picked
// selected again when listed, which starts the preview, and the TEV opened as TEV > Open opens
// it when one is there. What is absent is left, without a box.
void ReopenLast(HWND window, HvConfig &settings);
// Writes back what the close path keeps: capture's CaptureFolder, CaptureAudio (always 1) and
// UseFrameRate, then AbsoluteMode.
void WriteSettings(HvConfig &settings);

// Device arrivals and removals: registers window for those of capture devices
// (g_deviceNotification) and of HID devices, ends the registrations, and tells a WM_DEVICECHANGE
// of a capture device, and one of a TEV (by the ids in its interface path), from others.
void RegisterDeviceNotifications(HWND window);
void UnregisterDeviceNotifications();
bool IsCaptureDeviceChange(WPARAM event, LPARAM data);
bool IsTevChange(WPARAM event, LPARAM data);

// Recovery from unplugging. WM_DEVICECHANGE: a capture device's refills the Devices menu on its
// next opening; arriving, it brings a lost video device back, and leaving, it loses the selected
// one if the system no longer lists it (through kVideoGoneMessage). A TEV's removal loses the
// session and its arrival reopens a lost one.
void OnDeviceChange(HWND window, WPARAM event, LPARAM data);
// kVideoGoneMessage: the selected video device lost, unless that was handled meanwhile.
void OnVideoDeviceGone(HWND window);
// The selected video device lost (EC_DEVICE_LOST, or gone from the system's list): full screen
// left, the capture stopped, the selection cleared, the device awaited, and the box that says so.
void OnVideoDeviceLost(HWND window);
// kTevLostMessage: ends the lost session, says so in the status bar and awaits a TEV.
void OnTevLost(HWND window);
// TEV > Close: a lost session is not reopened any more.
void StopAwaitingTev(HWND window);
// kRecoveryTimer, which runs while a device is awaited, for a system that does not tell of
// arrivals: looks for the awaited devices.
void OnRecoveryTimer(HWND window);

// The tray icon: fills g_trayIcon for the main window and adds it; takes it away again (once,
// whatever way the program ends); the shell's message, sent to every top-level window, that its
// taskbar was made anew and its icons are gone.
void AddTrayIcon();
void RemoveTrayIcon();
UINT TaskbarCreatedMessage();
// What a second start sends the running copy's windows (hv::ShowRunningCopy): ShowAsItWas.
UINT ShowRunningCopyMessage();
// Shows the main window in the state it had when hidden (maximised stays maximised; minimised
// is restored) and brings it forward.
void ShowAsItWas(HWND window);
// The tray icon's callback; mouseMessage is what happened on the icon.
void OnTrayIcon(HWND window, LPARAM mouseMessage);

// The status bar along the bottom of the main window.
bool RegisterStatusClasses(HINSTANCE instance, HINSTANCE previous);
// Creates the status bar frame as a child of parent; nullptr when it cannot be made.
HWND CreateStatusBar(HWND parent, HINSTANCE instance);
// Shows text (not a format) in the status bar; nullptr or "" clears it.
void SetStatusText(HWND statusBar, const char *text);
int StatusBarHeight();

// Full screen: the video alone on the monitor the main window is on, the window without frame,
// menu or status bar and above the others; keys and the mouse still go to the target. Leaving
// puts the window back where and as it was.
bool IsFullScreen();
void EnterFullScreen(HWND window);
void LeaveFullScreen(HWND window);
// The key messages of Ctrl+Alt+Enter, which enters and leaves full screen: true for the chord's
// press, repeats and release, which are not to reach the target.
bool OnFullScreenChord(HWND window, UINT message, WPARAM wParam);
// The few seconds' note on entering that tells how to leave, or nullptr.
HWND FullScreenHint();

// TEV > Open once the session is open: the mouse captured, the target's pointer at its corner
// in relative mode, the TEV and Developer menus for an open session (ShowTevMenusOpen, the menus
// alone). TEV > Close's menus.
void ShowTevOpen(HWND window, WPARAM wParam, LPARAM lParam);
void ShowTevMenusOpen(HWND window);
// TEV > Open without its box: false when no TEV is there.
bool OpenTevIfPresent(HWND window, WPARAM wParam, LPARAM lParam);
void ShowTevClosed(HWND window);

// Menu state: WM_INITMENU's settings, and the TEV items after Open and Close, applied to one
// submenu at a time (items missing from it are skipped).
void UpdateMenuState(HMENU menuBar);
void SetTevMenuOpen(HMENU submenu);
void SetTevMenuClosed(HMENU submenu);
// The main window's menu that video capture asks for, by its position in the menu bar.
HMENU CaptureMenuOf(HWND window, CaptureMenu which);

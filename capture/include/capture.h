// Video capture as the main window sees it: what the user does with devices, recordings and the
// video, the main window's messages for it, and the settings it keeps.
#pragma once

#include "capture_resource.h"
#include "letterbox.h"
#include "support.h"

#include <windows.h>

#include <cstdint>
#include <string>

// The main window's menus that video capture fills or changes.
enum class CaptureMenu { Devices, Capture, Video, Format };

// What video capture needs of the shell, which connects it at start-up: the main window, its
// menus, the status bar's height and text, the error box (text, never a format), whether the
// window shows the video alone (full screen, no status bar), and what follows the loss of the
// selected video device (DropLostDevice and the box that says so). Until then there is no window
// and no menu, the bar is 0 high, nothing is shown and the window is not full screen.
struct CaptureShell {
    HWND (*mainWindow)();
    HMENU (*menu)(CaptureMenu which);
    int (*statusBarHeight)();
    bool (*fullScreen)();
    void (*showStatus)(const char *text);
    void (*errorBox)(const char *text);
    void (*videoDeviceLost)();
};
extern CaptureShell g_captureShell;

// The settings file: the frame rate for a FrameRate setting (frame duration in 100 ns):
// 10,000,000 / duration truncated to two decimals, or 15 when that is not above 0.
double FrameRateFromDuration(int duration);
// Reads capture's keys of settings; the folder defaults lie in programDirectory.
void ReadCaptureSettings(HvConfig &settings, const char *programDirectory);
// Writes back what the close path keeps of capture: CaptureFolder, CaptureAudio (always 1) and
// UseFrameRate.
void WriteCaptureSettings(HvConfig &settings);

// Where the user left off: the devices last picked in the Devices menu, by their monikers'
// display names ([Devices] VideoDevice and AudioDevice, written at each pick; empty for none).
struct PickedDevices {
    std::wstring video, audio;
};
PickedDevices ReadPickedDevices(HvConfig &settings);
// At start-up: the video device of that display name selected again when the system lists it,
// with the audio device of that name when that is listed too, which starts the preview.
// Otherwise nothing is selected and nothing is said.
void ReselectDevices(const std::wstring &video, const std::wstring &audio);

// The Devices menu: filled on its opening while the device set is not reflected yet. At start-up
// the menu is listed afresh with nothing selected, before ReselectDevices.
void FillDevicesMenu();
void ListDevicesAfresh();
// The menu commands video capture carries out: a device picked in the Devices menu (kept at once
// as the devices last picked), a device property item of the Capture menu, a Video > Format
// entry; false for other commands.
bool OnCaptureCommand(int command);
// Releases the selected pair's monikers and every Devices menu entry's.
void ForgetDevices();

// Unplugging. The selected video device lost (EC_DEVICE_LOST): a capture ends as
// EndAndSaveCapture ends it and the selection is cleared, the pair remembered. Any selection
// forgets it. The text that says a recording was lost, or empty.
std::string DropLostDevice();
// True when a video device is selected and the system no longer lists it (by display name): it
// was unplugged, whether or not its graph said so.
bool SelectedDeviceGone();
// When the lost video device is listed again, with the same display name: the Devices menu is
// filled afresh and the pair (the audio device if it is still there) selected again, which
// starts the preview; true then. A capture that ran is not started again. Unless the system
// told of an arrival (arrived), the device must have been seen missing first: a loss the device
// never left the list for keeps the selection cleared, as specified.
bool ReselectLostDevice(bool arrived);
// A lost video device is awaited.
bool AwaitingVideoDevice();
// WM_DEVICECHANGE of a capture device: the Devices menu is refilled on its next opening; an
// arrival brings a lost video device back, and a removal that leaves the selected video device
// unlisted posts kVideoGoneMessage to the main window (the graph may tell first, and the
// removal may come while a snapshot waits on this thread).
void OnCaptureDeviceChange(bool arrived);

// The video window: placed in the main window's client area, the area above the status bar
// (all of it in full screen), or with keepAspect the largest part of it in the source's shape,
// centred; true when the main window paints bars beside it.
void PlaceVideoWindow();
VideoRect DisplayedVideoRect();
bool VideoLeavesBars();

// The Capture menu's "Start Capture" and "Stop Capture". Stop saves the capture once its graph
// has stopped, then opens the pair afresh for a preview graph that writes nothing; a graph that
// does not stop keeps capturing.
void StartCapture();
void StopCapture();
bool IsCapturing();
// The capture statistics timer: the statistics in the status bar, and a capture that reached
// its time limit stopped as Stop Capture stops it.
void OnCaptureTimer();
// kGraphEventMessage: the graph's events. A graph that aborted ends its capture as
// EndAndSaveCapture does and gets a new preview graph, and the error box says so; the loss of
// the selected video device goes to the shell's videoDeviceLost.
void OnGraphEvents();
// Every way out of the program, before COM goes: a running capture ended and saved as
// EndAndSaveCapture does (the error box saying so when it was lost), then everything capture
// holds released. False when a recording was lost, so that the temporary file, all that is
// left of it, is kept.
bool CloseCapture();
// Deletes the temporary capture file; false when it is there and cannot be deleted.
bool DeleteCaptureFile();

// Video menu: Snapshot saves the frame shown now, at the source's size, as
// "VistrelSnapshot_YYYY_MM_DD_hh_mm_ss.png" (local time) in the capture folder and puts it on the
// clipboard (CF_DIB); the status bar says where it went. False when there was no frame to save.
bool TakeSnapshot();

// Video > Measure Latency: what it needs of input forwarding, which the shell connects.
struct LatencyProbe {
    bool (*ready)();                        // a TEV session is open in absolute mode
    int32_t (*range)();                     // absolute positions run from 0 to range - 1
    bool (*place)(uint16_t x, uint16_t y);  // an absolute report without buttons; false if not sent
    void (*restore)();                      // the target's pointer back where the program put it
};
// Moves the target's pointer between two points 20 times, timing each report to the first frame
// at the frame tap that changes around the pointer's new place, and shows the figures in a box
// and in the log; says what to try when no change is seen within 1 s. Keys are never sent, and
// the pointer is put back.
void MeasureLatency(const LatencyProbe &probe);

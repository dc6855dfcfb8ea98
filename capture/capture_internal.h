// Video capture's own state and the operations its files share.
#pragma once

#include "capture.h"
#include "capture_graph.h"
#include "frame_image.h"
#include "com_object.h"
#include "support.h"
#include "win32_support.h"

#include <dshow.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Devices listed in the Devices menu, of each kind.
constexpr int kDeviceMenuEntries = 10;

// All video-capture state; one instance, g_capture, zero-filled at start.
struct CaptureState {
    char captureFile[260];  // the temporary capture file
    std::unique_ptr<ISampleCaptureGraphBuilder> builder;
    hv::ComPtr<IVideoWindow> videoWindow;
    hv::ComPtr<IMediaEventEx> mediaEvent;
    hv::ComPtr<IAMDroppedFrames> droppedFrames;
    hv::ComPtr<IAMVideoCompression> videoCompression;
    hv::ComPtr<IAMVfwCaptureDialogs> vfwDialogs;
    hv::ComPtr<IAMStreamConfig> audioStreamConfig;
    hv::ComPtr<IAMStreamConfig> videoStreamConfig;
    hv::ComPtr<IBaseFilter> fileMux;
    hv::ComPtr<IBaseFilter> videoCapture;
    hv::ComPtr<IBaseFilter> audioCapture;
    hv::ComPtr<IGraphBuilder> filterGraph;
    hv::ComPtr<IFileSinkFilter> fileSink;
    hv::ComPtr<IConfigAviMux> aviMuxConfig;
    hv::ComPtr<IBaseFilter> frameTap;  // in front of the video renderer, for snapshots
    int32_t masterStream;  // AVI master stream: -1 none, 0 video, 1 audio
    int32_t captureGraphReady;
    int32_t previewGraphReady;
    int32_t capturing;
    int32_t previewing;
    int32_t captureAudio;
    int32_t captureCC;
    int32_t ccAvailable;    // the video filter has a VBI or closed-caption output pin
    int32_t audioRelevant;  // a separate audio capture filter makes sense for this device
    hv::ComPtr<IMoniker> videoDeviceMenu[kDeviceMenuEntries];  // index = command - 16
    hv::ComPtr<IMoniker> audioDeviceMenu[kDeviceMenuEntries];  // index = command - 26
    hv::ComPtr<IMoniker> videoDevice;
    hv::ComPtr<IMoniker> audioDevice;
    uint8_t deviceMenuBuilt;  // the Devices menu reflects the current device set
    double frameRate;         // wanted frames per second
    uint32_t captureStartTime;  // timeGetTime() when the capture started
    uint32_t captureStopTime;
    char friendlyName[120];  // of the selected video device
    char captureFolder[120];
    int32_t useTimeLimit;
    int32_t useFrameRate;
    int32_t keepAspect;  // the video keeps the source's aspect ratio, with bars around it
    uint32_t timeLimit;  // seconds
    // Positions of the Capture menu's property items, -1 when absent.
    int32_t formatSlot, sourceSlot, displaySlot, crossbarSlot, tunerSlot, secondCrossbarSlot, tvAudioSlot;
    int32_t droppedBase, notDroppedBase;  // frame counters when the capture started
    int32_t videoInputSlot;  // the video inputs' ids follow this slot
    int32_t videoInputCount;
    HMENU videoInputMenu;
    std::unique_ptr<CrossbarList> crossbars;
    // The pair selected when the video device was lost, by their monikers' display names; the
    // video one is empty while no lost device is awaited.
    std::wstring lostVideoDevice, lostAudioDevice;
    uint8_t lostDeviceGone;  // the lost video device was seen missing from the system's list
};

extern CaptureState g_capture;

// Devices menu and selection.
void SelectDevices(IMoniker *video, IMoniker *audio);
// A device moniker's display name; empty for none or when it has none.
std::wstring DeviceDisplayName(IMoniker *moniker);
// The selected pair kept at once in the settings file as the devices last picked.
void SavePickedDevices();
bool OpenCaptureFilters();
// The graph, builder, filters and what was found on them released.
void ReleaseCaptureFilters();

// Graphs.
bool MakeCaptureGraph();
bool MakePreviewGraph();
bool RunPreview();
bool HaltPreview();
bool BeginCapture();
bool EndCapture();
void DismantleGraph();
void DisconnectDownstream(IBaseFilter *filter);
// Everything capture holds released, as the program leaves it: the graph dismantled, then the
// graph, builder and filters, then every device moniker.
void ReleaseCaptureState();
// The selected pair closed and opened afresh, with a new preview graph running.
void ReopenPreview();
// Ends a capture its graph or device failed under (cause says how, as "the video device was
// removed"): the graph stopped and the capture over, its timer killed, whatever Stop answers.
// The recording is saved as Stop Capture saves it when the temporary file holds a complete AVI;
// otherwise the status bar says that it was lost and why, and that text is returned. Empty when
// nothing was recording or it was saved (or the user stopped the save with Escape).
std::string EndAndSaveCapture(const char *cause);

// The temporary capture file exists (created empty when missing).
bool EnsureCaptureFile();
// Copies the capture out of the temporary file into a new time-stamped file in the capture folder.
bool SaveCapturedVideo();
// "%s\VistrelCapturedVideo_%04d_%02d_%02d_%02d_%02d_%02d.avi" for the folder and a local time.
void SavedFileName(char (&name)[260], const char *folder, const SYSTEMTIME &time);
// "%s\\%s_%04d_%02d_%02d_%02d_%02d_%02d.%s" for the folder, stem, local time and extension.
void TimeStampedName(char (&name)[260], const char *folder, const char *stem, const SYSTEMTIME &time,
                     const char *extension);
// Capture statistics in the status bar; final once a capture has ended.
void ShowCaptureStatistics(bool final);
// The final statistics text for these counts, cut to 159 characters.
void FinalStatisticsText(char (&text)[160], int32_t captured, int32_t dropped, int32_t milliseconds,
                         int32_t averageFrameSize);

// Copies the RIFF chunks of an AVI file (an OpenDML file has several) and nothing after them:
// a reused capture file may hold the tail of a longer earlier capture. Reports progress after
// each block; with allowEscape, Escape pressed stops the copy with S_FALSE.
HRESULT CopyAviFile(const wchar_t *from, const wchar_t *to, bool allowEscape, IAMCopyCaptureFileProgress *progress);

// The progress of a capture file copy, shown in the status bar. Not reference counted: it lives
// as long as the save that made it.
class CProgress final : public hv::ComInterfaces<IAMCopyCaptureFileProgress> {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 0; }
    // "Save File Progress: %d%%"; the copy always goes on.
    HRESULT STDMETHODCALLTYPE Progress(int percent) override;
};

// Video menu > Format: the video capture pin's capabilities from its stream configuration, each
// as "640 x 480, 30 fps, RGB24" with the current one checked and grayed while capturing; ids from
// kFormatCommands, capabilities past the range left out. Refilled on each device selection.
void FillFormatMenu();
// Switches the source to the command's capability, rebuilding and restarting the preview, and
// keeps the choice in the settings file ([CaptureFormat], the device's moniker display name).
// False when the device refuses it or there is nothing to switch.
bool ChooseFormat(int command);
// Gives the selected device the format kept for it, if its pin still offers it; for a device
// whose filters have just opened, before any graph is built.
void ApplySavedFormat();
// A media type's menu text; empty for a format block other than the video info ones.
std::string FormatLabel(const AM_MEDIA_TYPE &type);

// Device property items of the Capture menu, and window sizing.
void FillPropertyMenu();
void OpenPropertyItem(int command);
void FitWindowToVideo(int width, int height);

// The error box with a text of our own format; outside texts go in through %s.
void ShowCaptureError(const char *format, ...) HV_PRINTF(1, 2);
void ShowCaptureStatus(const char *text);
HWND CaptureMainWindow();
// The shell's menu, or none.
HMENU CaptureShellMenu(CaptureMenu which);

// The file holds an AVI its multiplexer finished (headers, frames and sizes written at the stop).
bool IsCompleteAvi(const char *path);
// SaveCapturedVideo's copy and status texts, with the copy's result: S_FALSE when Escape stopped it.
HRESULT SaveCapture();

// The bitmap header of a VIDEOINFOHEADER or VIDEOINFOHEADER2 format block, or null.
const BITMAPINFOHEADER *VideoBitmap(const AM_MEDIA_TYPE &type);

// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateFolders(const char *path);
bool IsFolder(const char *path);

// FindInterface on the video capture pin: the interleaved stream first, then the video stream.
HRESULT FindOnCapturePin(REFIID id, void **out);

// The frame tap, a pass-through filter of our own, put between the video renderer and the pin
// feeding it in a stopped graph; without a renderer or when the pins refuse, the graph is left
// as it was and tap stays empty.
HRESULT SpliceFrameTap(IGraphBuilder *graph, hv::ComPtr<IBaseFilter> &tap);
HRESULT CreateFrameTap(hv::ComPtr<IBaseFilter> &tap);
// The next frame through the tap with its media type, waiting at most timeout milliseconds
// (VFW_E_TIMEOUT) while the window's sent messages are answered.
HRESULT GrabFrame(IBaseFilter *tap, DWORD timeout, AM_MEDIA_TYPE &type, std::vector<uint8_t> &bytes);
// How a frame of the type lies in its buffer; false for a format we cannot read.
bool LayoutOf(const AM_MEDIA_TYPE &type, FrameLayout &layout);

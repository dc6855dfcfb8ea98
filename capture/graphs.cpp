// The preview and capture graphs: building, running, stopping and taking them apart, and the
// Capture menu's start and stop sequences.
#include "capture.h"
#include "capture_internal.h"
#include "com_holders.h"
#include "dshow_services.h"
#include "resource_ids.h"

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using hv::ComPtr;

namespace {

// Timer id shared by SetTimer in BeginCapture and KillTimer in CaptureOver, so the kill stops
// exactly the timer the start set on the main window.
constexpr UINT_PTR kStatisticsTimer = 1;
constexpr UINT kStatisticsPeriod = 33;  // milliseconds: about 30 updates a second
// The largest signed 64-bit time, given to ControlStream as the stop time so the capture stream
// has no scheduled end.
constexpr REFERENCE_TIME kNeverStop = 0x7FFFFFFFFFFFFFFF;

// Every stream goes through the builder's RenderStream with no compressor; a null renderer lets
// the builder pick its default one.
HRESULT Render(const GUID &category, const GUID *type, IUnknown *source, IBaseFilter *renderer)
{
    return g_capture.builder->RenderStream(&category, type, source, nullptr, renderer);
}

// The preview stream, interleaved first; the builder's own preview from the capture pin
// (VFW_S_NOPREVIEWPIN) counts as success.
HRESULT RenderPreview()
{
    // Only S_OK or VFW_S_NOPREVIEWPIN stop the interleaved attempt; any other result, other
    // success codes included, retries with plain video.
    HRESULT hr = Render(PIN_CATEGORY_PREVIEW, &MEDIATYPE_Interleaved, g_capture.videoCapture.Get(), nullptr);
    if (hr != S_OK && hr != VFW_S_NOPREVIEWPIN)
        hr = Render(PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, g_capture.videoCapture.Get(), nullptr);
    return hr;
}

// The CC pin is tried first and the VBI pin only when it fails; the box appears only when both
// fail. The preview passes a null renderer, the capture graph passes the multiplexer.
void RenderClosedCaptions(IBaseFilter *renderer)
{
    if (FAILED(Render(PIN_CATEGORY_CC, nullptr, g_capture.videoCapture.Get(), renderer)) &&
        FAILED(Render(PIN_CATEGORY_VBI, nullptr, g_capture.videoCapture.Get(), renderer)))
        ShowCaptureError("Cannot render closed captioning");
}

// The tap is spliced before the window is parented. put_Owner and WS_CHILD embed the renderer's
// window in the main window, and it is placed before it is made visible, so it first appears at
// its final spot.
void ShowVideoWindow()
{
    // Without a tap the preview still shows; only snapshots are missing.
    if (FAILED(SpliceFrameTap(g_capture.filterGraph.Get(), g_capture.frameTap)))
        g_log.Log(4, "no frame tap in this graph");
    g_capture.videoWindow->put_Owner(OAHWND(CaptureMainWindow()));
    g_capture.videoWindow->put_WindowStyle(WS_CHILD);
    PlaceVideoWindow();
    g_capture.videoWindow->put_Visible(OATRUE);
}

// Forces the wanted frame rate on the capture pin; S_OK when nothing is to be done.
HRESULT ApplyFrameRate()
{
    // Nothing is done without a stream config, without useFrameRate, or when GetFormat fails. Only
    // VideoInfo formats are rewritten: a rate of 25 gives 10,000,000 / 25 = 400000 units of 100 ns
    // per frame. Other formats are freed unchanged and give S_OK.
    AM_MEDIA_TYPE *format = nullptr;
    if (!g_capture.videoStreamConfig || !g_capture.useFrameRate || g_capture.videoStreamConfig->GetFormat(&format) != S_OK)
        return S_OK;
    HRESULT hr = S_OK;
    if (format->formattype == FORMAT_VideoInfo && format->pbFormat) {
        reinterpret_cast<VIDEOINFOHEADER *>(format->pbFormat)->AvgTimePerFrame =
            REFERENCE_TIME(10000000 / g_capture.frameRate);
        hr = g_capture.videoStreamConfig->SetFormat(format);
    }
    // Frees the format block and the structure GetFormat allocated, whether or not SetFormat ran.
    DeleteMediaType(format);
    return hr;
}

void NotifyGraphEvents()
{
    // The graph's events then arrive at the main window as kGraphEventMessage with a zero
    // parameter, for OnGraphEvents to drain.
    if (QueryInto(g_capture.filterGraph.Get(), IID_IMediaEventEx, g_capture.mediaEvent) == S_OK)
        g_capture.mediaEvent->SetNotifyWindow(OAHWND(CaptureMainWindow()), kGraphEventMessage, 0);
}

// The graph's media control stopped: its result, or that of the query for it.
HRESULT StopGraph()
{
    ComPtr<IMediaControl> control;
    // E_POINTER when there is no graph, so callers that keep their running flag on failure, such
    // as EndCapture, keep it here too.
    HRESULT hr = g_capture.filterGraph ? g_capture.filterGraph.As(&control) : E_POINTER;
    return SUCCEEDED(hr) ? control->Stop() : hr;
}

// A writer that keeps what it finds in the file would leave an earlier, longer capture's header
// and index round this one's frames; ours always empties it.
void EmptyFileAtOpen()
{
    // Only a sink offering IFileSinkFilter2 can be switched; any other keeps its own mode. Called
    // after each SetOutputFileName, since the sink may be a new one.
    ComPtr<IFileSinkFilter2> sink;
    if (g_capture.fileSink && SUCCEEDED(g_capture.fileSink.As(&sink)))
        sink->SetMode(AM_FILE_OVERWRITE);
}

// The half-built graph is torn down, so captureGraphReady stays 0; returning false lets callers
// end with return FailCaptureGraph(...).
bool FailCaptureGraph(const char *text)
{
    ShowCaptureError("%s", text);
    DismantleGraph();
    return false;
}

}  // namespace

bool CreateFolders(const char *path)
{
    std::string folder(path);
    for (size_t at = folder.find_first_of("\\/", 3); at != std::string::npos; at = folder.find_first_of("\\/", at + 1))
        CreateDirectoryW(hv::ToWide(folder.substr(0, at), CP_UTF8).c_str(), nullptr);
    CreateDirectoryW(hv::ToWide(folder, CP_UTF8).c_str(), nullptr);
    return IsFolder(path);
}

bool IsFolder(const char *path)
{
    // The UTF-8 path is widened first; a missing path and a plain file both give false.
    DWORD attributes = GetFileAttributesW(hv::ToWide(path, CP_UTF8).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

VideoRect DisplayedVideoRect()
{
    RECT client{};
    GetClientRect(CaptureMainWindow(), &client);
    VideoRect area{0, 0, client.right, client.bottom};
    // Outside full screen the status bar and one border line are taken off the client area's
    // height.
    if (!g_captureShell.fullScreen())
        area.height -= g_captureShell.statusBarHeight() + GetSystemMetrics(SM_CYBORDER);
    // The picture's size as the renderer receives it; none before a graph shows video.
    ComPtr<IBasicVideo> basic;
    long width = 0, height = 0;
    // Letterboxing needs keepAspect, a video window and a video size from the graph; otherwise the
    // whole area is used.
    if (g_capture.keepAspect && g_capture.videoWindow &&
        QueryInto(g_capture.filterGraph.Get(), IID_IBasicVideo, basic) == S_OK &&
        SUCCEEDED(basic->GetVideoSize(&width, &height)))
        return LetterboxRect(area, width, height);
    return area;
}

void PlaceVideoWindow()
{
    // A no-op until a graph has given a video window, so it may be called on any resize.
    if (!g_capture.videoWindow)
        return;
    VideoRect shown = DisplayedVideoRect();
    g_capture.videoWindow->SetWindowPosition(shown.left, shown.top, shown.width, shown.height);
}

bool MakeCaptureGraph()
{
    // Returns at once when already built; refuses while capturing or while a needed device is
    // missing, and asks for a file name when there is none.
    if (g_capture.captureGraphReady)
        return true;
    if (g_capture.capturing || !g_capture.videoCapture || (g_capture.captureAudio && !g_capture.audioCapture))
        return false;
    if (!g_capture.captureFile[0] && !EnsureCaptureFile())
        return false;
    // Preview and capture share one filter graph, so a preview graph is taken apart before the
    // capture chain is added.
    if (g_capture.previewGraphReady)
        DismantleGraph();

    std::wstring file = hv::ToWide(g_capture.captureFile, CP_UTF8);
    // The builder adds or returns the multiplexer and writer; the previous fileMux and fileSink
    // references are released before the new ones arrive.
    if (FAILED(g_capture.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, file.c_str(),
                                                    g_capture.fileMux.ReleaseAndGetAddressOf(),
                                                    g_capture.fileSink.ReleaseAndGetAddressOf())))
        return FailCaptureGraph("Cannot set output file");
    EmptyFileAtOpen();
    // Multiplexer settings apply only when it offers IConfigAviMux: the compatibility index
    // always, the master stream only when audio is captured, and a failing master stream only
    // warns.
    if (g_capture.fileMux && g_capture.fileMux.As(&g_capture.aviMuxConfig) == S_OK) {
        g_capture.aviMuxConfig->SetOutputCompatibilityIndex(TRUE);
        if (g_capture.captureAudio && FAILED(g_capture.aviMuxConfig->SetMasterStream(g_capture.masterStream)))
            ShowCaptureError("SetMasterStream failed!");
    }

    IBaseFilter *video = g_capture.videoCapture.Get();
    // Interleaved first; anything but S_OK retries with video, and only the second result decides
    // failure.
    HRESULT hr = Render(PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, video, g_capture.fileMux.Get());
    if (hr != S_OK)
        hr = Render(PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, video, g_capture.fileMux.Get());
    if (FAILED(hr))
        return FailCaptureGraph("Cannot render video capture stream");
    // Rendered after the capture stream, so a device without a preview pin gets the builder's own
    // preview from its capture pin.
    if (FAILED(RenderPreview()))
        return FailCaptureGraph("Cannot render video preview stream");
    if (g_capture.captureAudio &&
        FAILED(Render(PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, g_capture.audioCapture.Get(), g_capture.fileMux.Get())))
        return FailCaptureGraph("Cannot render audio capture stream");
    // Captions go to the file; the VBI stream also goes to a default renderer, and that result is
    // ignored.
    if (g_capture.captureCC) {
        RenderClosedCaptions(g_capture.fileMux.Get());
        Render(PIN_CATEGORY_VBI, nullptr, video, nullptr);
    }

    // Without IVideoWindow the graph still captures; only the preview is missing, so this only
    // warns.
    if (QueryInto(g_capture.filterGraph.Get(), IID_IVideoWindow, g_capture.videoWindow) == S_OK)
        ShowVideoWindow();
    else
        ShowCaptureError("This graph cannot preview");
    // The result is ignored here, unlike in MakePreviewGraph.
    ApplyFrameRate();
    NotifyGraphEvents();
    // Set only at the end, so every early return leaves the graph marked unbuilt.
    g_capture.captureGraphReady = 1;
    return true;
}

bool MakePreviewGraph()
{
    if (g_capture.previewGraphReady)
        return true;
    // Also refuses while a preview runs, since rebuilding would change a running graph.
    if (g_capture.capturing || g_capture.previewing || !g_capture.videoCapture ||
        (g_capture.captureAudio && !g_capture.audioCapture))
        return false;
    if (g_capture.captureGraphReady)
        DismantleGraph();

    // A failed preview marks the preview graph unbuilt and leaves the window without video.
    if (FAILED(RenderPreview())) {
        ShowCaptureError("This graph cannot preview!");
        g_capture.previewGraphReady = 0;
        return false;
    }
    if (g_capture.captureCC)
        RenderClosedCaptions(nullptr);

    if (QueryInto(g_capture.filterGraph.Get(), IID_IVideoWindow, g_capture.videoWindow) != S_OK) {
        ShowCaptureError("This graph cannot preview properly");
    } else {
        // DV devices tell their size only through the renderer.
        AM_MEDIA_TYPE *format = nullptr;
        if (g_capture.videoStreamConfig && g_capture.videoStreamConfig->GetFormat(&format) == S_OK) {
            ComPtr<IBasicVideo> basic;
            LONG width = 0, height = 0;
            // A DV format has no size of its own, so the renderer's is used; the height can be
            // negative for a bottom-up image, hence std::abs.
            if (format->formattype == FORMAT_DvInfo && QueryInto(g_capture.videoWindow.Get(), IID_IBasicVideo, basic) == S_OK &&
                SUCCEEDED(basic->get_VideoHeight(&height)) && SUCCEEDED(basic->get_VideoWidth(&width)))
                FitWindowToVideo(width, std::abs(height));
            DeleteMediaType(format);
        }
        ShowVideoWindow();
    }
    // A frame-rate failure is only reported; the preview graph is still marked ready.
    HRESULT hr = ApplyFrameRate();
    if (hr != S_OK)
        ShowCaptureError("%x: Cannot set frame rate for preview", unsigned(hr));
    NotifyGraphEvents();
    g_capture.previewGraphReady = 1;
    return true;
}

bool RunPreview()
{
    if (g_capture.previewing)
        return true;
    if (!g_capture.previewGraphReady)
        return false;
    ComPtr<IMediaControl> control;
    if (FAILED(g_capture.filterGraph.As(&control)))
        return false;
    // Stop after a failed Run brings the graph back to stopped, so a later Run starts from a known
    // state.
    if (FAILED(control->Run())) {
        control->Stop();
        return false;
    }
    g_capture.previewing = 1;
    return true;
}

bool HaltPreview()
{
    if (!g_capture.previewing)
        return false;
    // When Stop fails, previewing stays 1 and false is returned.
    HRESULT hr = StopGraph();
    if (FAILED(hr)) {
        ShowCaptureError("Error %x: Cannot stop preview graph", unsigned(hr));
        return false;
    }
    g_capture.previewing = 0;
    // Repaints the area the video window covered.
    InvalidateRect(CaptureMainWindow(), nullptr, TRUE);
    return true;
}

bool BeginCapture()
{
    if (g_capture.capturing)
        return true;
    // The preview's graph is stopped first; a capture graph must be built already, as StartCapture
    // does.
    if (g_capture.previewing)
        HaltPreview();
    if (!g_capture.captureGraphReady) {
        ShowCaptureError("Can't start capture, because of the error occured while building capture graph!");
        return false;
    }
    // The baselines are cleared so a capture without the dropped-frames interface shows no
    // leftover counts.
    g_capture.droppedBase = 0;
    g_capture.notDroppedBase = 0;
    // A missing folder is created; failure is only reported and the capture still starts.
    if (!IsFolder(g_capture.captureFolder)) {
        if (CreateFolders(g_capture.captureFolder))
            g_log.Log(4, "new dirway is %s", g_capture.captureFolder);
        else
            ShowCaptureError("Error In Capture Temp File Save Folder, Please Check");
    }

    std::wstring file = hv::ToWide(g_capture.captureFile, CP_UTF8);
    // Asked again for the same file; its result is ignored and the graph is not rebuilt. The file
    // is emptied again before writing.
    g_capture.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, file.c_str(), g_capture.fileMux.ReleaseAndGetAddressOf(),
                                         g_capture.fileSink.ReleaseAndGetAddressOf());
    EmptyFileAtOpen();
    const bool streamControl =
        SUCCEEDED(Render(PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g_capture.videoCapture.Get(), g_capture.fileMux.Get()));

    ComPtr<IMediaControl> control;
    HRESULT hr = g_capture.filterGraph.As(&control);
    if (FAILED(hr)) {
        ShowCaptureError("Error %x: Cannot get IMediaControl", unsigned(hr));
        return false;
    }
    hr = streamControl ? control->Run() : control->Pause();
    if (FAILED(hr)) {
        control->Stop();
        ShowCaptureError("Error %x: Cannot start graph", unsigned(hr));
        return false;
    }
    if (streamControl) {
        // The dropped-frames interface is looked up only once and kept until DismantleGraph.
        if (!g_capture.droppedFrames)
            FindOnCapturePin(IID_PPV_ARGS(g_capture.droppedFrames.ReleaseAndGetAddressOf()));
        REFERENCE_TIME stop = kNeverStop;
        // With a null filter and null start, every capture pin starts now and stops at kNeverStop.
        g_capture.builder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, nullptr, &stop, 0, 0);
        if (g_capture.droppedFrames) {
            // The counts at start become baselines, so the statistics show only this capture's
            // frames.
            LONG dropped = 0, notDropped = 0;
            g_capture.droppedFrames->GetNumDropped(&dropped);
            g_capture.droppedFrames->GetNumNotDropped(&notDropped);
            g_capture.droppedBase = dropped;
            g_capture.notDroppedBase = notDropped;
        }
    } else {
        hr = control->Run();
        if (FAILED(hr)) {
            control->Stop();
            ShowCaptureError("Error %x: Cannot run graph", unsigned(hr));
            return false;
        }
    }
    control.Reset();
    // The start time is in timeGetTime milliseconds; capturing is set last, after the timer runs.
    g_capture.captureStartTime = timeGetTime();
    SetTimer(CaptureMainWindow(), kStatisticsTimer, kStatisticsPeriod, nullptr);
    g_capture.capturing = 1;
    return true;
}

namespace {

void CaptureOver()
{
    // The stop time is taken before the final statistics, which read it; capturing is cleared only
    // after them.
    g_capture.captureStopTime = timeGetTime();
    KillTimer(CaptureMainWindow(), kStatisticsTimer);
    ShowCaptureStatistics(true);
    g_capture.capturing = 0;
    InvalidateRect(CaptureMainWindow(), nullptr, TRUE);
}

}  // namespace

bool EndCapture()
{
    if (!g_capture.capturing)
        return false;
    // When Stop fails, capturing stays 1 and the timer keeps running; StopCapture relies on that
    // to keep the capture going.
    HRESULT hr = StopGraph();
    if (FAILED(hr)) {
        ShowCaptureError("Error %x: Cannot stop graph", unsigned(hr));
        return false;
    }
    CaptureOver();
    return true;
}

std::string EndAndSaveCapture(const char *cause)
{
    if (!g_capture.capturing)
        return {};
    // The graph or its device has failed: the capture is over whatever Stop answers.
    StopGraph();
    CaptureOver();
    // Only a complete file is saved, and S_OK or S_FALSE from SaveCapture counts as saved, giving
    // an empty string.
    const bool complete = IsCompleteAvi(g_capture.captureFile);
    if (complete) {
        const HRESULT hr = SaveCapture();
        if (hr == S_OK || hr == S_FALSE)
            return {};
    }
    // snprintf cuts the text to 199 characters; it goes to the status bar and back to the caller
    // for its own box.
    char text[200];
    snprintf(text, sizeof text,
             complete ? "The recording was lost: %s, and the file could not be saved"
                      : "The recording was lost: %s before the file was complete",
             cause);
    ShowCaptureStatus(text);
    return text;
}

void DismantleGraph()
{
    // Interfaces held on graph filters are released first, then the video window is unparented and
    // hidden before its release.
    g_capture.fileSink.Reset();
    g_capture.aviMuxConfig.Reset();
    g_capture.fileMux.Reset();
    g_capture.mediaEvent.Reset();
    g_capture.droppedFrames.Reset();
    g_capture.frameTap.Reset();
    if (g_capture.videoWindow) {
        g_capture.videoWindow->put_Owner(0);
        g_capture.videoWindow->put_Visible(OAFALSE);
        g_capture.videoWindow.Reset();
    }
    // Everything downstream of both capture filters leaves the graph; the capture filters stay.
    if (g_capture.videoCapture)
        DisconnectDownstream(g_capture.videoCapture.Get());
    if (g_capture.audioCapture)
        DisconnectDownstream(g_capture.audioCapture.Get());
    // The builder drops the filters it made, and both ready flags are cleared.
    if (g_capture.videoCapture && g_capture.builder)
        g_capture.builder->DropFilters();
    g_capture.captureGraphReady = 0;
    g_capture.previewGraphReady = 0;
}

// Depth first, so that the filters farthest downstream leave the graph first.
void DisconnectDownstream(IBaseFilter *filter)
{
    ComPtr<IEnumPins> pins;
    // Only pins whose peer is an input pin are followed, so upstream connections are skipped; a
    // QueryPinInfo failure ends the walk. For source, tee, renderer, the renderer is removed
    // before the tee.
    if (!filter || FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf())) || !pins)
        return;
    pins->Reset();
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        if (!pin)
            continue;
        ComPtr<IPin> peer;
        if (pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) != S_OK || !peer)
            continue;
        hv::PinInfo info;
        if (peer->QueryPinInfo(info.Receive()) != S_OK)
            break;
        ComPtr<IBaseFilter> downstream = info->pFilter;
        if (info->dir == PINDIR_INPUT) {
            DisconnectDownstream(downstream.Get());
            g_capture.filterGraph->Disconnect(peer.Get());
            g_capture.filterGraph->Disconnect(pin.Get());
            g_capture.filterGraph->RemoveFilter(downstream.Get());
        }
    }
}

void StartCapture()
{
    if (g_capture.previewing)
        HaltPreview();
    // Previewing and preview-ready are both cleared, so the capture graph is built fresh.
    if (g_capture.previewGraphReady)
        DismantleGraph();
    // The capture graph carries the preview too. It first runs when the capture begins: a
    // multiplexer run, stopped and run again may keep the first run's index entries, and the
    // recording would then list its frames twice.
    if (MakeCaptureGraph())
        g_capture.previewGraphReady = 1;
    HMENU menu = CaptureShellMenu(CaptureMenu::Capture);
    EnableMenuItem(menu, ID_CAPTURE_START, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(menu, ID_CAPTURE_STOP, MF_BYCOMMAND | MF_ENABLED);
    BeginCapture();
}

void StopCapture()
{
    // A capture whose graph does not stop goes on, as its box says; only a stopped one is saved.
    if (EndCapture())
        SaveCapturedVideo();
    else if (g_capture.capturing)
        return;
    // Reached also when no capture was running.
    ReopenPreview();
}

void ReopenPreview()
{
    // Picking the current pair closes everything; picking it again opens it afresh. The pair is
    // held here, as the first pick lets the selection go.
    ComPtr<IMoniker> video = g_capture.videoDevice, audio = g_capture.audioDevice;
    SelectDevices(video.Get(), audio.Get());
    SelectDevices(video.Get(), audio.Get());
    // SelectDevices may start the preview already; both calls then return at once.
    MakePreviewGraph();
    RunPreview();
}

void ReleaseCaptureState()
{
    // The graph goes first, then the capture filters, then the device monikers.
    DismantleGraph();
    ReleaseCaptureFilters();
    ForgetDevices();
}

bool CloseCapture()
{
    std::string lost = EndAndSaveCapture("the program closed");
    // Returns false harmlessly when no preview runs.
    HaltPreview();
    ReleaseCaptureState();
    if (!lost.empty())
        ShowCaptureError("%s", lost.c_str());
    return lost.empty();
}

// The Capture menu's device property items and Video Input submenu, and the window sized to the video.
#include "capture.h"
#include "capture_internal.h"
#include "com_holders.h"
#include "dshow_services.h"
#include "resource_ids.h"

#include <olectl.h>

#include <cstdlib>

using hv::ComPtr;

namespace {

// Items after these two are deleted and rebuilt by each FillPropertyMenu.
constexpr int kFixedCaptureItems = 2;  // "Start Capture" and "Stop Capture"
// The first input of this type is routed by default in AppendVideoInputs.
constexpr LONG kVideoTunerInput = 1;   // PhysicalConnectorType of a tuner's video

HMENU CaptureSubmenu()
{
    return CaptureShellMenu(CaptureMenu::Capture);
}

// The object's property pages; false when it has none.
bool GetPages(IUnknown *object, hv::CoTaskUuids &pages)
{
    ComPtr<ISpecifyPropertyPages> specify;
    // Returns false when the object is null, has no ISpecifyPropertyPages, GetPages fails or lists
    // no page, so an item is added only for an object with a page to show.
    return object && SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(specify.ReleaseAndGetAddressOf()))) &&
           SUCCEEDED(specify->GetPages(pages.Receive())) && pages->cElems > 0;
}

bool HasPages(IUnknown *object)
{
    hv::CoTaskUuids pages;
    return GetPages(object, pages);
}

// Modal: returns when the user closes the frame.
void ShowPages(IUnknown *object)
{
    hv::CoTaskUuids pages;
    // The frame is owned by the main window, placed at 30,30, with no caption, the single object
    // and its page CLSIDs, and locale 0.
    if (GetPages(object, pages))
        OleCreatePropertyFrame(CaptureMainWindow(), 30, 30, nullptr, 1, &object, pages->cElems, pages->pElems, 0, 0,
                               nullptr);
}

// The crossbar upstream of the capture filter's crossbar.
ComPtr<IAMCrossbar> SecondCrossbar(IAMCrossbar *first)
{
    ComPtr<IBaseFilter> filter;
    ComPtr<IAMCrossbar> second;
    // LOOK_UPSTREAM_ONLY starts at the filters upstream of the first crossbar's filter and leaves
    // that filter out, so the crossbar found is a different one; the pointer is empty when none is
    // found.
    if (first && SUCCEEDED(first->QueryInterface(IID_PPV_ARGS(filter.ReleaseAndGetAddressOf()))))
        g_capture.builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, filter.Get(),
                                         IID_PPV_ARGS(second.ReleaseAndGetAddressOf()));
    return second;
}

template <class Interface>
ComPtr<Interface> OnCapturePin()
{
    ComPtr<Interface> found;
    // Without a builder or a video capture filter, no search is made and an empty pointer is
    // returned.
    if (g_capture.builder && g_capture.videoCapture)
        FindOnCapturePin(IID_PPV_ARGS(found.ReleaseAndGetAddressOf()));
    return found;
}

ComPtr<IAMTVAudio> TvAudio()
{
    ComPtr<IAMTVAudio> audio;
    // The search runs from the audio capture filter's capture pin, with the audio major type.
    if (g_capture.builder && g_capture.audioCapture)
        g_capture.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, g_capture.audioCapture.Get(),
                                         IID_IAMTVAudio, reinterpret_cast<void **>(audio.ReleaseAndGetAddressOf()));
    return audio;
}

// Hands out slots and their ids; none past the id block.
class Slots {
public:
    explicit Slots(HMENU menu) : menu(menu) {}
    void Append(const char *text, int32_t &slot)
    {
        // A command id is kPropertyCommands.first plus the slot. Once the id block is full, the
        // item is not added and slot keeps the -1 that FillPropertyMenu set.
        if (!kPropertyCommands.Contains(kPropertyCommands.first + next))
            return;
        AppendMenuA(menu, MF_STRING, UINT(kPropertyCommands.first + next), text);
        // Slots are handed out as 0, 1, 2… in the order items are appended.
        slot = next++;
    }
    int32_t Count() const { return next; }

private:
    HMENU menu;
    int32_t next = 0;
};

// The Video Input submenu: an item per crossbar route, the default one checked and routed.
void AppendVideoInputs(HMENU menu, int32_t slot)
{
    // The submenu takes slot for itself, and its inputs use the slots after it. With slot 2, input
    // 0 gets id first + 3, and OpenPropertyItem turns n = 3 back into input 3 − 2 − 1 = 0.
    g_capture.videoInputMenu = CreatePopupMenu();
    g_capture.videoInputSlot = slot;
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    LONG tuner = -1;
    for (LONG i = 0; i < g_capture.videoInputCount; ++i) {
        const int id = kPropertyCommands.first + 1 + slot + int(i);
        // The loop stops at the end of the id block, leaving later inputs out of the menu.
        if (!kPropertyCommands.Contains(id))
            break;
        LONG type = 0;
        // Starts empty, so an input whose name is not filled in shows as an empty item.
        char name[260] = "";
        g_capture.crossbars->InputType(i, &type);
        g_capture.crossbars->InputName(i, name, sizeof name);
        AppendMenuA(g_capture.videoInputMenu, MF_STRING, UINT(id), name);
        // The first tuner input is remembered; input 0 is the fallback.
        if (tuner < 0 && type == kVideoTunerInput)
            tuner = i;
    }
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(g_capture.videoInputMenu), "Video Input");
    const LONG chosen = tuner >= 0 ? tuner : 0;
    // The item is checked by position, which equals the input index because items are appended
    // from input 0 upward.
    CheckMenuItem(g_capture.videoInputMenu, UINT(chosen), MF_BYPOSITION | MF_CHECKED);
    g_capture.crossbars->RouteInput(chosen);
}

void FitToCaptureFormat()
{
    AM_MEDIA_TYPE *format = nullptr;
    // Only an S_OK GetFormat yields a type to read and free.
    if (!g_capture.videoStreamConfig || g_capture.videoStreamConfig->GetFormat(&format) != S_OK)
        return;
    if (format->formattype == FORMAT_VideoInfo && format->pbFormat) {
        const BITMAPINFOHEADER &bitmap = reinterpret_cast<VIDEOINFOHEADER *>(format->pbFormat)->bmiHeader;
        // biHeight is negative for top-down bitmaps, so its magnitude is the height.
        FitWindowToVideo(bitmap.biWidth, std::abs(bitmap.biHeight));
    }
    // The type is freed whatever its format type.
    DeleteMediaType(format);
}

void ShowDriverDialog(VfwCaptureDialogs dialog)
{
    // Preview is halted while the driver dialog is open and resumed afterwards.
    HaltPreview();
    HRESULT hr = g_capture.vfwDialogs ? g_capture.vfwDialogs->ShowDialog(dialog, CaptureMainWindow()) : E_POINTER;
    if (dialog != VfwCaptureDialog_Format) {
        RunPreview();
        return;
    }
    // The new format does not fit the graph: it is built again.
    if (hr == VFW_E_CANNOT_CONNECT)
        DismantleGraph();
    // After the format dialog, the window is sized to the possibly new format, and a preview graph
    // is made before preview runs again.
    FitToCaptureFormat();
    MakePreviewGraph();
    RunPreview();
}

}  // namespace

void FillPropertyMenu()
{
    HMENU menu = CaptureSubmenu();
    // Deleting position 2 repeatedly removes, one at a time, every item after the fixed two.
    while (GetMenuItemCount(menu) > kFixedCaptureItems)
        DeleteMenu(menu, kFixedCaptureItems, MF_BYPOSITION);  // destroys the old Video Input popup too
    // The old handle was destroyed along with its item above.
    g_capture.videoInputMenu = nullptr;
    // Every slot is reset, so ids from the old menu can no longer match a slot in
    // OpenPropertyItem.
    for (int32_t *slot : {&g_capture.formatSlot, &g_capture.sourceSlot, &g_capture.displaySlot,
                          &g_capture.crossbarSlot, &g_capture.tunerSlot, &g_capture.secondCrossbarSlot,
                          &g_capture.tvAudioSlot})
        *slot = -1;
    Slots slots(menu);

    if (g_capture.vfwDialogs) {
        const struct {
            VfwCaptureDialogs dialog;
            const char *text;
            int32_t &slot;
        } dialogs[] = {{VfwCaptureDialog_Format, "Video Format...", g_capture.formatSlot},
                       {VfwCaptureDialog_Source, "Video Source...", g_capture.sourceSlot},
                       {VfwCaptureDialog_Display, "Video Display...", g_capture.displaySlot}};
        for (const auto &d : dialogs) {
            HRESULT hr = g_capture.vfwDialogs->HasDialog(d.dialog);
            // HasDialog returns S_FALSE when the driver lacks that dialog; only other success
            // codes add an item.
            if (SUCCEEDED(hr) && hr != S_FALSE)
                slots.Append(d.text, d.slot);
        }
    }
    // A legacy device's driver dialogs are all it gets.
    if (!g_capture.videoCapture || g_capture.formatSlot != -1)
        return;

    ComPtr<IAMCrossbar> crossbar = OnCapturePin<IAMCrossbar>();
    ComPtr<IBaseFilter> crossbarFilter;
    // The crossbar items need the crossbar to be a filter as well.
    if (crossbar && SUCCEEDED(crossbar.As(&crossbarFilter))) {
        if (HasPages(crossbar.Get()))
            slots.Append("Video Crossbar...", g_capture.crossbarSlot);
        if (HasPages(SecondCrossbar(crossbar.Get()).Get()))
            slots.Append("Second Crossbar...", g_capture.secondCrossbarSlot);
    }
    if (HasPages(OnCapturePin<IAMTVTuner>().Get()))
        slots.Append("TV Tuner...", g_capture.tunerSlot);

    // TV Audio and the Video Input submenu both need an audio capture filter.
    if (!g_capture.audioCapture)
        return;
    if (HasPages(TvAudio().Get()))
        slots.Append("TV Audio...", g_capture.tvAudioSlot);
    if (g_capture.crossbars && g_capture.videoInputCount != 0)
        AppendVideoInputs(menu, slots.Count());
}

void OpenPropertyItem(int command)
{
    const int32_t n = command - kPropertyCommands.first;
    // Ids below the block are ignored. Slots still at -1 can never equal n, since n is at least 0
    // here.
    if (n < 0)
        return;
    if (n == g_capture.formatSlot)
        ShowDriverDialog(VfwCaptureDialog_Format);
    else if (n == g_capture.sourceSlot)
        ShowDriverDialog(VfwCaptureDialog_Source);
    else if (n == g_capture.displaySlot)
        ShowDriverDialog(VfwCaptureDialog_Display);
    else if (n == g_capture.crossbarSlot)
        ShowPages(OnCapturePin<IAMCrossbar>().Get());
    else if (n == g_capture.tunerSlot)
        ShowPages(OnCapturePin<IAMTVTuner>().Get());
    else if (n == g_capture.secondCrossbarSlot)
        ShowPages(SecondCrossbar(OnCapturePin<IAMCrossbar>().Get()).Get());
    else if (n == g_capture.tvAudioSlot)
        ShowPages(TvAudio().Get());
    else if (g_capture.videoInputMenu && n > g_capture.videoInputSlot &&
             n <= g_capture.videoInputSlot + g_capture.videoInputCount) {
        const LONG input = n - g_capture.videoInputSlot - 1;
        // Every item is set again, so only the chosen input keeps its check mark.
        for (int i = 0; i < GetMenuItemCount(g_capture.videoInputMenu); ++i)
            CheckMenuItem(g_capture.videoInputMenu, UINT(i), MF_BYPOSITION | (i == input ? MF_CHECKED : MF_UNCHECKED));
        if (g_capture.crossbars)
            g_capture.crossbars->RouteInput(input);
    }
}

void FitWindowToVideo(int width, int height)
{
    // The outer call measures again after its resize; that second call does not recurse.
    static int depth = 0;
    ++depth;
    HWND window = CaptureMainWindow();
    const int border = GetSystemMetrics(SM_CYBORDER);
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const int oldWidth = outer.right - outer.left, oldHeight = outer.bottom - outer.top;
    // The size outside the client area: frame, title and menu. The height also adds the status bar
    // and one border.
    const int extraWidth = oldWidth - client.right;
    const int extraHeight = oldHeight - client.bottom + g_captureShell.statusBarHeight() + border;
    // Resizes the window so its client area, less the status bar, fits the video, keeping position
    // and z-order.
    SetWindowPos(window, nullptr, 0, 0, width + extraWidth, height + extraHeight, SWP_NOZORDER | SWP_NOMOVE);
    if (depth == 1) {
        GetWindowRect(window, &outer);
        const int newWidth = outer.right - outer.left, newHeight = outer.bottom - outer.top;
        // If the outer size changed, the frame measured before may no longer match the window, so
        // it is measured and sized once more. A width change counts only when the video is wider
        // than the system's minimum window width.
        if ((newWidth != oldWidth && width > GetSystemMetrics(SM_CXMIN)) || newHeight != oldHeight)
            FitWindowToVideo(width, height);
    }
    --depth;
}

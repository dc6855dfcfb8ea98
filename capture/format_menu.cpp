// Video menu > Format: the capture pin's capabilities, the choice of one, and the choice kept per
// device in the settings file.
#include "capture.h"
#include "capture_internal.h"
#include "dshow_services.h"
#include "resource_ids.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using hv::ComPtr;

namespace {

// This settings section is keyed by device display name, and each value is a FormatKey string.
const char kFormatSection[] = "CaptureFormat";

HMENU FormatMenu()
{
    return CaptureShellMenu(CaptureMenu::Format);
}

// The video part of a media type; false for a format block we do not read.
bool ReadVideo(const AM_MEDIA_TYPE &type, LONG &width, LONG &height, REFERENCE_TIME &interval)
{
    // VideoBitmap checks the format type and block size, so the header casts below read within the
    // block.
    const BITMAPINFOHEADER *bitmap = VideoBitmap(type);
    if (!bitmap)
        return false;
    width = bitmap->biWidth;
    // Bottom-up bitmaps have a positive height and top-down ones a negative height; -480 and 480
    // both read as 480.
    height = std::abs(bitmap->biHeight);
    interval = type.formattype == FORMAT_VideoInfo ? reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->AvgTimePerFrame
                                                   : reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->AvgTimePerFrame;
    return true;
}

bool SameFormat(const AM_MEDIA_TYPE &a, const AM_MEDIA_TYPE &b)
{
    LONG aWidth, aHeight, bWidth, bHeight;
    REFERENCE_TIME aInterval, bInterval;
    // Only subtype, size and frame interval are compared. A type that ReadVideo cannot read never
    // matches, not even itself.
    return a.subtype == b.subtype && ReadVideo(a, aWidth, aHeight, aInterval) &&
           ReadVideo(b, bWidth, bHeight, bInterval) && aWidth == bWidth && aHeight == bHeight &&
           aInterval == bInterval;
}

// How the settings file keeps a format: "width,height,interval,{subtype}".
std::string FormatKey(const AM_MEDIA_TYPE &type)
{
    LONG width = 0, height = 0;
    REFERENCE_TIME interval = 0;
    // An unreadable type still gives a key, "0,0,0,{subtype}", since the values start at zero.
    ReadVideo(type, width, height, interval);
    wchar_t subtype[40] = L"";
    // StringFromGUID2 needs 39 wide characters with the terminator, and the buffer holds 40.
    StringFromGUID2(type.subtype, subtype, 40);
    char text[120];
    snprintf(text, sizeof text, "%ld,%ld,%lld,%s", long(width), long(height), static_cast<long long>(interval),
             hv::FromWide(subtype, CP_ACP).c_str());
    return text;
}

// The device's moniker display name, which names it across runs; empty when it has none.
std::string DeviceKey()
{
    std::wstring name;
    // An empty key leaves the format unsaved and unrestored for this device.
    if (!g_capture.videoDevice || FAILED(MonikerDisplayName(g_capture.videoDevice.Get(), name)))
        return {};
    return hv::FromWide(name, CP_ACP);
}

// The capability's media type, or null.
AM_MEDIA_TYPE *Capability(int index)
{
    AM_MEDIA_TYPE *type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    int count = 0, size = 0;
    // Capabilities are read only when each entry has exactly the size of VIDEO_STREAM_CONFIG_CAPS.
    // S_FALSE from GetStreamCaps counts as failure, and the caller frees the returned type with
    // DeleteMediaType.
    if (!g_capture.videoStreamConfig || FAILED(g_capture.videoStreamConfig->GetNumberOfCapabilities(&count, &size)) ||
        index >= count || size != int(sizeof caps) ||
        g_capture.videoStreamConfig->GetStreamCaps(index, &type, reinterpret_cast<BYTE *>(&caps)) != S_OK)
        return nullptr;
    return type;
}

// The capture pin takes the format, and a preview pin of its own too, if the device has one.
HRESULT SetFormat(AM_MEDIA_TYPE *type)
{
    // The result is the capture pin's alone; a preview pin refusing the type is ignored. The
    // caller must ensure videoStreamConfig is non-null.
    HRESULT hr = g_capture.videoStreamConfig->SetFormat(type);
    ComPtr<IAMStreamConfig> preview;
    if (SUCCEEDED(hr) && g_capture.builder &&
        SUCCEEDED(g_capture.builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, g_capture.videoCapture.Get(),
                                                   IID_PPV_ARGS(preview.ReleaseAndGetAddressOf()))) &&
        !SameObject(preview.Get(), g_capture.videoStreamConfig.Get()))
        preview->SetFormat(type);
    return hr;
}

}  // namespace

const BITMAPINFOHEADER *VideoBitmap(const AM_MEDIA_TYPE &type)
{
    // Null is returned for other format types, a missing block or one too short for its header.
    if (type.formattype == FORMAT_VideoInfo && type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->bmiHeader;
    if (type.formattype == FORMAT_VideoInfo2 && type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2 *>(type.pbFormat)->bmiHeader;
    return nullptr;
}

std::string FormatLabel(const AM_MEDIA_TYPE &type)
{
    LONG width = 0, height = 0;
    REFERENCE_TIME interval = 0;
    if (!ReadVideo(type, width, height, interval))
        return {};
    char rate[32] = "? fps";
    // 333333 gives 30.00003, within 0.005 of 30, so "30 fps". 333667 gives 29.97, so "29.97 fps".
    // A zero or negative interval keeps "? fps".
    if (interval > 0) {
        const double fps = 10000000.0 / double(interval);
        // 333333 is 30 fps; 333667 is NTSC's 29.97.
        if (std::fabs(fps - std::round(fps)) < 0.005)
            snprintf(rate, sizeof rate, "%.0f fps", fps);
        else
            snprintf(rate, sizeof rate, "%.2f fps", fps);
    }
    const struct {
        const GUID *id;
        const char *name;
    } kRgb[] = {{&MEDIASUBTYPE_RGB32, "RGB32"}, {&MEDIASUBTYPE_ARGB32, "ARGB32"}, {&MEDIASUBTYPE_RGB24, "RGB24"},
                {&MEDIASUBTYPE_RGB565, "RGB565"}, {&MEDIASUBTYPE_RGB555, "RGB555"}, {&MEDIASUBTYPE_RGB8, "RGB8"}};
    std::string subtype;
    for (const auto &rgb : kRgb)
        if (type.subtype == *rgb.id)
            subtype = rgb.name;
    // Other video subtypes are a FOURCC in the GUID's first field.
    if (subtype.empty()) {
        for (int i = 0; i < 4; ++i)
            subtype += char((type.subtype.Data1 >> (8 * i)) & 0xFF);
        if (!std::all_of(subtype.begin(), subtype.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
            subtype = "other";
    }
    char text[120];
    snprintf(text, sizeof text, "%ld x %ld, %s, %s", long(width), long(height), rate, subtype.c_str());
    return text;
}

void FillFormatMenu()
{
    HMENU menu = FormatMenu();
    if (!menu)
        return;
    // The menu is rebuilt from scratch on each call.
    while (GetMenuItemCount(menu) > 0)
        RemoveMenu(menu, 0, MF_BYPOSITION);
    AM_MEDIA_TYPE *current = nullptr;
    if (g_capture.videoStreamConfig && g_capture.videoStreamConfig->GetFormat(&current) != S_OK)
        current = nullptr;
    // A capability with no label is skipped, but its index is still used, so command first+i
    // always means capability i. Capabilities beyond the command range are never listed.
    for (int i = 0; kFormatCommands.Contains(kFormatCommands.first + i); ++i) {
        AM_MEDIA_TYPE *type = Capability(i);
        if (!type)
            break;
        std::string label = FormatLabel(*type);
        if (!label.empty()) {
            UINT flags = MF_STRING | (current && SameFormat(*type, *current) ? MF_CHECKED : MF_UNCHECKED) |
                         (g_capture.capturing ? MF_GRAYED : MF_ENABLED);
            AppendMenuA(menu, flags, UINT(kFormatCommands.first + i), label.c_str());
        }
        DeleteMediaType(type);
    }
    DeleteMediaType(current);
    if (GetMenuItemCount(menu) == 0)
        AppendMenuA(menu, MF_STRING | MF_GRAYED, 0, "(none)");
    HMENU video = CaptureShellMenu(CaptureMenu::Video);
    // EnableMenuItem works by position here, so the submenu's place in the Video menu is searched
    // for.
    for (int i = 0; i < GetMenuItemCount(video); ++i)
        if (GetSubMenu(video, i) == menu)
            EnableMenuItem(video, UINT(i), MF_BYPOSITION | (GetMenuItemID(menu, 0) != 0 ? MF_ENABLED : MF_GRAYED));
}

bool ChooseFormat(int command)
{
    // Out-of-range commands, an active capture or a missing config interface return false without
    // touching the graph.
    if (!kFormatCommands.Contains(command) || g_capture.capturing || !g_capture.videoStreamConfig)
        return false;
    AM_MEDIA_TYPE *type = Capability(command - kFormatCommands.first);
    if (!type)
        return false;
    // A pin takes a new format only while it is not connected.
    if (g_capture.previewing)
        HaltPreview();
    if (g_capture.previewGraphReady || g_capture.captureGraphReady)
        DismantleGraph();
    // The label is taken now because the type is freed before the status text is shown.
    const std::string label = FormatLabel(*type);
    HRESULT hr = SetFormat(type);
    char text[200];
    if (SUCCEEDED(hr)) {
        const std::string device = DeviceKey();
        if (!device.empty())
            g_settings.WriteString(kFormatSection, device.c_str(), FormatKey(*type).c_str());
        LONG width = 0, height = 0;
        REFERENCE_TIME interval = 0;
        if (ReadVideo(*type, width, height, interval) && !g_captureShell.fullScreen())
            FitWindowToVideo(int(width), int(height));
        snprintf(text, sizeof text, "Format: %s", label.c_str());
    } else {
        // The HRESULT is shown in hex, for example 80070005.
        snprintf(text, sizeof text, "Format: the device refused %s (%lx)", label.c_str(), static_cast<unsigned long>(hr));
    }
    DeleteMediaType(type);
    // The preview graph is rebuilt even after a refusal, so preview resumes with the format the
    // device kept.
    MakePreviewGraph();
    RunPreview();
    FillFormatMenu();
    ShowCaptureStatus(text);
    return SUCCEEDED(hr);
}

// Unlike ChooseFormat, this neither halts preview nor dismantles a graph. The saved key must equal
// a capability's FormatKey exactly; the first match is applied, and with none the device keeps its
// current format.
void ApplySavedFormat()
{
    const std::string device = DeviceKey();
    // The buffer is the size of the one FormatKey writes into, so any key it wrote fits.
    char saved[120] = "";
    if (device.empty() || !g_capture.videoStreamConfig ||
        !g_settings.GetString(kFormatSection, device.c_str(), "", saved, sizeof saved))
        return;
    for (int i = 0; kFormatCommands.Contains(kFormatCommands.first + i); ++i) {
        AM_MEDIA_TYPE *type = Capability(i);
        if (!type)
            return;
        const bool match = FormatKey(*type) == saved;
        // A refusal is only logged; the search still stops at the match.
        if (match && FAILED(SetFormat(type)))
            g_log.Log(4, "saved format %s refused", saved);
        DeleteMediaType(type);
        if (match)
            return;
    }
}

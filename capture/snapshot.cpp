// Snapshot: the frame shown now, at the source's own size, as a PNG file in the capture folder
// (written by the platform's imaging component) and as a device-independent bitmap on the clipboard.
#include "capture.h"
#include "capture_internal.h"
#include "dshow_services.h"
#include "frame_image.h"

#include <wincodec.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using hv::ComPtr;

namespace {

// Long enough for a source at one frame a second.
constexpr DWORD kFrameWait = 3000;
// Tries at opening the clipboard, and the milliseconds between them.
constexpr int kClipboardAttempts = 20;
constexpr DWORD kClipboardPause = 10;

HRESULT WritePng(const std::wstring &path, const FrameImage &image)
{
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(factory.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr))
        hr = factory->CreateStream(stream.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(hr))
        hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
        hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr))
        hr = encoder->CreateNewFrame(frame.ReleaseAndGetAddressOf(), nullptr);
    if (SUCCEEDED(hr))
        hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr))
        hr = frame->SetSize(UINT(image.width), UINT(image.height));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr))
        hr = frame->SetPixelFormat(&format);
    // The encoder names the nearest format it writes; ours is PNG's own.
    if (SUCCEEDED(hr) && format != GUID_WICPixelFormat24bppBGR)
        hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    if (SUCCEEDED(hr))
        hr = frame->WritePixels(UINT(image.height), UINT(image.width) * 3, UINT(image.bgr.size()),
                                const_cast<BYTE *>(image.bgr.data()));
    if (SUCCEEDED(hr))
        hr = frame->Commit();
    if (SUCCEEDED(hr))
        hr = encoder->Commit();
    return hr;
}

// A 24-bit bottom-up CF_DIB, the clipboard's most widely read picture.
bool PutOnClipboard(const FrameImage &image)
{
    const size_t stride = (size_t(image.width) * 3 + 3) & ~size_t(3);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + stride * size_t(image.height));
    if (!memory)
        return false;
    auto *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(memory));
    if (!header) {
        GlobalFree(memory);
        return false;
    }
    *header = BITMAPINFOHEADER{};
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = image.width;
    header->biHeight = image.height;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    header->biSizeImage = DWORD(stride * size_t(image.height));
    BYTE *bits = reinterpret_cast<BYTE *>(header + 1);
    for (int32_t y = 0; y < image.height; ++y) {
        BYTE *row = bits + stride * size_t(image.height - 1 - y);
        memcpy(row, &image.bgr[size_t(y) * size_t(image.width) * 3], size_t(image.width) * 3);
        memset(row + size_t(image.width) * 3, 0, stride - size_t(image.width) * 3);
    }
    GlobalUnlock(memory);
    bool given = false;
    // Another program (or the platform's clipboard bridge) may hold the clipboard for a moment.
    bool open = false;
    for (int attempt = 0; attempt < kClipboardAttempts && !(open = OpenClipboard(CaptureMainWindow())); ++attempt)
        Sleep(kClipboardPause);
    if (open) {
        // The clipboard owns the memory once it has taken it.
        given = EmptyClipboard() && SetClipboardData(CF_DIB, memory);
        CloseClipboard();
    }
    if (!given)
        GlobalFree(memory);
    return given;
}

bool FailSnapshot(const char *text)
{
    ShowCaptureStatus(text);
    return false;
}

}  // namespace

bool LayoutOf(const AM_MEDIA_TYPE &type, FrameLayout &layout)
{
    const BITMAPINFOHEADER *bitmap = VideoBitmap(type);
    if (!bitmap)
        return false;
    if (type.subtype == MEDIASUBTYPE_RGB32 || type.subtype == MEDIASUBTYPE_ARGB32)
        layout.pixels = FramePixels::Rgb32;
    else if (type.subtype == MEDIASUBTYPE_RGB24)
        layout.pixels = FramePixels::Rgb24;
    else if (type.subtype == MEDIASUBTYPE_YUY2)
        layout.pixels = FramePixels::Yuy2;
    else
        return false;
    layout.width = bitmap->biWidth;
    layout.height = std::abs(bitmap->biHeight);
    layout.topDown = bitmap->biHeight < 0;
    layout.rowPixels = 0;
    // A renderer's surface may be wider than the picture, which its source rectangle then gives.
    // (Both video info headers start with it.)
    const RECT &source = reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat)->rcSource;
    if (source.left == 0 && source.right > 0 && source.right < layout.width) {
        layout.rowPixels = layout.width;
        layout.width = source.right;
    }
    return true;
}

bool TakeSnapshot()
{
    if (!g_capture.frameTap || !(g_capture.previewing || g_capture.capturing))
        return FailSnapshot("Snapshot: no video is shown");
    AM_MEDIA_TYPE type{};
    std::vector<uint8_t> bytes;
    HRESULT hr = GrabFrame(g_capture.frameTap.Get(), kFrameWait, type, bytes);
    FrameLayout layout{};
    FrameImage image;
    const bool readable = SUCCEEDED(hr) && LayoutOf(type, layout);
    FreeMediaType(type);
    if (hr == VFW_E_NOT_CONNECTED)
        return FailSnapshot("Snapshot: the video stopped before a frame came");
    if (FAILED(hr))
        return FailSnapshot("Snapshot: no frame came from the source");
    if (!readable || !DecodeFrame(layout, bytes.data(), bytes.size(), image))
        return FailSnapshot("Snapshot: the video's format cannot be saved");

    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[260];
    TimeStampedName(name, g_capture.captureFolder, "VistrelSnapshot", now, "png");
    char text[400];
    if (!CreateFolders(g_capture.captureFolder)) {
        snprintf(text, sizeof text, "Snapshot: cannot create the folder %s",
                 hv::AnsiFromUtf8(g_capture.captureFolder).c_str());
        return FailSnapshot(text);
    }
    const std::wstring wideName = hv::ToWide(name, CP_UTF8);
    // The status bar shows ANSI text.
    const std::string shownName = hv::AnsiFromUtf8(name);
    if (FAILED(hr = WritePng(wideName, image))) {
        DeleteFileW(wideName.c_str());
        snprintf(text, sizeof text, "Snapshot: cannot write %s (%lx)", shownName.c_str(),
                 static_cast<unsigned long>(hr));
        return FailSnapshot(text);
    }
    const bool copied = PutOnClipboard(image);
    snprintf(text, sizeof text, "Snapshot %dx%d saved to %s%s", int(image.width), int(image.height), shownName.c_str(),
             copied ? " and copied to the clipboard" : " (the clipboard is busy)");
    ShowCaptureStatus(text);
    return true;
}

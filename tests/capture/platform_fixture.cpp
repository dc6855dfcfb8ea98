// What the tests on the real platform share: the test source's registration, the artifacts
// folder, message pumping and screenshots.
#include "platform_fixture.h"
#include "dshow_services.h"
#include "gdi_object.h"
#include "source/test_source.h"

#include <fstream>

HRESULT RegisterTestSource()
{
    // Loads the test source's DLL and then calls its DllRegisterServer export. A failed load or a
    // missing export returns the thread's last Win32 error as an HRESULT. Otherwise the export's
    // own result is returned.
    if (!LoadLibraryW(L"vistrel_test_source.dll"))
        return HRESULT_FROM_WIN32(GetLastError());
    const auto reg = hv::SystemFunction<HRESULT(STDAPICALLTYPE *)()>("vistrel_test_source.dll", "DllRegisterServer");
    return reg ? reg() : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT PlugTestSource(bool plugged)
{
    const auto plug =
        hv::SystemFunction<HRESULT(STDAPICALLTYPE *)(BOOL)>("vistrel_test_source.dll", "SetTestSourcePlugged");
    // When the SetTestSourcePlugged export cannot be found, this returns E_UNEXPECTED rather than
    // a Win32 error, so callers can tell a missing export from the source's own failure.
    return plug ? plug(plugged) : E_UNEXPECTED;
}

std::wstring TestSourceDisplayName()
{
    std::vector<hv::ComPtr<IMoniker>> monikers;
    if (CategoryMonikers(CLSID_VideoInputDeviceCategory, monikers) != S_OK)
        return {};
    for (hv::ComPtr<IMoniker> &moniker : monikers) {
        std::wstring friendly;
        hv::ComPtr<IBindCtx> context;
        LPOLESTR name = nullptr;
        // Monikers that are not named kTestSourceName are skipped, as are those whose bind context
        // or display name cannot be had; the first one that passes every check wins. An empty
        // result means either no match or a category that could not be listed.
        if (MonikerFriendlyName(moniker.Get(), friendly) != S_OK || friendly != kTestSourceName ||
            FAILED(CreateBindCtx(0, context.ReleaseAndGetAddressOf())) ||
            FAILED(moniker->GetDisplayName(context.Get(), nullptr, &name)))
            continue;
        std::wstring text = name;
        // COM allocates the display name, so it is copied into the string before it is freed.
        CoTaskMemFree(name);
        return text;
    }
    return {};
}

std::wstring ArtifactPath(const wchar_t *name)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe);
    // The two cuts at the last backslash drop first the executable's name and then its folder, so
    // C:\b\bin\t.exe becomes C:\b and artifacts go to C:\b\artifacts.
    folder.resize(folder.find_last_of(L'\\'));
    folder.resize(folder.find_last_of(L'\\'));
    folder += L"\\artifacts";
    // The result is ignored, so a folder left by an earlier run is reused.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

void PumpMessages(DWORD milliseconds)
{
    DWORD until = GetTickCount() + milliseconds;
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    } while (LONG(until - GetTickCount()) > 0);
}

LONG WaitForFrames(IAMDroppedFrames *counts, LONG wanted)
{
    LONG delivered = 0;
    // The wait is at most 200 rounds of 25 ms, about five seconds. The last count read is
    // returned, which is below wanted when time ran out.
    for (int i = 0; i < 200 && delivered < wanted; ++i) {
        PumpMessages(25);
        counts->GetNumNotDropped(&delivered);
    }
    return delivered;
}

bool SaveScreenshot(HWND window, const std::wstring &path)
{
    RECT area;
    GetWindowRect(window, &area);
    const LONG width = area.right - area.left, height = area.bottom - area.top;
    hv::WindowDc screen(nullptr);
    hv::MemoryDc memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO info{};
    // A positive height makes the DIB bottom-up with 24-bit BI_RGB pixels. That is the row order a
    // BMP file stores, so the bits are written out unchanged.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    hv::GdiObject<HBITMAP> bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    {
        hv::DcSelection drawn(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, width, height, screen.get(), area.left, area.top, SRCCOPY);
    }
    // Each 24-bit row is padded to a multiple of four bytes. For example, width 401 gives 1203
    // bytes, rounded to 1204, then multiplied by the height.
    const DWORD imageSize = DWORD((width * 3 + 3) & ~3) * DWORD(height);
    // The pixel data starts right after the two headers, because a 24-bit image has no palette.
    BITMAPFILEHEADER file{0x4D42, DWORD(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + imageSize), 0, 0,
                          sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    // The DIB was created with a zero image size, which BI_RGB allows; the size is filled in now
    // so the header written to the file carries it.
    info.bmiHeader.biSizeImage = imageSize;
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char *>(&file), sizeof file);
    out.write(reinterpret_cast<const char *>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char *>(bits), imageSize);
    // This is true only if the file opened and all three writes succeeded, since a failure sets
    // the stream's state and later writes do nothing.
    return bool(out);
}

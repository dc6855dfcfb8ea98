// The temporary capture file, the copy of a capture into a saved file, and frame statistics.
#include "capture.h"
#include "capture_internal.h"

#include <mmsystem.h>

#include <cstdio>

using hv::ComPtr;

namespace {

constexpr DWORD kCopyBlock = 1 << 20;

DWORD FourCC(const BYTE *bytes)
{
    return DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
}

// The error of a failed file call; one that left no error code still fails.
HRESULT LastFailure()
{
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// A read that ends early fails too: the file shrank under the copy.
HRESULT ReadAt(HANDLE file, ULONGLONG offset, BYTE *data, DWORD size)
{
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    DWORD got = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, data, size, &got, nullptr))
        return LastFailure();
    return got == size ? S_OK : HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
}

HRESULT WriteAll(HANDLE file, const BYTE *data, DWORD size)
{
    DWORD written = 0;
    if (!WriteFile(file, data, size, &written, nullptr))
        return LastFailure();
    return written == size ? S_OK : STG_E_MEDIUMFULL;
}

// The bytes of the file's RIFF chunks: an 'AVI ' chunk and the 'AVIX' chunks that follow it.
// Bytes beyond them are left over from an earlier, longer capture. Zero when the file is no AVI.
ULONGLONG AviLength(HANDLE file)
{
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file, &fileSize))
        return 0;
    const ULONGLONG size = ULONGLONG(fileSize.QuadPart);
    ULONGLONG end = 0;
    BYTE header[12];
    while (end + sizeof header <= size && ReadAt(file, end, header, sizeof header) == S_OK) {
        DWORD form = FourCC(header + 8);
        if (FourCC(header) != mmioFOURCC('R', 'I', 'F', 'F') ||
            form != (end == 0 ? mmioFOURCC('A', 'V', 'I', ' ') : mmioFOURCC('A', 'V', 'I', 'X')))
            break;
        const ULONGLONG chunk = FourCC(header + 4);
        end += 8 + chunk + (chunk & 1);
    }
    // A capture cut short keeps what was written.
    return end < size ? end : size;
}

// A capture its multiplexer finished: the 'AVI ' RIFF chunk, with the sizes written at the stop,
// lies within the file and begins with the header list, which the movie list follows. An
// unfinished one has no such header, or the sizes of its start.
bool CompleteAvi(HANDLE file)
{
    LARGE_INTEGER fileSize;
    BYTE header[12];
    if (!GetFileSizeEx(file, &fileSize) || ReadAt(file, 0, header, sizeof header) != S_OK ||
        FourCC(header) != mmioFOURCC('R', 'I', 'F', 'F') || FourCC(header + 8) != mmioFOURCC('A', 'V', 'I', ' '))
        return false;
    const ULONGLONG end = 8 + ULONGLONG(FourCC(header + 4));
    if (end > ULONGLONG(fileSize.QuadPart))
        return false;
    bool headers = false;
    for (ULONGLONG at = sizeof header; at + sizeof header <= end;) {
        if (ReadAt(file, at, header, sizeof header) != S_OK)
            return false;
        const ULONGLONG size = FourCC(header + 4);
        const bool list = FourCC(header) == mmioFOURCC('L', 'I', 'S', 'T');
        if (list && FourCC(header + 8) == mmioFOURCC('m', 'o', 'v', 'i'))
            return headers;
        headers = headers || (list && FourCC(header + 8) == mmioFOURCC('h', 'd', 'r', 'l') && at + 8 + size <= end);
        at += 8 + size + (size & 1);
    }
    return false;
}

bool EscapePressed()
{
    return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0;
}

}  // namespace

bool EnsureCaptureFile()
{
    if (!g_capture.captureFile[0])
        snprintf(g_capture.captureFile, sizeof g_capture.captureFile, "%s", "default.avi");
    const std::wstring name = hv::ToWide(g_capture.captureFile, CP_UTF8);
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
        hv::Handle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            ShowCaptureError("Failed to create a new file!");
            return false;
        }
    }
    return true;
}

void TimeStampedName(char (&name)[260], const char *folder, const char *stem, const SYSTEMTIME &time,
                     const char *extension)
{
    snprintf(name, sizeof name, "%s\\%s_%04d_%02d_%02d_%02d_%02d_%02d.%s", folder, stem, time.wYear, time.wMonth,
             time.wDay, time.wHour, time.wMinute, time.wSecond, extension);
}

void SavedFileName(char (&name)[260], const char *folder, const SYSTEMTIME &time)
{
    TimeStampedName(name, folder, "VistrelCapturedVideo", time, "avi");
}

namespace {

HRESULT CopyAviChunks(HANDLE source, ULONGLONG length, HANDLE target, bool allowEscape,
                      IAMCopyCaptureFileProgress *progress)
{
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[kCopyBlock]);
    if (!block)
        return E_OUTOFMEMORY;
    for (ULONGLONG copied = 0; copied < length;) {
        if (allowEscape && EscapePressed())
            return S_FALSE;
        const DWORD size = DWORD(length - copied < kCopyBlock ? length - copied : kCopyBlock);
        HRESULT hr = ReadAt(source, copied, block.get(), size);
        if (hr == S_OK)
            hr = WriteAll(target, block.get(), size);
        if (hr != S_OK)
            return hr;
        copied += size;
        if (progress)
            progress->Progress(int(copied * 100 / length));
    }
    return S_OK;
}

}  // namespace

HRESULT CopyAviFile(const wchar_t *from, const wchar_t *to, bool allowEscape, IAMCopyCaptureFileProgress *progress)
{
    // The writer of a capture may still hold the file open.
    hv::Handle source(CreateFileW(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source)
        return LastFailure();
    const ULONGLONG length = AviLength(source.get());
    if (length == 0)
        return VFW_E_INVALID_FILE_FORMAT;
    hv::Handle target(CreateFileW(to, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target)
        return LastFailure();
    HRESULT hr = CopyAviChunks(source.get(), length, target.get(), allowEscape, progress);
    // A part of a capture under a capture's name would pass for the whole.
    if (hr != S_OK) {
        target.reset();
        DeleteFileW(to);
    }
    return hr;
}

bool IsCompleteAvi(const char *path)
{
    hv::Handle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && CompleteAvi(file.get());
}

HRESULT SaveCapture()
{
    ShowCaptureStatus("Saving capture file - please wait...");
    ComPtr<ICaptureGraphBuilder2> copier;
    HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(copier.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr)) {
        CProgress progress;
        ComPtr<IAMCopyCaptureFileProgress> callback;
        progress.QueryInterface(IID_PPV_ARGS(callback.ReleaseAndGetAddressOf()));
        std::wstring from = hv::ToWide(g_capture.captureFile, CP_UTF8);
        SYSTEMTIME now;
        GetLocalTime(&now);
        char saved[260];
        SavedFileName(saved, g_capture.captureFolder, now);
        std::wstring to = hv::ToWide(saved, CP_UTF8);
        hr = copier->CopyCaptureFile(&from[0], &to[0], TRUE, callback.Get());
        // Where the platform cannot copy, the same copy of our own, which leaves no part behind;
        // the platform's may.
        if (hr == E_NOTIMPL)
            hr = CopyAviFile(from.c_str(), to.c_str(), true, callback.Get());
        else if (hr != S_OK)
            DeleteFileW(to.c_str());
    }
    ShowCaptureStatus(hr == S_OK      ? "Capture file saved"
                      : hr == S_FALSE ? "Capture file save aborted"
                                      : "Capture file save ERROR");
    return hr;
}

bool SaveCapturedVideo()
{
    return g_capture.builder && SaveCapture() == S_OK;
}

HRESULT CProgress::Progress(int percent)
{
    char text[80];
    snprintf(text, sizeof text, "Save File Progress: %d%%", percent);
    ShowCaptureStatus(text);
    return S_OK;
}

// The thousands after the millions are printed with their leading zeros: 2,045,000 bytes a
// second read "2.045", not "2.45".
void FinalStatisticsText(char (&text)[160], int32_t captured, int32_t dropped, int32_t milliseconds,
                         int32_t averageFrameSize)
{
    double fps = 0;
    long long rate = 0;
    if (milliseconds > 0) {
        fps = captured * 1000.0 / milliseconds;
        rate = static_cast<long long>(double(captured) / milliseconds * 1000.0 * averageFrameSize);
    }
    const int wholeFps = int(fps);
    snprintf(text, sizeof text, "Captured %d frames in %d.%d sec (%d dropped): %d.%d fps %d.%03d Meg/sec", captured,
             milliseconds / 1000, milliseconds / 100 - (milliseconds / 1000) * 10, dropped, wholeFps,
             int(fps * 10) - wholeFps * 10, int(rate / 1000000), int(rate / 1000 - (rate / 1000000) * 1000));
}

void ShowCaptureStatistics(bool final)
{
    if (!g_capture.droppedFrames)
        FindOnCapturePin(IID_PPV_ARGS(g_capture.droppedFrames.ReleaseAndGetAddressOf()));
    if (!g_capture.droppedFrames) {
        ShowCaptureStatus("Filter cannot report capture information");
        return;
    }
    LONG dropped = 0, captured = 0;
    if (g_capture.droppedFrames->GetNumDropped(&dropped) != S_OK ||
        g_capture.droppedFrames->GetNumNotDropped(&captured) != S_OK)
        return;
    dropped -= g_capture.droppedBase;
    captured -= g_capture.notDroppedBase;
    char text[160];
    if (!final) {
        const int32_t t = int32_t(timeGetTime() - g_capture.captureStartTime);
        snprintf(text, sizeof text, "Captured %d frames (%d dropped) %d.%dsec", int(captured), int(dropped), t / 1000,
                 t / 100 - (t / 1000) * 10);
    } else {
        LONG size = 0;
        if (g_capture.droppedFrames->GetAverageFrameSize(&size) != S_OK)
            return;
        FinalStatisticsText(text, captured, dropped, int32_t(g_capture.captureStopTime - g_capture.captureStartTime),
                            size);
    }
    ShowCaptureStatus(text);
}

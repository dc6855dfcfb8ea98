// Preview and recording speed on the real platform with the test source, through the program's
// own capture operations in its real main window: frames delivered and dropped, the process's CPU
// share, and the recording's data rate against the raw frame rate; then the time a snapshot takes
// at 1920x1080 against the frame interval, the longest it may wait for the next frame.
//
// capture_bench [seconds] [snapshots]   (60 by default, for each of the four runs; 20 snapshots)
//
// Under Wine the wrapper's own AVI multiplexer writes an AVI 1.0 file, which ends at 4 GiB: a
// recording of 1280x720 RGB32 reaches that in about 38 s, and longer runs show a lower data rate.
#include "capture_state.h"
#include "dshow_services.h"
#include "platform_fixture.h"
#include "resource_ids.h"
#include "shell.h"
#include "source/test_source.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using hv::ComPtr;

namespace {

struct Counts {
    LONG delivered = 0, dropped = 0;
};

Counts PinCounts(const GUID &category)
{
    Counts counts;
    ComPtr<IPin> pin;
    ComPtr<IAMDroppedFrames> frames;
    if (g_capture.builder &&
        SUCCEEDED(g_capture.builder->FindPin(g_capture.videoCapture.Get(), PINDIR_OUTPUT, &category, nullptr, FALSE, 0,
                                             pin.ReleaseAndGetAddressOf())) &&
        SUCCEEDED(pin.As(&frames))) {
        frames->GetNumNotDropped(&counts.delivered);
        frames->GetNumDropped(&counts.dropped);
    }
    return counts;
}

double ProcessSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME &t) { return double(ULONGLONG(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

// Both pins of the source at this size, RGB32, 30 frames a second.
void SetSize(LONG width, LONG height)
{
    SourceFormat format{MEDIASUBTYPE_RGB32, width, height, 333333};
    AM_MEDIA_TYPE type;
    MakeMediaType(format, type);
    for (const GUID *category : {&PIN_CATEGORY_CAPTURE, &PIN_CATEGORY_PREVIEW}) {
        ComPtr<IPin> pin;
        ComPtr<IAMStreamConfig> config;
        if (SUCCEEDED(g_capture.builder->FindPin(g_capture.videoCapture.Get(), PINDIR_OUTPUT, category, nullptr, FALSE,
                                                 0, pin.ReleaseAndGetAddressOf())) &&
            SUCCEEDED(pin.As(&config)) && FAILED(config->SetFormat(&type)))
            printf("the source refused %ldx%ld\n", width, height);
    }
    FreeMediaType(type);
}

void Run(const char *label, LONG width, LONG height, bool recording, DWORD seconds)
{
    HaltPreview();
    DismantleGraph();
    SetSize(width, height);
    DeleteFileA(g_capture.captureFile);
    if (recording)
        StartCapture();
    else if (!MakePreviewGraph() || !RunPreview())
        printf("%s: the preview did not start\n", label);

    const Counts capture0 = PinCounts(PIN_CATEGORY_CAPTURE), preview0 = PinCounts(PIN_CATEGORY_PREVIEW);
    const double cpu0 = ProcessSeconds();
    const DWORD start = GetTickCount();
    PumpMessages(seconds * 1000);
    const double wall = (GetTickCount() - start) / 1000.0, cpu = ProcessSeconds() - cpu0;
    const Counts capture1 = PinCounts(PIN_CATEGORY_CAPTURE), preview1 = PinCounts(PIN_CATEGORY_PREVIEW);
    if (recording)
        EndCapture();
    else
        HaltPreview();

    double fileRate = 0;
    WIN32_FILE_ATTRIBUTE_DATA file;
    if (recording && GetFileAttributesExA(g_capture.captureFile, GetFileExInfoStandard, &file))
        fileRate = (double(ULONGLONG(file.nFileSizeHigh) << 32 | file.nFileSizeLow) / wall);
    const double rawRate = double(width) * height * 4 * 30;
    printf("%-24s %5.1f s  preview %6ld delivered %5ld dropped  capture %6ld delivered %5ld dropped  CPU %5.1f %%",
           label, wall, preview1.delivered - preview0.delivered, preview1.dropped - preview0.dropped,
           capture1.delivered - capture0.delivered, capture1.dropped - capture0.dropped, 100.0 * cpu / wall);
    if (recording)
        printf("  AVI %6.1f MB/s = %.3f x raw %.1f MB/s", fileRate / 1e6, fileRate / rawRate, rawRate / 1e6);
    printf("\n");
    fflush(stdout);
    // The file writer lets the file go when it leaves the graph.
    DismantleGraph();
    DeleteFileA(g_capture.captureFile);
}

// Snapshots of the 1920x1080 capability while it previews, each timed from the command to its
// end: the wait for a frame, decoding, the PNG file and the clipboard.
void Snapshots(int runs)
{
    int capability = -1;
    for (int i = 0; i < int(std::size(kCapabilities)); ++i)
        if (kCapabilities[i].width == 1920 && kCapabilities[i].subtype == MEDIASUBTYPE_RGB32)
            capability = i;
    if (capability < 0 || !ChooseFormat(kFormatCommands.first + capability)) {
        printf("snapshot: 1920x1080 could not be chosen\n");
        return;
    }
    PumpMessages(1000);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        const bool taken = TakeSnapshot();
        QueryPerformanceCounter(&end);
        if (!taken) {
            printf("snapshot %d failed\n", i);
            continue;
        }
        times.push_back(double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart));
        PumpMessages(100);
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    const double interval = double(kCapabilities[capability].frameInterval) / 10000.0;
    const double median = times[times.size() / 2], worst = times.back();
    printf("%-24s %zu snapshots  median %6.1f ms  worst %6.1f ms  (= %.2f and %.2f frame intervals of %.1f ms)\n",
           "1920x1080 snapshot", times.size(), median, worst, median / interval, worst / interval, interval);
    fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    const DWORD seconds = argc > 1 ? DWORD(atoi(argv[1])) : 60;
    const int snapshots = argc > 2 ? atoi(argv[2]) : 20;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(RegisterTestSource()) || !InitApplication(GetModuleHandleA(nullptr), nullptr)) {
        printf("no test source or main window\n");
        return 1;
    }
    // Errors go to the console rather than into boxes that nobody answers.
    g_captureShell.errorBox = [](const char *text) { printf("error: %s\n", text); };
    const std::wstring file = ArtifactPath(L"bench_capture.avi");
    ArrangeCaptureFile(hv::FromWide(file, CP_ACP));
    ArrangeCaptureFolder(hv::FromWide(ArtifactPath(L"bench_saved"), CP_ACP));

    const std::string name = hv::FromWide(kTestSourceName, CP_ACP);
    for (int i = 0; i < kDeviceMenuEntries; ++i) {
        std::wstring listed;
        if (g_capture.videoDeviceMenu[i] && MonikerFriendlyName(g_capture.videoDeviceMenu[i].Get(), listed) == S_OK &&
            hv::FromWide(listed, CP_ACP) == name)
            SelectDevices(g_capture.videoDeviceMenu[i].Get(), nullptr);
    }
    if (!g_capture.videoCapture) {
        printf("the test source was not selected\n");
        return 1;
    }
    printf("test source at 30 frames a second, RGB32, %lu s a run\n", seconds);
    Run("1280x720 preview", 1280, 720, false, seconds);
    Run("1280x720 preview+record", 1280, 720, true, seconds);
    Run("1920x1080 preview", 1920, 1080, false, seconds);
    Run("1920x1080 preview+record", 1920, 1080, true, seconds);
    Snapshots(snapshots);
    SelectDevices(g_capture.videoDevice.Get(), g_capture.audioDevice.Get());
    DestroyWindow(g_mainWindow);
    return 0;
}

// Recovery time after a replug, through the program's own code in its real main window with the
// test source and the simulated TEV: the median and worst of many unplug and replug cycles, from
// the device's return to the preview's first new frame or the session being open again, told
// by the platform's arrival and, fewer, found by the poll. The references, measured in the same
// run, are the operator's own pick of the source from the Devices menu (to its first frame) and
// TEV > Open.
//
// recovery_bench [cycles]   (200 by default; the untold returns are a tenth of that)
//
// Under Wine without a window manager each video loss waits about 4 s for windows to go (the
// graph's video window and the box); scripts/bench.sh runs this in a Wine virtual desktop.
#include "dshow_services.h"
#include "recovery_cycles.h"
#include "shell_resource.h"
#include "source/test_source.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

struct Summary {
    double median, worst;
};

Summary Summarize(std::vector<double> times)
{
    if (times.empty())
        return {0, 0};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

UINT TestSourceCommand()
{
    const std::string wanted = hv::FromWide(kTestSourceName, CP_ACP);
    for (int i = 0; i < kDeviceMenuEntries; ++i) {
        std::wstring name;
        if (g_capture.videoDeviceMenu[i] && MonikerFriendlyName(g_capture.videoDeviceMenu[i].Get(), name) == S_OK &&
            hv::FromWide(name, CP_ACP) == wanted)
            return UINT(kVideoDeviceCommands.first + i);
    }
    return 0;
}

bool FramesShown()
{
    return g_capture.previewing && recovery::PreviewFrames() >= 1;
}

// The operator picking the source from the Devices menu, to its first frame; then picking it
// again, which clears the selection.
std::vector<double> OperatorPicks(int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        ListDevicesAfresh();
        const UINT command = TestSourceCommand();
        const LARGE_INTEGER start = recovery::Now();
        SendMessageA(g_mainWindow, WM_COMMAND, command, 0);
        if (command && recovery::PumpUntil(FramesShown))
            times.push_back(recovery::Milliseconds(start, recovery::Now()));
        SendMessageA(g_mainWindow, WM_COMMAND, command, 0);
    }
    return times;
}

std::vector<double> TevOpens(int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const LARGE_INTEGER start = recovery::Now();
        SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_OPEN, 0);
        if (g_deviceController.handle)
            times.push_back(recovery::Milliseconds(start, recovery::Now()));
        SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_CLOSE, 0);
    }
    return times;
}

void Report(const char *label, const std::vector<double> &times, int cycles, const Summary &reference)
{
    const Summary s = Summarize(times);
    printf("%-34s %3d cycles, %3d failed  median %7.1f ms  worst %7.1f ms  median = %5.2f x reference\n", label,
           cycles, cycles - int(times.size()), s.median, s.worst, reference.median > 0 ? s.median / reference.median : 0);
    fflush(stdout);
}

std::vector<double> VideoCycles(int count, bool notified)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        recovery::VideoCycle cycle = recovery::UnplugAndReplugVideo(notified, i % 2 == 1);
        if (cycle.clearedAtLoss && cycle.previewingAgain)
            times.push_back(cycle.recoveryMs);
        else if (!g_capture.previewing)  // put back for the next cycle
            SendMessageA(g_mainWindow, WM_COMMAND, TestSourceCommand(), 0);
    }
    return times;
}

std::vector<double> TevCycles(int count, bool notified)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        recovery::TevCycle cycle = recovery::UnplugAndReplugTev(i % 2 == 0, notified);
        if (cycle.closedAtLoss && cycle.writesWhileUnplugged == 0 && cycle.openAgain && cycle.inputAgain)
            times.push_back(cycle.recoveryMs);
        if (!g_deviceController.handle)
            SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_OPEN, 0);
    }
    return times;
}

}  // namespace

int main(int argc, char **argv)
{
    const int cycles = argc > 1 ? std::max(1, atoi(argv[1])) : 200, untold = std::max(1, cycles / 10);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(RegisterTestSource()) || !InitApplication(GetModuleHandleA(nullptr), nullptr)) {
        printf("no test source or main window\n");
        return 1;
    }
    ShowWindow(g_mainWindow, SW_RESTORE);
    // Errors go to the console rather than into boxes that nobody answers; the loss's own box is
    // answered by the cycles.
    g_captureShell.errorBox = [](const char *text) { printf("error: %s\n", text); };
    const HWND window = g_mainWindow;

    const Summary pick = Summarize(OperatorPicks(20));
    printf("reference: the operator's pick of the source, median %.1f ms of 20\n", pick.median);
    SendMessageA(g_mainWindow, WM_COMMAND, TestSourceCommand(), 0);
    if (!recovery::PumpUntil(FramesShown)) {
        printf("the test source does not preview\n");
        return 1;
    }
    Report("video, arrival told", VideoCycles(cycles, true), cycles, pick);
    Report("video, found by the poll", VideoCycles(untold, false), untold, pick);
    SendMessageA(g_mainWindow, WM_COMMAND, TestSourceCommand(), 0);

    tevsim::reset().recording = false;
    const Summary open = Summarize(TevOpens(200));
    printf("reference: TEV > Open, median %.3f ms of 200\n", open.median);
    tevsim::state().recording = true;
    SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_OPEN, 0);
    Report("TEV, arrival told", TevCycles(cycles, true), cycles, open);
    Report("TEV, found by the poll", TevCycles(untold, false), untold, open);
    SendMessageA(g_mainWindow, WM_COMMAND, ID_TEV_CLOSE, 0);

    printf("same main window throughout: %s\n", window == g_mainWindow && IsWindow(window) ? "yes" : "no");
    DestroyWindow(g_mainWindow);
    return 0;
}

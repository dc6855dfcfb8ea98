// Recovery from unplugging: the lost capture device selected again and a lost TEV session
// reopened once they are back, told by the system's arrivals or found by a light poll.
#include "capture.h"
#include "input.h"
#include "resource_ids.h"
#include "shell.h"

#include <dbt.h>

#include <string>

namespace {

// How often the awaited devices are looked for, for a system that does not tell of arrivals:
// well within the two seconds a returning device may take to work again.
const UINT kPollMilliseconds = 500;

const char kTevLostText[] = "TEV removed; input stopped";
const char kTevBackText[] = "TEV back; input resumed";

// A TEV session was lost and no other opened since.
bool g_tevAwaited = false;

// Runs the poll exactly while something is awaited.
void PollWhileAwaited(HWND window)
{
    if (g_tevAwaited || AwaitingVideoDevice())
        SetTimer(window, kRecoveryTimer, kPollMilliseconds, nullptr);
    else
        KillTimer(window, kRecoveryTimer);
}

// Opens the returned TEV as TEV > Open does, without its error box: one that is not there yet
// is looked for again.
void ReopenTev(HWND window)
{
    if (!g_tevAwaited)
        return;
    // The operator opened one meanwhile.
    if (!g_deviceController.handle) {
        if (g_deviceController.Open() == -1)
            return;
        // The pointer and the mouse capture are the operator's: taken only from a window in
        // front of them, not from whatever they are doing elsewhere.
        if (IsWindowVisible(window) && GetForegroundWindow() == window)
            ShowTevOpen(window, 0, 0);
        else
            ShowTevMenusOpen(window);
        SetStatusText(g_statusBar, kTevBackText);
    }
    g_tevAwaited = false;
}

}  // namespace

void OnDeviceChange(HWND window, WPARAM event, LPARAM data)
{
    if (IsCaptureDeviceChange(event, data)) {
        OnCaptureDeviceChange(event == DBT_DEVICEARRIVAL);
    } else if (IsTevChange(event, data)) {
        if (event == DBT_DEVICEREMOVECOMPLETE)
            g_deviceController.MarkLost();
        else
            ReopenTev(window);
    }
    PollWhileAwaited(window);
}

void OnVideoDeviceGone(HWND window)
{
    // The graph may have told of the loss first, or the device come back.
    if (SelectedDeviceGone())
        OnVideoDeviceLost(window);
}

void OnVideoDeviceLost(HWND window)
{
    // The menus change next: the window gets them back first.
    LeaveFullScreen(window);
    const std::string lost = DropLostDevice();
    PollWhileAwaited(window);
    ShowErrorBox("Stopping Capture (Device Lost). Select New Capture Device%s%s", lost.empty() ? "" : "\n",
                 lost.c_str());
}

void OnTevLost(HWND window)
{
    if (!g_deviceController.CloseLost())
        return;
    ShowTevClosed(window);
    SetStatusText(g_statusBar, kTevLostText);
    g_tevAwaited = true;
    PollWhileAwaited(window);
}

void StopAwaitingTev(HWND window)
{
    g_tevAwaited = false;
    PollWhileAwaited(window);
}

void OnRecoveryTimer(HWND window)
{
    ReselectLostDevice(false);
    ReopenTev(window);
    PollWhileAwaited(window);
}

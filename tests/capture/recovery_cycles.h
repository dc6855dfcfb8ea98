// Unplug and replug cycles of the test source and of the simulated TEV with the program running
// in this process, as the recovery test and benchmark run them: each returns what it saw, and the
// time from the device's return to the preview showing frames again or the session being open.
#pragma once

#include "../shell/shell_fixture.h"
#include "capture_state.h"
#include "input.h"
#include "platform_fixture.h"
#include "resource_ids.h"
#include "tev_sim.h"

#include <dbt.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace recovery {

// KSCATEGORY_CAPTURE and GUID_DEVINTERFACE_HID, as the platform names the interfaces it reports.
const GUID kCaptureInterface = {0x65e8773d, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
const GUID kHidInterface = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
const wchar_t kTevInterfacePath[] =
    L"\\\\?\\HID#VID_E588&PID_2212#7&2f1b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const wchar_t kCaptureInterfacePath[] =
    L"\\\\?\\USB#VID_534D&PID_2109&MI_00#6&1a2b3c&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";

// A device-interface broadcast with its path, wide as the platform sends it to a wide registration.
struct Broadcast {
    union {
        DEV_BROADCAST_DEVICEINTERFACE_W header;
        unsigned char bytes[sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + 512];
    };
};
inline Broadcast InterfaceBroadcast(const GUID &category, const wchar_t *path)
{
    Broadcast b;
    memset(&b, 0, sizeof b);
    b.header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    b.header.dbcc_classguid = category;
    const size_t offset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
    const size_t bytes = (wcslen(path) + 1) * sizeof(wchar_t);
    memcpy(b.bytes + offset, path, bytes);
    b.header.dbcc_size = DWORD(offset + bytes);
    return b;
}

// What the platform sends the main window when a device interface comes or goes.
inline void Notify(WPARAM event, const GUID &category, const wchar_t *path)
{
    Broadcast b = InterfaceBroadcast(category, path);
    SendMessageA(g_mainWindow, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&b));
}

inline double Milliseconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

inline LARGE_INTEGER Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

// Frames the selected source has delivered for the preview (from its capture pin when it has
// no preview pin), -1 without one.
inline LONG PreviewFrames()
{
    hv::ComPtr<IPin> pin;
    hv::ComPtr<IAMDroppedFrames> counts;
    LONG delivered = -1;
    if (!g_capture.builder || !g_capture.videoCapture)
        return delivered;
    for (const GUID *category : {&PIN_CATEGORY_PREVIEW, &PIN_CATEGORY_CAPTURE})
        if (SUCCEEDED(g_capture.builder->FindPin(g_capture.videoCapture.Get(), PINDIR_OUTPUT, category, nullptr,
                                                 FALSE, 0, pin.ReleaseAndGetAddressOf())) &&
            SUCCEEDED(pin.As(&counts)) && SUCCEEDED(counts->GetNumNotDropped(&delivered)))
            break;
    return delivered;
}

// Dispatches messages until done() holds or timeoutMs has passed; done()'s last answer.
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs = 5000)
{
    const DWORD until = GetTickCount() + timeoutMs;
    while (!done() && LONG(until - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        if (!done())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    return done();
}

struct VideoCycle {
    std::vector<std::string> boxTexts;  // the boxes shown at the loss
    bool clearedAtLoss = false;         // no selection, no preview, the device awaited
    bool previewingAgain = false;       // the same device selected again and showing frames
    double recoveryMs = 0;              // from the source's return to its first new frame
};

// The selected test source unplugged (its filter tells the graph, the platform tells the window,
// in either order) and plugged back in, told by the platform or not (the poll then finds it).
inline VideoCycle UnplugAndReplugVideo(bool notified = true, bool removalFirst = false)
{
    VideoCycle cycle;
    {
        shelltest::BoxAnswerer answer;
        PlugTestSource(false);
        if (removalFirst)
            Notify(DBT_DEVICEREMOVECOMPLETE, kCaptureInterface, kCaptureInterfacePath);
        PumpUntil([] { return !g_capture.videoDevice; });
        if (!removalFirst)
            Notify(DBT_DEVICEREMOVECOMPLETE, kCaptureInterface, kCaptureInterfacePath);
        // The graph's word after the loss was handled changes nothing.
        PumpUntil([] { return false; }, 20);
        cycle.boxTexts = answer.Texts();
    }
    cycle.clearedAtLoss = !g_capture.videoDevice && !g_capture.previewing && !g_capture.lostVideoDevice.empty();
    // Untold, the return is found by a poll that saw the device gone first.
    if (!notified)
        PumpUntil([] { return false; }, 600);
    const LARGE_INTEGER back = Now();
    PlugTestSource(true);
    if (notified)
        Notify(DBT_DEVICEARRIVAL, kCaptureInterface, kCaptureInterfacePath);
    cycle.previewingAgain = PumpUntil([] { return g_capture.previewing && PreviewFrames() >= 1; });
    cycle.recoveryMs = Milliseconds(back, Now());
    return cycle;
}

inline std::string StatusText()
{
    char text[256] = "";
    GetWindowTextA(GetDlgItem(g_statusBar, 1), text, sizeof text);
    return text;
}

struct TevCycle {
    bool closedAtLoss = false;   // the session ended
    std::string lossStatus;      // the status line then
    size_t writesWhileUnplugged = 0;  // writes tried while the TEV was away, input included
    bool openAgain = false;
    bool inputAgain = false;     // a key reached the simulator after the return
    double recoveryMs = 0;       // from the TEV's return to the session being open
};

// The open session's TEV unplugged with a key held, the loss told by the platform's removal or
// found by the next report, input tried while it is away, and the TEV plugged back in, told by
// the platform or not.
inline TevCycle UnplugAndReplugTev(bool removalNotified, bool arrivalNotified = true)
{
    TevCycle cycle;
    tevsim::State &sim = tevsim::state();
    SendMessageA(g_mainWindow, WM_KEYDOWN, 'A', 0x001E0001);
    sim.faults.unplugged = true;
    if (removalNotified)
        Notify(DBT_DEVICEREMOVECOMPLETE, kHidInterface, kTevInterfacePath);
    else
        SendMessageA(g_mainWindow, WM_KEYUP, 'A', LPARAM(0xC01E0001));
    cycle.closedAtLoss = PumpUntil([] { return !g_deviceController.handle; });
    cycle.lossStatus = StatusText();
    const int refused = sim.record.refused_writes;
    const size_t written = sim.record.writes.size();
    SendMessageA(g_mainWindow, WM_KEYDOWN, 'B', 0x00300001);
    SendMessageA(g_mainWindow, WM_KEYUP, 'B', LPARAM(0xC0300001));
    SendMessageA(g_mainWindow, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    SendMessageA(g_mainWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageA(g_mainWindow, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    cycle.writesWhileUnplugged = size_t(sim.record.refused_writes - refused) + (sim.record.writes.size() - written);

    const LARGE_INTEGER back = Now();
    sim.faults.unplugged = false;
    if (arrivalNotified)
        Notify(DBT_DEVICEARRIVAL, kHidInterface, kTevInterfacePath);
    cycle.openAgain = PumpUntil([] { return g_deviceController.handle != nullptr; });
    cycle.recoveryMs = Milliseconds(back, Now());
    const size_t before = tevsim::writes_of(0x0E).size();
    SendMessageA(g_mainWindow, WM_KEYDOWN, 'C', 0x002E0001);
    SendMessageA(g_mainWindow, WM_KEYUP, 'C', LPARAM(0xC02E0001));
    cycle.inputAgain = tevsim::writes_of(0x0E).size() == before + 2;
    return cycle;
}

}  // namespace recovery

// Which ids each folder may use: resources, main-window menu commands and private window messages.
//
// Dialog, menu, icon and string resources of every folder are linked into one program, so
// each folder takes its resource ids from its own blocks below and names them in its public
// resource header (shell_resource.h, input_resource.h, keycodes_resource.h,
// download_resource.h). The documented ids (menu and class 1000, icon 616, dialogs 106, 600,
// 617, 700, 800 to 802) keep their numbers and decide the blocks. Control ids belong to
// their dialog and need no block: they are named beside the dialog's id.
#pragma once

#include <windows.h>

#include <cstddef>

// A closed range of ids.
struct IdRange {
    int first;
    int last;
    constexpr bool Contains(int id) const { return id >= first && id <= last; }
};

// Resource blocks per folder. Two folders have two blocks because their documented ids
// interleave: the key-pack dialog 617 sits beside the shell's icon 616.
constexpr IdRange kInputResources{100, 199};      // health check dialog 106
constexpr IdRange kShellResources{600, 616};      // about box 600, program icon 616
constexpr IdRange kInputToolResources{617, 699};  // key-pack dialog 617
constexpr IdRange kFirmwareResources{700, 799};   // download dialog 700
constexpr IdRange kKeycodesResources{800, 899};   // key code dialogs 800 to 802
constexpr IdRange kCaptureResources{900, 999};     // Video > Format commands 900 to 931
constexpr IdRange kShellMenuResources{1000, 1099};  // main menu and window class 1000, Video commands 1001 up

// Main-window menu commands made at run time. The shell's fixed commands (File, Capture,
// TEV, Help, Developer, tray) stay outside these ranges.
constexpr IdRange kVideoDeviceCommands{16, 25};  // Devices menu: video device i is 16 + i
constexpr IdRange kAudioDeviceCommands{26, 35};  // Devices menu: audio device i is 26 + i
constexpr IdRange kPropertyCommands{42, 57};     // Capture menu: property items and video inputs
constexpr IdRange kFormatCommands{900, 931};     // Video > Format: capability i is 900 + i, from capture's block

// Whether every range is in order and no two share an id.
template <size_t N> constexpr bool Disjoint(const IdRange (&ranges)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (ranges[i].first > ranges[i].last)
            return false;
        for (size_t j = i + 1; j < N; ++j)
            if (!(ranges[i].last < ranges[j].first || ranges[j].last < ranges[i].first))
                return false;
    }
    return true;
}
constexpr IdRange kResourceBlocks[] = {kInputResources,    kShellResources,    kInputToolResources, kFirmwareResources,
                                       kKeycodesResources, kCaptureResources, kShellMenuResources};
constexpr IdRange kRunTimeCommands[] = {kVideoDeviceCommands, kAudioDeviceCommands, kPropertyCommands, kFormatCommands};
static_assert(Disjoint(kResourceBlocks), "each resource id belongs to one folder");
static_assert(Disjoint(kRunTimeCommands), "each run-time command id means one thing");

// The documented ids lie in the blocks they decide.
static_assert(kInputResources.Contains(106), "health check dialog 106");
static_assert(kShellResources.Contains(600) && kShellResources.Contains(616), "about box 600, program icon 616");
static_assert(kInputToolResources.Contains(617), "key-pack dialog 617");
static_assert(kKeycodesResources.Contains(800) && kKeycodesResources.Contains(801) && kKeycodesResources.Contains(802),
              "key code dialogs 800 to 802");
static_assert(kShellMenuResources.Contains(1000) && kShellMenuResources.Contains(1001),
              "main menu 1000, Full Screen command 1001");
static_assert(kCaptureResources.Contains(kFormatCommands.first) && kCaptureResources.Contains(kFormatCommands.last),
              "the Format commands from capture's block");
static_assert(kVideoDeviceCommands.Contains(16) && kVideoDeviceCommands.Contains(25), "ten video devices from 16");
static_assert(kAudioDeviceCommands.Contains(26) && kAudioDeviceCommands.Contains(35), "ten audio devices from 26");
static_assert(kPropertyCommands.Contains(42) && kPropertyCommands.Contains(57), "property items 42 to 57");

// Private window messages. The first two have documented numbers; messages of our own take
// WM_APP + 1 upward and are named here, so that no two mean different things.
constexpr UINT kGraphEventMessage = WM_USER + 1;  // capture graph events, to the main window (1025)
constexpr UINT kTrayIconMessage = WM_APP;         // the tray icon's callback (0x8000)
constexpr UINT kInputJobMessage = WM_APP + 1;     // typing's progress and end, to the main window
constexpr UINT kTevLostMessage = WM_APP + 2;      // the TEV session is lost, to the main window
constexpr UINT kVideoGoneMessage = WM_APP + 3;    // the system no longer lists the selected video device

// Main-window timers past the capture statistics' documented timer 1.
constexpr UINT_PTR kRecoveryTimer = 2;  // looks for lost devices that came back

// Menu state: grays, enables and checks the items of menu 1000 by TEV session and capture.
#include "capture.h"
#include "input.h"
#include "input_resource.h"
#include "resource_ids.h"
#include "shell.h"
#include "shell_resource.h"

namespace {

// Lets the first activation's settings run once.
int g_activations = 1;

// Items that follow the TEV session: grayed while it is closed.
const UINT kSessionItems[] = {
    ID_TEV_QUERY, ID_DEV_CONFIG, ID_DEV_MOUSE_TO_ZERO, ID_DEV_TEST_MOUSE, ID_TEV_CLOSE,
    ID_HOTKEY_WIN, ID_HOTKEY_WIN_D, ID_HOTKEY_WIN_E, ID_HOTKEY_WIN_I, ID_HOTKEY_WIN_L, ID_HOTKEY_WIN_M,
    ID_HOTKEY_WIN_P, ID_HOTKEY_WIN_R, ID_HOTKEY_WIN_TAB, ID_HOTKEY_WIN_X, ID_HOTKEY_ALT_TAB,
    ID_TEV_UPGRADE, ID_TEV_ABSOLUTE_MODE, ID_TEV_SWITCH_OS, ID_HOTKEY_CTRL_ALT_DEL, ID_DEV_LED_OFF,
    ID_DEV_LED_ON, ID_DEV_SEND_KEY_EVENT, ID_HOTKEY_TYPE_CLIPBOARD,
};

// Grayed at the first activation unless a capture runs.
const UINT kFirstCaptureItems[] = {
    ID_TEV_QUERY, ID_DEV_CONFIG, ID_TEV_CLOSE, ID_DEV_MOUSE_TO_ZERO, ID_DEV_TEST_MOUSE,
    ID_HOTKEY_CTRL_ALT_DEL, ID_DEV_LED_ON, ID_DEV_LED_OFF,
};

// Grayed at the first activation.
const UINT kFirstGrayedItems[] = {
    ID_DEV_SEND_KEY_EVENT, ID_HOTKEY_WIN, ID_HOTKEY_WIN_D, ID_HOTKEY_WIN_E, ID_HOTKEY_WIN_I, ID_HOTKEY_WIN_L,
    ID_HOTKEY_WIN_M, ID_HOTKEY_WIN_P, ID_HOTKEY_WIN_R, ID_HOTKEY_WIN_TAB, ID_HOTKEY_WIN_X, ID_TEV_UPGRADE,
    ID_HOTKEY_TYPE_CLIPBOARD,
};

// Builds EnableMenuItem flags that pick the item by command id: MF_ENABLED when enabled is true,
// MF_GRAYED otherwise; GrayedUnless(!capturing), for example, grays an item while a capture runs.
UINT GrayedUnless(bool enabled)
{
    return MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED);
}

// The CheckMenuItem counterpart: the item is picked by command id, checked when checked is true
// and unchecked otherwise.
UINT CheckedIf(bool checked)
{
    return MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED);
}

// Takes the array by reference, so its type gives N, and applies one state to each id in it.
template <size_t N>
void SetItems(HMENU menu, const UINT (&items)[N], UINT state)
{
    for (UINT id : items)
        EnableMenuItem(menu, id, state);
}

}  // namespace

// Runs on each opening of the menu bar. The first-activation settings come first, then the items
// that follow capture, then the Target Keyboard submenu is filled again.
void UpdateMenuState(HMENU menuBar)
{
    bool capturing = IsCapturing();
    // g_activations starts at 1 and becomes 2 here, so this block runs on the first call only.
    if (g_activations == 1) {
        ++g_activations;
        EnableMenuItem(menuBar, ID_TEV_SWITCH_OS, MF_BYCOMMAND | MF_GRAYED);
        // The check shows the current mouse mode even while the item is grayed; SetTevMenuOpen
        // enables it once a session opens.
        CheckMenuItem(menuBar, ID_TEV_ABSOLUTE_MODE, CheckedIf(AbsoluteMode() != 0));
        EnableMenuItem(menuBar, ID_TEV_ABSOLUTE_MODE, MF_BYCOMMAND | MF_GRAYED);
        SetItems(menuBar, kFirstCaptureItems, GrayedUnless(capturing));
        SetItems(menuBar, kFirstGrayedItems, MF_BYCOMMAND | MF_GRAYED);
    }
    EnableMenuItem(menuBar, ID_CAPTURE_START, GrayedUnless(!capturing));
    EnableMenuItem(menuBar, ID_CAPTURE_STOP, GrayedUnless(capturing));
    // Walks one unbroken id range, from the first video device command to the last audio device
    // command, so the audio ids are expected to follow the video ones.
    for (int id = kVideoDeviceCommands.first; id <= kAudioDeviceCommands.last; ++id)
        EnableMenuItem(menuBar, UINT(id), GrayedUnless(!capturing));
    // The source's format changes only while nothing records.
    for (int id = kFormatCommands.first; id <= kFormatCommands.last; ++id)
        EnableMenuItem(menuBar, UINT(id), GrayedUnless(!capturing));
    // The Target Keyboard submenu sits at position 8 inside the TEV menu, which is position 3 in
    // the bar.
    FillTargetKeyboardMenu(GetSubMenu(GetSubMenu(menuBar, MENU_TEV), TEV_TARGET_KEYBOARD_POSITION));
}

// Finds capture's menus by their position in the bar; Format is nested at position 2 of Video, and
// a value outside the switch gives nullptr.
HMENU CaptureMenuOf(HWND window, CaptureMenu which)
{
    HMENU bar = GetMenu(window);
    switch (which) {
    case CaptureMenu::Devices:
        return GetSubMenu(bar, MENU_DEVICES);
    case CaptureMenu::Capture:
        return GetSubMenu(bar, MENU_CAPTURE);
    case CaptureMenu::Video:
        return GetSubMenu(bar, MENU_VIDEO);
    case CaptureMenu::Format:
        return GetSubMenu(GetSubMenu(bar, MENU_VIDEO), VIDEO_FORMAT_POSITION);
    }
    return nullptr;
}

// Open is enabled, and every session item in kSessionItems is grayed.
void SetTevMenuClosed(HMENU submenu)
{
    EnableMenuItem(submenu, ID_TEV_OPEN, MF_BYCOMMAND | MF_ENABLED);
    SetItems(submenu, kSessionItems, MF_BYCOMMAND | MF_GRAYED);
}

// Open is grayed and the session items are enabled. The Absolute Mode check is set again because
// the mouse mode may have changed.
void SetTevMenuOpen(HMENU submenu)
{
    EnableMenuItem(submenu, ID_TEV_OPEN, MF_BYCOMMAND | MF_GRAYED);
    SetItems(submenu, kSessionItems, MF_BYCOMMAND | MF_ENABLED);
    CheckMenuItem(submenu, ID_TEV_ABSOLUTE_MODE, CheckedIf(AbsoluteMode() != 0));
}

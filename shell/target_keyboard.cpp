// TEV > Target Keyboard: the target's system and layout, picked from the menu and kept in vistrel.cfg.
#include "input_resource.h"
#include "shell.h"
#include "shell_resource.h"
#include "target_layout.h"

#include <cstring>
#include <string>

namespace {

// Pairs a target system with its menu title. The order of kSystems sets both the submenu order and
// the command ids each system's layouts take.
struct System {
    TargetOs os;
    const char *title;
};
const System kSystems[] = {{TargetOs::Windows, "Windows"}, {TargetOs::MacOs, "macOS"}, {TargetOs::Linux, "Linux"}};

// The menu's text of a layout: "German (de)".
std::string LayoutText(TargetOs os, const char *layout)
{
    return std::string(TargetLayoutDescription(os, layout)) + " (" + layout + ")";
}

}  // namespace

// Rebuilds the menu from empty. Ids run on across systems in kSystems order: if Windows has 3
// layouts, they take FIRST to FIRST+2, and the first macOS layout takes FIRST+3.
void FillTargetKeyboardMenu(HMENU menu)
{
    while (GetMenuItemCount(menu) > 0)
        DeleteMenu(menu, 0, MF_BYPOSITION);  // a system's submenu goes with its item
    UINT id = ID_TARGET_KEYBOARD_FIRST;
    for (const System &system : kSystems) {
        HMENU layouts = CreatePopupMenu();
        const bool current = system.os == CurrentTargetOs();
        // TargetLayoutName gives nullptr past a system's last layout, which ends that system's
        // submenu.
        for (size_t i = 0; const char *name = TargetLayoutName(system.os, i); ++i, ++id) {
            const bool checked = current && strcmp(name, CurrentTargetLayout()) == 0;
            AppendMenuA(layouts, MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), id, LayoutText(system.os, name).c_str());
        }
        AppendMenuA(menu, MF_POPUP | (current ? MF_CHECKED : MF_UNCHECKED), UINT_PTR(layouts), system.title);
    }
}

// Undoes the numbering of FillTargetKeyboardMenu by subtracting each system's layout count until
// the index falls inside one. With 3 Windows layouts, FIRST+4 gives index 4, then 1, which is
// macOS's second layout. An id past every layout returns false.
bool OnTargetKeyboardCommand(HWND window, UINT command)
{
    if (command < ID_TARGET_KEYBOARD_FIRST || command > ID_TARGET_KEYBOARD_LAST)
        return false;
    size_t index = command - ID_TARGET_KEYBOARD_FIRST;
    for (const System &system : kSystems) {
        const char *layout = TargetLayoutName(system.os, index);
        if (!layout) {
            size_t count = 0;
            while (TargetLayoutName(system.os, count))
                ++count;
            index -= count;
            continue;
        }
        SelectTarget(system.os, layout);
        const HvConfigChange changes[] = {{"Keyboard", "TargetOs", TargetOsName(system.os)},
                                          {"Keyboard", "TargetLayout", layout}};
        // Both keys go in one write. A failure is only logged, and the selection still holds for
        // this run.
        if (!g_settings.WriteChanges(changes, 2))
            g_log.Log(4, "target keyboard %s/%s not kept in vistrel.cfg", TargetOsName(system.os), layout);
        SetStatusText(g_statusBar, ("Target keyboard: " + LayoutText(system.os, layout) + " on " + system.title).c_str());
        // The menu is refilled so that the check marks move to the new system and layout.
        FillTargetKeyboardMenu(GetSubMenu(GetSubMenu(GetMenu(window), MENU_TEV), TEV_TARGET_KEYBOARD_POSITION));
        return true;
    }
    return false;
}

// The key code dialogs: "Manage Keycodes" (800), and from it "Add KeyCode" (801) and "Edit KeyCode" (802).
#pragma once

#include "keycodes.h"

#include <windows.h>

#include <vector>

// The dialogs' records, one per key code in file order; "Manage Keycodes" reads them afresh.
extern std::vector<KeycodeRecord> g_keycodeRecords;

// How the dialogs tell the operator something: the shell's warning box once the shell connects
// it, until then a task-modal warning box of its own.
extern void (*g_keycodeErrorBox)(const char *text);

// Each returns when its dialog has closed. The add and edit dialogs return IDOK when they saved.
void RunManageKeycodesDialog(HWND owner);
INT_PTR RunAddKeycodeDialog(HWND owner, std::vector<KeycodeRecord> &list);
INT_PTR RunEditKeycodeDialog(HWND owner, std::vector<KeycodeRecord> &list, int row);

// The device tools' dialogs, Health Check (106) and the key-pack sender (617): modal, on the program's TEV session.
#pragma once

#include <windows.h>

// How the dialogs tell the operator about an error: the shell's warning box once the shell
// connects it, until then a task-modal warning box of its own.
extern void (*g_inputErrorBox)(const char *text);

// Each returns when its dialog has closed. The Health Check appends to "save.log" in the
// program directory; the key-pack dialog sends through g_deviceController.
void RunHealthCheckDialog(HWND owner);
void RunKeyPackDialog(HWND owner);

// The same dialogs made modeless and not shown, for tests that drive them with messages;
// nullptr when the template is missing.
HWND CreateHealthCheckDialog(HWND owner);
HWND CreateKeyPackDialog(HWND owner);

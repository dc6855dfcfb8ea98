// The firmware download dialog (resource 700): the tool's window over the download core.
#pragma once

#include <windows.h>

// Opens the tool modal over owner and returns when it closes. Closing the tool also ends the
// program's message loop (it posts the quit message). The dialog is made from the wide
// template, so that its controls show the Chinese texts on any system.
INT_PTR RunDownloadDialog(HINSTANCE instance, HWND owner);

// The same tool made modeless and not shown, for tests that drive it with messages; nullptr
// when the template is missing.
HWND CreateDownloadDialog(HINSTANCE instance, HWND owner);

// Formats one line (format is always one of the tool's own texts) and appends it to the open
// tool's log pane in its interface language; callable from any thread, a no-op with no tool open.
void LogLine(const char *format, ...);

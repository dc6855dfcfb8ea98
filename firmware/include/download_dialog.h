// The firmware download dialog (resource 700) and what it shares with its worker and the CH375 library.
#pragma once

#include <windows.h>

#include "firmware.h"

// The dialog procedure; the dialog is made from the wide template so that its controls show
// the Chinese texts on any system (see RunDownloadDialog).
INT_PTR CALLBACK DownloadDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Opens the tool modal over owner and returns when it closes.
INT_PTR RunDownloadDialog(HINSTANCE instance, HWND owner);

// Formats one line (format is always one of the tool's own texts) and appends it to the
// log pane in the interface language; callable from any thread.
void LogLine(const char *format, ...);

// Refills the device table and the active device list; returns the number of entries.
int SearchDevices();

// Sets every text for the chosen language.
void ApplyLanguage();

// The CH375 notification routine: device arrival (3) and removal (0) start a search.
VOID CALLBACK OnDeviceEvent(ULONG eventStatus);

// The worker thread's body: one download run with the settings it was started with.
DWORD WINAPI RunDownload(LPVOID job);

// The USB transport over our CH375 library.
extern const IapTransport kCh375Transport;

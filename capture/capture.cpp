// Video capture operations: declared for the main window, their work is not built yet.
#include "capture.h"

CaptureState g_capture;

// Not built yet: lists no devices.
void FillDevicesMenu() {}
// Not built yet: selects nothing.
void SelectDevices(IMoniker *, IMoniker *) {}
// Not built yet: nothing is opened to release.
void ReleaseCaptureFilters() {}

// Not built yet: builds no graph.
bool MakePreviewGraph() { return false; }
// Not built yet: runs nothing.
bool RunPreview() { return false; }
// Not built yet: nothing runs to halt.
bool HaltPreview() { return false; }
// Not built yet: no capture runs to end.
bool EndCapture() { return false; }
// Not built yet: there is no graph to take apart.
void DismantleGraph() {}
// Not built yet: there is no video window to place.
void PlaceVideoWindow() {}
// Not built yet: starts no capture.
void StartCapture() {}
// Not built yet: stops no capture.
void StopCapture() {}

// Not built yet: shows no statistics.
void ShowCaptureStatistics(bool) {}

// Not built yet: appends no property items.
void FillPropertyMenu() {}
// Not built yet: opens no property page.
void OpenPropertyItem(int) {}
// Not built yet: leaves the window as it is.
void FitWindowToVideo(int, int) {}

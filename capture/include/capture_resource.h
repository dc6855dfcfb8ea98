// The Capture menu's fixed commands, which video capture enables itself. Shared by the main
// menu's resource and the code, so it holds plain definitions only.
#pragma once

#define ID_CAPTURE_START 7
#define ID_CAPTURE_STOP 8
// Video > Measure Latency.
#define ID_VIDEO_MEASURE_LATENCY 940

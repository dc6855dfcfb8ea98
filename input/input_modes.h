// The modes and the window's connections input forwarding works with, as the shell sets them.
#pragma once

#include "input.h"

#include <cstdint>

extern int32_t g_absoluteMode;
extern int32_t g_switchOs;
extern int32_t g_mapToVideo;
extern InputOptions g_inputOptions;
extern uint32_t g_typeDelayMs;
extern InputStatusBar g_inputStatusBar;
extern void (*g_inputLost)();
extern void (*g_inputVideoRect)(void *window, InputRect *rect);

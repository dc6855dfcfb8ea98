// The device link's own trace: leveled messages to standard error and timing marks.
#pragma once

#include "printf_format.h"

#include <cstddef>
#include <cstdint>

enum { TEV_LOG_ERROR = 0, TEV_LOG_WARNING = 1, TEV_LOG_INFO = 2, TEV_LOG_DEBUG = 3 };


// module, line and operation travel with the message but are not written.
void tev_log(int level, const char *module, int line, const char *operation, const char *format, ...)
    HV_PRINTF(5, 6);

// Reads the counter frequency afresh; every mark after it uses the new value.
void tev_time_init();
void tev_time_mark(const char *label);

// Formats "label: <ms>ms <ns>ns\n" for counter reading c at frequency f, cut to size - 1.
void tev_format_mark(char *out, size_t size, const char *label, int64_t c, int64_t f);

#define TEV_LOG(level, module, operation, ...) tev_log(level, module, __LINE__, operation, __VA_ARGS__)

// The diagnostic log's pure parts: line layout and file names.
#pragma once

#include "platform.h"
#include "support.h"

#include <cstdarg>
#include <cstddef>

namespace hv {

constexpr size_t kLogLineSize = 2048;
// The longest line before its line end.
constexpr size_t kLogTextMax = 2045;

// Writes "yyMMddhhmmss#tag:message" cut to kLogTextMax characters (a cut line ends in "..."),
// ending in one CR LF; returns the line's length.
size_t FormatLogLine(char (&line)[kLogLineSize], const LocalTime &now, const char *tag, const char *format,
                     va_list args);

struct LogNames {
    char current[kHvPathSize];
    char previous[kHvPathSize];  // empty when the run keeps no previous log
};

// The log names for a program file in a data directory (without final separator); false when
// a name would not fit, since a cut name would be a different file.
bool ComposeLogNames(const char *programPath, const char *dataDirectory, int processId, LogNames &names);

}  // namespace hv

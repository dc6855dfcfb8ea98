// The diagnostic log: HvObject::Log formats and routes lines, HvLogger owns this run's file.
#include "log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hv {

size_t FormatLogLine(char (&line)[kLogLineSize], const LocalTime &now, const char *tag, const char *format,
                     va_list args)
{
    const size_t limit = kLogTextMax + 1;
    int prefix = snprintf(line, limit, "%02d%02d%02d%02d%02d%02d#%s:", now.year % 100, now.month, now.day,
                          now.hour, now.minute, now.second, tag);
    size_t length = prefix < 0 ? 0 : size_t(prefix);
    if (length < limit) {
        int message = vsnprintf(line + length, limit - length, format, args);
        length += message < 0 ? 0 : size_t(message);
    }
    if (length > kLogTextMax) {
        length = kLogTextMax;
        memcpy(line + length - 3, "...", 3);
    }
    if (length > 0 && line[length - 1] == '\n') {
        if (length < 2 || line[length - 2] != '\r') {
            line[length - 1] = '\r';
            line[length++] = '\n';
        }
    } else {
        memcpy(line + length, "\r\n", 2);
        length += 2;
    }
    line[length] = '\0';
    return length;
}

bool ComposeLogNames(const char *programPath, const char *dataDirectory, int processId, LogNames &names)
{
    names.previous[0] = '\0';
    const char *slash = strrchr(programPath, kPathSeparator);
    int length;
    if (!slash) {
        length = snprintf(names.current, sizeof names.current, "%s%chvb_p%d.log", dataDirectory, kPathSeparator,
                          processId);
        return length > 0 && size_t(length) < sizeof names.current;
    }
    const char *base = slash + 1;
    int baseLength = int(strcspn(base, "."));
    length = snprintf(names.current, sizeof names.current, "%s%c%.*s_s%d.log", dataDirectory, kPathSeparator,
                      baseLength, base, 1);
    if (length < 0 || size_t(length) >= sizeof names.current)
        return false;
    length = snprintf(names.previous, sizeof names.previous, "%s%c%.*s_s%d_last.log", dataDirectory,
                      kPathSeparator, baseLength, base, 1);
    return length > 0 && size_t(length) < sizeof names.previous;
}

}  // namespace hv

namespace {

// The run's log file: the HvLogger alive now. The library finds it here rather than through
// the program's g_logger, so that it links without the program and a line written after the
// log has closed (from a global destroyed after it) goes nowhere.
HvLogger *g_openLog = nullptr;

}  // namespace

int HvObject::Log(unsigned messageLevel, const char *format, ...)
{
    if (level == 0)
        return 1;
    // Lines are written on the input paths; with nobody to read one, it is not even made.
    const bool toDebugger = hv::HasDebugListener(), toFile = level >= messageLevel && g_openLog;
    if (!toDebugger && !toFile)
        return 0;
    char line[hv::kLogLineSize];
    va_list args;
    va_start(args, format);
    size_t length = hv::FormatLogLine(line, hv::Now(), tag, format, args);
    va_end(args);
    if (toDebugger)
        hv::DebugOutput(line);
    if (toFile)
        g_openLog->Write(line, length);
    return 0;
}

namespace {

// Says which log file cannot be made and why, before the process ends. Another running copy
// holding the log is a second start: no word, but the running copy's window comes forward.
void TellWhyThereIsNoLog(const char *program, const char *data, const hv::LogNames &names, bool named)
{
    char reason[512];
    uint32_t error = hv::LastSystemError(reason, sizeof reason);
    char text[3 * kHvPathSize + sizeof reason];
    if (!program[0])
        snprintf(text, sizeof text, "The program cannot find its own file, which names its log file: %s", reason);
    else if (!named)
        snprintf(text, sizeof text, "The log file's name in %s would be longer than %d bytes.", data,
                 int(kHvPathSize - 1));
    else if (error == hv::kHeldByAnother) {
        hv::ShowRunningCopy();
        return;
    }
    else
        snprintf(text, sizeof text, "Cannot create the log file %s: %s", names.current, reason);
    hv::AlertUser(text);
}

}  // namespace

HvLogger::HvLogger() : file(new hv::File)
{
    char program[kHvPathSize];
    char data[kHvPathSize];
    const char *directory = GetProgramDirectory(program);
    if (!hv::ConfiguredDataPath(data, sizeof data))
        snprintf(data, sizeof data, "%s", directory);
    hv::LogNames names;
    const bool named = program[0] && hv::ComposeLogNames(program, data, hv::ProcessId(), names);
    if (named)
        *file = hv::CreateExclusiveLog(names.current, names.previous[0] ? names.previous : nullptr);
    if (!file->IsOpen()) {
        TellWhyThereIsNoLog(program, data, names, named);
        std::_Exit(-1);
    }
    g_openLog = this;
}

HvLogger::~HvLogger()
{
    if (g_openLog == this)
        g_openLog = nullptr;
}

HvStatus HvLogger::Write(const char *text, size_t length)
{
    if (!text || strlen(text) != length)
        return kHvFail;
    return hv::WriteAndFlush(*file, text, length) ? kHvOk : kHvFail;
}

// Formatting of the tool's log lines.
#include "firmware.h"
#include "platform.h"

#include <cstdio>
#include <cstring>
#include <string>

void FormatTranscriptLine(char *line, const char *format, va_list arguments)
{
    // Room is kept for the line end; a longer text is cut before it.
    int n = vsnprintf(line, kLogFormatSize - 2, format, arguments);
    size_t length = n < 0 ? 0 : (size_t(n) < kLogFormatSize - 3 ? size_t(n) : kLogFormatSize - 3);
    memcpy(line + length, "\r\n", 3);
}

void LogMessage(const IapLog &log, Msg message, ...)
{
    char line[kLogFormatSize];
    va_list arguments;
    va_start(arguments, message);
    const char *text = MessageText(message, log.chinese);
    std::string converted;
    if (log.chinese) {
        hv::Utf8FromGbk(text, converted);
        text = converted.c_str();
    }
    FormatTranscriptLine(line, text, arguments);
    va_end(arguments);
    log.line(log.context, line);
}

void LogLastError(const IapLog &log, const char *operation)
{
    // As much of the system's text as the tool ever showed.
    char text[101];
    uint32_t code = hv::LastSystemError(text, sizeof text);
    LogMessage(log, Msg::LastError, operation, code, text);
}

// Expected transcripts built from the tool's own message table, so that each test names a run's
// outcome instead of writing its lines out again.
#pragma once

#include "firmware.h"
#include "platform.h"

#include <cstdarg>
#include <string>

namespace fwtest {

// One message of the table formatted as the tool writes it, in UTF-8 with "\r\n" included.
inline std::string TranscriptLine(bool chinese, Msg message, ...)
{
    char line[kLogFormatSize];
    std::string text;
    hv::Utf8FromGbk(MessageText(message, chinese), text);
    va_list arguments;
    va_start(arguments, message);
    FormatTranscriptLine(line, text.c_str(), arguments);
    va_end(arguments);
    return line;
}

// The whole transcript of a run that reads readLength bytes, opens device and programs and
// verifies the image, as the log pane shows it.
inline std::string SucceededRun(IapInterface kind, int readLength, const std::string &device, bool chinese = false)
{
    auto line = [chinese](Msg message) { return TranscriptLine(chinese, message); };
    return line(kind == IapInterface::Usb ? Msg::BeginUsb : Msg::BeginSerial) + line(Msg::Step1) +
           TranscriptLine(chinese, Msg::Step1Done, readLength) + line(Msg::Step2) +
           TranscriptLine(chinese, Msg::OpenDone, device.c_str()) + line(Msg::Step3) + line(Msg::StepSucceeded) +
           line(Msg::Step4) + line(Msg::StepSucceeded) + line(Msg::Step5) + line(Msg::StepSucceeded) +
           line(Msg::Step6) + line(Msg::StepSucceeded) + line(Msg::Step7) + line(Msg::Closed) +
           line(Msg::AllDone);
}

// vistrel-flash prints the transcript with its terminal's line ends.
inline std::string WithoutCarriageReturns(std::string text)
{
    std::string kept;
    for (char c : text)
        if (c != '\r')
            kept += c;
    return kept;
}

}  // namespace fwtest

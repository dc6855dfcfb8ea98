// vistrel-flash: the download run from the command line, over a serial port.
#include "firmware.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUsage[] = "usage: vistrel-flash [--lang en|zh] [--baud N] --port PORT FILE\n";

// One log line per output line: the tool's CR LF line ends become the terminal's.
void PrintLine(void *context, const char *text)
{
    std::string line;
    for (const char *p = text; *p; ++p)
        if (*p != '\r')
            line += *p;
    if (*static_cast<bool *>(context)) {
        // The Chinese texts are code page 936; a terminal wants UTF-8.
        std::string utf8;
        hv::Utf8FromGbk(line, utf8);
        line = utf8;
    }
    fputs(line.c_str(), stdout);
    fflush(stdout);
}

bool ParseBaud(const char *text, uint32_t *baud)
{
    char *end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || value == 0 || value > 0xFFFFFFFFul)
        return false;
    *baud = uint32_t(value);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    bool chinese = false;
    DownloadSettings settings = {};
    settings.transport = &kSerialPortTransport;
    settings.baud = 115200;
    const char *port = nullptr, *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--lang" && hasValue && (strcmp(argv[i + 1], "en") == 0 || strcmp(argv[i + 1], "zh") == 0)) {
            chinese = strcmp(argv[++i], "zh") == 0;
        } else if (arg == "--baud" && hasValue && ParseBaud(argv[i + 1], &settings.baud)) {
            ++i;
        } else if (arg == "--port" && hasValue && !port) {
            port = argv[++i];
        } else if (arg.rfind("--", 0) != 0 && !file) {
            file = argv[i];
        } else {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!port || !file || strlen(port) >= sizeof settings.deviceName ||
        strlen(file) >= sizeof settings.filePath) {
        fputs(kUsage, stderr);
        return 2;
    }
    settings.deviceSelected = true;
    snprintf(settings.deviceName, sizeof settings.deviceName, "%s", port);
    snprintf(settings.filePath, sizeof settings.filePath, "%s", file);
    IapLog log = {PrintLine, &chinese, chinese};
    return RunIapDownload(settings, log) ? 0 : 1;
}

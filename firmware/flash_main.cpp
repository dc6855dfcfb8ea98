// vistrel-flash: the download run from the command line, over a serial port.
#include "firmware.h"
#include "platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

const char kVersion[] = "vistrel-flash " VISTREL_VERSION "\n";
const char kUsage[] = "usage: vistrel-flash [--lang en|zh] [--baud N] --port PORT FILE\n";
const char kHelp[] =
    "usage: vistrel-flash [--lang en|zh] [--baud N] --port PORT FILE\n"
    "\n"
    "Erases, programs and verifies a microcontroller through its IAP boot loader on a serial port.\n"
    "\n"
    "  --port PORT   the serial port: a terminal device such as /dev/ttyUSB0, or COM5 on Windows\n"
    "  --baud N      the line's speed (default 115200): 1200, 2400, 4800, 9600, 19200, 38400,\n"
    "                57600, 115200, 230400, 460800 or 921600\n"
    "  --lang en|zh  the language of the run's lines (default en)\n"
    "  --help        this text;  --version  the tool's version\n"
    "\n"
    "FILE is read as Intel HEX when its path contains \".hex\" in any case, else as a raw binary\n"
    "image; at most 819200 bytes.\n"
    "\n"
    "The run's lines go to standard output, errors and progress to standard error.\n"
    "Exit status: 0 programmed and verified, 1 the run failed or the file or port could not be\n"
    "opened, 2 a usage error, 130 interrupted (Ctrl-C or SIGTERM).\n";

// What the run's callbacks share.
struct Output {
    bool showProgress;  // standard error is a terminal
    unsigned shown;     // the percentage on the progress line, or 101 when there is none
};

// One log line per output line: the tool's CR LF line ends become the terminal's. The texts
// come as UTF-8 (see the log below), the arguments in the system's own encoding.
void PrintLine(void *, const char *text)
{
    std::string line;
    for (const char *p = text; *p; ++p)
        if (*p != '\r')
            line += *p;
    fputs(line.c_str(), stdout);
    fflush(stdout);
}

// Set by SIGINT or SIGTERM; the run stops after the packet in flight.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void Interrupt(int)
{
    g_stop = true;
}

// A percentage per pass on standard error, overwritten in place and cleared at the pass's end.
void ShowProgress(void *context, uint8_t, uint32_t done, uint32_t total)
{
    Output *out = static_cast<Output *>(context);
    if (!out->showProgress || total == 0)
        return;
    unsigned percent = unsigned(uint64_t(done) * 100 / total);
    if (done == total) {
        fputs("\r          \r", stderr);
        out->shown = 101;
    } else if (percent != out->shown) {
        fprintf(stderr, "\r    %3u%%", percent);
        out->shown = percent;
    }
    fflush(stderr);
}

// The port opened before the run, handed to it by the open below.
void *g_port = nullptr;

void *OpenedPort(const char *, uint32_t)
{
    return g_port;
}

const IapTransport kCommandLinePort = {IapInterface::Serial,       OpenedPort, kSerialPortTransport.write,
                                       kSerialPortTransport.read, kSerialPortTransport.purge,
                                       kSerialPortTransport.close};

bool ParseBaud(const char *text, uint32_t *baud)
{
    char *end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0')
        return false;
    for (uint32_t supported : kSerialBauds) {
        if (value == supported) {
            *baud = supported;
            return true;
        }
    }
    return false;
}

int Usage()
{
    fputs(kUsage, stderr);
    return 2;
}

// The system's reason for a failed open of the port, with a hint where one helps.
void ReportPortError(const char *port)
{
    char reason[101];
    uint32_t code = hv::LastSystemError(reason, sizeof reason);
    fprintf(stderr, "vistrel-flash: cannot open %s: %s\n", port, reason);
#ifndef _WIN32
    if (code == EACCES)
        fputs("vistrel-flash: serial ports usually belong to the group dialout (or uucp); add yourself "
              "to it and log in again\n",
              stderr);
    else if (code == ENOTTY)
        fputs("vistrel-flash: the port must be a serial terminal device\n", stderr);
    else if (code == EBUSY)
        fputs("vistrel-flash: another program is using the port\n", stderr);
#else
    (void)code;
#endif
}

void ReportInterruption(const IapRunState &state)
{
    if (!state.erased)
        fputs("vistrel-flash: interrupted before the flash was erased; the board keeps its firmware\n", stderr);
    else if (state.verified)
        fputs("vistrel-flash: interrupted after the image was programmed and verified\n", stderr);
    else
        fputs("vistrel-flash: interrupted after the flash was erased; the image is incomplete, so the board "
              "stays in its boot loader. A new run programs it.\n",
              stderr);
}

}  // namespace

int main(int argc, char **argv)
{
    Output out = {false, 101};
    bool chinese = false;
    DownloadSettings settings = {};
    settings.transport = &kCommandLinePort;
    settings.baud = 115200;
    settings.createMissingFile = false;
    const char *port = nullptr, *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--version") {
            fputs(kVersion, stdout);
            return 0;
        } else if (arg == "--lang" && hasValue && (strcmp(argv[i + 1], "en") == 0 || strcmp(argv[i + 1], "zh") == 0)) {
            chinese = strcmp(argv[++i], "zh") == 0;
        } else if (arg == "--baud" && hasValue && ParseBaud(argv[i + 1], &settings.baud)) {
            ++i;
        } else if (arg == "--port" && hasValue && !port) {
            port = argv[++i];
        } else if (arg.rfind("--", 0) != 0 && !file) {
            file = argv[i];
        } else {
            return Usage();
        }
    }
    if (!port || !file || strlen(port) >= sizeof settings.deviceName)
        return Usage();
    // A mistyped name is said plainly, and nothing is left behind for it.
    if (FILE *image = fopen(file, "rb")) {
        fclose(image);
    } else {
        fprintf(stderr, "vistrel-flash: cannot read %s: %s\n", file, strerror(errno));
        return 1;
    }
    g_port = kSerialPortTransport.open(port, settings.baud);
    if (!g_port) {
        ReportPortError(port);
        return 1;
    }
    std::signal(SIGINT, Interrupt);
    std::signal(SIGTERM, Interrupt);
    out.showProgress = isatty(fileno(stderr)) != 0;
    settings.deviceSelected = true;
    snprintf(settings.deviceName, sizeof settings.deviceName, "%s", port);
    settings.filePath = file;
    settings.stop = &g_stop;
    IapLog log = {PrintLine, &out, chinese, ShowProgress};
    IapRunState state;
    bool programmed = RunIapDownload(settings, log, &state);
    if (state.stopped) {
        ReportInterruption(state);
        return 130;
    }
    return programmed ? 0 : 1;
}

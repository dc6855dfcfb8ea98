// iap-sim: serves the boot-loader model on a pseudo-terminal for programs outside this process.
// Prints the terminal's path on the first line; writes the programmed flash at each end packet.
#include "iap_sim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

}  // namespace

int main(int argc, char **argv)
{
    unsigned baud = 0;
    const char *flashOut = nullptr;
    iapsim::Device device;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--baud") == 0)
            baud = unsigned(atoi(argv[i + 1]));
        else if (strcmp(argv[i], "--fail-block") == 0)
            device.failProgramAt = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--flash-out") == 0)
            flashOut = argv[i + 1];
        else {
            fprintf(stderr, "usage: iap-sim [--baud N] [--fail-block K] [--flash-out FILE]\n");
            return 2;
        }
    }
    iapsim::PtyServer server(&device, baud);
    if (!server.ok()) {
        perror("iap-sim: pseudo-terminal");
        return 1;
    }
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);
    printf("%s\n", server.path().c_str());
    fflush(stdout);
    bool wasEnded = false;
    while (!g_stop) {
        server.Serve(100);
        if (device.ended && !wasEnded && flashOut) {
            FILE *out = fopen(flashOut, "wb");
            if (out) {
                fwrite(device.flash.data(), 1, device.programmedEnd, out);
                fclose(out);
            }
        }
        wasEnded = device.ended;
        device.ended = false;
    }
    return 0;
}

// Firmware tool speed: HEX reading against srec_cat, and a paced 115200-baud run against the line's ceiling.
#include "firmware.h"
#include "iap_sim.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Quiet(void *, const char *) {}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string MakeFile(const std::string &name, size_t size)
{
    // The file is rewritten on every call, and its bytes depend only on their index, so each run
    // reads the same content.
    std::string path = "/tmp/vistrel-bench-" + name;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 2654435761u >> 13);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// An 800 KiB image as srec_cat writes it (16-byte records), read by us and by srec_cat.
void HexToImage(benchmark::State &state)
{
    // The HEX file is built from a binary of exactly kImageCapacity bytes, so a correct read must
    // fill the whole image.
    const std::string bin = MakeFile("image.bin", kImageCapacity), hex = bin + ".hex";
    if (std::system((std::string(SREC_CAT) + " " + bin + " -binary -o " + hex + " -intel -CRLF").c_str()) != 0) {
        state.SkipWithError("srec_cat could not write the HEX file");
        return;
    }
    // srec_cat's read is timed once, outside the benchmark loop, and that time includes starting
    // its process; its HEX write above is only setup.
    Clock::time_point start = Clock::now();
    if (std::system((std::string(SREC_CAT) + " " + hex + " -intel -o " + bin + ".out -binary").c_str()) != 0) {
        state.SkipWithError("srec_cat could not read the HEX file");
        return;
    }
    const double srecCat = Seconds(start);
    std::vector<uint8_t> image(kImageCapacity);
    const IapLog log = {Quiet, nullptr, false};
    double ours = 0;
    for (auto _ : state) {
        // length is set again before every call because the call writes through it, and the check
        // below compares it against the full size.
        uint32_t length = kImageCapacity;
        start = Clock::now();
        bool ok = LoadFirmwareImage(hex.c_str(), log, image.data(), &length);
        ours += Seconds(start);
        if (!ok || length != kImageCapacity)
            state.SkipWithError("our reader rejected the file");
        // Keeps the compiler from treating the filled image as unused and dropping the work.
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["srec_cat_ms"] = srecCat * 1e3;
    // ours is summed over all iterations and divided by their count here; for example, srec_cat at
    // 0.2 s against a 0.01 s mean gives times_faster 20.
    state.counters["ours_ms"] = ours / double(state.iterations()) * 1e3;
    state.counters["times_faster"] = srecCat / (ours / double(state.iterations()));
}
BENCHMARK(HexToImage)->Unit(benchmark::kMillisecond);

// Program and verify 64 KiB over a pty paced like a 115200-baud 8N1 line.
void PacedRun(benchmark::State &state)
{
    const unsigned baud = 115200;
    const uint32_t size = 65536;
    const std::string bin = MakeFile("paced.bin", size);
    for (auto _ : state) {
        // A new model and pty for each iteration, so every run starts against an unprogrammed
        // device.
        iapsim::Device device;
        iapsim::PtyServer server(&device, baud);
        std::atomic<bool> stop{false};
        // Serves in 20 ms polls until stop is set; the thread is joined before device and server
        // go out of scope at the end of the iteration.
        std::thread serving([&] {
            while (!stop)
                server.Serve(20);
        });
        DownloadSettings settings = {};
        settings.transport = &kSerialPortTransport;
        settings.deviceSelected = true;
        // snprintf truncates the pty path to the size of deviceName and always ends it with a
        // terminator.
        snprintf(settings.deviceName, sizeof settings.deviceName, "%s", server.path().c_str());
        settings.baud = baud;
        settings.filePath = bin;
        Clock::time_point start = Clock::now();
        bool ok = RunIapDownload(settings, IapLog{Quiet, nullptr, false});
        const double elapsed = Seconds(start);
        stop = true;
        serving.join();
        if (!ok) {
            state.SkipWithError("the paced run failed");
            return;
        }
        // Each 60-byte block: 64 + 3 bytes out, 2 back, 10 bit times per byte.
        const double ceiling = baud / 10.0 * 60.0 / (64 + 3 + 2);
        // The image crosses the line twice, once to program and once to verify: 2 × 65536 bytes /
        // elapsed.
        const double achieved = 2.0 * size / elapsed;
        // Reports the download's own time, leaving out the setup of the pty and thread.
        state.SetIterationTime(elapsed);
        state.counters["image_B_per_s"] = achieved;
        state.counters["ceiling_B_per_s"] = ceiling;
        state.counters["fraction_of_ceiling"] = achieved / ceiling;
    }
}
// A single paced run, about 13 s at the ceiling (131072 / 10017), measured with the time given
// through SetIterationTime.
BENCHMARK(PacedRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

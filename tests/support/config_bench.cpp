// HvConfig::GetString on a 10,000-line settings file; under Wine beside GetPrivateProfileStringA.
#include "support.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// 100 sections of 99 keys each, plus their headers: 10,000 lines.
std::string WriteSettingsFile()
{
    std::string path = (std::filesystem::temp_directory_path() / "vistrel_config_bench.cfg").string();
    // Binary mode keeps each "\r\n" exactly as written; text mode on Windows would turn the "\n"
    // into "\r\n" and leave "\r\r\n" line ends.
    std::ofstream out(path, std::ios::binary);
    for (int s = 0; s < 100; ++s) {
        out << "[Section" << s << "]\r\n";
        for (int k = 0; k < 99; ++k)
            out << "Key" << k << "=value of key " << k << " in section " << s << "\r\n";
    }
    // The stream is closed before the time stamp is moved back, so no buffered write can land
    // afterwards and make the stamp recent again.
    out.close();
    // A settings file is written long before it is read; Wine's profile functions re-read a
    // file whose time stamp is very recent on every call.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    return path;
}

struct Lookup {
    const char *name, *section, *key;
};

// These lookups cover the start, the middle and the end of the file, plus a key that is absent
// from the last section; the non-Windows build picks one by its benchmark range index.
const Lookup kLookups[] = {
    {"first key", "Section0", "Key0"},
    {"middle key", "Section50", "Key49"},
    {"last key", "Section99", "Key98"},
    {"missing key", "Section99", "Missing"},
};

}  // namespace

#ifdef _WIN32
#include "timing.h"

#include <windows.h>

int main()
{
    std::string path = WriteSettingsFile();
    HvConfig config;
    // As in the tests, 1 takes path as a full file path rather than as a name beside the program.
    if (!config.Init(path.c_str(), 1))
        return 1;
    char buffer[260];
    for (const Lookup &l : kLookups) {
        // Both calls get the same section, key, default and buffer, so the ratio compares like
        // with like. For example, 200 ns against 800 ns prints 0.25; below 1 means ours is faster.
        double ours = bench::NanosecondsPerCall(
            [&] { config.GetString(l.section, l.key, "", buffer, sizeof buffer); });
        double theirs = bench::NanosecondsPerCall(
            [&] { GetPrivateProfileStringA(l.section, l.key, "", buffer, sizeof buffer, path.c_str()); });
        char name[64], ratio[96];
        snprintf(name, sizeof name, "GetString, %s", l.name);
        snprintf(ratio, sizeof ratio, "(platform %.1f ns, ours/platform %.2f)", theirs, ours / theirs);
        bench::Report(name, ours, ratio);
    }
    std::filesystem::remove(path);
    return 0;
}
#else
#include <benchmark/benchmark.h>

namespace {

void GetString(benchmark::State &state)
{
    // The statics write the file once and share one config across all four benchmark runs; the
    // tests show that only an object's first Init acts, so the later calls keep the first path.
    static std::string path = WriteSettingsFile();
    static HvConfig config;
    config.Init(path.c_str(), 1);
    const Lookup &l = kLookups[state.range(0)];
    state.SetLabel(l.name);
    char buffer[260];
    for (auto _ : state)
        benchmark::DoNotOptimize(config.GetString(l.section, l.key, "", buffer, sizeof buffer));
}

}  // namespace

// One benchmark per kLookups entry: state.range(0) takes the values 0, 1, 2 and 3.
BENCHMARK(GetString)->DenseRange(0, 3);
BENCHMARK_MAIN();
#endif

// LoadKeycodeShortcuts over 1,000 key codes; under Wine beside the same reads through the platform's functions.
#include "keycode_file.h"
#include "keycodes.h"
#include "support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The number of key codes written to the file; after timing, main requires both loaders' tables to
// hold exactly this many entries.
const int kCount = 1000;

std::string TempFile(const char *name)
{
    // Joins name onto the system temp directory. Each run uses the same fixed names, so an earlier
    // run's files are overwritten.
    return (std::filesystem::temp_directory_path() / name).string();
}

// A settings file and a key code file, its texts scrambled with the built-in key.
void WriteFiles(const std::string &keycodes, const std::string &settings)
{
    // The settings file holds only AbsoluteMode=1 under [MouseSetting]; binary mode keeps the CRLF
    // endings as written.
    std::ofstream(settings, std::ios::binary) << "[MouseSetting]\r\nAbsoluteMode=1\r\n";
    std::ofstream out(keycodes, std::ios::binary);
    // out is closed when WriteFiles returns, so the key code file is complete before InitStores
    // hands it to g_keycodeFile.
    keycodetest::WriteKeycodeFile(out, kCount);
}

bool InitStores(std::string &keycodes, std::string &settings)
{
    keycodes = TempFile("vistrel_bench_keycode.pd");
    settings = TempFile("vistrel_bench.cfg");
    WriteFiles(keycodes, settings);
    // The && short-circuits: if the key code store fails to initialise, the settings store is
    // never initialised and the caller gives up.
    return g_keycodeFile.Init(keycodes.c_str(), 1) && g_settings.Init(settings.c_str(), 1);
}

}  // namespace

#ifdef _WIN32
#include "timing.h"

#include <windows.h>

#include <vector>

namespace {

// The same file reads as LoadKeycodeShortcuts, made with the platform's own functions.
void LoadThroughPlatform(const char *keycodes, const char *settings, std::vector<KeycodeShortcut> &table)
{
    table.clear();
    // A missing KeycodeCount reads as 0, and then the loop adds nothing.
    int count = int(GetPrivateProfileIntA("Keycode", "KeycodeCount", 0, keycodes));
    for (int i = 0; i < count; ++i) {
        char section[32], name[260], text[260], key[18];
        // Entries are read from the sections Keycode0 through Keycode<count-1>.
        snprintf(section, sizeof section, "Keycode%d", i);
        int ctrl = int(GetPrivateProfileIntA(section, "Ctrl", 0, keycodes));
        int alt = int(GetPrivateProfileIntA(section, "Alt", 0, keycodes));
        int shift = int(GetPrivateProfileIntA(section, "Shift", 0, keycodes));
        int whichKey = int(GetPrivateProfileIntA(section, "WhichKey", 0, keycodes));
        GetPrivateProfileStringA(section, "Name", "", name, sizeof name, keycodes);
        GetPrivateProfileStringA(section, "Keycode", "", text, sizeof text, keycodes);
        // ScrambleKey is read inside the loop, so every entry also pays for a read from the
        // settings file.
        GetPrivateProfileStringA("Keycode", "ScrambleKey", "", key, sizeof key, settings);
        // The name, text and key are read but not kept. The first three values are the same for
        // every entry; only WhichKey and the three flags come from the file.
        table.push_back({17, 16, 18, whichKey, ctrl, shift, alt});
    }
}

}  // namespace

int main()
{
    std::string keycodes, settings;
    if (!InitStores(keycodes, settings))
        return 1;
    std::vector<KeycodeShortcut> table;
    double ours = bench::NanosecondsPerCall([] {
        // Each timed call starts from an empty table, so the size check after timing sees exactly
        // one load.
        g_keycodes.clear();
        LoadKeycodeShortcuts();
    });
    double theirs = bench::NanosecondsPerCall([&] { LoadThroughPlatform(keycodes.c_str(), settings.c_str(), table); });
    // A load that produced the wrong number of entries makes the timings meaningless, so the
    // program exits with 1 and prints no report.
    if (g_keycodes.size() != size_t(kCount) || table.size() != size_t(kCount))
        return 1;
    char ratio[96];
    // For example, 5000 ns for ours and 20000 ns for the platform prints "(platform 20000 ns,
    // ours/platform 0.25)".
    snprintf(ratio, sizeof ratio, "(platform %.0f ns, ours/platform %.2f)", theirs, ours / theirs);
    bench::Report("LoadKeycodeShortcuts, 1000 key codes", ours, ratio);
    std::filesystem::remove(keycodes);
    std::filesystem::remove(settings);
    return 0;
}
#else
#include <benchmark/benchmark.h>

namespace {

void LoadShortcuts(benchmark::State &state)
{
    std::string keycodes, settings;
    if (!InitStores(keycodes, settings)) {
        state.SkipWithError("cannot set up the key code file");
        return;
    }
    // The table is cleared inside the timed loop, so every iteration does a full load from an
    // empty table.
    for (auto _ : state) {
        g_keycodes.clear();
        LoadKeycodeShortcuts();
    }
    // The counter shows the table size after the last iteration, which should be kCount.
    state.counters["keycodes"] = double(g_keycodes.size());
}

}  // namespace

BENCHMARK(LoadShortcuts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
#endif

// INI text is outside input: arbitrary files through the reader, the editor and the key code loader.
#include "ini.h"
#include "keycodes.h"
#include "support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Whatever the file holds, a value just written must read back.
void CheckWriteThenRead(std::string_view text)
{
    std::string written = hv::IniSet(text, "Keycode7", "Name", "fuzzed value");
    std::string_view value;
    if (!hv::IniFind(written, "KEYCODE7", "name", value) || value != "fuzzed value")
        abort();
}

const char *FilePath()
{
    static std::string path;
    if (path.empty()) {
        // Memory-backed when there is such a folder: every run writes and reads the file.
        char folder[32];
        snprintf(folder, sizeof folder, "%s/ini_fuzz_XXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        if (!mkdtemp(folder))
            abort();
        path = std::string(folder) + "/keycode.pd";
    }
    return path.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    // The first two lines name a section and a key to look up as well.
    size_t first = text.find('\n');
    size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
    std::string_view section = text.substr(0, first);
    std::string_view key = first == std::string_view::npos ? "" : text.substr(first + 1, second - first - 1);
    std::string_view value;
    if (hv::IniFind(text, section, key, value) && (value.data() < text.data() || value.end() > text.end()))
        abort();
    hv::IniFind(text, "Keycode", "KeycodeCount", value);
    hv::IniParseInt(value);
    hv::IniSet(text, section, key, "v");
    CheckWriteThenRead(text);

    FILE *file = fopen(FilePath(), "wb");
    if (!file)
        abort();
    fwrite(data, 1, size, file);
    fclose(file);
    g_keycodeFile.Init(FilePath(), 1);
    KeycodeRecord record;
    LoadKeycodeRecord(&record, 0);
    // Every record costs several file reads; small counts cover the loop and keep runs quick.
    if (g_keycodeFile.GetInt("Keycode", "KeycodeCount", 0) <= 2) {
        std::vector<KeycodeRecord> records;
        ReloadKeycodeRecords(records);
        g_keycodes.clear();
        LoadKeycodeShortcuts();
    }
    return 0;
}

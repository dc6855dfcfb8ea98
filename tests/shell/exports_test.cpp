// vistrel.exe exports exactly the device link's 13 functions, under their plain names.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string ProgramBeside()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, length);
    return self.substr(0, self.find_last_of('\\') + 1) + "vistrel.exe";
}

// Reads the export directory of a module mapped as an image.
std::vector<std::string> ExportNames(HMODULE module)
{
    auto *base = reinterpret_cast<const BYTE *>(module);
    auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (entry.VirtualAddress == 0)
        return names;
    auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);
    auto *nameRvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char *>(base + nameRvas[i]));
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "exports by ordinal only";
    return names;
}

}  // namespace

TEST(Exports, ExactlyTheDeviceLinkFunctions)
{
    HMODULE module = LoadLibraryExA(ProgramBeside().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(nullptr, module) << "cannot map " << ProgramBeside();
    std::vector<std::string> names = ExportNames(module);
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {
        "tev_close", "tev_config", "tev_get_version", "tev_keyboard_event", "tev_keyboard_hid",
        "tev_led", "tev_mouse_event", "tev_mouse_hid", "tev_mouse_hid_abs", "tev_open",
        "tev_query", "tev_test", "tev_upgrade",
    };
    EXPECT_EQ(expected, names);
    for (const std::string &name : expected)
        EXPECT_NE(nullptr, GetProcAddress(module, name.c_str())) << name;
    FreeLibrary(module);
}

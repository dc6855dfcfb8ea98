// vistrel.exe as a file: exactly the device link's 13 functions exported under their plain names,
// and the project's one version in its version resource and its manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string ProgramBeside()
{
    // If the path does not fit, GetModuleFileNameA truncates it, and length is what was copied.
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, length);
    // Keeps everything up to and including the last backslash. For example, C:\t\exports_test.exe
    // becomes C:\t\vistrel.exe; with no backslash, npos + 1 wraps to 0 and the result is just
    // "vistrel.exe".
    return self.substr(0, self.find_last_of('\\') + 1) + "vistrel.exe";
}

// Reads the export directory of a module mapped as an image.
std::vector<std::string> ExportNames(HMODULE module)
{
    auto *base = reinterpret_cast<const BYTE *>(module);
    auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    // e_lfanew is the offset from the image base to the NT headers; reading RVAs as offsets from
    // base only works because the module is mapped as an image.
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    // With no export directory the list is empty, and the comparison against the 13 expected names
    // then fails.
    if (entry.VirtualAddress == 0)
        return names;
    auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);
    // AddressOfNames is an array of RVAs, each pointing to a NUL-terminated name.
    auto *nameRvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char *>(base + nameRvas[i]));
    // More address slots than names means some functions are exported by ordinal alone.
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "exports by ordinal only";
    return names;
}

}  // namespace

TEST(Exports, ExactlyTheDeviceLinkFunctions)
{
    // DONT_RESOLVE_DLL_REFERENCES maps the executable as an image without loading its imports.
    HMODULE module = LoadLibraryExA(ProgramBeside().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(nullptr, module) << "cannot map " << ProgramBeside();
    std::vector<std::string> names = ExportNames(module);
    // The expected list is written in sorted order, so sorting first makes the comparison
    // independent of the export table's order.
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

TEST(VersionStamps, ResourceAndManifestCarryTheProjectVersion)
{
    const std::string program = ProgramBeside();
    const std::string quad = std::string(VISTREL_PROJECT_VERSION) + ".0";
    DWORD ignored = 0;
    // A size of 0 means there is no version resource, so the vector is empty and the next
    // assertion stops the test.
    std::vector<BYTE> info(GetFileVersionInfoSizeA(program.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, DWORD(info.size()), info.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%lu.%lu.%lu.%lu", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
             fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    EXPECT_EQ(numbers, quad);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    for (const char *name : {"FileVersion", "ProductVersion"}) {
        char *text = nullptr;
        // 040904b0 selects the string table for language 0409 and code page 04b0; a resource that
        // has only other blocks fails here.
        std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
        ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void **>(&text), &length)) << name;
        EXPECT_EQ(std::string(text), quad) << name;
    }

    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module);
    // 24 is the manifest resource type, and ID 1 is the manifest an executable carries.
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(nullptr, found);
    // The resource is not NUL-terminated, so its length comes from SizeofResource.
    std::string manifest(static_cast<const char *>(LockResource(LoadResource(module, found))),
                         SizeofResource(module, found));
    // The version must follow the name attribute directly, after a single space, for the search to
    // match.
    EXPECT_NE(manifest.find("name=\"Torvasken.Vistrel\" version=\"" + quad + "\""), std::string::npos) << manifest;
    FreeLibrary(module);
}

// The log's data directory from the registry value HKLM\Software\hvb DataPath.
#include "data_path_value.h"
#include "platform.h"
#include "support_fixture.h"
#include "win32_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using suptest::DataPathValue;
using suptest::TempFolder;
namespace fs = std::filesystem;

bool ValueExists()
{
    char ignored[kHvPathSize];
    // The result is true only when the value exists and fits the buffer.
    return hv::ConfiguredDataPath(ignored, sizeof ignored);
}

TEST(DataPath, TheRegistryValueNamesTheLogFolder)
{
    // DataPathValue deletes the value when it is destroyed, so running the test here would remove
    // the machine's own setting.
    if (ValueExists())
        GTEST_SKIP() << "this machine has a DataPath of its own";
    TempFolder top;
    // A folder named outside the ANSI code page, as a user's profile may be.
    const std::wstring outside = L"Ελένη 中文";
    ASSERT_FALSE(suptest::AnsiHolds(outside)) << "the premise: code page " << GetACP() << " lacks these letters";
    fs::create_directory(top.path() / outside);
    // The REG_EXPAND_SZ case expands this variable into the top folder.
    SetEnvironmentVariableW(L"VISTREL_TEST_DATA", top.path().wstring().c_str());
    struct Case {
        const char *name;
        std::wstring value;
        DWORD type;
        fs::path folder;
    };
    const Case cases[] = {
        {"plain text", top.path().wstring(), REG_SZ, top.path()},
        {"expandable text", L"%VISTREL_TEST_DATA%\\" + outside, REG_EXPAND_SZ, top.path() / outside},
        {"a folder outside the ANSI code page", (top.path() / outside).wstring(), REG_SZ, top.path() / outside},
    };
    char program[kHvPathSize];
    GetProgramDirectory(program);
    // The expected log name is the stem of the path GetProgramDirectory wrote, followed by
    // "_s1.log".
    const std::string log = fs::path(program).stem().string() + "_s1.log";
    for (const Case &c : cases) {
        {
            DataPathValue value(c.value, c.type);
            ASSERT_TRUE(value.set()) << c.name;
            char read[kHvPathSize];
            ASSERT_TRUE(hv::ConfiguredDataPath(read, sizeof read)) << c.name;
            // The path is read back as UTF-8, so folder names outside the ANSI code page come back
            // whole.
            EXPECT_EQ(hv::FromWide(c.folder.wstring(), CP_UTF8), read) << c.name;
            HvLogger logger;
            EXPECT_TRUE(logger.file->IsOpen()) << c.name;
            EXPECT_TRUE(fs::exists(c.folder / log)) << c.name;
        }
        // The block has already ended, so the logger and the registry value are gone before the
        // log is removed.
        fs::remove(c.folder / log);
        // This checks that the destructor removed the value before the next case sets it again.
        EXPECT_FALSE(ValueExists()) << c.name;
    }
    SetEnvironmentVariableW(L"VISTREL_TEST_DATA", nullptr);
}

TEST(DataPath, ValuesThatDoNotFitAreNotUsed)
{
    if (ValueExists())
        GTEST_SKIP() << "this machine has a DataPath of its own";
    // The value is longer than kHvPathSize, so it must be refused rather than cut short.
    DataPathValue value(L"C:\\" + std::wstring(kHvPathSize, L'd'));
    ASSERT_TRUE(value.set());
    char read[kHvPathSize];
    EXPECT_FALSE(hv::ConfiguredDataPath(read, sizeof read));
}

}  // namespace

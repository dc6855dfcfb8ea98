// The log's data directory from the registry value HKLM\Software\hvb DataPath.
#include "platform.h"
#include "support_fixture.h"
#include "win32_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using suptest::TempFolder;
namespace fs = std::filesystem;

// Sets DataPath for the life of the object and removes it again.
class DataPathValue {
public:
    explicit DataPathValue(const std::string &value)
    {
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\hvb", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key_.receive(), nullptr) != ERROR_SUCCESS)
            return;
        set_ = RegSetValueExA(key_.get(), "DataPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                              DWORD(value.size() + 1)) == ERROR_SUCCESS;
    }
    ~DataPathValue()
    {
        if (set_)
            RegDeleteValueA(key_.get(), "DataPath");
    }
    DataPathValue(const DataPathValue &) = delete;
    DataPathValue &operator=(const DataPathValue &) = delete;
    bool set() const { return set_; }

private:
    hv::RegistryKey key_;
    bool set_ = false;
};

bool ValueExists()
{
    char ignored[kHvPathSize];
    return hv::ConfiguredDataPath(ignored, sizeof ignored);
}

TEST(DataPath, TheRegistryValueNamesTheLogFolder)
{
    if (ValueExists())
        GTEST_SKIP() << "this machine has a DataPath of its own";
    TempFolder folder;
    std::string path = folder.path().string();
    {
        DataPathValue value(path);
        ASSERT_TRUE(value.set());
        char read[kHvPathSize];
        ASSERT_TRUE(hv::ConfiguredDataPath(read, sizeof read));
        EXPECT_EQ(path, read);
        HvLogger logger;
        EXPECT_TRUE(logger.file->IsOpen());
        char program[kHvPathSize];
        GetProgramDirectory(program);
        EXPECT_TRUE(fs::exists(folder.File(fs::path(program).stem().string() + "_s1.log")));
    }
    EXPECT_FALSE(ValueExists());
}

TEST(DataPath, ValuesThatDoNotFitAreNotUsed)
{
    if (ValueExists())
        GTEST_SKIP() << "this machine has a DataPath of its own";
    DataPathValue value("C:\\" + std::string(kHvPathSize, 'd'));
    ASSERT_TRUE(value.set());
    char read[kHvPathSize];
    EXPECT_FALSE(hv::ConfiguredDataPath(read, sizeof read));
}

}  // namespace

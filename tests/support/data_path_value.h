// The registry value HKLM\Software\hvb DataPath, set by a test for its own life.
#pragma once

#include "win32_support.h"

#include <string>

namespace suptest {

// Sets DataPath (REG_SZ or REG_EXPAND_SZ) for the life of the object and removes it again.
class DataPathValue {
public:
    explicit DataPathValue(const std::wstring &value, DWORD type = REG_SZ)
    {
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\hvb", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key_.receive(), nullptr) != ERROR_SUCCESS)
            return;
        set_ = RegSetValueExW(key_.get(), L"DataPath", 0, type, reinterpret_cast<const BYTE *>(value.c_str()),
                              DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~DataPathValue()
    {
        if (set_)
            RegDeleteValueW(key_.get(), L"DataPath");
    }
    DataPathValue(const DataPathValue &) = delete;
    DataPathValue &operator=(const DataPathValue &) = delete;
    bool set() const { return set_; }

private:
    hv::RegistryKey key_;
    bool set_ = false;
};

// Whether the ANSI code page holds every character of text, as a test's premise.
inline bool AnsiHolds(const std::wstring &text)
{
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), int(text.size()), nullptr, 0, nullptr, &lost);
    return !lost;
}

}  // namespace suptest

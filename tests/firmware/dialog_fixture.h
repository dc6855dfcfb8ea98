// What the dialog tests share: the dialog made from its template, message pumping, control reads.
#pragma once

#include "ch375_sim.h"
#include "download_dialog.h"
#include "download_resource.h"
#include "win32_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace dialogtest {

inline std::wstring W(const std::string &utf8) { return hv::ToWide(utf8, CP_UTF8); }

// For failure messages: the text in UTF-8.
inline std::string Narrow(const std::wstring &wide) { return hv::FromWide(wide, CP_UTF8); }

inline std::wstring WindowText(HWND window)
{
    std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, &text[0], int(text.size()))));
    return text;
}

inline size_t Count(const std::wstring &text, const std::wstring &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// An Intel HEX file of size bytes at address (16-byte records, CR LF); image gets the bytes.
inline std::string WriteHexFile(const char *name, size_t size, uint32_t address, std::string *image)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::string path = std::string(folder) + name, text;
    image->resize(size);
    auto record = [&](uint8_t type, uint16_t at, const uint8_t *data, size_t n) {
        char field[16];
        uint8_t sum = uint8_t(n + (at >> 8) + at + type);
        snprintf(field, sizeof field, ":%02X%04X%02X", unsigned(n), unsigned(at), type);
        text += field;
        for (size_t i = 0; i < n; ++i) {
            snprintf(field, sizeof field, "%02X", data[i]);
            text += field;
            sum = uint8_t(sum + data[i]);
        }
        snprintf(field, sizeof field, "%02X\r\n", unsigned(uint8_t(-sum)));
        text += field;
    };
    for (size_t i = 0; i < size; ++i)
        (*image)[i] = char(i * 37 + i / 256);
    uint32_t upper = 0xFFFFFFFF;
    for (size_t at = 0; at < size; at += 16) {
        uint32_t where = address + uint32_t(at);
        if (where >> 16 != upper) {
            upper = where >> 16;
            uint8_t bytes[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            record(4, 0, bytes, 2);
        }
        record(0, uint16_t(where), reinterpret_cast<const uint8_t *>(image->data() + at), std::min<size_t>(16, size - at));
    }
    record(1, 0, nullptr, 0);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A serial port listed by the system for the test's duration.
class ScopedSerialPort {
public:
    ScopedSerialPort(const char *device, const char *port) : value_(std::string("\\Device\\") + device)
    {
        hv::RegistryKey key;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, key.receive(), nullptr) == ERROR_SUCCESS)
            RegSetValueExA(key.get(), value_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(port),
                           DWORD(strlen(port) + 1));
    }
    ~ScopedSerialPort()
    {
        hv::RegistryKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_ALL_ACCESS,
                          key.receive()) == ERROR_SUCCESS)
            RegDeleteValueA(key.get(), value_.c_str());
    }
    ScopedSerialPort(const ScopedSerialPort &) = delete;
    ScopedSerialPort &operator=(const ScopedSerialPort &) = delete;

private:
    std::string value_;
};

// The real dialog from its template, left hidden (without a window manager Wine waits seconds
// on a shown window's end); the first search is left posted.
class DialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ch375sim::Reset();
        dialog = CreateDownloadDialog(GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        if (IsWindow(dialog))
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        Pump();
        ch375sim::Reset();
    }

    // Handles every queued message; true when the quit message was among them.
    bool Pump()
    {
        bool quit = false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return quit;
    }
    // Pumps until the run has given the "3.Program" button back.
    void WaitForRun()
    {
        for (int i = 0; i < 6000 && !IsWindowEnabled(Item(IDC_PROGRAM)); ++i) {
            Pump();
            Sleep(5);
        }
        ASSERT_TRUE(IsWindowEnabled(Item(IDC_PROGRAM)));
        Sleep(20);
        Pump();
    }

    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    std::wstring Text(int id) const { return WindowText(Item(id)); }
    std::vector<std::wstring> Items(int id) const
    {
        std::vector<std::wstring> items;
        LRESULT count = SendMessageW(Item(id), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            std::wstring text(size_t(SendMessageW(Item(id), CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
            text.resize(size_t(SendMessageW(Item(id), CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&text[0]))));
            items.push_back(text);
        }
        return items;
    }
    // Whether the control itself is shown, whatever its hidden dialog.
    bool Shown(int id) const { return (GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
    int Selected(int id) const { return int(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)); }

    void Click(int id)
    {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
        Pump();
    }
    void Choose(int list, int entry)
    {
        SendMessageW(Item(list), CB_SETCURSEL, WPARAM(entry), 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(list)));
        Pump();
    }
    // Handles what is queued, writes a HEX image of size bytes at address, names it in the file
    // field and empties the log: the next click on "3.Program" runs it. Returns the image.
    std::string ChooseImage(const char *name, size_t size, uint32_t address = 0)
    {
        Pump();
        std::string image;
        SetText(IDC_FILE, WriteHexFile(name, size, address, &image));
        ClearLog();
        return image;
    }
    // Runs the chosen image to its end; returns the log pane's text.
    std::wstring RunToEnd()
    {
        Click(IDC_PROGRAM);
        WaitForRun();
        return Text(IDC_LOG);
    }
    void ChooseLanguage(int entry) { Choose(IDC_LANGUAGE_LIST, entry); }
    void ChooseInterface(int entry) { Choose(IDC_INTERFACE_LIST, entry); }
    void ClearLog() { Click(IDC_CLEAR); }
    void SetText(int id, const std::string &text) { SetWindowTextA(Item(id), text.c_str()); }

    HWND dialog = nullptr;
};

}  // namespace dialogtest

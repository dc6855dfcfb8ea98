// Win32 services of the firmware core: whole-file reads and the last error text.
#include "platform.h"

#include "win32_support.h"

#include <cstring>

FileRead ReadWholeFile(const char *path, std::vector<char> *contents)
{
    hv::Handle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return FileRead::CannotOpen;
    FileRead result = FileRead::Done;
    DWORD size = GetFileSize(file.get(), nullptr);
    if (size == 0) {
        result = FileRead::Empty;
    } else if (size == INVALID_FILE_SIZE) {
        result = FileRead::ReadFailed;
    } else {
        contents->resize(size);
        DWORD got = 0;
        if (!ReadFile(file.get(), contents->data(), size, &got, nullptr) || got != size)
            result = FileRead::ReadFailed;
    }
    return result;
}

uint32_t LastSystemError(char *text, size_t size)
{
    DWORD code = GetLastError();
    text[0] = '\0';
    // The system's own table, in the user's language; a text that does not fit is cut.
    char message[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  message, sizeof message, nullptr);
    if (length > 0 && size > 0) {
        size_t n = length < size - 1 ? length : size - 1;
        memcpy(text, message, n);
        text[n] = '\0';
    }
    SetLastError(code);
    return code;
}

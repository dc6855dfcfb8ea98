// Support-library services on Windows: module path, registry data path, debugger output, files.
#include "platform.h"

#include "debug_listener.h"

#include <windows.h>

#include <cstring>

namespace hv {

const char kPathSeparator = '\\';

File::Native File::Empty()
{
    return INVALID_HANDLE_VALUE;
}

File::~File()
{
    if (IsOpen())
        CloseHandle(native_);
}

bool File::IsOpen() const
{
    return native_ != INVALID_HANDLE_VALUE && native_ != nullptr;
}

void DebugOutput(const char *text)
{
    OutputDebugStringA(text);
}

bool HasDebugListener()
{
    return DebugListenerPresent();
}

uint32_t LastSystemError(char *text, size_t size)
{
    DWORD code = GetLastError();
    if (size > 0)
        text[0] = '\0';
    // The system's own table, in the user's language; a text that does not fit is cut.
    wchar_t message[512];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), message, 512, nullptr);
    char utf8[1536];
    int bytes = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, message, int(length), utf8, sizeof utf8, nullptr, nullptr)
                           : 0;
    if (bytes > 0 && size > 0) {
        size_t n = size_t(bytes) < size - 1 ? size_t(bytes) : size - 1;
        // A cut never splits a character.
        while (n > 0 && n < size_t(bytes) && (utf8[n] & 0xC0) == 0x80)
            --n;
        memcpy(text, utf8, n);
        text[n] = '\0';
    }
    SetLastError(code);
    return code;
}

LocalTime Now()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

int ProcessId()
{
    return int(GetCurrentProcessId());
}

bool ProgramPath(char *buffer, size_t size)
{
    DWORD length = GetModuleFileNameA(nullptr, buffer, DWORD(size));
    // A full buffer means the path was cut.
    return length > 0 && length < size;
}

bool ConfiguredDataPath(char *buffer, size_t size)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\hvb", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD bytes = DWORD(size);
    LONG status = RegQueryValueExA(key, "DataPath", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0)
        return false;
    // The stored text need not carry its terminator.
    if (buffer[bytes - 1] != '\0') {
        if (bytes >= size)
            return false;
        buffer[bytes] = '\0';
    }
    return true;
}

namespace {

File OpenFile(const char *path, DWORD access, DWORD share, DWORD disposition)
{
    return File(CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool WriteAll(HANDLE file, const char *data, size_t length)
{
    while (length > 0) {
        DWORD chunk = length > 0x40000000 ? 0x40000000 : DWORD(length);
        DWORD put = 0;
        if (!WriteFile(file, data, chunk, &put, nullptr) || put == 0)
            return false;
        data += put;
        length -= put;
    }
    return true;
}

}  // namespace

bool CanOpenForReading(const char *path)
{
    return OpenFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING).IsOpen();
}

bool CreateEmptyFile(const char *path)
{
    return OpenFile(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS).IsOpen();
}

namespace {

FileRead ReadOpened(const File &file, IfMissing ifMissing, std::string &text)
{
    text.clear();
    if (!file.IsOpen())
        return GetLastError() == ERROR_FILE_NOT_FOUND && ifMissing == IfMissing::ReadEmpty ? FileRead::Empty
                                                                                          : FileRead::CannotOpen;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
        return FileRead::ReadFailed;
    if (size.QuadPart > 0x7FFFFFFF)
        return FileRead::TooLarge;
    text.resize(size_t(size.QuadPart));
    DWORD got = 0;
    if (!text.empty() && !ReadFile(file.get(), &text[0], DWORD(text.size()), &got, nullptr)) {
        text.clear();
        return FileRead::ReadFailed;
    }
    text.resize(got);
    return text.empty() ? FileRead::Empty : FileRead::Done;
}

constexpr DWORD kReadShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD ReadDisposition(IfMissing ifMissing)
{
    return ifMissing == IfMissing::Create ? OPEN_ALWAYS : OPEN_EXISTING;
}

}  // namespace

FileRead ReadWholeFile(const char *path, std::string &text, IfMissing ifMissing)
{
    return ReadOpened(OpenFile(path, GENERIC_READ, kReadShare, ReadDisposition(ifMissing)), ifMissing, text);
}

FileRead ReadWholeFile(const std::filesystem::path &path, std::string &text, IfMissing ifMissing)
{
    File file(CreateFileW(path.c_str(), GENERIC_READ, kReadShare, nullptr, ReadDisposition(ifMissing),
                          FILE_ATTRIBUTE_NORMAL, nullptr));
    return ReadOpened(file, ifMissing, text);
}

bool ReplaceFileContent(const char *path, const std::string &text)
{
    if (!*path)
        return false;
    std::string temporary = TemporaryName(path);
    bool written;
    {
        File file = OpenFile(temporary.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (!file.IsOpen())
            return false;
        written = WriteAll(file.get(), text.data(), text.size()) && FlushFileBuffers(file.get());
    }
    if (written && MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileA(temporary.c_str());
    return false;
}

bool Utf8FromGbk(std::string_view gbk, std::string &utf8)
{
    utf8.clear();
    if (gbk.empty())
        return true;
    const int length = int(gbk.size());
    int wideLength = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), length, nullptr, 0);
    const bool valid = wideLength > 0;
    const DWORD flags = valid ? MB_ERR_INVALID_CHARS : 0;
    wideLength = MultiByteToWideChar(936, flags, gbk.data(), length, nullptr, 0);
    std::wstring wide(size_t(wideLength), L'\0');
    MultiByteToWideChar(936, flags, gbk.data(), length, &wide[0], wideLength);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    utf8.resize(size_t(bytes > 0 ? bytes : 0));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &utf8[0], bytes, nullptr, nullptr);
    return valid;
}

std::u32string CodePointsOfText(std::string_view text)
{
    std::u32string points;
    if (text.empty())
        return points;
    const int length = int(text.size());
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    std::wstring wide(size_t(wideLength > 0 ? wideLength : 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, &wide[0], wideLength);
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(wide[++i]) - 0xDC00);
        points.push_back(c);
    }
    return points;
}

File CreateExclusiveLog(const char *current, const char *previous)
{
    // Moving fails while another copy holds the file, and so does the exclusive create below.
    if (previous)
        MoveFileExA(current, previous, MOVEFILE_REPLACE_EXISTING);
    return OpenFile(current, GENERIC_WRITE, 0, CREATE_ALWAYS);
}

bool WriteAndFlush(File &file, const char *data, size_t length)
{
    // WriteFile keeps nothing in the process, so a written line is in the file at once.
    return file.IsOpen() && WriteAll(file.get(), data, length);
}

}  // namespace hv

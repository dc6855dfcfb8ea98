// Support-library services on Windows: module path, registry data path, debugger output, files.
#include "platform.h"
#include "win32_support.h"

#include "debug_listener.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace hv {

const char kPathSeparator = '\\';

namespace {

// Paths are UTF-8 here and wide at the system, so that a folder named outside the ANSI code
// page (which the ANSI calls read as '?') still works.
std::wstring Wide(const char *text)
{
    return ToWide(text, CP_UTF8);
}

// Copies text into buffer as UTF-8; false when it does not fit whole.
bool CopyUtf8(std::wstring_view text, char *buffer, size_t size)
{
    // The terminator is copied too, so a length equal to size is refused.
    std::string utf8 = FromWide(text, CP_UTF8);
    if (utf8.size() >= size)
        return false;
    memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return true;
}

}  // namespace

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
    // Both null and INVALID_HANDLE_VALUE count as no handle, so the destructor never passes either
    // to CloseHandle.
    return native_ != INVALID_HANDLE_VALUE && native_ != nullptr;
}

void AlertUser(const char *text)
{
    // With no owner window the box is task-modal and forced to the foreground; a null caption
    // gives the system's default title.
    MessageBoxW(nullptr, Wide(text).c_str(), nullptr, MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
}

void DebugOutput(const char *text)
{
    OutputDebugStringA(text);
}

bool HasDebugListener()
{
    return DebugListenerPresent();
}

// The code is read first and set back at the end, since the conversion calls may change the last
// error.
uint32_t LastSystemError(char *text, size_t size)
{
    DWORD code = GetLastError();
    if (size > 0)
        text[0] = '\0';
    // The system's own table, in the user's language; a text that does not fit is cut.
    const std::string utf8 = FromWide(SystemMessage(code), CP_UTF8);
    const size_t bytes = utf8.size();
    if (bytes > 0 && size > 0) {
        // e.g. 10 bytes into size 5: n starts at 4; if byte 4 is a continuation byte, n steps back
        // to its character's lead. When the text fits whole, n equals bytes and nothing moves.
        size_t n = bytes < size - 1 ? bytes : size - 1;
        // A cut never splits a character.
        while (n > 0 && n < bytes && (utf8[n] & 0xC0) == 0x80)
            --n;
        memcpy(text, utf8.data(), n);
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
    // Every UTF-16 unit takes at least one byte in UTF-8: a longer path could not fit anyway.
    std::wstring path(size, L'\0');
    // The wide buffer holds size units, and the UTF-8 copy can still be longer (up to three bytes
    // per unit), which CopyUtf8 checks.
    DWORD length = GetModuleFileNameW(nullptr, &path[0], DWORD(size));
    // A full buffer means the path was cut.
    return length > 0 && length < size && CopyUtf8(std::wstring_view(path.data(), length), buffer, size);
}

bool ConfiguredDataPath(char *buffer, size_t size)
{
    // Asked for text, the platform expands a REG_EXPAND_SZ value (%ProgramData%\hvb) itself.
    std::wstring value(size, L'\0');
    // bytes goes in as the buffer's size and comes back counting the terminator: e.g. a
    // four-character value returns 10 bytes, so wcsnlen over 5 units gives length 4.
    DWORD bytes = DWORD(size * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\hvb", L"DataPath", RRF_RT_REG_SZ, nullptr, &value[0],
                     &bytes) != ERROR_SUCCESS)
        return false;
    value.resize(wcsnlen(value.c_str(), bytes / sizeof(wchar_t)));
    return CopyUtf8(value, buffer, size);
}

namespace {

File OpenFile(const char *path, DWORD access, DWORD share, DWORD disposition)
{
    // A failed CreateFileW gives INVALID_HANDLE_VALUE and leaves its error for ReadOpened to read
    // through GetLastError.
    return File(CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool WriteAll(HANDLE file, const char *data, size_t length)
{
    while (length > 0) {
        // WriteFile takes a DWORD count, so larger writes go in chunks; put == 0 ends in failure
        // rather than looping.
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
    // OPEN_ALWAYS leaves an existing file's content as it is and creates a missing one empty.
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
    // The cap keeps the size within one DWORD read; got trims the string when fewer bytes arrive,
    // and an empty file skips ReadFile.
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

// A reader shares everything, so it never blocks another writer or ReplaceFileContent's move over
// the file.
constexpr DWORD kReadShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD ReadDisposition(IfMissing ifMissing)
{
    // OPEN_EXISTING makes a missing file fail with ERROR_FILE_NOT_FOUND, which ReadOpened turns
    // into Empty for ReadEmpty.
    return ifMissing == IfMissing::Create ? OPEN_ALWAYS : OPEN_EXISTING;
}

}  // namespace

FileRead ReadWholeFile(const char *path, std::string &text, IfMissing ifMissing)
{
    return ReadOpened(OpenFile(path, GENERIC_READ, kReadShare, ReadDisposition(ifMissing)), ifMissing, text);
}

FileRead ReadWholeFile(const std::filesystem::path &path, std::string &text, IfMissing ifMissing)
{
    // The path is wide already, so it goes to CreateFileW without the UTF-8 step.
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
        // Share 0 keeps the temporary private while it is written; CREATE_ALWAYS empties a
        // leftover one. MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
        File file = OpenFile(temporary.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (!file.IsOpen())
            return false;
        written = WriteAll(file.get(), text.data(), text.size()) && FlushFileBuffers(file.get());
    }
    if (written && MoveFileExW(Wide(temporary.c_str()).c_str(), Wide(path).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(Wide(temporary.c_str()).c_str());
    return false;
}

bool Utf8FromGbk(std::string_view gbk, std::string &utf8)
{
    utf8.clear();
    if (gbk.empty())
        return true;
    const int length = int(gbk.size());
    // The first pass only checks: with MB_ERR_INVALID_CHARS it returns 0 on a bad sequence. Then
    // the text is converted anyway, strictly if valid, else with replacement characters, so utf8
    // holds text either way while the result reports the bad input.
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
    // The text is read in the ANSI code page into UTF-16, then surrogate pairs are joined: e.g.
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate passes through as
    // it is.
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

// What CreateFileW and MoveFileExW report while another handle holds the file with no sharing;
// TellWhyThereIsNoLog compares LastSystemError's code with it.
const uint32_t kHeldByAnother = ERROR_SHARING_VIOLATION;

File CreateExclusiveLog(const char *current, const char *previous)
{
    // Moving fails while another copy holds the file, and so does the exclusive create below.
    if (previous)
        MoveFileExW(Wide(current).c_str(), Wide(previous).c_str(), MOVEFILE_REPLACE_EXISTING);
    // The move's result is not checked: with no current file it fails harmlessly. Share 0 keeps
    // any other open of the log failing while this handle lives, and CREATE_ALWAYS starts it
    // empty.
    return OpenFile(current, GENERIC_WRITE, 0, CREATE_ALWAYS);
}

bool WriteAndFlush(File &file, const char *data, size_t length)
{
    // WriteFile keeps nothing in the process, so a written line is in the file at once.
    return file.IsOpen() && WriteAll(file.get(), data, length);
}

namespace {

// The program file of process, empty when it cannot be read.
std::wstring ProgramFileOf(DWORD process)
{
    std::wstring path(32768, L'\0');
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    DWORD length = DWORD(path.size());
    if (!handle || !QueryFullProcessImageNameW(handle, 0, &path[0], &length))
        length = 0;
    if (handle)
        CloseHandle(handle);
    path.resize(length);
    return path;
}

struct RunningCopySearch {
    std::wstring self;
    UINT message;
    bool found;
};

// Always TRUE, so every top-level window is visited: it skips this process, owned windows and
// other program files (compared ignoring case), and each remaining window gets the message.
BOOL CALLBACK AskToComeForward(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<RunningCopySearch *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() || GetWindow(window, GW_OWNER) ||
        CompareStringOrdinal(ProgramFileOf(process).c_str(), -1, search->self.c_str(), -1, TRUE) != CSTR_EQUAL)
        return TRUE;
    // The running copy may take the foreground only with this start's leave, as the user's own.
    AllowSetForegroundWindow(process);
    PostMessageW(window, search->message, 0, 0);
    search->found = true;
    return TRUE;
}

}  // namespace

bool ShowRunningCopy()
{
    // RegisterWindowMessageA gives the same id in every process for the same text, so both copies
    // agree on the message; found is true only when some window was sent it.
    RunningCopySearch search = {ProgramFileOf(GetCurrentProcessId()), RegisterWindowMessageA(kShowRunningCopyMessage),
                                false};
    if (search.self.empty() || !search.message)
        return false;
    EnumWindows(AskToComeForward, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace hv

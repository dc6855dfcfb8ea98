// The Windows helpers' out-of-line parts: system message texts and code-page conversion.
#include "win32_support.h"
#include "gdi_object.h"

#include <cstdio>

namespace hv {

// FormatMessageW allocates the buffer itself here, so the address of the pointer is passed in the
// buffer's place. On failure the pointer stays null and the result is an empty string. Language 0
// lets the system choose the language.
std::wstring SystemMessage(DWORD code)
{
    wchar_t *message = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    // length counts characters without the terminating null.
    std::wstring text(message ? message : L"", message ? length : 0);
    LocalFree(message);
    return text;
}

namespace {

std::string SystemMessageText(const char *operation, DWORD code)
{
    char prefix[32];
    // The code is printed as eight hex digits, so HRESULT 0x80070005 gives "operation:
    // (0x80070005)".
    snprintf(prefix, sizeof prefix, ": (0x%08lX)", static_cast<unsigned long>(code));
    std::string text = std::string(operation) + prefix;
    std::wstring message = SystemMessage(code);
    // The system's texts end in a line end, which would break the "operation: text" line.
    message.erase(message.find_last_not_of(L"\r\n ") + 1);
    // A text that is empty or all blanks is erased from index 0, because npos + 1 wraps to 0. That
    // leaves only the "operation: (0x...)" part.
    if (!message.empty())
        text.append(" ").append(FromWide(message, CP_ACP));
    return text;
}

}  // namespace

std::string HresultText(const char *operation, HRESULT result)
{
    // The HRESULT's bits are passed unchanged as the message code.
    return SystemMessageText(operation, DWORD(result));
}

std::string LastErrorText(const char *operation, DWORD error)
{
    // Formatting must not change the error a caller may still look at.
    DWORD kept = GetLastError();
    std::string text = SystemMessageText(operation, error);
    SetLastError(kept);
    return text;
}

std::wstring ToWide(std::string_view text, UINT codePage)
{
    if (text.empty())
        return std::wstring();
    // This first call, with no buffer, returns the needed length. Zero means the conversion
    // failed, for example on an invalid code page, and that gives an empty string rather than an
    // error. The explicit lengths mean no terminator is counted.
    int length = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

std::string FromWide(std::wstring_view text, UINT codePage)
{
    if (text.empty())
        return std::string();
    int length = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string narrow(size_t(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), &narrow[0], length, nullptr, nullptr);
    return narrow;
}

// Measures whether the UTF-8 text survives the ANSI code page without best-fit substitutes. If any
// character would be lost, the UTF-8 bytes are kept as they are; otherwise the ANSI form is
// stored. Plain ASCII comes out identical either way.
std::string StoredPathText(std::string_view utf8)
{
    std::wstring wide = ToWide(utf8, CP_UTF8);
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), nullptr, 0, nullptr, &lost);
    return lost ? std::string(utf8) : FromWide(wide, CP_ACP);
}

// This is the reverse of StoredPathText. Text that parses as strict UTF-8 (which includes all
// ASCII) is returned unchanged. Only text that fails to parse is read as ANSI and converted to
// UTF-8.
std::string PathFromStoredText(std::string_view stored)
{
    if (stored.empty() ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, stored.data(), int(stored.size()), nullptr, 0) > 0)
        return std::string(stored);
    return FromWide(ToWide(stored, CP_ACP), CP_UTF8);
}

std::string AnsiFromUtf8(std::string_view utf8)
{
    return FromWide(ToWide(utf8, CP_UTF8), CP_ACP);
}

std::u32string CodePointsOfWide(std::wstring_view text)
{
    std::u32string points;
    points.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = char16_t(text[i]);
        bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
        // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD.
        if (high && i + 1 < text.size() && char16_t(text[i + 1]) >= 0xDC00 && char16_t(text[i + 1]) <= 0xDFFF) {
            points.push_back(0x10000 + ((unit - 0xD800) << 10) + (char16_t(text[++i]) - 0xDC00));
        } else {
            points.push_back(high || low ? U'\uFFFD' : unit);
        }
    }
    return points;
}

UINT WindowDpi(HWND window)
{
    // The static lookup runs once. When it yields nothing, or the call returns 0, the DPI comes
    // from the DC that WindowDc(nullptr) gives, and falls back to 96 (USER_DEFAULT_SCREEN_DPI)
    // when that also fails.
    static const auto dpiForWindow = SystemFunction<UINT(WINAPI *)(HWND)>("user32.dll", "GetDpiForWindow");
    if (dpiForWindow) {
        if (UINT dpi = dpiForWindow(window))
            return dpi;
    }
    WindowDc screen(nullptr);
    int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? UINT(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace hv

// Windows-only helpers every Windows folder shares: move-only holders, COM, error texts, code pages.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <setupapi.h>
#include <wrl/client.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace hv {

// A move-only owner of one system resource: copying does not compile, and whatever it holds
// is released exactly once, when the holder goes or is reset. Traits gives the resource's
// type, its empty value, what counts as held, and how to release it.
template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() = default;
    explicit UniqueResource(Type value) : value_(value) {}
    UniqueResource(UniqueResource &&other) noexcept : value_(other.release()) {}
    UniqueResource &operator=(UniqueResource &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource &) = delete;
    UniqueResource &operator=(const UniqueResource &) = delete;
    ~UniqueResource() { reset(); }

    Type get() const { return value_; }
    bool valid() const { return Traits::Held(value_); }
    explicit operator bool() const { return valid(); }
    // Gives up ownership without releasing.
    Type release()
    {
        Type value = value_;
        value_ = Traits::Empty();
        return value;
    }
    // Releases what is held and takes value instead.
    void reset(Type value = Traits::Empty())
    {
        Type old = value_;
        value_ = value;
        if (Traits::Held(old) && old != value)
            Traits::Release(old);
    }
    // Releases what is held and gives the slot to a call that returns a new resource
    // through a pointer, such as RegOpenKeyExA.
    Type *receive()
    {
        reset();
        return &value_;
    }

private:
    Type value_ = Traits::Empty();
};

// Kernel handles: files, events, threads, processes. NULL and INVALID_HANDLE_VALUE are both
// empty, since the platform's functions return one or the other on failure.
struct HandleTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static bool Held(Type handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Release(Type handle) { CloseHandle(handle); }
};
using Handle = UniqueResource<HandleTraits>;

// Open registry keys (RegOpenKeyExA, RegCreateKeyExA).
struct RegistryKeyTraits {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    static bool Held(Type key) { return key != nullptr; }
    static void Release(Type key) { RegCloseKey(key); }
};
using RegistryKey = UniqueResource<RegistryKeyTraits>;

// SetupAPI device-information sets (SetupDiGetClassDevsA).
struct DeviceInfoSetTraits {
    using Type = HDEVINFO;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool Held(Type set) { return set != nullptr && set != INVALID_HANDLE_VALUE; }
    static void Release(Type set) { SetupDiDestroyDeviceInfoList(set); }
};
using DeviceInfoSet = UniqueResource<DeviceInfoSetTraits>;

// COM interface pointers: one reference held, released when the holder goes or is reset.
// A call that returns an interface fills p.ReleaseAndGetAddressOf(), for example
// QueryInterface(IID_PPV_ARGS(p.ReleaseAndGetAddressOf())).
using Microsoft::WRL::ComPtr;

// COM on the calling thread for the holder's lifetime; CoUninitialize runs only when the
// initialisation succeeded (S_OK or S_FALSE), as the platform requires.
class ComInitialization {
public:
    // flags: COINIT_APARTMENTTHREADED for a thread with windows, else COINIT_MULTITHREADED.
    explicit ComInitialization(DWORD flags) : result_(CoInitializeEx(nullptr, flags)) {}
    ComInitialization(const ComInitialization &) = delete;
    ComInitialization &operator=(const ComInitialization &) = delete;
    ~ComInitialization()
    {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }

    // CoInitializeEx's result; RPC_E_CHANGED_MODE when the thread already has another model.
    HRESULT result() const { return result_; }
    bool succeeded() const { return SUCCEEDED(result_); }

private:
    HRESULT result_;
};

// The system's own text for an error code or HRESULT, in the user's language, as the system
// gives it (with its line end); empty when it has none.
std::wstring SystemMessage(DWORD code);
// "operation: (0x8007000E) Not enough memory resources ..." from the system's message table,
// without its line end; "operation: (0x80040217)" alone when the system has no text for it.
std::string HresultText(const char *operation, HRESULT result);
// The same for a Win32 error code, by default the calling thread's last error, which is kept.
std::string LastErrorText(const char *operation, DWORD error = GetLastError());

// Text in the given code page (CP_ACP, CP_UTF8, 936 ...) as UTF-16, and back. Characters the
// code page cannot represent become the platform's default character; empty text stays empty.
std::wstring ToWide(std::string_view text, UINT codePage);
std::string FromWide(std::wstring_view text, UINT codePage);
// A UTF-8 path as a settings file keeps it: in the ANSI code page when that holds every
// character, as such files always have, else in UTF-8. And back: stored text that is not UTF-8
// is ANSI.
std::string StoredPathText(std::string_view utf8);
std::string PathFromStoredText(std::string_view stored);
// UTF-8 text for the ANSI window functions; characters outside the ANSI code page become '?'.
std::string AnsiFromUtf8(std::string_view utf8);
// UTF-16 text as code points; a surrogate without its partner becomes U+FFFD.
std::u32string CodePointsOfWide(std::wstring_view text);

// A function that older systems lack, looked up at run time in a module the program has loaded;
// nullptr when either is missing. Function is the pointer type of its declaration, so that calls
// are checked: SystemFunction<decltype(&::RegisterDeviceNotificationW)>("user32.dll", ...).
template <typename Function>
Function SystemFunction(const char *module, const char *name)
{
    static_assert(std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>,
                  "Function must be a function pointer type");
    HMODULE loaded = GetModuleHandleA(module);
    return loaded ? reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(loaded, name))) : nullptr;
}

// The dots per inch window is shown at (its monitor's, for a per-monitor aware program), or the
// system's where the platform cannot say per window.
UINT WindowDpi(HWND window);
// A size in pixels at 96 DPI, as many pixels at dpi.
inline int ScaleToDpi(int pixels, UINT dpi)
{
    return MulDiv(pixels, int(dpi), USER_DEFAULT_SCREEN_DPI);
}

}  // namespace hv

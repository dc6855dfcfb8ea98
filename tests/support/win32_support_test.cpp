// The Windows helpers: holders release exactly once, COM initialisation balances, error texts
// and code-page conversion.
#include "gdi_object.h"
#include "win32_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace {

// A copied holder would release twice, so copying is forbidden at compile time.
static_assert(!std::is_copy_constructible_v<hv::Handle> && !std::is_copy_assignable_v<hv::Handle>,
              "a copied holder would release twice");
// Moves must not throw, so a holder can leave a function or a container without a throwing path.
static_assert(std::is_nothrow_move_constructible_v<hv::Handle> && std::is_nothrow_move_assignable_v<hv::Handle>);

bool IsOpen(HANDLE handle)
{
    // GetHandleInformation succeeds only on a handle value that is open in this process.
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

TEST(Handle, NullAndInvalidAreBothEmpty)
{
    // A null handle and INVALID_HANDLE_VALUE must both read as not valid, so either failure value
    // from a creating call yields an empty holder.
    EXPECT_FALSE(hv::Handle().valid());
    EXPECT_FALSE(hv::Handle(nullptr).valid());
    EXPECT_FALSE(hv::Handle(INVALID_HANDLE_VALUE).valid());
    EXPECT_FALSE(hv::DeviceInfoSet().valid());
    EXPECT_FALSE(hv::DeviceInfoSet(INVALID_HANDLE_VALUE).valid());
    EXPECT_FALSE(hv::RegistryKey().valid());
    hv::Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    EXPECT_TRUE(event.valid());
}

// One way of using a holder, with the expected state of both events afterwards.
struct HolderCase {
    const char *name;
    // Works on two fresh events; the holder it returns is checked and then dropped.
    hv::Handle (*act)(HANDLE a, HANDLE b);
    bool aOpen, bOpen;  // while the returned holder lives
    char held;          // what the returned holder holds: 'a', 'b' or 0 for nothing
};

// From the table: a reset to another handle closes a; a reset to the same handle keeps a open; a
// move onto a holder closes the one it held (b); release gives a up unclosed; and receive() closes
// a before b is written into its slot.
const HolderCase kHolderCases[] = {
    {"dropped", [](HANDLE a, HANDLE) { hv::Handle h(a); return hv::Handle(); }, false, true, 0},
    {"reset to another", [](HANDLE a, HANDLE b) { hv::Handle h(a); h.reset(b); return h; }, false, true, 'b'},
    {"reset to itself", [](HANDLE a, HANDLE) { hv::Handle h(a); h.reset(a); return h; }, true, true, 'a'},
    {"moved into a new holder",
     [](HANDLE a, HANDLE) {
         hv::Handle h(a);
         hv::Handle g(std::move(h));
         // A moved-from holder must be empty, or both holders would close a.
         EXPECT_FALSE(h.valid());
         return g;
     },
     true, true, 'a'},
    {"moved over a held one",
     [](HANDLE a, HANDLE b) {
         hv::Handle h(a), g(b);
         g = std::move(h);
         EXPECT_FALSE(h.valid());
         return g;
     },
     true, false, 'a'},
    {"released", [](HANDLE a, HANDLE) { hv::Handle h(a); h.release(); return hv::Handle(); }, true, true, 0},
    {"receiving", [](HANDLE a, HANDLE b) { hv::Handle h(a); *h.receive() = b; return h; }, false, true, 'b'},
};

TEST(Handle, ReleasesExactlyOnceOnEveryPath)
{
    for (const HolderCase &c : kHolderCases) {
        HANDLE a = CreateEventA(nullptr, TRUE, FALSE, nullptr), b = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(a && b);
        // Maps the table's 'a', 'b' or 0 onto the handle the result is expected to hold.
        HANDLE held = c.held == 'a' ? a : c.held == 'b' ? b : nullptr;
        {
            hv::Handle result = c.act(a, b);
            EXPECT_EQ(c.aOpen, IsOpen(a)) << c.name;
            EXPECT_EQ(c.bOpen, IsOpen(b)) << c.name;
            EXPECT_EQ(held, result.get()) << c.name;
        }
        // Once the returned holder is gone, the handle it held must be closed.
        if (held) {
            EXPECT_FALSE(IsOpen(held)) << c.name;
        }
        // What no holder owned is still ours to close.
        for (HANDLE h : {a, b})
            if (h != held && IsOpen(h))
                CloseHandle(h);
    }
}

TEST(RegistryKey, ClosesTheKeyItReceived)
{
    HKEY raw = nullptr;
    {
        hv::RegistryKey key;
        // receive() gives RegOpenKeyExA the slot to fill, so the opened key belongs to the holder
        // from the start.
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, key.receive()));
        raw = key.get();
        EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    // After the holder's scope, the raw key must no longer work.
    EXPECT_NE(ERROR_SUCCESS, RegQueryInfoKeyA(raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr));
}

TEST(ComInitialization, UninitialisesOnlyWhatItInitialised)
{
    // A thread of its own, so that no other test's COM state is involved.
    std::thread([] {
        {
            hv::ComInitialization first(COINIT_APARTMENTTHREADED);
            // The first initialisation on a fresh thread returns S_OK.
            EXPECT_EQ(S_OK, first.result());
            {
                hv::ComInitialization other(COINIT_MULTITHREADED);
                // Asking for another model on the same thread is refused with RPC_E_CHANGED_MODE.
                // The destructor of a refused holder must therefore not call CoUninitialize.
                EXPECT_EQ(RPC_E_CHANGED_MODE, other.result());
                EXPECT_FALSE(other.succeeded());
            }
            // The refused one must not have undone the first: COM is still initialised.
            EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
            // S_FALSE also counts once and needs its own CoUninitialize before the first holder's
            // scope ends.
            CoUninitialize();
        }
        // The first undid its own, so the thread starts again from nothing.
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        CoUninitialize();
    }).join();
}

TEST(ErrorText, OperationCodeAndTheSystemsTextOnOneLine)
{
    struct Case {
        std::string text;
        const char *prefix;
        bool hasMessage;
    };
    const Case cases[] = {
        {hv::HresultText("CoCreateInstance", E_OUTOFMEMORY), "CoCreateInstance: (0x8007000E) ", true},
        {hv::LastErrorText("CreateFileA", ERROR_FILE_NOT_FOUND), "CreateFileA: (0x00000002) ", true},
        {hv::HresultText("Render", HRESULT(0x8FFF1234)), "Render: (0x8FFF1234)", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(0u, c.text.find(c.prefix)) << c.text;
        // The system text's line end must be stripped so the result fits on one line.
        EXPECT_EQ(std::string::npos, c.text.find_first_of("\r\n")) << c.text;
        if (c.hasMessage)
            EXPECT_GT(c.text.size(), strlen(c.prefix)) << c.text;
        else
            EXPECT_EQ(c.prefix, c.text);
    }
}

TEST(ErrorText, LastErrorTextKeepsTheLastError)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // The one-argument form reads GetLastError itself; 0x00000005 is ERROR_ACCESS_DENIED.
    std::string text = hv::LastErrorText("OpenProcess");
    EXPECT_EQ(0u, text.find("OpenProcess: (0x00000005) ")) << text;
    // Building the text must not overwrite the caller's last error.
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
}

TEST(CodePage, ConvertsWithTheCodePageGiven)
{
    struct Case {
        const char *name;
        std::string narrow;
        UINT codePage;
        std::wstring wide;
    };
    const Case cases[] = {
        {"UTF-8", u8"中文 text", CP_UTF8, L"\u4e2d\u6587 text"},
        {"GBK", "\xd6\xd0\xce\xc4", 936, L"\u4e2d\u6587"},
        {"Western", "caf\xe9", 1252, L"caf\u00e9"},
        {"empty", "", 936, L""},
        {"inner zero kept", std::string("a\0b", 3), CP_UTF8, std::wstring(L"a\0b", 3)},
    };
    for (const Case &c : cases) {
        // The conversion goes both ways in the given code page. The inner-zero case shows that
        // both directions use the length rather than stopping at a NUL.
        EXPECT_EQ(c.wide, hv::ToWide(c.narrow, c.codePage)) << c.name;
        EXPECT_EQ(c.narrow, hv::FromWide(c.wide, c.codePage)) << c.name;
    }
}

TEST(CodePage, WideTextAsCodePoints)
{
    EXPECT_EQ(U"", hv::CodePointsOfWide(L""));
    // A surrogate pair must combine into one code point; here U+1F600 comes from D83D DE00.
    EXPECT_EQ(U"a\u4e2d\U0001F600z", hv::CodePointsOfWide(L"a\u4e2d\xD83D\xDE00z"));
    // A surrogate without its partner, at the end or before another character.
    EXPECT_EQ(U"\uFFFDa\uFFFD", hv::CodePointsOfWide(L"\xD83D" L"a" L"\xDE00"));
    // A high surrogate with nothing after it gives one U+FFFD.
    EXPECT_EQ(U"\uFFFD", hv::CodePointsOfWide(std::wstring(1, wchar_t(0xD83D))));
}

TEST(CodePage, UnrepresentableCharactersBecomeTheDefaultCharacter)
{
    // A character code page 1252 cannot hold comes out as "?".
    EXPECT_EQ("?", hv::FromWide(L"\u4e2d", 1252));
}

// HresultText and LastErrorText carry the system's own text, less its line end, and nothing of
// their own making.
TEST(ErrorText, TheSystemsTextComesFromOnePlace)
{
    const DWORD codes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, DWORD(E_OUTOFMEMORY), 0x8FFF1234};
    for (DWORD code : codes) {
        std::wstring message = hv::SystemMessage(code);
        EXPECT_EQ(message.empty(), code == 0x8FFF1234) << code;
        // Strips trailing CR, LF and spaces. If the message were only such characters,
        // find_last_not_of would give npos, and npos + 1 wraps to 0, so everything is erased.
        message.erase(message.find_last_not_of(L"\r\n ") + 1);
        char prefix[32];
        // Eight uppercase hex digits: code 2 prints "op: (0x00000002)" and E_OUTOFMEMORY prints
        // "op: (0x8007000E)".
        snprintf(prefix, sizeof prefix, "op: (0x%08lX)", static_cast<unsigned long>(code));
        // The prefix, then a space and the message in the ANSI code page only when there is a
        // message.
        const std::string expected = prefix + (message.empty() ? "" : " " + hv::FromWide(message, CP_ACP));
        EXPECT_EQ(hv::HresultText("op", HRESULT(code)), expected);
        EXPECT_EQ(hv::LastErrorText("op", code), expected);
    }
}

TEST(SystemFunction, FindsALoadedModulesFunctionWithItsOwnType)
{
    struct Case {
        const char *module;
        const char *name;
        bool found;
    } cases[] = {
        {"kernel32.dll", "GetCurrentProcessId", true},
        {"kernel32.dll", "NoSuchFunctionAnywhere", false},
        {"no-such-module.dll", "GetCurrentProcessId", false},
    };
    for (const Case &c : cases) {
        // The template argument fixes the returned pointer's type. A missing module or a missing
        // function both give nullptr.
        const auto function = hv::SystemFunction<decltype(&::GetCurrentProcessId)>(c.module, c.name);
        EXPECT_EQ(function != nullptr, c.found) << c.module << " " << c.name;
        if (function) {
            // The found pointer must be callable with the expected type and give the same process
            // id.
            EXPECT_EQ(function(), GetCurrentProcessId());
        }
    }
}

TEST(GdiObject, DeletesWhatItHoldsOnceOnEveryPath)
{
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // GetObjectType returns a nonzero type only for a live GDI object.
    ASSERT_EQ(GetObjectType(brush), DWORD(OBJ_BRUSH));
    {
        hv::GdiObject<HBRUSH> held(brush);
        hv::GdiObject<HBRUSH> moved(std::move(held));
        // The moved-from holder must be empty, so only moved deletes the brush.
        EXPECT_FALSE(held);
        EXPECT_EQ(moved.get(), brush);
        EXPECT_EQ(GetObjectType(brush), DWORD(OBJ_BRUSH));
    }
    // After both holders' scope, GetObjectType returns 0: the brush was deleted exactly once.
    EXPECT_EQ(GetObjectType(brush), 0u);

    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN, "Helv");
    hv::GdiObject<HFONT> replaced(font);
    // Resetting to another object deletes the font held before.
    replaced.reset(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    EXPECT_EQ(GetObjectType(font), 0u);
    replaced.reset();  // a stock object stays
    // The stock font must still be a live font after the holder let it go.
    EXPECT_EQ(GetObjectType(GetStockObject(SYSTEM_FONT)), DWORD(OBJ_FONT));
    static_assert(!std::is_copy_constructible_v<hv::GdiObject<HFONT>>, "a GDI object has one owner");
}

TEST(DcSelection, GivesTheDcItsPreviousObjectBack)
{
    // A null window gives the screen's DC, which the memory DC is made compatible with.
    hv::WindowDc screen(nullptr);
    ASSERT_NE(screen.get(), nullptr);
    hv::MemoryDc memory(CreateCompatibleDC(screen.get()));
    ASSERT_TRUE(memory);
    const HDC dc = memory.get();
    struct Case {
        UINT kind;
        HGDIOBJ object;
    } cases[] = {
        {OBJ_BRUSH, CreateSolidBrush(RGB(4, 5, 6))},
        {OBJ_PEN, CreatePen(PS_SOLID, 1, RGB(7, 8, 9))},
        {OBJ_FONT, CreateFontA(10, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_MODERN, "Helv")},
    };
    for (const Case &c : cases) {
        // Declared outside the inner block, so the selection is undone before made deletes the
        // object.
        hv::GdiObject<HGDIOBJ> made(c.object);
        // Recorded so the test can check that the selection puts back exactly what the DC held
        // before.
        const HGDIOBJ before = GetCurrentObject(dc, c.kind);
        {
            hv::DcSelection selected(dc, made.get());
            EXPECT_EQ(GetCurrentObject(dc, c.kind), made.get()) << c.kind;
        }
        // Leaving the selection's scope must restore the DC's previous object of that kind.
        EXPECT_EQ(GetCurrentObject(dc, c.kind), before) << c.kind;
    }
    // Deletes the memory DC; GetObjectType then returns 0 for it.
    memory.reset();
    EXPECT_EQ(GetObjectType(dc), 0u);
}

}  // namespace

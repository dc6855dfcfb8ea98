// GDI holders: objects the program makes, objects selected into a DC, memory DCs and a window's DC.
#pragma once

#include "win32_support.h"

namespace hv {

// GDI handles, which are empty when null.
template <typename T>
struct GdiHandleTraits {
    using Type = T;
    static Type Empty() { return nullptr; }
    static bool Held(Type handle) { return handle != nullptr; }
};

// Pens, brushes, fonts and bitmaps of the program's own (CreateSolidBrush, CreateFontA ...).
// A stock object may be held too: DeleteObject ignores those.
template <typename T>
struct GdiObjectTraits : GdiHandleTraits<T> {
    static void Release(T object) { DeleteObject(object); }
};
template <typename T>
using GdiObject = UniqueResource<GdiObjectTraits<T>>;

// A memory DC of the program's own (CreateCompatibleDC).
struct MemoryDcTraits : GdiHandleTraits<HDC> {
    static void Release(HDC dc) { DeleteDC(dc); }
};
using MemoryDc = UniqueResource<MemoryDcTraits>;

// An object selected into a DC for the holder's lifetime; the DC gets its previous object of
// that kind back at the end, before the DC or the object goes.
class DcSelection {
public:
    DcSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    DcSelection(const DcSelection &) = delete;
    DcSelection &operator=(const DcSelection &) = delete;
    ~DcSelection()
    {
        if (previous_ && previous_ != HGDI_ERROR)
            SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A window's DC (the screen's for a null window), released when the holder goes; get() is null
// when the system gave none.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    WindowDc(const WindowDc &) = delete;
    WindowDc &operator=(const WindowDc &) = delete;
    ~WindowDc()
    {
        if (dc_)
            ReleaseDC(window_, dc_);
    }

    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

}  // namespace hv

// The status bar: a frame along the bottom of the main window and a sunken text pane inside it.
#include "gdi_object.h"
#include "shell.h"
#include "win32_support.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

const char kFrameClass[] = "StatusClass";
const char kPaneClass[] = "SText";
const int kPaneId = 1;
const int kShownCharacters = 127;

// Made together and replaced together, when the system colours or the window's DPI change.
struct StatusResources {
    hv::GdiObject<HBRUSH> highlight;
    hv::GdiObject<HBRUSH> shadow;
    hv::GdiObject<HFONT> font;  // the system font when the bar's own cannot be made
    int height;
    UINT dpi;
};
StatusResources g_resources;

const int kFontPixels = 12;  // at 96 DPI

void MakeStatusResources(UINT dpi)
{
    g_resources.highlight.reset(CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT)));
    g_resources.shadow.reset(CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW)));
    g_resources.font.reset(CreateFontA(hv::ScaleToDpi(kFontPixels, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                       ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                       FF_MODERN | VARIABLE_PITCH, "Helv"));
    if (!g_resources.font)
        g_resources.font.reset(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    TEXTMETRICA metrics = {};
    {
        hv::WindowDc screen(nullptr);
        hv::DcSelection font(screen.get(), g_resources.font.get());
        GetTextMetricsA(screen.get(), &metrics);
    }
    g_resources.height = metrics.tmHeight * 3 / 2;
    g_resources.dpi = dpi;
}

void DeleteStatusResources()
{
    g_resources.highlight.reset();
    g_resources.shadow.reset();
    g_resources.font.reset();
}

// A line of one pixel with brush, as PATCOPY.
void Line(HDC dc, const hv::GdiObject<HBRUSH> &brush, int x, int y, int width, int height)
{
    hv::DcSelection selected(dc, brush.get());
    PatBlt(dc, x, y, width, height, PATCOPY);
}

void DrawPane(HWND pane, HDC dc)
{
    char text[kShownCharacters + 1];
    int length = GetWindowTextA(pane, text, sizeof text);  // the kept text, without a trip to the system
    RECT rect;
    GetClientRect(pane, &rect);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    hv::DcSelection font(dc, g_resources.font.get());
    RECT inner = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    ExtTextOutA(dc, 4, 1, ETO_OPAQUE, &inner, text, UINT(length), nullptr);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    Line(dc, g_resources.shadow, rect.left, rect.top, 1, height);
    Line(dc, g_resources.shadow, rect.left, rect.top, width, 1);
    Line(dc, g_resources.highlight, rect.right - 1, rect.top + 1, 1, height - 1);
    Line(dc, g_resources.highlight, rect.left + 1, rect.bottom - 1, width - 1, 1);
}

void PaintPane(HWND pane)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(pane, &paint);
    DrawPane(pane, dc);
    EndPaint(pane, &paint);
}

// Texts change with every pointer move, far faster than anyone reads them: the pane keeps each
// text at once and answers for it, but paints, and hands the text to the system for other
// processes, at most this often. Both are trips to the window server, which a move then avoids.
const UINT kRepaintMs = 33;
const UINT_PTR kRepaintTimer = 1;

struct PaneState {
    std::string text;       // the window text as WM_GETTEXT answers it
    bool waiting = false;   // painted within the last kRepaintMs: the next paint waits for the timer
    bool changed = false;   // the text changed while waiting
};

PaneState *StateOf(HWND pane)
{
    return reinterpret_cast<PaneState *>(GetWindowLongPtrA(pane, GWLP_USERDATA));
}

void Repaint(HWND pane, PaneState &state)
{
    DefWindowProcA(pane, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(state.text.c_str()));
    InvalidateRect(pane, nullptr, FALSE);
    state.changed = false;
    if (!state.waiting)  // a running timer goes on as it is
        state.waiting = SetTimer(pane, kRepaintTimer, kRepaintMs, nullptr) != 0;
}

LRESULT SetPaneText(HWND pane, PaneState &state, const char *text)
{
    if (!text)
        text = "";
    if (state.text == text)
        return TRUE;
    state.text = text;
    if (state.waiting)
        state.changed = true;
    else
        Repaint(pane, state);
    return TRUE;
}

LRESULT GetPaneText(const PaneState &state, WPARAM size, char *buffer)
{
    if (!size || !buffer)
        return 0;
    size_t length = std::min(state.text.size(), size_t(size) - 1);
    memcpy(buffer, state.text.data(), length);
    buffer[length] = '\0';
    return LRESULT(length);
}

void OnRepaintTimer(HWND pane, PaneState &state)
{
    if (state.changed) {
        Repaint(pane, state);
        return;
    }
    KillTimer(pane, kRepaintTimer);
    state.waiting = false;
}

LRESULT CALLBACK StatusTextWndProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam)
{
    PaneState *state = StateOf(pane);
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrA(pane, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new PaneState));
        break;
    case WM_NCDESTROY:
        delete state;
        SetWindowLongPtrA(pane, GWLP_USERDATA, 0);
        break;
    case WM_SETTEXT:
        if (state)
            return SetPaneText(pane, *state, reinterpret_cast<const char *>(lParam));
        break;
    case WM_GETTEXT:
        if (state)
            return GetPaneText(*state, wParam, reinterpret_cast<char *>(lParam));
        break;
    case WM_GETTEXTLENGTH:
        if (state)
            return LRESULT(state->text.size());
        break;
    case WM_TIMER:
        if (state && wParam == kRepaintTimer) {
            OnRepaintTimer(pane, *state);
            return 0;
        }
        break;
    case WM_PAINT:
        PaintPane(pane);
        return 0;
    case WM_ERASEBKGND:
        return 0;  // the text drawing fills the pane
    }
    return DefWindowProcA(pane, message, wParam, lParam);
}

LRESULT CALLBACK StatusWndProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        HINSTANCE instance = reinterpret_cast<const CREATESTRUCTA *>(lParam)->hInstance;
        HWND pane = CreateWindowExA(0, kPaneClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, frame,
                                    reinterpret_cast<HMENU>(INT_PTR(kPaneId)), instance, nullptr);
        if (!pane)
            return -1;
        SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pane));
        MakeStatusResources(hv::WindowDpi(frame));
        break;
    }
    case WM_SIZE: {
        RECT rect;
        GetClientRect(frame, &rect);
        MoveWindow(GetDlgItem(frame, kPaneId), 2, 1, rect.right - 4, rect.bottom - 2, TRUE);
        break;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(frame, &paint);
        EndPaint(frame, &paint);
        break;
    }
    case WM_SYSCOLORCHANGE:
    case WM_DPICHANGED:  // handed on by the main window
        MakeStatusResources(message == WM_DPICHANGED ? LOWORD(wParam) : g_resources.dpi);
        RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
    case WM_DESTROY:
        DeleteStatusResources();
        break;
    }
    return DefWindowProcA(frame, message, wParam, lParam);
}

bool RegisterStatusClass(HINSTANCE instance, const char *name, WNDPROC procedure)
{
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

}  // namespace

bool RegisterStatusClasses(HINSTANCE instance, HINSTANCE previous)
{
    MakeStatusResources(hv::WindowDpi(nullptr));
    if (previous)
        return true;
    return RegisterStatusClass(instance, kFrameClass, StatusWndProc) &&
           RegisterStatusClass(instance, kPaneClass, StatusTextWndProc);
}

HWND CreateStatusBar(HWND parent, HINSTANCE instance)
{
    return CreateWindowExA(0, kFrameClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER, 0, 0, 0, 0,
                           parent, nullptr, instance, nullptr);
}

void SetStatusText(HWND statusBar, const char *text)
{
    // The pane kept by the frame: finding it among the children is a trip to the window server.
    HWND pane = reinterpret_cast<HWND>(GetWindowLongPtrA(statusBar, GWLP_USERDATA));
    SetWindowTextA(pane, text && *text ? text : "");
}

int StatusBarHeight()
{
    return g_resources.height;
}

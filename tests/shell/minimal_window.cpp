// The floor for start-up timings: a Win32 program that only shows a window and runs its loop.
#include <windows.h>

namespace {

// Posts a quit with code 0 when the window is destroyed, so that WinMain's loop ends. Every
// message, that one included, still gets the default handling, which destroys the window on
// WM_CLOSE.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "MinimalWindow";
    if (!RegisterClassA(&wc))
        return 1;
    HWND window = CreateWindowExA(0, "MinimalWindow", "Minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 320, 300,
                                  nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    // Maximized whatever show command the program was started with, so the 320 by 300 size only
    // applies once the window is restored.
    ShowWindow(window, SW_SHOWMAXIMIZED);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return int(msg.wParam);
}

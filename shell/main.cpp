// Entry point: start-up, the message loop, and at the end the input worker stopped and COM released.
#include "input.h"
#include "shell.h"

#include <objbase.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (!StartApplication(instance))
        return 0;
    int code = RunMessageLoop();
    // The loop may also end with the window still there (the firmware tool's own end).
    RemoveTrayIcon();
    StopInputWorker();
    CoUninitialize();
    return code;
}

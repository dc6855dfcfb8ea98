// Entry point: start-up, the message loop, and at the end video capture closed, the input worker
// stopped and COM released.
#include "capture.h"
#include "input.h"
#include "shell.h"

#include <objbase.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (!StartApplication(instance))
        return 0;
    int code = RunMessageLoop();
    // Not every way out passes the close path (closing the firmware tool ends the loop with the
    // window still there), and nothing of COM may outlive it.
    CloseCapture();
    RemoveTrayIcon();
    StopInputWorker();
    CoUninitialize();
    return code;
}

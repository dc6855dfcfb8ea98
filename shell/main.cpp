// Entry point: start-up, the message loop, and COM released for the thread at the end.
#include "shell.h"

#include <objbase.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (!StartApplication(instance))
        return 0;
    int code = RunMessageLoop();
    CoUninitialize();
    return code;
}

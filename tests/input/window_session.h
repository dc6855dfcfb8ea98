// The real main window with a session open on the simulated TEV, for the tests of input through
// the window.
#pragma once

#include "input_fixture.h"
#include "input_modes.h"
#include "shell.h"
#include "shell_fixture.h"
#include "shell_resource.h"

#include <windows.h>

namespace inputtest {

class MainWindowSession : public ControllerTest {
protected:
    void SetUp() override
    {
        // Made first, so that the program's status bar is connected before the test saves it.
        window = shelltest::MainWindow();
        ASSERT_NE(nullptr, window);
        ControllerTest::SetUp();
        controller.Close();
        // Mouse positions are measured on the real client area, above the real status bar.
        g_inputPlatform.clientSize = savedPlatform.clientSize;
        g_inputStatusBar = savedStatusBar;
        g_absoluteMode = 1;
        g_switchOs = 0;
        BeforeOpening();
        SendMessageA(window, WM_COMMAND, ID_TEV_OPEN, 0);
        ASSERT_NE(nullptr, controller.handle);
        sim->record = tevsim::Record();
    }
    void TearDown() override
    {
        SendMessageA(window, WM_COMMAND, ID_TEV_CLOSE, 0);
        ControllerTest::TearDown();
    }
    virtual void BeforeOpening() {}

    HWND window = nullptr;
};

}  // namespace inputtest

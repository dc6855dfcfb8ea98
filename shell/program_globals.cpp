// The program's global objects, all in this one file so that they are constructed in this order
// (and destroyed in the reverse one): the log file opens last, after everything it may serve.
#include "input.h"
#include "keycodes.h"
#include "support.h"

HvConfig g_keycodeFile;
DeviceController g_deviceController;
HvObject g_log;
std::vector<KeycodeShortcut> g_keycodes;
HvConfig g_settings;
HvLogger g_logger;

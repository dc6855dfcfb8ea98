// The program's global objects, all in this one file so that they are constructed in this order
// (and destroyed in the reverse one): the log file opens last, after everything it may serve.
#include "keycodes.h"
#include "support.h"

// Placeholder for the input-forwarding object until input forwarding exists: it only holds
// its place in the construction order.
struct DeviceController {
};

HvConfig g_keycodeFile;
DeviceController g_deviceController;
HvObject g_log;
std::vector<KeycodeShortcut> g_keycodes;
HvConfig g_settings;
HvLogger g_logger;

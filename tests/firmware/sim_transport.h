// What the firmware tests share: a transport over the in-process IAP model, a captured log.
#pragma once

#include "firmware.h"
#include "iap_sim.h"

#include <string>
#include <vector>

namespace fwtest {

// The one simulated boot loader the transports reach, with host-side fault knobs.
struct Rig {
    iapsim::Device device;
    bool openFails = false;
    bool writeFails = false;
    int shortWrite = -1;     // when >= 0, every write reports this many bytes
    std::vector<std::string> opened;
    std::vector<iapsim::Bytes> writes;  // as they went on the wire
    int purges = 0;
    int closes = 0;
};

Rig &rig();
Rig &reset(IapInterface kind);

extern const IapTransport kUsbTransport;
extern const IapTransport kSerialTransport;

// Log lines as written, "\r\n" included.
struct CapturedLog {
    std::vector<std::string> lines;
    IapLog log(bool chinese = false);
    // All lines as one text, the way the log pane shows them.
    std::string text() const;
};

// Writes bytes to a fresh file under the test's temporary folder; returns its path.
std::string WriteTempFile(const std::string &name, const std::string &bytes);

}  // namespace fwtest

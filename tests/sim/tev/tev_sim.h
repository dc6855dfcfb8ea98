// A TEV on a simulated USB bus, reached through the hidapi calls: link it in place of hidapi.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tevsim {

using Bytes = std::vector<uint8_t>;

struct UsbDevice {
    uint16_t vendor_id = 0xE588;
    uint16_t product_id = 0x2212;
    const wchar_t *product = L"RYL-DAP TEV";  // nullptr: the device has no product string
    const wchar_t *serial = L"TEV0001";       // nullptr: no serial number string
    int interface_number = 0;
};

// What the firmware answers; each item value is sent with its length byte.
struct Firmware {
    std::string version = "2.1.7";
    std::string serial = "TEV0001";
    Bytes capabilities = {0x05};
    Bytes packet_size = {64, 0};  // INFO_PACKET_SIZE value, little-endian
    Bytes packet_count = {1};     // INFO_PACKET_COUNT value
    uint8_t led_status = 0;
    uint8_t upgrade_status = 0;
    uint8_t disconnect_status = 0;
    Bytes query = {8, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF};  // reply bytes from 1 on
    uint16_t reply_size = 64;    // bytes of every input report, the device's packet size
    bool answer_ff = false;      // a device that implements nothing
};

struct Faults {
    int init_result = 0;
    bool open_fails = false;
    bool silent = false;       // never replies
    bool read_error = false;
    bool write_error = false;
    bool unplugged = false;    // off the bus: not listed, every read and write fails
    int write_error_after = -1;  // writes that succeed before the next one fails
};

// Every call the host made, in order.
struct Record {
    std::vector<Bytes> writes;      // each report as given to hid_write, report ID first
    std::vector<int64_t> frames;    // the 1 ms frame of each write made while paced
    std::vector<int> read_timeouts;
    int refused_writes = 0;         // writes that failed
    int init_calls = 0, exit_calls = 0, enumerate_calls = 0;
    int open_calls = 0, close_calls = 0;
    std::string opened_path;
    bool connected = false;
};

bool paced_by_environment();

struct State {
    std::vector<UsbDevice> devices{UsbDevice()};
    Firmware firmware;
    Faults faults;
    Record record;
    std::deque<Bytes> input;   // reports waiting to be read
    bool recording = true;     // off for benchmarks: keeping every report is not host cost
    // A full-speed device: one report per 1 ms USB frame, a write waiting for a frame that has
    // none yet. TEVSIM_PACED=1 in the environment turns it on for a program built on the model.
    bool paced = paced_by_environment();
    // Takes over the firmware's answer to a request when it returns true; an empty
    // reply then means no answer at all.
    std::function<bool(const Bytes &request, Bytes &reply)> override_reply;
    // Sees the packet bytes of every write that succeeds, as the firmware takes them.
    std::function<void(const Bytes &packet)> observer;
};

// One TEV attached, default firmware, no faults, nothing recorded.
State &reset();
State &state();

// The packet bytes of write i: the report without its report ID.
Bytes request_of(size_t i);
// Indexes of the writes whose command byte is code.
std::vector<size_t> writes_of(uint8_t code);
// The 8 report bytes of each keyboard report written, in order.
std::vector<Bytes> KeyboardReports();

}  // namespace tevsim

// The simulated TEV firmware and the hidapi calls that reach it.
#include "tev_sim.h"

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Callers get pointers to this struct. Here it holds only the message hid_error returns, and every
// open yields the same g_device.
struct hid_device_ {
    const wchar_t *error;
};

namespace tevsim {
namespace {

// Holds all simulator state; reset() replaces it wholesale.
State g_state;
hid_device_ g_device;

Bytes item_value(const Firmware &fw, uint8_t item)
{
    // Items not listed give an empty value, so the 0x00 reply gives length 0.
    switch (item) {
    case 0xF0: return fw.capabilities;
    case 0x04: return Bytes(fw.version.begin(), fw.version.end());
    case 0x03: return Bytes(fw.serial.begin(), fw.serial.end());
    case 0xFF: return fw.packet_size;
    case 0xFE: return fw.packet_count;
    default: return {};
    }
}

// The firmware's answer, bytes from 0; empty for commands that are not answered.
Bytes answer(const uint8_t *request)
{
    const Firmware &fw = g_state.firmware;
    uint8_t code = request[0];
    // With answer_ff set, every command replies 0xFF, even the ones otherwise unanswered.
    if (fw.answer_ff)
        return {0xFF};
    switch (code) {
    case 0x00: {
        Bytes value = item_value(fw, request[1]);
        Bytes reply{0x00, uint8_t(value.size())};
        reply.insert(reply.end(), value.begin(), value.end());
        return reply;
    }
    case 0x01: return {0x01, 0x00, fw.led_status};
    // 0x02 and 0x03 also set or clear the record's connected flag.
    case 0x02: g_state.record.connected = true; return {0x02};
    case 0x03: g_state.record.connected = false; return {0x03, fw.disconnect_status};
    case 0x06: {
        Bytes reply{0x06};
        reply.insert(reply.end(), fw.query.begin(), fw.query.end());
        return reply;
    }
    case 0x07: return {0x07};
    case 0x0B: return {0x0B, 0x00, 0x00};
    case 0x11: return {0x11, 0x00, fw.upgrade_status};
    // These commands, including the 0x0E, 0x0F and 0x10 reports the target model takes, get no
    // input report back.
    case 0x04: case 0x05: case 0x0E: case 0x0F: case 0x10: return {};
    default: return {0xFF};
    }
}

void deliver(const uint8_t *request, size_t length)
{
    Bytes reply;
    bool taken = false;
    // override_reply sees the request without its report ID. If it returns true, its reply
    // replaces the firmware's answer, even when that reply is empty.
    if (g_state.override_reply)
        taken = g_state.override_reply(Bytes(request, request + length), reply);
    if (!taken)
        reply = answer(request);
    // Nothing is queued for an empty reply or while faults.silent is set, so a later read finds
    // nothing new.
    if (reply.empty() || g_state.faults.silent)
        return;
    // Input reports have one fixed length: short answers are padded, long ones cut.
    reply.resize(g_state.firmware.reply_size);
    g_state.input.push_back(reply);
}

// A program built on the simulator (vistrel.exe in end-to-end tests) shows what it sent in the
// file that TEVSIM_RECORD names: each report's packet bytes in hex, a line each, as written.
void append_to_record_file(const uint8_t *packet, size_t length)
{
    // The path is read once, on the first call, so later changes to the variable are not seen.
    // Opening and closing the file for each packet puts every line in the file as soon as it is
    // written.
    static const char *path = getenv("TEVSIM_RECORD");
    if (!path)
        return;
    FILE *file = fopen(path, "a");
    if (!file)
        return;
    for (size_t i = 0; i < length; ++i)
        fprintf(file, i ? " %02x" : "%02x", packet[i]);
    fputc('\n', file);
    fclose(file);
}

using Clock = std::chrono::steady_clock;
// Frame numbers count milliseconds from the first paced write. g_lastFrame of -1 means no frame
// has been taken since start or reset().
Clock::time_point g_firstFrame;
int64_t g_lastFrame = -1;

// Waits for the next frame that has not taken a report yet and returns its number. The wait
// spins: the platform's sleeps are coarser than a frame.
int64_t take_frame()
{
    Clock::time_point now = Clock::now();
    if (g_lastFrame < 0)
        g_firstFrame = now;
    int64_t frame = std::chrono::duration_cast<std::chrono::milliseconds>(now - g_firstFrame).count();
    // When a frame is already taken, the write takes the next one and spins until it begins.
    // Example: writes at 5.2 ms and 5.7 ms get frames 5 and 6, and the second returns at 6 ms.
    if (frame <= g_lastFrame) {
        frame = g_lastFrame + 1;
        while (Clock::now() < g_firstFrame + std::chrono::milliseconds(frame))
            ;
    }
    g_lastFrame = frame;
    return frame;
}

}  // namespace

bool paced_by_environment()
{
    const char *paced = getenv("TEVSIM_PACED");
    // Only the exact value "1" turns pacing on.
    return paced && strcmp(paced, "1") == 0;
}

State &reset()
{
    // The fresh State also drops the observer, which is why simtarget::Attach must be called
    // again. The frame clock restarts with the next paced write.
    g_state = State();
    g_lastFrame = -1;
    return g_state;
}

State &state()
{
    return g_state;
}

Bytes request_of(size_t i)
{
    // Writes are kept whole, report ID first, and the request starts after it. at() throws for an
    // index past the record.
    const Bytes &report = g_state.record.writes.at(i);
    return Bytes(report.begin() + 1, report.end());
}

std::vector<size_t> writes_of(uint8_t code)
{
    std::vector<size_t> found;
    // Byte 1, after the report ID, is the command code; writes of one byte or less are skipped.
    for (size_t i = 0; i < g_state.record.writes.size(); ++i)
        if (g_state.record.writes[i].size() > 1 && g_state.record.writes[i][1] == code)
            found.push_back(i);
    return found;
}

std::vector<Bytes> KeyboardReports()
{
    std::vector<Bytes> reports;
    for (size_t i : writes_of(0x0E)) {
        Bytes request = request_of(i);
        // Byte 0 of the request is the command, so bytes 1 to 8 are the modifiers, the reserved
        // byte and the six key slots.
        reports.emplace_back(request.begin() + 1, request.begin() + 9);
    }
    return reports;
}

}  // namespace tevsim

using tevsim::g_state;
using tevsim::g_device;

extern "C" {

int HID_API_EXPORT hid_init(void)
{
    ++g_state.record.init_calls;
    // Returns the init_result the test configured, so a failing init can be simulated.
    return g_state.faults.init_result;
}

int HID_API_EXPORT hid_exit(void)
{
    ++g_state.record.exit_calls;
    return 0;
}

struct hid_device_info HID_API_EXPORT *hid_enumerate(unsigned short, unsigned short)
{
    ++g_state.record.enumerate_calls;
    hid_device_info *head = nullptr;
    // The vendor and product arguments are ignored. Walking the devices from last to first and
    // pushing each onto the front leaves device 0 at the head. When unplugged, the list is null.
    for (size_t i = g_state.faults.unplugged ? 0 : g_state.devices.size(); i-- > 0;) {
        const tevsim::UsbDevice &d = g_state.devices[i];
        auto *info = new hid_device_info();
        std::string path = "sim:" + std::to_string(i);
        info->path = new char[path.size() + 1];
        memcpy(info->path, path.c_str(), path.size() + 1);
        info->vendor_id = d.vendor_id;
        info->product_id = d.product_id;
        // The serial and product strings are borrowed from the device, so hid_free_enumeration
        // frees only each node's path and the node itself.
        info->serial_number = const_cast<wchar_t *>(d.serial);
        info->product_string = const_cast<wchar_t *>(d.product);
        info->interface_number = d.interface_number;
        info->next = head;
        head = info;
    }
    return head;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info *devs)
{
    while (devs) {
        hid_device_info *next = devs->next;
        delete[] devs->path;
        delete devs;
        devs = next;
    }
}

hid_device HID_API_EXPORT *hid_open_path(const char *path)
{
    ++g_state.record.open_calls;
    // The path is recorded but not checked: any path opens the same device, with its error message
    // cleared.
    if (g_state.faults.open_fails)
        return nullptr;
    g_state.record.opened_path = path;
    g_device.error = nullptr;
    return &g_device;
}

void HID_API_EXPORT hid_close(hid_device *)
{
    ++g_state.record.close_calls;
}

int HID_API_EXPORT hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    tevsim::Faults &faults = g_state.faults;
    // write_error_after counts down. With 2, two writes pass and every later write fails, because
    // the count stops at 0; a negative count never trips it. A failed write is neither recorded
    // nor delivered.
    bool fail = faults.write_error || faults.unplugged || faults.write_error_after == 0;
    if (faults.write_error_after > 0)
        --faults.write_error_after;
    if (fail) {
        ++g_state.record.refused_writes;
        dev->error = L"simulated write failure";
        return -1;
    }
    // A paced write first waits for its own frame, so the recorded frame belongs to this write.
    if (g_state.paced) {
        int64_t frame = tevsim::take_frame();
        if (g_state.recording)
            g_state.record.frames.push_back(frame);
    }
    if (g_state.recording)
        g_state.record.writes.emplace_back(data, data + length);
    // Byte 0 is the report ID, and only the bytes after it reach the record file, the observer and
    // the firmware. The observer sees each packet before the firmware answers it.
    if (length > 1) {
        tevsim::append_to_record_file(data + 1, length - 1);
        if (g_state.observer)
            g_state.observer(tevsim::Bytes(data + 1, data + length));
        tevsim::deliver(data + 1, length - 1);
    }
    return int(length);
}

int HID_API_EXPORT hid_read_timeout(hid_device *dev, unsigned char *data, size_t length, int milliseconds)
{
    // The timeout is recorded but never waited on: an empty queue returns 0 at once.
    g_state.record.read_timeouts.push_back(milliseconds);
    if (g_state.faults.read_error || g_state.faults.unplugged) {
        dev->error = L"simulated read failure";
        return -1;
    }
    if (g_state.input.empty())
        return 0;
    tevsim::Bytes report = g_state.input.front();
    g_state.input.pop_front();
    // A report longer than the caller's buffer is cut to fit, and the rest is discarded.
    size_t count = std::min(length, report.size());
    memcpy(data, report.data(), count);
    return int(count);
}

const wchar_t HID_API_EXPORT *hid_error(hid_device *dev)
{
    // A null device, or one without an error, reports "Success".
    return dev && dev->error ? dev->error : L"Success";
}

}  // extern "C"

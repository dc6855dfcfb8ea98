// The USB HID transport: finds the TEV through hidapi and moves one packet per report.
#include "session.h"
#include "trace.h"

#include <hidapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

namespace {

// Passed to TEV_LOG as the module; tev_log does not write it, so it never shows in the output.
const char kModule[] = "usb_hid";

// Allocated with calloc by tev_usb_hid_open and kept in session->transport_state until
// tev_usb_hid_close frees it.
struct HidState {
    hid_device *device;
};

// Precondition: a successful tev_usb_hid_open, since read and write call this without checking
// transport_state.
hid_device *device_of(tev_session *session)
{
    return static_cast<HidState *>(session->transport_state)->device;
}

// A null from hid_error becomes the empty string, so the %ls log formats never receive null.
const wchar_t *error_text(hid_device *device)
{
    const wchar_t *text = hid_error(device);
    return text ? text : L"";
}

// A null serial accepts any device, and a device without a serial number never matches a given
// one. The serial is widened in the current C locale; bytes that locale cannot convert mean no
// match.
bool serial_matches(const hid_device_info *info, const char *serial)
{
    if (!serial)
        return true;
    if (!info->serial_number)
        return false;
    size_t length = mbstowcs(nullptr, serial, 0);
    if (length == size_t(-1))
        return false;
    // The first mbstowcs counted wide characters without the terminator, so "AB12" gives 4; the
    // second writes those 4 and the terminator into the string's own storage.
    std::wstring wide(length, L'\0');
    mbstowcs(&wide[0], serial, length + 1);
    return wide == info->serial_number;
}

bool device_matches(const hid_device_info *info, const uint16_t *vendor_ids, const uint16_t *product_ids,
                    const char *serial)
{
    bool matched = false;
    // A leading zero vendor id means no id list: the device must then carry the marker in its
    // product string and have product id 0x1588.
    if (vendor_ids[0] == 0) {
        if (!info->product_string) {
            TEV_LOG(TEV_LOG_DEBUG, kModule, "tev_usb_hid_open", "Cannot read product string of device 0x%x:0x%x",
                    info->vendor_id, info->product_id);
            return false;
        }
        matched = wcsstr(info->product_string, L"RYL-DAP") && info->product_id == 0x1588;
    } else {
        // The arrays run in parallel and end at the first pair of zeros; with vendors {A, C, 0}
        // and products {B, D, 0}, only A:B and C:D match.
        for (int i = 0; vendor_ids[i] != 0 || product_ids[i] != 0; ++i)
            if (vendor_ids[i] == info->vendor_id && product_ids[i] == info->product_id)
                matched = true;
    }
    // This composite device carries its HID function on interface 0 only.
    if (info->vendor_id == 0x1FC9 && info->product_id == 0x0090 && info->interface_number != 0)
        matched = false;
    return matched && serial_matches(info, serial);
}

// Vendor 0x03EB gets 512-byte reports except for products 0x2145 and 0x2175; those, like every
// other device, get 64.
uint16_t packet_size_for(uint16_t vendor, uint16_t product)
{
    if (vendor == 0x03EB && product != 0x2145 && product != 0x2175)
        return 512;
    return 64;
}

}  // namespace

// Positional, so the functions must stay in the order of tev_transport's fields.
const tev_transport tev_usb_hid_transport = {
    "hid", tev_usb_hid_open, tev_usb_hid_close, tev_usb_hid_read, tev_usb_hid_write, tev_usb_hid_alloc,
};

int32_t tev_usb_hid_open(tev_session *session, const uint16_t *vendor_ids, const uint16_t *product_ids,
                         const char *serial)
{
    const char *op = "tev_usb_hid_open";
    if (hid_init() != 0) {
        TEV_LOG(TEV_LOG_ERROR, kModule, op, "unable to open HIDAPI");
        return TEV_ERR_FAIL;
    }
    // hid_exit on every failure below; an open session keeps the library until its close.
    struct HidLibrary {
        bool kept = false;
        ~HidLibrary()
        {
            if (!kept)
                hid_exit();
        }
    } library;
    // hid_enumerate(0, 0) lists every HID device; the first match in list order is the one opened.
    std::unique_ptr<hid_device_info, void (*)(hid_device_info *)> list(hid_enumerate(0, 0), hid_free_enumeration);
    const hid_device_info *found = list.get();
    while (found && !device_matches(found, vendor_ids, product_ids, serial))
        found = found->next;
    if (!found)
        return TEV_ERR_FAIL;
    std::unique_ptr<HidState, void (*)(void *)> state(static_cast<HidState *>(calloc(1, sizeof(HidState))), free);
    if (!state) {
        TEV_LOG(TEV_LOG_ERROR, kModule, op, "unable to allocate memory");
        return TEV_ERR_FAIL;
    }
    // Copied before list.reset(), which frees the entry found points into.
    uint16_t vendor = found->vendor_id, product = found->product_id;
    state->device = hid_open_path(found->path);
    list.reset();
    if (!state->device) {
        TEV_LOG(TEV_LOG_ERROR, kModule, op, "unable to open RYL-DAP device 0x%x:0x%x", vendor, product);
        return TEV_ERR_FAIL;
    }
    session->transport_state = state.get();
    // On failure the device is closed and transport_state cleared here, while the two guards free
    // state and call hid_exit.
    if (tev_usb_hid_alloc(session, packet_size_for(vendor, product)) != 0) {
        hid_close(state->device);
        session->transport_state = nullptr;
        return TEV_ERR_FAIL;
    }
    // Ownership passes to the session: tev_usb_hid_close frees state and makes the hid_exit that
    // balances this hid_init.
    state.release();
    library.kept = true;
    return 0;
}

void tev_usb_hid_close(tev_session *session)
{
    // Also takes a session whose open failed: without transport_state only the buffer fields are
    // cleared, and free(nullptr) does nothing.
    if (session->transport_state) {
        hid_close(device_of(session));
        hid_exit();
        free(session->transport_state);
        session->transport_state = nullptr;
    }
    free(session->buffer);
    session->buffer = nullptr;
    session->request = nullptr;
    session->reply = nullptr;
}

int32_t tev_usb_hid_read(tev_session *session, int timeout_ms)
{
    hid_device *device = device_of(session);
    // The reply lands at buffer[0], where reply points, and can fill all of buffer_size, which is
    // packet_size + 1.
    int count = hid_read_timeout(device, session->buffer, session->buffer_size, timeout_ms);
    if (count == 0)
        return TEV_ERR_TIMEOUT;
    if (count < 0) {
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_usb_hid_read", "error reading data: %ls", error_text(device));
        return TEV_ERR_FAIL;
    }
    return count;
}

// length counts payload bytes in request; the last argument is unused. With packet_size 64 and
// length 10, request[10..63] is zeroed and all 65 bytes go out.
int32_t tev_usb_hid_write(tev_session *session, int length, int)
{
    hid_device *device = device_of(session);
    // The report id byte, ahead of request.
    session->buffer[0] = 0;
    if (length < session->packet_size)
        memset(session->request + length, 0, size_t(session->packet_size - length));
    // The whole report goes out every time: the device expects fixed-size reports.
    int count = hid_write(device, session->buffer, session->buffer_size);
    if (count < 0) {
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_usb_hid_write", "error writing data: %ls", error_text(device));
        return TEV_ERR_FAIL;
    }
    return count;
}

// Example: size 64 gives a 65-byte buffer, buffer_size 65 and packet_size 64; request starts at
// byte 1, behind the report id byte, and reply at byte 0.
int32_t tev_usb_hid_alloc(tev_session *session, uint16_t size)
{
    // Zeroed, so bytes a command leaves unset never carry stale heap contents to the device.
    auto *buffer = static_cast<uint8_t *>(calloc(size_t(size) + 1, 1));
    if (!buffer) {
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_usb_hid_alloc", "unable to allocate RYL-DAP packet buffer");
        return TEV_ERR_FAIL;
    }
    session->buffer = buffer;
    session->buffer_size = uint16_t(size + 1);
    session->packet_size = size;
    session->request = buffer + 1;
    session->reply = buffer;
    return 0;
}

// The device operations on an open session: reports, events, query, configuration, LED, upgrade, version.
#include "session.h"
#include "trace.h"

#include <cstring>

namespace {

const char kModule[] = "tev_host";

// Little-endian: 1000 is stored as 0xE8, then 0x03.
void put16(uint8_t *at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t *at, uint32_t value)
{
    // Low half first, so 0x12345678 is stored as 78 56 34 12.
    put16(at, value);
    put16(at + 2, value >> 16);
}

// Reports and events: one output report, no reply awaited. Returns the exchange's own result.
int32_t send_report(tev_session *session, const char *begin_mark, const char *end_mark)
{
    tev_time_mark(begin_mark);
    // Always writes the fixed 16-byte request, whatever the command filled in, and returns once
    // the write ends.
    int32_t result = tev_host_xfer(session, TEV_LONGEST_WRITE, false);
    tev_time_mark(end_mark);
    return result;
}

int32_t report_result(int32_t exchange)
{
    // Any failure, a time-out included, becomes TEV_ERR_COMMAND, and the exchange's own code is
    // lost.
    return exchange == 0 ? 0 : TEV_ERR_COMMAND;
}

// Commands whose reply carries a status in byte 2.
int32_t status_command(tev_session *session, int length, const char *operation, const char *failure)
{
    // The echo check in tev_host_xfer comes first, so reply[2] is read only from a reply that
    // answers this command.
    if (tev_host_xfer(session, length, true) != 0 || session->reply[2] != 0) {
        TEV_LOG(TEV_LOG_ERROR, kModule, operation, "%s", failure);
        return TEV_ERR_COMMAND;
    }
    return 0;
}

int32_t send_led(tev_session *session, uint8_t led, uint8_t state)
{
    session->request[0] = CMD_LED;
    session->request[1] = led;
    session->request[2] = state;
    return status_command(session, 3, "tev_led", "TEV command CMD_LED failed.");
}

}  // namespace

int32_t tev_keyboard_hid(tev_session *handle, const uint8_t report[8])
{
    if (!handle || !report)
        return TEV_ERR_FAIL;
    handle->request[0] = CMD_TEV_KEYBOARD_HID;
    // The eight report bytes fill request bytes 1 to 8, the modifier byte first.
    memcpy(handle->request + 1, report, 8);
    return report_result(send_report(handle, ">>tev_kb_hid_event", "<<tev_kb_hid_event"));
}

int32_t tev_mouse_hid(tev_session *handle, const uint8_t report[8])
{
    if (!handle || !report)
        return TEV_ERR_FAIL;
    handle->request[0] = CMD_TEV_MOUSE_HID;
    // report[0] is dropped, so buttons land in request byte 1, x and y in bytes 2 and 3, and the
    // wheel in bytes 4 to 7.
    memcpy(handle->request + 1, report + 1, 7);
    return report_result(send_report(handle, ">>tev_mouse_hid", "<<tev_mouse_hid"));
}

int32_t tev_mouse_hid_abs(tev_session *handle, uint8_t buttons, uint16_t x, uint16_t y, uint8_t wheel)
{
    if (!handle)
        return TEV_ERR_FAIL;
    uint8_t *request = handle->request;
    request[0] = CMD_TEV_MOUSE_HID_ABS;
    request[1] = buttons;
    // x goes into bytes 2-3 and y into bytes 4-5, both little-endian; byte 7 is cleared.
    put16(request + 2, x);
    put16(request + 4, y);
    request[6] = wheel;
    request[7] = 0;
    return report_result(send_report(handle, ">>tev_mouse_hid_abs", "<<tev_mouse_hid_abs"));
}

int32_t tev_mouse_event(tev_session *handle, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    if (!handle)
        return TEV_ERR_FAIL;
    uint8_t *request = handle->request;
    request[0] = CMD_TEV_MOUSE_EVENT;
    // Byte 2 of a goes into request byte 1 and its low 16 bits into bytes 2 and 3: a = 0x00030201
    // gives 03 01 02.
    request[1] = uint8_t(a >> 16);
    put16(request + 2, a);
    put32(request + 4, b);
    put32(request + 8, c);
    put32(request + 12, d);
    int32_t result = send_report(handle, ">>tev_mouse_event", "<<tev_mouse_event");
    if (result != 0) {
        // Unlike the HID reports, the exchange's own code is traced before TEV_ERR_COMMAND
        // replaces it.
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_mouse_event", "CMD_TEV_MOUSE_EVENT failed 0x%x.", unsigned(result));
        return TEV_ERR_COMMAND;
    }
    return 0;
}

int32_t tev_keyboard_event(tev_session *handle, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    if (!handle)
        return TEV_ERR_FAIL;
    uint8_t *request = handle->request;
    request[0] = CMD_TEV_KEYBOARD_EVENT;
    // Only the low two bytes of a are sent.
    request[1] = uint8_t(a);
    request[2] = uint8_t(a >> 8);
    put32(request + 4, b);
    put32(request + 8, c);
    put32(request + 12, d);
    if (send_report(handle, ">>tev_kb_event", "<<tev_kb_event") != 0) {
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_keyboard_event", "CMD_TEV_KEYBOARD_EVENT failed.");
        return TEV_ERR_COMMAND;
    }
    return 0;
}

int32_t tev_query(tev_session *handle, uint32_t address, uint8_t *data, uint64_t *data_length, uint8_t selector)
{
    if (!handle || !data || !data_length)
        return TEV_ERR_FAIL;
    uint8_t *request = handle->request;
    request[0] = CMD_TEV_QUERY;
    request[1] = selector;
    // Bytes 2 and 3 are zero, and the address fills bytes 4 to 7 little-endian.
    put16(request + 2, 0);
    put32(request + 4, address);
    if (tev_host_xfer(handle, TEV_LONGEST_WRITE, true) != 0) {
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_query", "CMD_TEV_QUERY failed.");
        return TEV_ERR_COMMAND;
    }
    int length = handle->reply[1];
    // A zero length byte returns success and writes neither data nor *data_length.
    if (length == 0)
        return 0;
    // The length byte counts four header bytes; the data lies from reply byte 5 to the packet's end.
    int count = length < 4 ? 0 : length - 4;
    // Keeps reply + 5 + count within reply + packet_size. A length byte of 10 copies 6 bytes,
    // reply[5] to reply[10].
    if (count > handle->packet_size - 5)
        count = handle->packet_size - 5;
    memcpy(data, handle->reply + 5, size_t(count));
    *data_length = uint64_t(count);
    return 0;
}

int32_t tev_config(tev_session *handle, const char *name, const char *value)
{
    if (!handle || !name || !value)
        return TEV_ERR_FAIL;
    if (strcmp(name, "led_con") == 0)
        return send_led(handle, 0x00, strcmp(value, "on") == 0 ? 1 : 0);
    handle->request[0] = CMD_TEV_CONFIG;
    handle->request[1] = 0x01;
    handle->request[2] = 0x02;
    // Only the echoed command code is checked; no status byte is read.
    if (tev_host_xfer(handle, 4, true) != 0) {
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_config", "CMD_TEV_CONFIG failed.");
        return TEV_ERR_COMMAND;
    }
    return 0;
}

int32_t tev_led(tev_session *handle, uint8_t led, uint8_t state)
{
    if (!handle)
        return TEV_ERR_FAIL;
    return send_led(handle, led, state);
}

int32_t tev_upgrade(tev_session *handle)
{
    if (!handle)
        return TEV_ERR_FAIL;
    handle->request[0] = CMD_UPGRADE;
    // As with CMD_LED, success needs a zero status in reply byte 2.
    return status_command(handle, 3, "tev_upgrade", "TEV command CMD_UPGRADE failed.");
}

int32_t tev_get_version(tev_session *handle, char *text)
{
    if (!handle || !text)
        return TEV_ERR_FAIL;
    const uint8_t *value;
    if (tev_host_cmd_Info(handle, INFO_FIRMWARE_VERSION, &value) != 0)
        return TEV_ERR_COMMAND;
    // Never more than the version text allows, nor past the end of the packet.
    int count = value[0];
    // With 16-byte packets, a length byte of 40 copies 14 bytes. No terminator is written, so the
    // caller's zero fill ends the string.
    if (count > TEV_VERSION_TEXT_MAX)
        count = TEV_VERSION_TEXT_MAX;
    if (count > handle->packet_size - 2)
        count = handle->packet_size - 2;
    memcpy(text, value + 1, size_t(count));
    return 0;
}

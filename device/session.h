// The session record, the transport table and the command codes shared inside the device link.
#pragma once

#include "tev.h"

#include <cstdint>

struct tev_transport {
    const char *name;
    int32_t (*open)(tev_session *session, const uint16_t *vendor_ids, const uint16_t *product_ids,
                    const char *serial);
    void (*close)(tev_session *session);
    int32_t (*read)(tev_session *session, int timeout_ms);
    int32_t (*write)(tev_session *session, int length, int timeout_ms);
    int32_t (*alloc)(tev_session *session, uint16_t size);
};

struct tev_session {
    void *transport_state;
    const tev_transport *transport;
    uint16_t packet_size;   // report ID not counted
    int32_t pending_limit;  // 1 to 3
    uint8_t *buffer;        // packet_size + 1 bytes, owned by the transport
    uint16_t buffer_size;
    uint8_t *request;       // buffer + 1: byte 0 of the buffer is the report ID
    uint8_t *reply;         // buffer + 0: input reports arrive without a report ID
    uint8_t capabilities;
};

enum : uint8_t {
    CMD_INFO = 0x00,
    CMD_LED = 0x01,
    CMD_CONNECT = 0x02,
    CMD_DISCONNECT = 0x03,
    CMD_TEV_MOUSE_EVENT = 0x04,
    CMD_TEV_KEYBOARD_EVENT = 0x05,
    CMD_TEV_QUERY = 0x06,
    CMD_TEV_CONFIG = 0x07,
    CMD_TEV_READ_REGISTER = 0x0B,
    CMD_TEV_KEYBOARD_HID = 0x0E,
    CMD_TEV_MOUSE_HID = 0x0F,
    CMD_TEV_MOUSE_HID_ABS = 0x10,
    CMD_UPGRADE = 0x11,
};

enum : uint8_t {
    INFO_SERIAL_NUMBER = 0x03,
    INFO_FIRMWARE_VERSION = 0x04,
    INFO_CAPABILITIES = 0xF0,
    INFO_PACKET_COUNT = 0xFE,
    INFO_PACKET_SIZE = 0xFF,
};

// Module-wide, as the device allows one session per host: packets that may be
// pending ahead of being read, one slot per packet up to pending_limit.
const int TEV_QUEUE_SLOTS = 3;
const int TEV_QUEUE_ENTRY_BYTES = 16;
struct tev_queue {
    int32_t entries;  // per slot
    void *slots[TEV_QUEUE_SLOTS];
};
extern tev_queue tev_host_queue;

const uint8_t TEV_REPLY_NOT_IMPLEMENTED = 0xFF;
// Every command is at most this long, so no packet may be shorter.
const uint16_t TEV_LONGEST_WRITE = 16;
const int TEV_XFER_TIMEOUT_MS = 2000;

// The one HID transport (usb_hid.cpp).
extern const tev_transport tev_usb_hid_transport;
int32_t tev_usb_hid_open(tev_session *session, const uint16_t *vendor_ids, const uint16_t *product_ids,
                         const char *serial);
void tev_usb_hid_close(tev_session *session);
int32_t tev_usb_hid_read(tev_session *session, int timeout_ms);
int32_t tev_usb_hid_write(tev_session *session, int length, int timeout_ms);
int32_t tev_usb_hid_alloc(tev_session *session, uint16_t size);

// The command layer (tev_host.cpp), used by the device operations.
int32_t tev_host_xfer(tev_session *session, int length, bool expect_reply);
void tev_host_flush_read(tev_session *session);
// On success *value points at the item's length byte (reply byte 1).
int32_t tev_host_cmd_Info(tev_session *session, uint8_t item, const uint8_t **value);
int32_t tev_host_get_version_info(tev_session *session);

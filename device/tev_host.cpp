// The command layer: one exchange per request, the opening handshake and the session's life.
#include "session.h"
#include "trace.h"

#include <cstdlib>

namespace {

const char kModule[] = "tev_host";
// A flush read waits only this long per packet and stops after this many packets, so a device that
// never goes quiet cannot hold the flush forever.
const int kFlushTimeoutMs = 10;
const int kFlushMaxPackets = 64;
// Each id list ends with a zero entry.
const uint16_t kVendorIds[] = {0xE588, 0};
const uint16_t kProductIds[] = {0x2212, 0};

// Tried in order by tev_open; the first transport whose open returns 0 becomes the session's
// transport.
const tev_transport *const kTransports[] = {&tev_usb_hid_transport};

// Entries per queue slot until the device reports a packet size; apply_packet_size derives the
// same 12 from a 64-byte packet, (64 - 4) / 5.
const int32_t kDefaultQueueEntries = 12;

// The queue and hidapi are module-wide, so a second session would take them from the first.
bool g_session_open = false;

// Frees every slot and restores the default entry count, so the next host_init starts from an
// empty queue; free on a null slot does nothing.
void reset_queue()
{
    for (void *&slot : tev_host_queue.slots) {
        free(slot);
        slot = nullptr;
    }
    tev_host_queue.entries = kDefaultQueueEntries;
}

// Reads a text item and traces the characters its length byte announces, up to a zero byte
// and never past the packet: a device need not clear what follows the text in its report.
int32_t text_step(tev_session *session, uint8_t item, const char *operation, const char *format)
{
    const uint8_t *value;
    if (tev_host_cmd_Info(session, item, &value) != 0)
        return TEV_ERR_COMMAND;
    // value[0] is the length byte at reply byte 1 and the text starts at reply byte 2, so at most
    // packet_size - 2 characters lie inside the packet: with 16-byte packets, a length byte of 40
    // traces 14.
    int room = session->packet_size - 2;
    int length = value[0] < room ? value[0] : room;
    if (length > 0)
        TEV_LOG(TEV_LOG_INFO, kModule, operation, format, length, reinterpret_cast<const char *>(value + 1));
    return 0;
}

// Only the echoed command code is checked; the reply's other bytes are not read.
int32_t cmd_Connect(tev_session *session)
{
    session->request[0] = CMD_CONNECT;
    session->request[1] = 0x00;
    if (tev_host_xfer(session, 2, true) != 0) {
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_host_cmd_Connect", "TEV command CMD_CONNECT failed.");
        return TEV_ERR_COMMAND;
    }
    return 0;
}

void cmd_Disconnect(tev_session *session)
{
    session->request[0] = CMD_DISCONNECT;
    // A failure is only traced, so tev_close still goes on to close the device; reply byte 1
    // carries the disconnect's status.
    if (tev_host_xfer(session, 1, true) != 0 || session->reply[1] != 0)
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_host_cmd_Disconnect", "TEV command CMD_DISCONNECT failed.");
}

// A failure is only traced and the handshake goes on.
void cmd_Read_Register(tev_session *session, uint8_t reg)
{
    session->request[0] = CMD_TEV_READ_REGISTER;
    session->request[1] = reg;
    session->request[2] = 0x00;
    if (tev_host_xfer(session, 7, true) != 0)
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_host_cmd_Read_Register", "TEV command CMD_TEV_READ_REGISTER failed.");
}

// Takes the device's packet size. Sizes that cannot carry a 16-byte command, or whose
// buffer would not fit the 16-bit buffer size, are refused rather than overrun.
bool apply_packet_size(tev_session *session, int size)
{
    const char *op = "tev_host_init";
    // An unchanged size keeps the current buffer and the current entry count.
    if (size == session->packet_size)
        return true;
    if (size < TEV_LONGEST_WRITE || size > 0xFFFE) {
        TEV_LOG(TEV_LOG_ERROR, kModule, op, "TEV: Packet Size = %d not supported", size);
        return false;
    }
    // Entries per slot follow the packet size: 64 bytes give (64 - 4) / 5 = 12. host_init
    // allocates the slots only after this.
    tev_host_queue.entries = (size - 4) / 5;
    free(session->buffer);
    // All three pointers are cleared before alloc, so if alloc fails tev_close finds no buffer and
    // sends no disconnect.
    session->buffer = session->request = session->reply = nullptr;
    if (session->transport->alloc(session, uint16_t(size)) != 0)
        return false;
    TEV_LOG(TEV_LOG_DEBUG, kModule, op, "TEV: Packet Size = %d", size);
    return true;
}

bool host_init(tev_session *session)
{
    const char *op = "tev_host_init";
    const uint8_t *value;
    // Drains reports left over from earlier traffic, so the first reply read answers this request.
    tev_host_flush_read(session);
    if (tev_host_cmd_Info(session, INFO_CAPABILITIES, &value) != 0)
        return false;
    // Only a one-byte item is taken; any other length leaves capabilities at the zero calloc gave
    // them.
    if (value[0] == 1)
        session->capabilities = value[1];
    if (tev_host_get_version_info(session) != 0)
        return false;
    if (text_step(session, INFO_SERIAL_NUMBER, "tev_host_get_serial_info", "TEV: Serial# = %.*s") != 0)
        return false;
    if (cmd_Connect(session) != 0)
        return false;
    TEV_LOG(TEV_LOG_INFO, kModule, op, "TEV: Interface Initialised");
    // Reset before the size and count queries, which may raise them; these defaults hold when the
    // device gives no usable answer.
    session->pending_limit = 1;
    tev_host_queue.entries = kDefaultQueueEntries;

    if (tev_host_cmd_Info(session, INFO_PACKET_SIZE, &value) != 0)
        return false;
    // The size is little-endian: bytes 0x40, 0x00 give 64. Any length byte other than 2 keeps the
    // transport's current size.
    if (value[0] == 2 && !apply_packet_size(session, value[1] + 256 * value[2]))
        return false;

    if (tev_host_cmd_Info(session, INFO_PACKET_COUNT, &value) != 0)
        return false;
    if (value[0] == 1) {
        int count = value[1];
        // Clamped to the three queue slots: a count of 5 gives 3, while 0 or 1 leaves the limit at
        // 1.
        if (count > 1)
            session->pending_limit = count < TEV_QUEUE_SLOTS ? count : TEV_QUEUE_SLOTS;
        TEV_LOG(TEV_LOG_DEBUG, kModule, op, "TEV: Packet Count = %d", count);
    }

    TEV_LOG(TEV_LOG_DEBUG, kModule, op, "Allocating FIFO for %d pending packets", session->pending_limit);
    // One slot per pending packet, each entries * 16 bytes (192 with the default 12); on a failed
    // allocation tev_open's tev_close frees the slots already made.
    for (int i = 0; i < session->pending_limit; ++i) {
        tev_host_queue.slots[i] = malloc(size_t(tev_host_queue.entries) * TEV_QUEUE_ENTRY_BYTES);
        if (!tev_host_queue.slots[i]) {
            TEV_LOG(TEV_LOG_ERROR, kModule, op, "Unable to allocate memory for TEV queue");
            return false;
        }
    }

    // Neither reply is used here, and a failure only adds a trace line.
    cmd_Read_Register(session, 0x00);
    cmd_Read_Register(session, 0x01);
    TEV_LOG(TEV_LOG_INFO, kModule, op, "TEV: Interface ready");
    return true;
}

}  // namespace

tev_queue tev_host_queue = {kDefaultQueueEntries, {}};

int32_t tev_host_xfer(tev_session *session, int length, bool expect_reply)
{
    const char *op = "tev_host_xfer";
    // Saved before writing: request and reply share one buffer, with request[0] at reply[1], so
    // the reply overwrites it.
    uint8_t code = session->request[0];
    tev_time_mark(">>xfer_write");
    int32_t result = session->transport->write(session, length, TEV_XFER_TIMEOUT_MS);
    tev_time_mark("<<xfer_write");
    // A negative transport result is passed up unchanged; zero or more counts as sent.
    if (result < 0)
        return result;
    if (!expect_reply)
        return 0;
    tev_time_mark(">>xfer_read");
    result = session->transport->read(session, TEV_XFER_TIMEOUT_MS);
    tev_time_mark("<<xfer_read");
    if (result < 0)
        return result;
    // Byte 0 of a reply echoes the command it answers.
    uint8_t answer = session->reply[0];
    if (answer == TEV_REPLY_NOT_IMPLEMENTED) {
        TEV_LOG(TEV_LOG_ERROR, kModule, op, "TEV command 0x%x  not implemented", code);
        return TEV_ERR_NOT_IMPLEMENTED;
    }
    if (answer == code)
        return 0;
    TEV_LOG(TEV_LOG_ERROR, kModule, op, "TEV command mismatch. Sent 0x%x received 0x%x", code, answer);
    // A mismatched reply means replies are out of step with requests, so pending reports are
    // drained before the next command.
    tev_host_flush_read(session);
    return TEV_ERR_FAIL;
}

void tev_host_flush_read(tev_session *session)
{
    unsigned flushed = 0;
    // Any result other than a time-out counts as a packet read, so the loop ends at the first
    // quiet read or after the cap.
    while (flushed < kFlushMaxPackets && session->transport->read(session, kFlushTimeoutMs) != TEV_ERR_TIMEOUT)
        ++flushed;
    if (flushed > 0)
        TEV_LOG(TEV_LOG_DEBUG, kModule, "tev_host_flush_read", "Flushed %u packets", flushed);
}

int32_t tev_host_cmd_Info(tev_session *session, uint8_t item, const uint8_t **value)
{
    session->request[0] = CMD_INFO;
    session->request[1] = item;
    int32_t result = tev_host_xfer(session, 2, true);
    if (result != 0) {
        TEV_LOG(TEV_LOG_ERROR, kModule, "tev_host_cmd_Info", "TEV command CMD_INFO[0x%x] failed %d.", item, result);
        return TEV_ERR_COMMAND;
    }
    *value = session->reply + 1;
    return 0;
}

int32_t tev_host_get_version_info(tev_session *session)
{
    return text_step(session, INFO_FIRMWARE_VERSION, "tev_host_get_version_info", "TEV: FW Version = %.*s");
}

tev_session *tev_open(const char *)
{
    const char *op = "tev_host_open";
    if (g_session_open) {
        TEV_LOG(TEV_LOG_ERROR, kModule, op, "A TEV session is already open; close it first.");
        return nullptr;
    }
    tev_time_init();
    auto *session = static_cast<tev_session *>(calloc(1, sizeof(tev_session)));
    if (!session) {
        TEV_LOG(TEV_LOG_ERROR, kModule, op, "unable to allocate memory");
        return nullptr;
    }
    for (const tev_transport *transport : kTransports) {
        // The session is zero-filled, so a null transport after this loop means no transport
        // opened.
        if (transport->open(session, kVendorIds, kProductIds, nullptr) == 0) {
            session->transport = transport;
            break;
        }
    }
    if (!session->transport) {
        TEV_LOG(TEV_LOG_ERROR, kModule, op,
                "Failed to find any RYL device. Please contact with your reseller or Vora.");
        free(session);
        return nullptr;
    }
    // Set before the handshake, because a failed handshake goes through tev_close, which clears it
    // again and frees the session and queue.
    g_session_open = true;
    if (!host_init(session)) {
        tev_close(session);
        return nullptr;
    }
    return session;
}

int32_t tev_close(tev_session *handle)
{
    if (!handle)
        return 0;
    // A handshake that failed while changing the packet size leaves no buffer to send from.
    if (handle->buffer)
        cmd_Disconnect(handle);
    // The transport is closed only after the disconnect, which still writes through it.
    handle->transport->close(handle);
    handle->transport = nullptr;
    free(handle->buffer);
    free(handle);
    // Queue slots outlive the session until here; after this a new tev_open is allowed.
    reset_queue();
    g_session_open = false;
    return 0;
}

int32_t tev_test(tev_session *handle, char *)
{
    // The version is only traced; its result is dropped and the buffer is not touched.
    if (handle)
        tev_host_get_version_info(handle);
    return 0;
}

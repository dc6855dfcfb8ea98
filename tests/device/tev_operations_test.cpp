// The device operations on an open session against the simulated TEV.
#include "sim_fixture.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using devtest::Bytes;
using devtest::hex;
using devtest::traced;

using Operation = std::function<int32_t(tev_session *)>;

// tev_keyboard_hid sends all 8 bytes after its command byte, while tev_mouse_hid drops the first
// byte of its report.
const uint8_t kKeyboardReport[8] = {0x02, 0x00, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
const uint8_t kMouseReport[8] = {0x99, 0x01, 0x05, 0xFB, 0x78, 0x56, 0x34, 0x12};

// The query uses a fixed id and flag so that its request bytes can be checked; 0x12345678 goes out
// little-endian in request bytes 4 to 7.
int32_t query(tev_session *s)
{
    uint8_t data[TEV_QUERY_DATA_MAX];
    uint64_t length = 0;
    return tev_query(s, 0x12345678, data, &length, 0x5A);
}

int32_t get_version(tev_session *s)
{
    // One byte past TEV_VERSION_TEXT_MAX leaves room for a terminator.
    char text[TEV_VERSION_TEXT_MAX + 1] = {};
    return tev_get_version(s, text);
}

// What the shared buffer holds at reply byte j after priming.
uint8_t pattern(size_t j)
{
    // Because 7 is odd, the values for j 1 to 63 stay distinct modulo 256, so a leftover byte
    // shows which position it came from: pattern(1) is 0x47, and pattern(40) wraps to 0x58.
    return uint8_t(0x40 + 7 * j);
}

// Each test starts with a session that has finished its handshake and an empty record.
class Operations : public devtest::OpenSessionTest {
protected:
    // Fills reply bytes 1..63 with the pattern through a query whose reply carries it, so
    // that request bytes an operation leaves unset are known: request byte k is reply byte k + 1.
    void prime()
    {
        // Element j − 1 of firmware.query becomes reply byte j.
        Bytes reply(63);
        for (size_t j = 1; j <= reply.size(); ++j)
            reply[j - 1] = pattern(j);
        sim->firmware.query = reply;
        ASSERT_EQ(0, query(session));
        // Dropped so that the next operation's write is record.writes[0] and only its own reads
        // are counted.
        sim->record = tevsim::Record();
    }
    // Runs op on the session and returns its result, and optionally the trace it wrote.
    int32_t run(const Operation &op, std::string *trace_out = nullptr)
    {
        int32_t result = -1;
        std::string text = traced([&] { result = op(session); });
        if (trace_out)
            *trace_out = text;
        return result;
    }
};

const int N = -1;  // a byte the operation does not set

// request lists the bytes after the leading zero, up to the write length; N marks bytes left over
// from the primed reply. reads_reply says whether the operation reads a reply.
struct RequestCase {
    const char *name;
    Operation op;
    std::vector<int> request;  // bytes up to the write length
    bool reads_reply;
    std::string trace = "";
};

// Each write is 65 bytes: the leading zero, then the request. Listed bytes must match, N bytes
// must still hold the pattern, and bytes past the list must be zero. 16-bit fields go low byte
// first. mouse_event sends bits 16 to 23 of its first argument, then its low 16 bits;
// keyboard_event sends only the low 16 bits. config with exactly "led_con" becomes the LED
// command, and only the value "on" gives 1.
TEST_F(Operations, RequestsAreByteExact)
{
    const RequestCase cases[] = {
        {"keyboard_hid", [](tev_session *s) { return tev_keyboard_hid(s, kKeyboardReport); },
         {0x0E, 0x02, 0x00, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, N, N, N, N, N, N, N}, false},
        {"mouse_hid", [](tev_session *s) { return tev_mouse_hid(s, kMouseReport); },
         {0x0F, 0x01, 0x05, 0xFB, 0x78, 0x56, 0x34, 0x12, N, N, N, N, N, N, N, N}, false},
        {"mouse_hid_abs", [](tev_session *s) { return tev_mouse_hid_abs(s, 0x03, 0x1234, 0xABCD, 0xFF); },
         {0x10, 0x03, 0x34, 0x12, 0xCD, 0xAB, 0xFF, 0x00, N, N, N, N, N, N, N, N}, false},
        {"mouse_event",
         [](tev_session *s) { return tev_mouse_event(s, 0x7FABCDEF, 0x11223344, 0x55667788, 0x99AABBCC); },
         {0x04, 0xAB, 0xEF, 0xCD, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA, 0x99}, false},
        {"keyboard_event",
         [](tev_session *s) { return tev_keyboard_event(s, 0x7FAB1234, 0x11223344, 0x55667788, 0x99AABBCC); },
         {0x05, 0x34, 0x12, N, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA, 0x99}, false},
        {"query", query, {0x06, 0x5A, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12, N, N, N, N, N, N, N, N}, true},
        {"config led_con on", [](tev_session *s) { return tev_config(s, "led_con", "on"); }, {0x01, 0x00, 0x01},
         true},
        {"config led_con On", [](tev_session *s) { return tev_config(s, "led_con", "On"); }, {0x01, 0x00, 0x00},
         true},
        {"config led_con off", [](tev_session *s) { return tev_config(s, "led_con", "off"); }, {0x01, 0x00, 0x00},
         true},
        {"config Led_con", [](tev_session *s) { return tev_config(s, "Led_con", "on"); }, {0x07, 0x01, 0x02, N},
         true},
        {"config other name", [](tev_session *s) { return tev_config(s, "speed", "9"); }, {0x07, 0x01, 0x02, N},
         true},
        {"led", [](tev_session *s) { return tev_led(s, 3, 1); }, {0x01, 0x03, 0x01}, true},
        {"upgrade", tev_upgrade, {0x11, N, N}, true},
        {"get_version", get_version, {0x00, 0x04}, true},
        {"test", [](tev_session *s) { return tev_test(s, nullptr); }, {0x00, 0x04}, true,
         "TEV: FW Version = 2.1.7\n"},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.name);
        prime();
        std::string trace;
        EXPECT_EQ(0, run(c.op, &trace));
        ASSERT_EQ(1u, sim->record.writes.size());
        Bytes want(65, 0);
        for (size_t k = 0; k < c.request.size(); ++k)
            want[k + 1] = c.request[k] == N ? pattern(k + 1) : uint8_t(c.request[k]);
        EXPECT_EQ(hex(want), hex(sim->record.writes[0]));
        // Report and event operations only write; the others read one reply.
        EXPECT_EQ(c.reads_reply ? 1u : 0u, sim->record.read_timeouts.size());
        EXPECT_EQ(c.trace, trace);
    }
}

// Three different first bytes give identical writes, so byte 0 of the mouse report is never sent.
TEST_F(Operations, MouseReportByteZeroIsNotSent)
{
    uint8_t report[8];
    memcpy(report, kMouseReport, sizeof report);
    for (uint8_t first : {0x00, 0x01, 0xFF}) {
        report[0] = first;
        ASSERT_EQ(0, tev_mouse_hid(session, report));
    }
    ASSERT_EQ(3u, sim->record.writes.size());
    EXPECT_EQ(hex(sim->record.writes[0]), hex(sim->record.writes[1]));
    EXPECT_EQ(hex(sim->record.writes[0]), hex(sim->record.writes[2]));
}

// The simulator answers each request, yet no read is made, and the one answer stays in input.
TEST_F(Operations, ReportsAndEventsDoNotWaitForAReply)
{
    const Operation ops[] = {
        [](tev_session *s) { return tev_keyboard_hid(s, kKeyboardReport); },
        [](tev_session *s) { return tev_mouse_hid(s, kMouseReport); },
        [](tev_session *s) { return tev_mouse_hid_abs(s, 1, 2, 3, 4); },
        [](tev_session *s) { return tev_mouse_event(s, 1, 2, 3, 4); },
        [](tev_session *s) { return tev_keyboard_event(s, 1, 2, 3, 4); },
    };
    // A device that does answer them: the answer must be left waiting.
    sim->override_reply = [](const Bytes &request, Bytes &reply) {
        reply = {request[0]};
        return true;
    };
    for (size_t i = 0; i < std::size(ops); ++i) {
        SCOPED_TRACE(i);
        sim->input.clear();
        sim->record.read_timeouts.clear();
        EXPECT_EQ(0, run(ops[i]));
        EXPECT_TRUE(sim->record.read_timeouts.empty());
        EXPECT_EQ(1u, sim->input.size());
    }
    // Cleared so that TearDown's disconnect does not read the leftover answers.
    sim->input.clear();
    sim->override_reply = nullptr;
}

// Reply byte 1 is the length byte and data starts at reply byte 5. So length − 4 bytes are copied,
// capped at the 59 bytes a 64-byte packet holds: 8 gives 4, 5 gives 1, 1 to 4 give 0, and 64 or
// 255 give 59. A length byte of 0 leaves data_length as it was. Only that many bytes are copied;
// the rest keep 0xEE.
TEST_F(Operations, QueryCopiesTheDataTheLengthByteCounts)
{
    struct Case {
        uint8_t length_byte;
        int copied;  // -1: data_length is left untouched
    } cases[] = {
        {8, 4}, {0, -1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1},
        // The data ends with the 64-byte packet, 59 bytes after reply byte 5.
        {63, 59}, {64, 59}, {255, 59},
    };
    const uint64_t untouched = 777;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.length_byte));
        // From element 4 on, reply byte j holds 0x80 + j, so each copied byte shows its source.
        Bytes reply{c.length_byte, 0, 0, 0};
        for (uint8_t j = 5; j < 64; ++j)
            reply.push_back(uint8_t(0x80 + j));
        sim->firmware.query = reply;

        uint8_t data[TEV_QUERY_DATA_MAX];
        memset(data, 0xEE, sizeof data);
        uint64_t length = untouched;
        std::string trace;
        EXPECT_EQ(0, run([&](tev_session *s) { return tev_query(s, 1, data, &length, 2); }, &trace));
        EXPECT_EQ("", trace);

        int copied = c.copied < 0 ? 0 : c.copied;
        EXPECT_EQ(c.copied < 0 ? untouched : uint64_t(copied), length);
        Bytes want(sizeof data, 0xEE);
        for (int i = 0; i < copied; ++i)
            want[size_t(i)] = uint8_t(0x80 + 5 + i);
        EXPECT_EQ(hex(want), hex(Bytes(data, data + sizeof data)));
    }
}

// With 512-byte packets the 59-byte cap no longer applies. A length byte of 255 copies exactly
// TEV_QUERY_DATA_MAX bytes from reply byte 5, and the guard byte after them keeps 0xEE.
TEST_F(Operations, QueryOnLargePacketsCopiesUpToTheLengthByte)
{
    // The fixture's 64-byte session is closed first because only one session can be open. session
    // is cleared so that TearDown skips it if the reopen fails.
    traced([&] { tev_close(session); });
    session = nullptr;
    sim->firmware.packet_size = {0x00, 0x02};
    sim->firmware.reply_size = 512;
    open_session();
    Bytes reply{255, 0, 0, 0};
    for (int j = 5; j < 512; ++j)
        reply.push_back(uint8_t(j));
    sim->firmware.query = reply;
    uint8_t data[TEV_QUERY_DATA_MAX + 1];
    memset(data, 0xEE, sizeof data);
    uint64_t length = 0;
    EXPECT_EQ(0, tev_query(session, 0, data, &length, 0));
    EXPECT_EQ(uint64_t(TEV_QUERY_DATA_MAX), length);
    EXPECT_EQ(hex(Bytes(reply.begin() + 4, reply.begin() + 4 + TEV_QUERY_DATA_MAX)),
              hex(Bytes(data, data + TEV_QUERY_DATA_MAX)));
    EXPECT_EQ(0xEE, data[TEV_QUERY_DATA_MAX]);
}

// Any non-zero status byte, here 1 or 0x80, gives TEV_ERR_COMMAND and the command's failure line.
// tev_config with led_con reads the LED status, so it goes through the LED command.
TEST_F(Operations, StatusByteDecidesLedAndUpgrade)
{
    struct Case {
        const char *name;
        Operation op;
        uint8_t tevsim::Firmware::*status;
        const char *failure;
    } cases[] = {
        {"led", [](tev_session *s) { return tev_led(s, 0, 1); }, &tevsim::Firmware::led_status,
         "TEV command CMD_LED failed.\n"},
        {"config led_con", [](tev_session *s) { return tev_config(s, "led_con", "on"); },
         &tevsim::Firmware::led_status, "TEV command CMD_LED failed.\n"},
        {"upgrade", tev_upgrade, &tevsim::Firmware::upgrade_status, "TEV command CMD_UPGRADE failed.\n"},
    };
    for (const auto &c : cases) {
        for (uint8_t status : {0x00, 0x01, 0x80}) {
            SCOPED_TRACE(testing::Message() << c.name << " status " << int(status));
            sim->firmware.*c.status = status;
            std::string trace;
            EXPECT_EQ(status == 0 ? 0 : TEV_ERR_COMMAND, run(c.op, &trace));
            EXPECT_EQ(status == 0 ? "" : c.failure, trace);
        }
        // Reset so that later cases and TearDown see a device that succeeds.
        sim->firmware.*c.status = 0;
    }
}

enum Fault { WriteFails, NoReply, NotImplemented };

struct FailureCase {
    const char *name;
    Operation op;
    Fault fault;
    std::string trace;
};

// Whatever the fault, the result is TEV_ERR_COMMAND. The trace holds the transport's line, if
// there is one, then the operation's own. Report operations add no line of their own, and config
// on led_con fails as CMD_LED.
TEST_F(Operations, FailuresBecomeCommandErrorsWithTheirMessage)
{
    const std::string write_failed = "error writing data: simulated write failure\n";
    const FailureCase cases[] = {
        {"keyboard_hid", [](tev_session *s) { return tev_keyboard_hid(s, kKeyboardReport); }, WriteFails,
         write_failed},
        {"mouse_hid", [](tev_session *s) { return tev_mouse_hid(s, kMouseReport); }, WriteFails, write_failed},
        {"mouse_hid_abs", [](tev_session *s) { return tev_mouse_hid_abs(s, 0, 0, 0, 0); }, WriteFails,
         write_failed},
        {"mouse_event", [](tev_session *s) { return tev_mouse_event(s, 0, 0, 0, 0); }, WriteFails,
         write_failed + "CMD_TEV_MOUSE_EVENT failed 0xfffffffc.\n"},
        {"keyboard_event", [](tev_session *s) { return tev_keyboard_event(s, 0, 0, 0, 0); }, WriteFails,
         write_failed + "CMD_TEV_KEYBOARD_EVENT failed.\n"},
        {"query", query, WriteFails, write_failed + "CMD_TEV_QUERY failed.\n"},
        {"query unanswered", query, NoReply, "CMD_TEV_QUERY failed.\n"},
        {"config", [](tev_session *s) { return tev_config(s, "x", "y"); }, WriteFails,
         write_failed + "CMD_TEV_CONFIG failed.\n"},
        {"config not implemented", [](tev_session *s) { return tev_config(s, "x", "y"); }, NotImplemented,
         "TEV command 0x7  not implemented\nCMD_TEV_CONFIG failed.\n"},
        {"config led_con", [](tev_session *s) { return tev_config(s, "led_con", "on"); }, NoReply,
         "TEV command CMD_LED failed.\n"},
        {"led", [](tev_session *s) { return tev_led(s, 1, 1); }, WriteFails,
         write_failed + "TEV command CMD_LED failed.\n"},
        {"upgrade", tev_upgrade, NotImplemented,
         "TEV command 0x11  not implemented\nTEV command CMD_UPGRADE failed.\n"},
        {"get_version", get_version, WriteFails, write_failed + "TEV command CMD_INFO[0x4] failed -4.\n"},
        {"get_version unanswered", get_version, NoReply, "TEV command CMD_INFO[0x4] failed -6.\n"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the fault the case names is switched on.
        sim->faults.write_error = c.fault == WriteFails;
        sim->faults.silent = c.fault == NoReply;
        sim->firmware.answer_ff = c.fault == NotImplemented;
        std::string trace;
        EXPECT_EQ(TEV_ERR_COMMAND, run(c.op, &trace));
        EXPECT_EQ(c.trace, trace);

        // The session stays ready.
        sim->faults = tevsim::Faults();
        // answer_ff is a firmware field, so resetting Faults does not clear it.
        sim->firmware.answer_ff = false;
        // The same operation then succeeds.
        EXPECT_EQ(0, run(c.op));
    }
}

// The version is copied up to 24 bytes, and the rest of the zeroed buffer stays zero. A 40-byte
// version gives its first 24 bytes.
TEST_F(Operations, GetVersionCopiesAtMost24Bytes)
{
    const std::string long_version = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    struct Case {
        std::string version, copied;
    } cases[] = {
        {"2.1.7", "2.1.7"},
        {"", ""},
        {long_version.substr(0, 24), long_version.substr(0, 24)},
        {long_version, long_version.substr(0, 24)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        sim->firmware.version = c.version;
        char text[TEV_VERSION_TEXT_MAX + 1] = {};
        EXPECT_EQ(0, tev_get_version(session, text));
        std::string want = c.copied;
        want.resize(sizeof text, '\0');
        EXPECT_EQ(want, std::string(text, sizeof text));
    }
}

// A failed read writes nothing into the caller's buffer.
TEST_F(Operations, GetVersionFailureLeavesTheBufferAsItWas)
{
    char text[TEV_VERSION_TEXT_MAX + 1];
    memset(text, 0xCC, sizeof text);
    const std::string before(text, sizeof text);
    sim->faults.silent = true;
    EXPECT_EQ(TEV_ERR_COMMAND, run([&](tev_session *s) { return tev_get_version(s, text); }));
    EXPECT_EQ(before, std::string(text, sizeof text));
    // The device answers again for TearDown's close.
    sim->faults.silent = false;
}

// No session is opened, so every call below gets a null handle.
class WithoutSession : public devtest::SimTest {};

// tev_close and tev_test return 0 for a null handle, and every other operation returns
// TEV_ERR_FAIL. None of them traces, writes, reads or starts hidapi, and the output arguments keep
// their values.
TEST_F(WithoutSession, EveryOperationRefusesANullHandle)
{
    uint8_t report[8] = {};
    uint8_t data[TEV_QUERY_DATA_MAX];
    uint64_t length = 0;
    char text[TEV_VERSION_TEXT_MAX + 1] = {};
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        int32_t result;
    } cases[] = {
        {"close", [] { return tev_close(nullptr); }, 0},
        {"test", [&] { return tev_test(nullptr, text); }, 0},
        {"get_version", [&] { return tev_get_version(nullptr, text); }, TEV_ERR_FAIL},
        {"mouse_event", [] { return tev_mouse_event(nullptr, 1, 2, 3, 4); }, TEV_ERR_FAIL},
        {"keyboard_event", [] { return tev_keyboard_event(nullptr, 1, 2, 3, 4); }, TEV_ERR_FAIL},
        {"mouse_hid", [&] { return tev_mouse_hid(nullptr, report); }, TEV_ERR_FAIL},
        {"mouse_hid_abs", [] { return tev_mouse_hid_abs(nullptr, 1, 2, 3, 4); }, TEV_ERR_FAIL},
        {"keyboard_hid", [&] { return tev_keyboard_hid(nullptr, report); }, TEV_ERR_FAIL},
        {"query", [&] { return tev_query(nullptr, 0, data, &length, 0); }, TEV_ERR_FAIL},
        {"config", [] { return tev_config(nullptr, "led_con", "on"); }, TEV_ERR_FAIL},
        {"led", [] { return tev_led(nullptr, 1, 1); }, TEV_ERR_FAIL},
        {"upgrade", [] { return tev_upgrade(nullptr); }, TEV_ERR_FAIL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 1, which none of the expected results uses, so a call that never ran shows up.
        int32_t result = 1;
        EXPECT_EQ("", traced([&] { result = c.call(); }));
        EXPECT_EQ(c.result, result);
    }
    const tevsim::Record &r = sim->record;
    EXPECT_TRUE(r.writes.empty());
    EXPECT_TRUE(r.read_timeouts.empty());
    EXPECT_EQ(0, r.init_calls + r.open_calls);
    EXPECT_EQ(0u, length);
    EXPECT_EQ(std::string(sizeof text, '\0'), std::string(text, sizeof text));
}

}  // namespace

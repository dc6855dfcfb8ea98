// The command layer against the simulated TEV: handshake, exchange, flush, open and close.
#include "sim_fixture.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using devtest::Bytes;
using devtest::has_line;
using devtest::hex;
using devtest::traced;

// Opens sessions itself rather than in SetUp, so each test can shape the simulated TEV before the
// handshake runs; whatever the last open wrote to standard error is kept in trace.
class TevHost : public devtest::SimTest {
protected:
    // Closes whatever a test left open, with its trace captured so it does not spill into the test
    // output.
    void TearDown() override
    {
        if (session)
            traced([&] { tev_close(session); });
    }
    tev_session *open()
    {
        // If the open fails, session stays null and TearDown has nothing to close.
        trace = traced([&] { session = tev_open("test"); });
        return session;
    }
    std::string close()
    {
        // session is cleared before tev_close runs, so TearDown never closes the same handle a
        // second time, even when the check below fails.
        tev_session *handle = session;
        session = nullptr;
        // Starts at -1 so that a close that never set it fails the check.
        int32_t result = -1;
        std::string text = traced([&] { result = tev_close(handle); });
        EXPECT_EQ(0, result);
        return text;
    }
    // Requests starting with prefix get reply instead of the firmware's answer; an empty
    // reply means the device stays silent.
    void answer_with(const Bytes &prefix, const Bytes &reply)
    {
        // std::equal compares only the first prefix.size() bytes of the request. Returning false
        // leaves the request to the simulated firmware's own answer, so only the step named by
        // prefix changes.
        sim->override_reply = [prefix, reply](const Bytes &request, Bytes &out) {
            if (!std::equal(prefix.begin(), prefix.end(), request.begin()))
                return false;
            out = reply;
            return true;
        };
    }
    // The session is gone and everything the open took is given back.
    void expect_released()
    {
        // Each hidapi init is matched by an exit, and each device open by a close.
        EXPECT_EQ(sim->record.init_calls, sim->record.exit_calls);
        EXPECT_EQ(sim->record.open_calls, sim->record.close_calls);
        // 12 is the entry count that 64-byte packets give in the handshake table, so the queue is
        // back at its default size.
        EXPECT_EQ(12, tev_host_queue.entries);
        for (void *slot : tev_host_queue.slots)
            EXPECT_EQ(nullptr, slot);
    }
    tev_session *session = nullptr;
    std::string trace;
};

// The trace of a default TEV that opens cleanly. Register-read failures show up between the FIFO
// line and the ready line, which is where before_ready goes.
std::string ready_trace(const std::string &before_ready = "")
{
    return "TEV: FW Version = 2.1.7\n"
           "TEV: Serial# = TEV0001\n"
           "TEV: Interface Initialised\n"
           "TEV: Packet Count = 1\n"
           "Allocating FIFO for 1 pending packets\n" +
           before_ready + "TEV: Interface ready\n";
}

// Checks each handshake request byte for byte, the read timeouts used, and what the session keeps
// from the replies.
TEST_F(TevHost, OpenRunsTheHandshake)
{
    ASSERT_NE(nullptr, open());
    EXPECT_EQ(ready_trace(), trace);

    // Each request's leading bytes and its write length, in the order the handshake sends them:
    // CMD_INFO 0xF0, version, serial, connect, packet size, packet count, then the two register
    // reads. Only the register reads are written with 7 bytes. Every request byte past the write
    // length must be zero.
    struct Sent {
        Bytes set;
        size_t write_length;
    } sent[] = {
        {{0x00, 0xF0}, 2}, {{0x00, 0x04}, 2}, {{0x00, 0x03}, 2}, {{0x02, 0x00}, 2},
        {{0x00, 0xFF}, 2}, {{0x00, 0xFE}, 2}, {{0x0B, 0x00, 0x00}, 7}, {{0x0B, 0x01, 0x00}, 7},
    };
    const auto &writes = sim->record.writes;
    ASSERT_EQ(std::size(sent), writes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        // request_of gives the 64 request bytes. The write itself carries one zero byte in front
        // of them, which the next line checks.
        Bytes request = tevsim::request_of(i);
        ASSERT_EQ(64u, request.size());
        EXPECT_EQ(0, writes[i][0]);
        EXPECT_EQ(hex(sent[i].set), hex(Bytes(request.begin(), request.begin() + sent[i].set.size())));
        EXPECT_EQ(hex(Bytes(64 - sent[i].write_length, 0)),
                  hex(Bytes(request.begin() + sent[i].write_length, request.end())));
    }
    // One short flush read first, then one full wait per exchange.
    std::vector<int> waits{10};
    // One flush read at 10, then one read at 2000 for each of the 8 exchanges, gives 9 timeouts in
    // that order.
    waits.resize(1 + std::size(sent), 2000);
    EXPECT_EQ(waits, sim->record.read_timeouts);

    // The session takes its capabilities from the first capabilities entry the firmware reports.
    EXPECT_EQ(sim->firmware.capabilities[0], session->capabilities);
    EXPECT_TRUE(sim->record.connected);
    EXPECT_EQ(1, sim->record.init_calls);
    EXPECT_EQ(0, sim->record.exit_calls);
}

// One handshake variant. It holds the raw packet size and count items the firmware replies with,
// and the packet size, queue entries, pending limit and trace lines the open should derive from
// them.
struct HandshakeCase {
    const char *name;
    Bytes packet_size, packet_count;
    uint16_t want_packet_size;
    int want_entries, want_pending;
    const char *size_line, *count_line;  // nullptr when not traced
};

// Packet size is a two-byte little-endian item, so {0x00, 0x02} is 512. An item of any other
// length leaves 64, and 64 is never printed. want_entries is (size − 4) / 5 rounded down: (512 −
// 4) / 5 = 101. The count must be a one-byte item, and the pending limit follows it but stays
// within 1 to 3. So count 0 gives 1 and count 8 gives 3. A count item of another length gives 1
// and no line.
TEST_F(TevHost, HandshakeTakesPacketSizeAndCount)
{
    const HandshakeCase cases[] = {
        {"size 64 as chosen", {64, 0}, {1}, 64, 12, 1, nullptr, "TEV: Packet Count = 1"},
        {"size 512", {0x00, 0x02}, {1}, 512, 101, 1, "TEV: Packet Size = 512", "TEV: Packet Count = 1"},
        {"size 16, the smallest", {16, 0}, {1}, 16, 2, 1, "TEV: Packet Size = 16", "TEV: Packet Count = 1"},
        {"size 65534, the largest", {0xFE, 0xFF}, {1}, 65534, 13106, 1, "TEV: Packet Size = 65534",
         "TEV: Packet Count = 1"},
        {"size item of 3 bytes", {0x00, 0x02, 0x00}, {1}, 64, 12, 1, nullptr, "TEV: Packet Count = 1"},
        {"size item of 1 byte", {0x10}, {1}, 64, 12, 1, nullptr, "TEV: Packet Count = 1"},
        {"count 0", {64, 0}, {0}, 64, 12, 1, nullptr, "TEV: Packet Count = 0"},
        {"count 2", {64, 0}, {2}, 64, 12, 2, nullptr, "TEV: Packet Count = 2"},
        {"count 3", {64, 0}, {3}, 64, 12, 3, nullptr, "TEV: Packet Count = 3"},
        {"count 8", {64, 0}, {8}, 64, 12, 3, nullptr, "TEV: Packet Count = 8"},
        {"count item of 2 bytes", {64, 0}, {8, 0}, 64, 12, 1, nullptr, nullptr},
        {"count item empty", {64, 0}, {}, 64, 12, 1, nullptr, nullptr},
    };
    for (const HandshakeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's SetUp reset the simulator only once, so each case starts from a fresh
        // default TEV.
        sim = &tevsim::reset();
        sim->firmware.packet_size = c.packet_size;
        sim->firmware.packet_count = c.packet_count;
        // Above 64 bytes the simulated replies must grow to the packet size too; smaller sizes
        // keep the default reply length.
        if (c.want_packet_size > 64)
            sim->firmware.reply_size = c.want_packet_size;
        ASSERT_NE(nullptr, open());

        std::string want = "TEV: FW Version = 2.1.7\nTEV: Serial# = TEV0001\nTEV: Interface Initialised\n";
        if (c.size_line)
            want += std::string(c.size_line) + "\n";
        if (c.count_line)
            want += std::string(c.count_line) + "\n";
        want += "Allocating FIFO for " + std::to_string(c.want_pending) + " pending packets\n";
        want += "TEV: Interface ready\n";
        EXPECT_EQ(want, trace);

        EXPECT_EQ(c.want_packet_size, session->packet_size);
        // The buffer holds one byte more than a packet. The request starts after that first byte,
        // which is the zero seen at the front of every write.
        EXPECT_EQ(c.want_packet_size + 1, session->buffer_size);
        EXPECT_EQ(session->buffer + 1, session->request);
        EXPECT_EQ(c.want_entries, tev_host_queue.entries);
        EXPECT_EQ(c.want_pending, session->pending_limit);
        // Only slots below pending_limit are allocated; the rest stay null.
        for (int i = 0; i < TEV_QUEUE_SLOTS; ++i)
            EXPECT_EQ(i < c.want_pending, tev_host_queue.slots[i] != nullptr) << "slot " << i;

        // Both register reads, and everything after, go out at the device's size.
        sim->record.writes.clear();
        // One LED command after the handshake shows the write length used from then on: the packet
        // size plus the leading byte, so 513 for 512.
        EXPECT_EQ(0, tev_led(session, 1, 1));
        ASSERT_EQ(1u, sim->record.writes.size());
        EXPECT_EQ(c.want_packet_size + 1u, sim->record.writes[0].size());

        // The close must be quiet and give back the queue and hidapi, so the next case starts
        // clean.
        EXPECT_EQ("", close());
        expect_released();
    }
}

// With 16 and 65534 accepted above, these values bound the sizes the open takes: 0, 1 and 15 are
// too small, and 65535 is too large. Each size is encoded low byte first, as the firmware sends
// it.
TEST_F(TevHost, PacketSizeTheCommandsCannotUseFailsTheOpen)
{
    for (int size : {0, 1, 15, 65535}) {
        SCOPED_TRACE(size);
        sim = &tevsim::reset();
        sim->firmware.packet_size = {uint8_t(size), uint8_t(size >> 8)};
        EXPECT_EQ(nullptr, open());
        EXPECT_TRUE(has_line(trace, "TEV: Packet Size = " + std::to_string(size) + " not supported")) << trace;
        EXPECT_FALSE(has_line(trace, "TEV: Interface ready"));
        // Closed as tev_close does, disconnect included.
        EXPECT_EQ(1u, tevsim::writes_of(CMD_DISCONNECT).size());
        EXPECT_EQ(1, sim->record.close_calls);
        expect_released();
    }
}

// With answer_ff, the device answers every command with 0xFF, which the host reports as not
// implemented. The open stops at the first CMD_INFO, 0x0 being its command byte. The disconnect
// sent while closing gets the same answer, yet hidapi is still shut down.
TEST_F(TevHost, DeviceThatImplementsNothing)
{
    sim->firmware.answer_ff = true;
    EXPECT_EQ(nullptr, open());
    EXPECT_EQ("TEV command 0x0  not implemented\n"
              "TEV command CMD_INFO[0xf0] failed -7.\n"
              "TEV command 0x3  not implemented\n"
              "TEV command CMD_DISCONNECT failed.\n",
              trace);
    EXPECT_EQ(1u, tevsim::writes_of(CMD_DISCONNECT).size());
    EXPECT_EQ(1, sim->record.close_calls);
    EXPECT_EQ(1, sim->record.exit_calls);
    expect_released();
}

// With no replies at all, the first CMD_INFO times out with -6 and the disconnect fails. No
// not-implemented lines appear because nothing is ever read.
TEST_F(TevHost, SilentDeviceTimesOut)
{
    sim->faults.silent = true;
    EXPECT_EQ(nullptr, open());
    EXPECT_EQ("TEV command CMD_INFO[0xf0] failed -6.\n"
              "TEV command CMD_DISCONNECT failed.\n",
              trace);
    EXPECT_EQ(1, sim->record.close_calls);
    expect_released();
}

// One handshake step made to fail: requests beginning with prefix get reply, and an empty reply
// means silence.
struct StepCase {
    const char *name;
    Bytes prefix, reply;  // the request that fails and what the device answers to it
    bool opens;
    std::string trace;
};

// Failures up to the packet count abort the open, each with its code: -7 for not implemented, -6
// for no answer, -4 for a reply to another command. Register-read failures are only traced, and
// the open still succeeds. The two-byte CMD_INFO prefixes cannot match the disconnect, whose first
// byte is 0x03, so the disconnect is still answered.
TEST_F(TevHost, HandshakeStepFailures)
{
    const std::string fw = "TEV: FW Version = 2.1.7\n", sn = "TEV: Serial# = TEV0001\n",
                      up = "TEV: Interface Initialised\n";
    const StepCase cases[] = {
        {"version not implemented", {0x00, 0x04}, {0xFF}, false,
         "TEV command 0x0  not implemented\nTEV command CMD_INFO[0x4] failed -7.\n"},
        {"serial not implemented", {0x00, 0x03}, {0xFF}, false,
         fw + "TEV command 0x0  not implemented\nTEV command CMD_INFO[0x3] failed -7.\n"},
        {"connect not implemented", {0x02}, {0xFF}, false,
         fw + sn + "TEV command 0x2  not implemented\nTEV command CMD_CONNECT failed.\n"},
        {"connect unanswered", {0x02}, {}, false, fw + sn + "TEV command CMD_CONNECT failed.\n"},
        {"packet size unanswered", {0x00, 0xFF}, {}, false, fw + sn + up + "TEV command CMD_INFO[0xff] failed -6.\n"},
        {"packet count answered by another command", {0x00, 0xFE}, {0x07}, false,
         fw + sn + up + "TEV command mismatch. Sent 0x0 received 0x7\nTEV command CMD_INFO[0xfe] failed -4.\n"},
        {"register 0 not implemented", {0x0B, 0x00}, {0xFF}, true,
         ready_trace("TEV command 0xb  not implemented\nTEV command CMD_TEV_READ_REGISTER failed.\n")},
        {"register 1 unanswered", {0x0B, 0x01}, {}, true,
         ready_trace("TEV command CMD_TEV_READ_REGISTER failed.\n")},
    };
    for (const StepCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh device and override.
        sim = &tevsim::reset();
        answer_with(c.prefix, c.reply);
        EXPECT_EQ(c.opens, open() != nullptr);
        EXPECT_EQ(c.trace, trace);
        if (c.opens) {
            // A failed register read does not stop the next one.
            EXPECT_EQ(2u, tevsim::writes_of(CMD_TEV_READ_REGISTER).size());
            // close() itself checks that the close returns 0.
            close();
        } else {
            // The disconnect is answered, so closing after a failed handshake is quiet.
            EXPECT_EQ(1u, tevsim::writes_of(CMD_DISCONNECT).size());
            expect_released();
        }
    }
}

// A leftover 64-byte packet is read in place of the LED reply, so the command byte check fails.
// The transfer then flushes the real reply the simulator queued, leaving nothing to pair wrongly
// with the next request.
TEST_F(TevHost, StaleReplyIsFlushedAndTheNextExchangeSucceeds)
{
    ASSERT_NE(nullptr, open());
    sim->input.push_back(Bytes(64, 0x55));
    session->request[0] = CMD_LED;
    session->request[1] = 0;
    session->request[2] = 1;
    int32_t result = 0;
    EXPECT_EQ("TEV command mismatch. Sent 0x1 received 0x55\nFlushed 1 packets\n",
              traced([&] { result = tev_host_xfer(session, 3, true); }));
    EXPECT_EQ(TEV_ERR_FAIL, result);
    EXPECT_TRUE(sim->input.empty());

    // The stale packet was read into the same buffer the request uses, so the command byte is set
    // again before the second exchange.
    session->request[0] = CMD_LED;
    EXPECT_EQ("", traced([&] { result = tev_host_xfer(session, 3, true); }));
    EXPECT_EQ(0, result);
}

// Packets already waiting before the open are dropped by the open's first, short reads, ahead of
// the handshake.
TEST_F(TevHost, StaleRepliesBeforeOpenAreFlushedFirst)
{
    sim->input.assign(2, Bytes(64, 0x55));
    ASSERT_NE(nullptr, open());
    EXPECT_EQ("Flushed 2 packets\n" + ready_trace(), trace);
}

// The flush reads with a timeout of 10 until a read comes back empty, at most 64 times. 3 waiting
// packets take 4 reads, the last one empty. 64 packets take exactly 64 reads, and 70 leave 6
// behind. The count is traced only when something was flushed.
TEST_F(TevHost, FlushReadsAtMost64Packets)
{
    struct Case {
        size_t waiting;
        bool read_error;
        size_t reads, left;
        const char *line;  // nullptr: nothing traced
    } cases[] = {
        {0, false, 1, 0, nullptr},
        {3, false, 4, 0, "Flushed 3 packets"},
        {63, false, 64, 0, "Flushed 63 packets"},
        {64, false, 64, 0, "Flushed 64 packets"},
        {70, false, 64, 6, "Flushed 64 packets"},
        {0, true, 64, 0, "Flushed 64 packets"},
    };
    ASSERT_NE(nullptr, open());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.waiting << " waiting, read error " << c.read_error);
        // With read_error every read fails, so the loop never sees an empty read and runs all 64
        // times.
        sim->faults.read_error = c.read_error;
        sim->input.assign(c.waiting, Bytes(64, 0x55));
        sim->record.read_timeouts.clear();
        std::string text = traced([&] { tev_host_flush_read(session); });
        EXPECT_EQ(std::vector<int>(c.reads, 10), sim->record.read_timeouts);
        EXPECT_EQ(c.left, sim->input.size());
        if (c.line) {
            EXPECT_TRUE(has_line(text, c.line)) << text;
        } else {
            EXPECT_EQ("", text);
        }
        // Read errors count as flushed packets, each reported by the transport.
        if (c.read_error) {
            // The count line comes after the transport's own error lines, so it is the last thing
            // traced.
            EXPECT_EQ(std::string(c.line) + "\n", text.substr(text.rfind("Flushed")));
        }
    }
    // TearDown's close must be able to read again.
    sim->faults.read_error = false;
}

// After each fault is applied to an open session, tev_close still returns 0 and releases hidapi
// and the queue; only the trace differs.
TEST_F(TevHost, CloseGoesOnWhenTheDisconnectFails)
{
    struct Case {
        const char *name;
        void (*fault)(tevsim::State &);
        const char *trace;
    } cases[] = {
        {"disconnect refused", [](tevsim::State &s) { s.firmware.disconnect_status = 1; },
         "TEV command CMD_DISCONNECT failed.\n"},
        {"disconnect not implemented", [](tevsim::State &s) { s.firmware.answer_ff = true; },
         "TEV command 0x3  not implemented\nTEV command CMD_DISCONNECT failed.\n"},
        {"device unplugged", [](tevsim::State &s) { s.faults.unplugged = true; },
         "error writing data: simulated write failure\nTEV command CMD_DISCONNECT failed.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim = &tevsim::reset();
        // A count of 8 gives three pending slots, so the release is checked over more than slot 0.
        sim->firmware.packet_count = {8};
        ASSERT_NE(nullptr, open());
        // The fault is applied after the open, so the handshake itself is unaffected.
        c.fault(*sim);
        EXPECT_EQ(c.trace, close());
        EXPECT_EQ(1, sim->record.close_calls);
        EXPECT_EQ(1, sim->record.exit_calls);
        expect_released();
    }
}

TEST_F(TevHost, GoodCloseSendsDisconnectQuietly)
{
    ASSERT_NE(nullptr, open());
    // Cleared so that the one write counted is the disconnect.
    sim->record.writes.clear();
    EXPECT_EQ("", close());
    ASSERT_EQ(1u, sim->record.writes.size());
    EXPECT_EQ(CMD_DISCONNECT, tevsim::request_of(0)[0]);
    EXPECT_FALSE(sim->record.connected);
    expect_released();
}

// A null handle returns 0 without any hidapi or device call.
TEST_F(TevHost, CloseWithoutSessionTouchesNothing)
{
    EXPECT_EQ("", traced([] { EXPECT_EQ(0, tev_close(nullptr)); }));
    const tevsim::Record &r = sim->record;
    EXPECT_TRUE(r.writes.empty());
    EXPECT_TRUE(r.read_timeouts.empty());
    EXPECT_EQ(0, r.init_calls + r.exit_calls + r.enumerate_calls + r.open_calls + r.close_calls);
}

// Without a device, hidapi is started and shut down again, and no device is opened.
TEST_F(TevHost, NoDeviceFound)
{
    sim->devices.clear();
    EXPECT_EQ(nullptr, open());
    EXPECT_EQ("Failed to find any RYL device. Please contact with your reseller or Vora.\n", trace);
    EXPECT_EQ(0, sim->record.open_calls);
    EXPECT_EQ(1, sim->record.init_calls);
    EXPECT_EQ(1, sim->record.exit_calls);
}

// Two sessions in a row: each open inits hidapi once and each close exits it, so the counts follow
// the round number.
TEST_F(TevHost, EachSessionStartsAndStopsHidapiOnce)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        sim->firmware.packet_count = {3};
        ASSERT_NE(nullptr, open());
        EXPECT_EQ(round, sim->record.init_calls);
        EXPECT_EQ(round - 1, sim->record.exit_calls);
        EXPECT_EQ(3, session->pending_limit);
        close();
        EXPECT_EQ(round, sim->record.exit_calls);
        EXPECT_EQ(round, sim->record.close_calls);
        expect_released();
    }
}

// tev_test traces the version and returns 0 even when the exchange fails. The 0xAB fill is
// compared only after both calls, so neither the good call nor the failed one changes the buffer.
TEST_F(TevHost, TestTracesTheVersionAndAlwaysSucceeds)
{
    ASSERT_NE(nullptr, open());
    char buffer[32];
    memset(buffer, 0xAB, sizeof buffer);
    const std::string untouched(buffer, sizeof buffer);

    sim->record.writes.clear();
    int32_t result = -1;
    EXPECT_EQ("TEV: FW Version = 2.1.7\n", traced([&] { result = tev_test(session, buffer); }));
    EXPECT_EQ(0, result);
    ASSERT_EQ(1u, sim->record.writes.size());
    // writes[0][0] is the leading zero; the request's first two bytes follow it.
    EXPECT_EQ("00 04 ", hex(Bytes(sim->record.writes[0].begin() + 1, sim->record.writes[0].begin() + 3)));

    sim->faults.silent = true;
    EXPECT_EQ("TEV command CMD_INFO[0x4] failed -6.\n", traced([&] { result = tev_test(session, buffer); }));
    EXPECT_EQ(0, result);
    EXPECT_EQ(untouched, std::string(buffer, sizeof buffer));
    // The device answers again, so TearDown's disconnect succeeds.
    sim->faults.silent = false;
}

// The reply holds the command byte, a length byte, then the text. The printed text stops at the
// length, at a NUL, or at the end of the 64-byte reply, 62 bytes after the two header bytes. An
// empty result prints no line at all.
TEST_F(TevHost, TextItemsArePrintedUpToTheirEndOrThePacketEnd)
{
    const std::string long_text(80, 'v');
    struct Case {
        std::string text, printed;  // printed empty: no line at all
        int announced;              // the reply's length byte; -1: the text's length
    } cases[] = {
        {"2.1.7", "2.1.7", -1},
        {"", "", -1},
        {std::string("1.0\0junk", 8), "1.0", -1},
        // The length byte says 80 but a 64-byte reply holds 62 bytes of text.
        {long_text, long_text.substr(0, 62), -1},
        // Whatever the report holds after the announced text is left over from before.
        {"3.2stale", "3.2", 3},
        {"stale", "", 0},
    };
    for (const Case &c : cases) {
        for (bool version : {true, false}) {
            SCOPED_TRACE(testing::Message() << (version ? "version " : "serial ") << c.text);
            sim = &tevsim::reset();
            (version ? sim->firmware.version : sim->firmware.serial) = c.text;
            // For these cases the reply is built by hand, so the length byte can differ from the
            // text's length.
            if (c.announced >= 0) {
                Bytes reply{0x00, uint8_t(c.announced)};
                reply.insert(reply.end(), c.text.begin(), c.text.end());
                answer_with({0x00, uint8_t(version ? 0x04 : 0x03)}, reply);
            }
            ASSERT_NE(nullptr, open());
            const std::string label = version ? "TEV: FW Version = " : "TEV: Serial# = ";
            if (c.printed.empty()) {
                EXPECT_EQ(std::string::npos, trace.find(label)) << trace;
            } else {
                EXPECT_TRUE(has_line(trace, label + c.printed)) << trace;
            }
            close();
        }
    }
}

// A second tev_open fails at once while a session is open.
TEST_F(TevHost, OneSessionAtATime)
{
    ASSERT_NE(nullptr, open());
    tev_session *first = session;
    const tevsim::Record before = sim->record;
    tev_session *second = nullptr;
    EXPECT_EQ("A TEV session is already open; close it first.\n", traced([&] { second = tev_open("again"); }));
    EXPECT_EQ(nullptr, second);
    // The second call touched neither hidapi nor the first session's queue.
    EXPECT_EQ(before.init_calls, sim->record.init_calls);
    EXPECT_EQ(before.open_calls, sim->record.open_calls);
    EXPECT_EQ(before.writes.size(), sim->record.writes.size());
    // The first session's queue slot is still allocated.
    ASSERT_NE(nullptr, tev_host_queue.slots[0]);

    // The first session still works, and once closed a new one opens.
    EXPECT_EQ("TEV: FW Version = 2.1.7\n", traced([&] { tev_test(first, nullptr); }));
    close();
    expect_released();
    ASSERT_NE(nullptr, open());
    EXPECT_EQ(ready_trace(), trace);
}

}  // namespace

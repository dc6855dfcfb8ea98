// The USB HID transport against the simulated bus: matching, packet size, reads, writes, close.
#include "sim_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using devtest::Bytes;
using devtest::hex;
using devtest::traced;
using tevsim::UsbDevice;

// The vendor and product lists are read as pairs by index, vendors[i] with products[i], and each
// list ends at a 0 entry.
const uint16_t kTevVendors[] = {0xE588, 0};
const uint16_t kTevProducts[] = {0x2212, 0};
// These lists hold only the terminating 0. With them, matching falls back to a product id and
// product-string check, as the "no vendors" cases below show.
const uint16_t kNoVendors[] = {0};
const uint16_t kNoProducts[] = {0};

// TearDown closes whatever is still open and frees the session buffer. This means a test that
// stops at a failed assertion still releases the device and hidapi.
class UsbHid : public devtest::SimTest {
protected:
    void TearDown() override
    {
        // Closing is skipped when no transport is open, but the buffer is always freed. After a
        // close or a failed open the buffer is nullptr, so free receives nullptr.
        if (session.transport_state)
            tev_usb_hid_close(&session);
        free(session.buffer);
    }
    int32_t open(const uint16_t *vendors = kTevVendors, const uint16_t *products = kTevProducts,
                 const char *serial = nullptr)
    {
        int32_t result = 0;
        // traced captures what the open logs, and the case tables compare it against their
        // expected trace text.
        trace = traced([&] { result = tev_usb_hid_open(&session, vendors, products, serial); });
        return result;
    }
    // Request bytes 0..packet_size-1 set to a pattern, the report ID byte to something else.
    void fill_request()
    {
        // Byte 0 of the buffer is the report ID slot in front of request. The write tests expect
        // it to be sent as 0 despite this 0x77, which shows that write sets it itself.
        session.buffer[0] = 0x77;
        for (int k = 0; k < session.packet_size; ++k)
            session.request[k] = uint8_t(0xA0 + k);
    }
    tev_session session{};
    std::string trace;
};

// With the defaults the device matches kTevVendors/kTevProducts, has a product string and a
// serial, and is on interface 0.
UsbDevice device(uint16_t vendor, uint16_t product, const wchar_t *name = L"RYL-DAP TEV",
                 const wchar_t *serial = L"TEV0001", int interface_number = 0)
{
    UsbDevice d;
    d.vendor_id = vendor;
    d.product_id = product;
    d.product = name;
    d.serial = serial;
    d.interface_number = interface_number;
    return d;
}

struct MatchCase {
    const char *name;
    std::vector<UsbDevice> devices;
    std::vector<uint16_t> vendors, products;  // each ended by 0
    const char *serial;
    // Paths are "sim:" followed by the device's index in the simulated list.
    const char *opened;  // path of the device opened, nullptr when none matches
    const char *trace;
};

TEST_F(UsbHid, OpensTheFirstMatchingDevice)
{
    // The rules these cases pin down: ids must match as a pair at the same list index, and the
    // first match in list order wins. With ids given, the product string is not consulted. With no
    // vendors, product id 0x1588 plus a product string containing the expected name is needed, and
    // an unreadable product string is logged and skipped. 0x1FC9:0x0090 counts only on interface
    // 0. A requested serial must equal the device's serial exactly, not just as a prefix.
    const MatchCase cases[] = {
        {"right ids, any product string", {device(0xE588, 0x2212, L"Something else")}, {0xE588, 0}, {0x2212, 0},
         nullptr, "sim:0", ""},
        {"right ids, no product string", {device(0xE588, 0x2212, nullptr)}, {0xE588, 0}, {0x2212, 0}, nullptr,
         "sim:0", ""},
        {"wrong product id", {device(0xE588, 0x2213)}, {0xE588, 0}, {0x2212, 0}, nullptr, nullptr, ""},
        {"pairs are not crossed", {device(0x1111, 0x2212), device(0xE588, 0x2222)}, {0x1111, 0xE588, 0},
         {0x2222, 0x2212, 0}, nullptr, nullptr, ""},
        {"second pair of the lists", {device(0x1234, 0x5678), device(0x1111, 0x2222)}, {0xE588, 0x1111, 0},
         {0x2212, 0x2222, 0}, nullptr, "sim:1", ""},
        {"first of two matching", {device(0xE588, 0x2212, L"A"), device(0xE588, 0x2212, L"B")}, {0xE588, 0},
         {0x2212, 0}, nullptr, "sim:0", ""},
        {"skips a non-matching first", {device(0x0001, 0x0002), device(0xE588, 0x2212)}, {0xE588, 0},
         {0x2212, 0}, nullptr, "sim:1", ""},
        {"no vendors: RYL-DAP as 0x1588", {device(0x1234, 0x1588, L"Vora RYL-DAP v2")}, {0}, {0}, nullptr,
         "sim:0", ""},
        {"no vendors: RYL-DAP under another id", {device(0x1234, 0x2212, L"RYL-DAP")}, {0}, {0}, nullptr, nullptr,
         ""},
        {"no vendors: other product string", {device(0x1234, 0x1588, L"RYL-DA")}, {0}, {0}, nullptr, nullptr,
         ""},
        {"no vendors: no product string", {device(0x1234, 0x1588, nullptr)}, {0}, {0}, nullptr, nullptr,
         "Cannot read product string of device 0x1234:0x1588\n"},
        {"no vendors: no product string, then a match",
         {device(0xE588, 0x2212, nullptr), device(0xE588, 0x1588)}, {0}, {0}, nullptr, "sim:1",
         "Cannot read product string of device 0xe588:0x2212\n"},
        {"0x1FC9:0x0090 on interface 1", {device(0x1FC9, 0x0090, L"x", L"s", 1)}, {0x1FC9, 0}, {0x0090, 0},
         nullptr, nullptr, ""},
        {"0x1FC9:0x0090 on interface 0", {device(0x1FC9, 0x0090, L"x", L"s", 0)}, {0x1FC9, 0}, {0x0090, 0},
         nullptr, "sim:0", ""},
        {"0x1FC9:0x0090 interface 1 before 0",
         {device(0x1FC9, 0x0090, L"x", L"s", 1), device(0x1FC9, 0x0090, L"x", L"s", 0)}, {0x1FC9, 0},
         {0x0090, 0}, nullptr, "sim:1", ""},
        {"serial given, device without one", {device(0xE588, 0x2212, L"x", nullptr)}, {0xE588, 0}, {0x2212, 0},
         "TEV0001", nullptr, ""},
        {"serial given, other serial", {device(0xE588, 0x2212, L"x", L"TEV0002")}, {0xE588, 0}, {0x2212, 0},
         "TEV0001", nullptr, ""},
        {"serial given, prefix only", {device(0xE588, 0x2212, L"x", L"TEV00011")}, {0xE588, 0}, {0x2212, 0},
         "TEV0001", nullptr, ""},
        {"serial given, equal serial taken",
         {device(0xE588, 0x2212, L"x", nullptr), device(0xE588, 0x2212, L"x", L"TEV0002"),
          device(0xE588, 0x2212, L"x", L"TEV0001")},
         {0xE588, 0}, {0x2212, 0}, "TEV0001", "sim:2", ""},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh simulator, so the call counters below count only this
        // case's open.
        sim = &tevsim::reset();
        sim->devices = c.devices;
        // The session is emptied so that pointers left by the previous case cannot pass for this
        // open's results.
        session = tev_session{};
        int32_t result = open(c.vendors.data(), c.products.data(), c.serial);
        EXPECT_EQ(c.trace, trace);
        if (c.opened) {
            EXPECT_EQ(0, result);
            EXPECT_EQ(c.opened, sim->record.opened_path);
            EXPECT_NE(nullptr, session.buffer);
            // The device is closed here so that the exit count checked below includes the close's
            // hid_exit.
            tev_usb_hid_close(&session);
        } else {
            EXPECT_EQ(TEV_ERR_FAIL, result);
            // When nothing matches, hid_open_path is never called, not even for a device that is
            // then rejected.
            EXPECT_EQ(0, sim->record.open_calls);
            EXPECT_EQ(nullptr, session.buffer);
            EXPECT_EQ(nullptr, session.transport_state);
        }
        // Each open pairs its hid_init with one hid_exit, at close or on failure.
        EXPECT_EQ(1, sim->record.init_calls);
        EXPECT_EQ(1, sim->record.exit_calls);
    }
}

// Only vendor 0x03EB with product 0x2111 or 0x2146 gets 512-byte packets. Every other pair here
// gets 64, including 0x2111 under vendor 0x03EC.
TEST_F(UsbHid, PacketSizeFollowsTheDevice)
{
    struct Case {
        uint16_t vendor, product, packet_size;
    } cases[] = {
        {0xE588, 0x2212, 64}, {0x03EB, 0x2145, 64}, {0x03EB, 0x2175, 64},
        {0x03EB, 0x2111, 512}, {0x03EB, 0x2146, 512}, {0x03EC, 0x2111, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.product);
        sim = &tevsim::reset();
        sim->devices = {device(c.vendor, c.product)};
        const uint16_t vendors[] = {c.vendor, 0}, products[] = {c.product, 0};
        session = tev_session{};
        ASSERT_EQ(0, open(vendors, products));
        EXPECT_EQ(c.packet_size, session.packet_size);
        // The buffer has one leading byte for the report ID. request starts after that byte and
        // reply starts at byte 0, so 64-byte packets give a 65-byte buffer.
        EXPECT_EQ(c.packet_size + 1, session.buffer_size);
        EXPECT_EQ(session.buffer + 1, session.request);
        EXPECT_EQ(session.buffer, session.reply);
        tev_usb_hid_close(&session);
    }
}

TEST_F(UsbHid, FailedOpenLeavesNothingOpen)
{
    struct Case {
        const char *name;
        void (*fault)(tevsim::State &);
        const char *trace;
        int exits;  // -1: hidapi never started, either is fine
    } cases[] = {
        {"hid_init fails", [](tevsim::State &s) { s.faults.init_result = -1; }, "unable to open HIDAPI\n", -1},
        {"no device", [](tevsim::State &s) { s.devices.clear(); }, "", 1},
        {"hid_open_path fails", [](tevsim::State &s) { s.faults.open_fails = true; },
         "unable to open RYL-DAP device 0xe588:0x2212\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim = &tevsim::reset();
        c.fault(*sim);
        session = tev_session{};
        EXPECT_EQ(TEV_ERR_FAIL, open());
        EXPECT_EQ(c.trace, trace);
        EXPECT_EQ(nullptr, session.buffer);
        EXPECT_EQ(nullptr, session.transport_state);
        // A failed open never calls hid_close, since no device handle was obtained.
        EXPECT_EQ(0, sim->record.close_calls);
        // When hid_init fails, whether hid_exit runs is left open. The other two failures must
        // each call hid_exit once.
        if (c.exits >= 0) {
            EXPECT_EQ(c.exits, sim->record.exit_calls);
        }
    }
}

TEST_F(UsbHid, ReadTakesOneReportIntoTheBufferFromByteZero)
{
    // The simulator starts with a device matching the default lists; the "no device" case above
    // has to clear it explicitly.
    ASSERT_EQ(0, open());
    Bytes report(64);
    for (size_t i = 0; i < report.size(); ++i)
        report[i] = uint8_t(i * 3 + 1);
    sim->input.push_back(report);
    int32_t result = 0;
    EXPECT_EQ("", traced([&] { result = tev_usb_hid_read(&session, 250); }));
    EXPECT_EQ(64, result);
    // reply is the buffer itself, so the report lands from byte 0 exactly as the device sent it.
    EXPECT_EQ(hex(report), hex(Bytes(session.reply, session.reply + 64)));
    // The timeout given to read is passed to the simulated read unchanged.
    EXPECT_EQ(std::vector<int>{250}, sim->record.read_timeouts);
}

TEST_F(UsbHid, ReadFailures)
{
    ASSERT_EQ(0, open());
    int32_t result = 0;
    // An empty input queue is a silent timeout: nothing is logged, and the result is
    // TEV_ERR_TIMEOUT rather than TEV_ERR_FAIL.
    EXPECT_EQ("", traced([&] { result = tev_usb_hid_read(&session, 10); }));
    EXPECT_EQ(TEV_ERR_TIMEOUT, result);

    sim->faults.read_error = true;
    EXPECT_EQ("error reading data: simulated read failure\n",
              traced([&] { result = tev_usb_hid_read(&session, 10); }));
    EXPECT_EQ(TEV_ERR_FAIL, result);
    // The device stays open for the caller to decide.
    EXPECT_NE(nullptr, session.transport_state);
    EXPECT_EQ(0, sim->record.close_calls);
}

TEST_F(UsbHid, WriteSendsTheWholeReportZeroFilledFromTheLength)
{
    ASSERT_EQ(0, open());
    // Whatever the length, one write sends all 65 bytes: a 0 report ID, the first length request
    // bytes, then zeros. For length 2 that is 00 A0 A1 followed by 62 zeros, so fill_request's
    // later bytes never go out.
    for (int length : {0, 1, 2, 16, 63, 64}) {
        SCOPED_TRACE(length);
        fill_request();
        Bytes want(65, 0);
        for (int k = 0; k < length; ++k)
            want[size_t(k) + 1] = uint8_t(0xA0 + k);
        sim->record.writes.clear();
        int32_t result = 0;
        EXPECT_EQ("", traced([&] { result = tev_usb_hid_write(&session, length, 2000); }));
        // The result is the full report size including the report ID byte, not the length that was
        // asked for.
        EXPECT_EQ(65, result);
        ASSERT_EQ(1u, sim->record.writes.size());
        EXPECT_EQ(hex(want), hex(sim->record.writes[0]));
    }
}

TEST_F(UsbHid, AllocGivesANewBufferThatEveryWriteSendsWhole)
{
    ASSERT_EQ(0, open());
    free(session.buffer);
    // A 512-byte packet size gives a 513-byte buffer with the same layout as after open: request
    // after the report ID byte, reply at byte 0.
    ASSERT_EQ(0, tev_usb_hid_alloc(&session, 512));
    EXPECT_EQ(512, session.packet_size);
    EXPECT_EQ(513, session.buffer_size);
    EXPECT_EQ(session.buffer + 1, session.request);
    EXPECT_EQ(session.buffer, session.reply);

    fill_request();
    session.request[0] = CMD_TEV_KEYBOARD_HID;
    // Only one request byte is given, yet all 513 bytes are sent, zeros after that byte.
    EXPECT_EQ(513, tev_usb_hid_write(&session, 1, 2000));
    Bytes want(513, 0);
    want[1] = CMD_TEV_KEYBOARD_HID;
    ASSERT_EQ(1u, sim->record.writes.size());
    EXPECT_EQ(hex(want), hex(sim->record.writes[0]));
}

TEST_F(UsbHid, WriteFailureIsReportedAndLeavesTheDeviceOpen)
{
    ASSERT_EQ(0, open());
    sim->faults.write_error = true;
    int32_t result = 0;
    EXPECT_EQ("error writing data: simulated write failure\n",
              traced([&] { result = tev_usb_hid_write(&session, 2, 2000); }));
    EXPECT_EQ(TEV_ERR_FAIL, result);
    // As with reads, a failed write leaves the device open and logs the simulator's error text.
    EXPECT_NE(nullptr, session.transport_state);
    EXPECT_EQ(0, sim->record.close_calls);
}

TEST_F(UsbHid, CloseReleasesTheDeviceAndHidapi)
{
    ASSERT_EQ(0, open());
    EXPECT_EQ(1, sim->record.init_calls);
    EXPECT_EQ(0, sim->record.exit_calls);
    // Close undoes both parts of open, the device and hidapi, and clears every session pointer.
    // TearDown then skips a second close and frees nullptr.
    tev_usb_hid_close(&session);
    EXPECT_EQ(1, sim->record.close_calls);
    EXPECT_EQ(1, sim->record.exit_calls);
    EXPECT_EQ(nullptr, session.transport_state);
    EXPECT_EQ(nullptr, session.buffer);
    EXPECT_EQ(nullptr, session.request);
    EXPECT_EQ(nullptr, session.reply);
}

}  // namespace

// Device replies are outside input: feeds arbitrary answers to the handshake and the operations.
#include "tev.h"
#include "tev_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tevsim::State &sim = tevsim::reset();
    // Each answer is a length byte and that many reply bytes; a length of 0 means no answer.
    size_t at = 0;
    sim.override_reply = [&](const tevsim::Bytes &, tevsim::Bytes &reply) {
        if (at >= size)
            return false;
        size_t length = data[at++];
        for (; length > 0 && at < size; --length)
            reply.push_back(data[at++]);
        return true;
    };
    tev_session *session = tev_open("fuzz");
    if (session) {
        uint8_t query[TEV_QUERY_DATA_MAX];
        uint64_t query_length = 0;
        char version[TEV_VERSION_TEXT_MAX + 1] = {};
        const uint8_t report[8] = {2, 0, 4};
        tev_query(session, 0x1000, query, &query_length, 1);
        tev_get_version(session, version);
        tev_test(session, nullptr);
        tev_config(session, "led_con", "on");
        tev_led(session, 1, 1);
        tev_upgrade(session);
        tev_keyboard_hid(session, report);
        tev_close(session);
    }
    return 0;
}

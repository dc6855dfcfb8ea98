// What the device-link tests share: a fresh simulated TEV, the trace, readable packets.
#pragma once

#include "session.h"
#include "tev_sim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace devtest {

using tevsim::Bytes;

// Runs body and returns what the device link wrote to standard error meanwhile.
template <typename Body>
std::string traced(Body body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

inline bool has_line(const std::string &trace, const std::string &line)
{
    return ("\n" + trace).find("\n" + line + "\n") != std::string::npos;
}

// Bytes as "0e 02 00 ..." so that a mismatch shows where it is.
inline std::string hex(const Bytes &bytes)
{
    std::string text;
    char two[4];
    for (uint8_t b : bytes) {
        snprintf(two, sizeof two, "%02x ", b);
        text += two;
    }
    return text;
}

// Every test starts with one default TEV attached and nothing recorded.
class SimTest : public testing::Test {
protected:
    void SetUp() override { sim = &tevsim::reset(); }
    tevsim::State *sim = nullptr;
};

// A session opened through tev_open; the record starts empty after the handshake.
class OpenSessionTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        open_session();
    }
    void TearDown() override
    {
        if (session)
            traced([&] { tev_close(session); });
    }
    void open_session()
    {
        traced([&] { session = tev_open("test"); });
        ASSERT_NE(nullptr, session);
        sim->record = tevsim::Record();
    }
    tev_session *session = nullptr;
};

}  // namespace devtest

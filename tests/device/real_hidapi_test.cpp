// The device link as shipped, over the real hidapi: with no TEV attached it says so and gives no session.
#include "tev.h"

#include <gtest/gtest.h>

#include <string>

TEST(RealHidapi, NoDeviceAttachedGivesNoSession)
{
    testing::internal::CaptureStderr();
    tev_session *session = tev_open("test");
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, session);
    EXPECT_NE(std::string::npos,
              trace.find("Failed to find any RYL device. Please contact with your reseller or Vora.\n"))
        << trace;
    EXPECT_EQ(0, tev_close(session));
}

// The support library linked alone, without the program's global objects: logging reaches only
// the log file alive at the time.
#include "support.h"
#include "support_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using suptest::ReadText;
using suptest::TempFolder;

TEST(Standalone, LinesReachOnlyTheLogAliveAtTheTime)
{
    HvObject object;
    object.tag = "ALONE";
    EXPECT_EQ(0, object.Log(4, "before any log"));

    TempFolder folder;
    const std::string captured = folder.File("captured.log");
    {
        HvLogger logger;
        hv::File file = hv::CreateExclusiveLog(captured.c_str(), nullptr);
        ASSERT_TRUE(file.IsOpen());
        std::swap(*logger.file, file);
        EXPECT_EQ(0, object.Log(4, "while open"));
    }
    // The logger is gone and has closed the captured file: this line must go nowhere.
    EXPECT_EQ(0, object.Log(4, "after close"));

    const std::string text = ReadText(captured);
    EXPECT_NE(std::string::npos, text.find("#ALONE:while open\r\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("before any log")) << text;
    EXPECT_EQ(std::string::npos, text.find("after close")) << text;
}

}  // namespace

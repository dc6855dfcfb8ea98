// The id blocks: disjoint, holding the documented ids, and each folder's named ids inside its own.
#include "download_resource.h"
#include "input_resource.h"
#include "resource_ids.h"
#include "shell_resource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A range paired with a name used in failure messages.
struct NamedRange {
    const char *name;
    IdRange range;
};

// Each range must have first no greater than last. Each pair is checked once (j > i) and is
// disjoint only when one ends strictly before the other starts. Ends count as inside, so ranges
// 10–20 and 20–30 overlap.
void ExpectDisjoint(const std::vector<NamedRange> &ranges)
{
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_LE(ranges[i].range.first, ranges[i].range.last) << ranges[i].name;
        for (size_t j = i + 1; j < ranges.size(); ++j)
            EXPECT_TRUE(ranges[i].range.last < ranges[j].range.first || ranges[j].range.last < ranges[i].range.first)
                << ranges[i].name << " overlaps " << ranges[j].name;
    }
}

TEST(ResourceIds, BlocksAreDisjoint)
{
    // The resource blocks are checked among themselves only.
    ExpectDisjoint({{"input", kInputResources},
                    {"shell", kShellResources},
                    {"input tools", kInputToolResources},
                    {"firmware", kFirmwareResources},
                    {"keycodes", kKeycodesResources},
                    {"capture", kCaptureResources},
                    {"shell menu", kShellMenuResources}});
    // A separate group, never checked against the resource blocks above, so command ids 16 to 57
    // may share numbers with them.
    ExpectDisjoint({{"video devices", kVideoDeviceCommands},
                    {"audio devices", kAudioDeviceCommands},
                    {"property items", kPropertyCommands},
                    {"formats", kFormatCommands}});
}

// An id and the block it must fall in; the name goes in the failure message.
struct IdCase {
    const char *name;
    int id;
    IdRange block;
};

// The documented numbers first; each folder's resource header adds the ids it names.
const IdCase kIds[] = {
    {"health check dialog 106", 106, kInputResources},
    {"about box 600", 600, kShellResources},
    {"program icon 616", 616, kShellResources},
    {"key-pack dialog 617", 617, kInputToolResources},
    {"key code dialog 800", 800, kKeycodesResources},
    {"add key code dialog 801", 801, kKeycodesResources},
    {"edit key code dialog 802", 802, kKeycodesResources},
    {"main menu 1000", 1000, kShellMenuResources},
    {"Full Screen command 1001", 1001, kShellMenuResources},
    {"ID_VIDEO_SNAPSHOT", ID_VIDEO_SNAPSHOT, kShellMenuResources},
    {"first format", kFormatCommands.first, kCaptureResources},
    {"last format", kFormatCommands.last, kCaptureResources},
    {"IDD_DOWNLOAD", IDD_DOWNLOAD, kFirmwareResources},
    {"IDD_HEALTH_CHECK", IDD_HEALTH_CHECK, kInputResources},
    {"IDD_KEYPACK", IDD_KEYPACK, kInputToolResources},
    {"ID_HOTKEY_TYPE_CLIPBOARD", ID_HOTKEY_TYPE_CLIPBOARD, kInputResources},
    {"first video device", 16, kVideoDeviceCommands},
    {"tenth video device", 25, kVideoDeviceCommands},
    {"first audio device", 26, kAudioDeviceCommands},
    {"tenth audio device", 35, kAudioDeviceCommands},
    {"first property item", 42, kPropertyCommands},
    {"last property item", 57, kPropertyCommands},
};

// Contains is IdRange's own test. The first and last format commands must both fall inside the
// capture block.
TEST(ResourceIds, EachIdLiesInItsFoldersBlock)
{
    for (const IdCase &c : kIds)
        EXPECT_TRUE(c.block.Contains(c.id)) << c.name << " = " << c.id;
}

}  // namespace

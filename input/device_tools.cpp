// The device tools' portable parts: the health check's save file and the key-pack grid's fields.
#include "device_tools.h"
#include "input.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Labels as the save file has always had them; two carry no colon.
const char *const kSaveLabels[kHealthFields] = {
    "BLK_DOG_MICE_CNT_RECV:", "BLK_DOG_MICE_CNT_SENT:", "BLK_DOG_MICE_CNT_FAILURE:",
    "BLK_DOG_KB_CNT_RECV:",   "BLK_DOG_KB_CNT_SENT:",   "BLK_DOG_KB_CNT_FAILURE:",
    "MOUSE:",                 "KEYBOARD:",              "TEV_REG:",
    "HID REPORT BUF:",        "HID TX BUF:",            "HID IDLE COUNT:",
    "HID IN REPORT",          "EPT_STA_COPY",
};
const char kSeparator[] = "*********************\n\n\n\n";

// Opens the file anew for each line, as a line may be all that reaches the disk.
bool AppendLine(const char *path, const char *first, const char *second)
{
    // Text mode: each line feed is stored as the platform's line end. The path is UTF-8, which
    // the stream opens through the wide call on Windows.
    std::ofstream file(std::filesystem::u8path(path), std::ios::app);
    file << first << second;
    file.close();
    return !file.fail();
}

}  // namespace

bool AppendHealthCheck(const char *path, const char *const texts[kHealthFields])
{
    char line[512];
    for (int i = 0; i < kHealthFields; ++i) {
        snprintf(line, sizeof line, "%s\n", texts[i]);
        if (!AppendLine(path, kSaveLabels[i], line))
            return false;
    }
    return AppendLine(path, kSeparator, "");
}

bool ParseKeyPackField(const char *text, uint8_t *value)
{
    size_t length = strlen(text);
    if (length > 2)
        return false;
    unsigned parsed = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!isxdigit(c))
            return false;
        parsed = parsed * 16 + unsigned(isdigit(c) ? c - '0' : tolower(c) - 'a' + 10);
    }
    *value = uint8_t(parsed);
    return true;
}

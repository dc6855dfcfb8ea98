// The support library: INI settings files, the diagnostic log and the program's location.
#pragma once

#include "printf_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hv {
class File;
struct HeldText;
}

// Status codes of HvLogger::Write; the values of S_OK and E_FAIL.
using HvStatus = int32_t;
constexpr HvStatus kHvOk = 0;
constexpr HvStatus kHvFail = int32_t(0x80004005u);

// Paths and names live in buffers of this many characters, terminator included.
constexpr size_t kHvPathSize = 260;

// Anything that writes diagnostic lines: a tag for its lines and a verbosity threshold.
class HvObject {
public:
    virtual ~HvObject() = default;

    // Writes one time-stamped line to the debugger output and, when this object's level is
    // at least messageLevel, to the log file. Returns 1 when the object is silenced, else 0.
    int Log(unsigned messageLevel, const char *format, ...) HV_PRINTF(3, 4);

    unsigned level = 4;  // 0 silences the object
    const char *tag = "HV";
};

// One change of a batch, as the platform's profile write takes it: key set to value; without a
// value the key is removed, without a key the whole section.
struct HvConfigChange {
    const char *section;
    const char *key;
    const char *value;
};

// One INI file beside the program. Every call reads or rewrites the file itself.
class HvConfig : public HvObject {
public:
    // Locates the file, creating it empty when missing; 1 on success, 0 when it can neither be
    // opened nor created or its path would not fit. Only the first call on an object acts.
    int Init(const char *name, int nameIsPath);
    // The decimal number at the start of the value, or defaultValue when the key is missing.
    int GetInt(const char *section, const char *key, int defaultValue);
    // Copies the value (or defaultValue) into buffer, at most size - 1 characters, always
    // terminated; returns the number of characters copied.
    size_t GetString(const char *section, const char *key, const char *defaultValue, char *buffer, size_t size);
    void WriteInt(const char *section, const char *key, int value);
    // Sets the key, creating file, section and key as needed; non-zero on success. The file is
    // replaced whole, so a failed write leaves the old content.
    int WriteString(const char *section, const char *key, const char *value);
    // Applies the changes in order and replaces the file once: all of them take effect or none.
    // Non-zero on success. A UTF-16 file is not written.
    int WriteChanges(const HvConfigChange *changes, size_t count);
    // Whether value, written as a key's text, reads back byte for byte: no line breaks or zero
    // bytes, no blanks at either end, not enclosed in quotes.
    static bool KeepsValue(const char *value, size_t length);

    char path[kHvPathSize] = {};
    unsigned initialised = 0;
    const hv::HeldText *held = nullptr;  // set by an HvConfigHold
};

// While one lives, reads through config take the file's text as it was when the hold began,
// so that reading many keys reads the file once. Writes made meanwhile are not seen by those
// reads. Holds on one object nest.
class HvConfigHold {
public:
    explicit HvConfigHold(HvConfig &config);
    HvConfigHold(const HvConfigHold &) = delete;
    HvConfigHold &operator=(const HvConfigHold &) = delete;
    ~HvConfigHold();

private:
    HvConfig &config_;
    std::unique_ptr<hv::HeldText> text_;
    const hv::HeldText *previous_;
};

// The log file of this run; constructing it rotates the previous run's log away and opens a new
// one that no other process may open, or ends the process with status -1. HvObject::Log writes
// to the HvLogger alive now, and to none before it is made or after it is gone.
class HvLogger {
public:
    HvLogger();
    HvLogger(const HvLogger &) = delete;
    HvLogger &operator=(const HvLogger &) = delete;
    ~HvLogger();

    // Appends length bytes of text; kHvFail when length is not the text's length or the write falls short.
    virtual HvStatus Write(const char *text, size_t length);

    std::unique_ptr<hv::File> file;  // the open log, or an empty holder
};

// Fills buffer (kHvPathSize characters) with the program file's full path and returns a shared
// buffer holding its directory without a final separator.
const char *GetProgramDirectory(char *buffer);

// The global objects the program must define, in one translation unit and in this order
// (with the device controller after g_keycodeFile and the key code table after g_log), so
// that they are constructed before the entry point runs. The library itself never uses them.
extern HvConfig g_keycodeFile;
extern HvObject g_log;
extern HvConfig g_settings;
extern HvLogger g_logger;

// HvConfig: one INI file beside the program, read and rewritten whole on every call.
#include "ini.h"
#include "platform.h"
#include "support.h"

#include <cstdio>
#include <cstring>

namespace hv {

// A file's text taken once, with its sections found.
struct HeldText {
    explicit HeldText(const char *path) : text(Read(path)), sections(text) {}
    static std::string Read(const char *path)
    {
        std::string text;
        ReadWholeFile(path, text, IfMissing::ReadEmpty);
        return text;
    }
    const std::string text;
    const IniSections sections;
};

}  // namespace hv

namespace {

// Copies text into a path buffer; false (and an empty buffer) when it would not fit whole.
bool CopyPath(char (&path)[kHvPathSize], const char *text)
{
    size_t length = strlen(text);
    if (length >= kHvPathSize) {
        path[0] = '\0';
        return false;
    }
    memcpy(path, text, length + 1);
    return true;
}

std::string_view Name(const char *text)
{
    return text ? std::string_view(text) : std::string_view();
}

// The text to look for section in: from the text held, or the file read into one buffer that
// every call on the thread reuses.
std::string_view FileText(const HvConfig &config, std::string_view section)
{
    if (config.held)
        return config.held->sections.From(section);
    thread_local std::string text;
    hv::ReadWholeFile(config.path, text, hv::IfMissing::ReadEmpty);
    return text;
}

}  // namespace

int HvConfig::Init(const char *name, int nameIsPath)
{
    if (initialised & 1)
        return 1;
    initialised |= 1;
    path[0] = '\0';
    if (nameIsPath && CopyPath(path, name) && hv::CanOpenForReading(path)) {
        Log(1, "Config file inited as %s", path);
        return 1;
    }
    char program[kHvPathSize];
    const char *directory = GetProgramDirectory(program);
    if (!*directory)
        return 0;
    int length = snprintf(path, sizeof path, "%s%c%s", directory, hv::kPathSeparator, name);
    // A cut path would name a different file: refuse it instead.
    if (length < 0 || size_t(length) >= sizeof path) {
        path[0] = '\0';
        return 0;
    }
    if (!hv::CanOpenForReading(path)) {
        hv::DebugOutput(path);
        if (!hv::CanOpenForReading(path) && !hv::CreateEmptyFile(path))
            return 0;
    }
    Log(1, "Config file inited as %s", path);
    return 1;
}

int HvConfig::GetInt(const char *section, const char *key, int defaultValue)
{
    std::string_view value;
    if (!hv::IniFind(FileText(*this, Name(section)), Name(section), Name(key), value) || value.empty())
        return defaultValue;
    return hv::IniParseInt(value);
}

size_t HvConfig::GetString(const char *section, const char *key, const char *defaultValue, char *buffer, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view value;
    if (!hv::IniFind(FileText(*this, Name(section)), Name(section), Name(key), value)) {
        // As the platform does, trailing blanks of the default are dropped.
        value = Name(defaultValue);
        while (!value.empty() && value.back() == ' ')
            value.remove_suffix(1);
    }
    size_t length = value.size() < size - 1 ? value.size() : size - 1;
    memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return length;
}

void HvConfig::WriteInt(const char *section, const char *key, int value)
{
    char text[50];
    snprintf(text, sizeof text, "%d", value);
    WriteString(section, key, text);
}

int HvConfig::WriteString(const char *section, const char *key, const char *value)
{
    if (!key || !value)
        return 0;
    const HvConfigChange change = {section, key, value};
    return WriteChanges(&change, 1);
}

int HvConfig::WriteChanges(const HvConfigChange *changes, size_t count)
{
    if (!path[0])
        return 0;
    std::string text;
    // A file that exists but cannot be read must not be replaced by one holding only these keys.
    hv::FileRead read = hv::ReadWholeFile(path, text, hv::IfMissing::ReadEmpty);
    if (read != hv::FileRead::Done && read != hv::FileRead::Empty)
        return 0;
    if (hv::IniIsUtf16(text)) {
        Log(4, "Config file %s is UTF-16 text, which is not written", path);
        return 0;
    }
    for (size_t i = 0; i < count; ++i) {
        const HvConfigChange &change = changes[i];
        if (!change.section)
            return 0;
        if (!change.key)
            text = hv::IniRemoveSection(text, change.section);
        else if (!change.value)
            text = hv::IniRemoveKey(text, change.section, change.key);
        else
            text = hv::IniSet(text, change.section, change.key, change.value);
    }
    return hv::ReplaceFileContent(path, text) ? 1 : 0;
}

bool HvConfig::KeepsValue(const char *value, size_t length)
{
    std::string_view text(value, length), read;
    return text.find('\0') == std::string_view::npos && hv::IniFind(hv::IniSet("", "S", "k", text), "S", "k", read) &&
           read == text;
}

HvConfigHold::HvConfigHold(HvConfig &config)
    : config_(config), text_(new hv::HeldText(config.path)), previous_(config.held)
{
    config_.held = text_.get();
}

HvConfigHold::~HvConfigHold()
{
    config_.held = previous_;
}

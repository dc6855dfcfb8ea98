// INI text as the platform's private-profile functions read and write it, on text in memory.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace hv {

// Finds key in section (names match without regard to case) and points value at its text,
// without surrounding blanks or enclosing quotes; false when the section or key is missing or
// the key's line has no '='. A UTF-8 byte-order mark at the start is skipped.
bool IniFind(std::string_view text, std::string_view section, std::string_view key, std::string_view &value);

// Returns text with key in section set to value, adding the section and key when missing and
// keeping every other line as it was. New lines end in CR LF.
std::string IniSet(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// Returns text without the line of key in section, or without the section's header and every
// line up to the next header; the first match only, as the platform removes them.
std::string IniRemoveKey(std::string_view text, std::string_view section, std::string_view key);
std::string IniRemoveSection(std::string_view text, std::string_view section);

// True for text that starts with a UTF-16 byte-order mark, which these functions do not read.
bool IniIsUtf16(std::string_view text);

// The sections of one text by name, for many lookups in it: finds a section without walking
// the text before it. The text must outlive the object.
class IniSections {
public:
    explicit IniSections(std::string_view text);
    // The text from the first header of section on (names match without regard to case): the
    // whole text for the empty name, an empty text when the section is missing. IniFind gives
    // the same answer on it as on the whole text.
    std::string_view From(std::string_view section) const;

private:
    std::string_view text_;  // without a byte-order mark
    std::unordered_map<std::string, size_t> starts_;  // folded name: start of its header line
};

// The number at the start of a value, as the platform reads integers: decimal, or after a
// 0x, 0o or 0b prefix hexadecimal, octal or binary.
int IniParseInt(std::string_view value);

}  // namespace hv

// INI text as the platform's private-profile functions read and write it, on text in memory.
#pragma once

#include <string>
#include <string_view>

namespace hv {

// Finds key in section (names match without regard to case) and points value at its text,
// without surrounding blanks or enclosing quotes; false when the section or key is missing.
bool IniFind(std::string_view text, std::string_view section, std::string_view key, std::string_view &value);

// Returns text with key in section set to value, adding the section and key when missing and
// keeping every other line as it was. New lines end in CR LF.
std::string IniSet(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// The decimal number at the start of a value, as the platform reads integers.
int IniParseInt(std::string_view value);

}  // namespace hv

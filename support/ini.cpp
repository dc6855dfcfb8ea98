// INI text rules: lines, [section] headers, key=value entries, case-blind names, quoted values.
#include "ini.h"

#include <cstdint>
#include <cstring>

namespace hv {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char Fold(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One line of the text: [begin, end) is its content, next the start of the following line.
// CR, LF and CR LF all end a line.
struct Line {
    size_t begin, end, next;
};

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

Line LineAt(std::string_view text, size_t pos)
{
    size_t end = pos;
    while (end < text.size() && !IsLineEnd(text[end]))
        ++end;
    size_t next = end;
    if (next < text.size() && text[next++] == '\r' && next < text.size() && text[next] == '\n')
        ++next;
    return {pos, end, next};
}

std::string_view Content(std::string_view text, const Line &line)
{
    return text.substr(line.begin, line.end - line.begin);
}

// The name of a [section] header line; false when the line is something else.
bool HeaderName(std::string_view line, std::string_view &name)
{
    std::string_view content = Trim(line);
    if (content.empty() || content.front() != '[')
        return false;
    size_t close = content.find(']');
    if (close == std::string_view::npos)
        return false;
    name = Trim(content.substr(1, close - 1));
    return true;
}

// Position of the first c at or after pos, or the text's size. Eight bytes at a time, since the
// C library's memchr is a plain byte loop in some runtimes (Wine's msvcrt among them).
size_t FindByte(std::string_view text, size_t pos, char c)
{
    const uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const uint64_t pattern = ones * uint8_t(c);
    for (; pos + 8 <= text.size(); pos += 8) {
        uint64_t word;
        memcpy(&word, text.data() + pos, 8);
        uint64_t x = word ^ pattern;
        if ((x - ones) & ~x & highs)
            break;
    }
    while (pos < text.size() && text[pos] != c)
        ++pos;
    return pos;
}

// Start of the first line after the header of section; npos when absent. Lines before the
// first header form the section with the empty name. Headers are found by jumping from one
// '[' to the next, which keeps long files cheap.
size_t FindSection(std::string_view text, std::string_view section)
{
    if (section.empty())
        return 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t bracket = FindByte(text, pos, '[');
        if (bracket == text.size())
            break;
        size_t start = bracket;
        while (start > 0 && IsBlank(text[start - 1]))
            --start;
        Line line = LineAt(text, bracket);
        std::string_view name;
        if ((start == 0 || IsLineEnd(text[start - 1])) && HeaderName(Content(text, line), name) &&
            SameName(name, section))
            return line.next;
        pos = line.next;
    }
    return std::string_view::npos;
}

// A key=value line: the key's name and the position of its '='; lines without one are no entry.
struct Entry {
    std::string_view name;
    size_t equals;
};

bool EntryOf(std::string_view content, Entry &entry)
{
    entry.equals = content.find('=');
    if (entry.equals == std::string_view::npos)
        return false;
    entry.name = Trim(content.substr(0, entry.equals));
    return true;
}

bool IsHeader(std::string_view content)
{
    std::string_view ignored;
    return HeaderName(content, ignored);
}

// Walks the section whose first line starts at pos up to key's entry (true) or the section's
// end (false). after receives the end of the section's last non-blank line walked.
bool FindEntry(std::string_view text, size_t pos, std::string_view key, Line &line, Entry &entry, size_t &after)
{
    after = pos;
    for (; pos < text.size(); pos = line.next) {
        line = LineAt(text, pos);
        std::string_view content = Content(text, line);
        if (IsHeader(content))
            return false;
        if (EntryOf(content, entry) && SameName(entry.name, key))
            return true;
        if (!Trim(content).empty())
            after = line.next;
    }
    return false;
}

}  // namespace

bool IniFind(std::string_view text, std::string_view section, std::string_view key, std::string_view &value)
{
    size_t pos = FindSection(text, section);
    Line line;
    Entry entry;
    size_t after;
    if (pos == std::string_view::npos || !FindEntry(text, pos, key, line, entry, after))
        return false;
    value = Trim(Content(text, line).substr(entry.equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

std::string IniSet(std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    std::string out;
    out.reserve(text.size() + section.size() + key.size() + value.size() + 10);
    size_t pos = FindSection(text, section);
    if (pos == std::string_view::npos) {
        out.append(text);
        if (!out.empty() && !IsLineEnd(out.back()))
            out += "\r\n";
        out.append("[").append(section).append("]\r\n");
        out.append(key).append("=").append(value).append("\r\n");
        return out;
    }
    Line line;
    Entry entry;
    size_t after;
    if (FindEntry(text, pos, key, line, entry, after)) {
        out.append(text.substr(0, line.begin + entry.equals + 1)).append(value).append(text.substr(line.end));
        return out;
    }
    // A new key goes after the section's last non-blank line, so blank separators stay put.
    out.append(text.substr(0, after));
    if (after > 0 && !IsLineEnd(text[after - 1]))
        out += "\r\n";
    out.append(key).append("=").append(value).append("\r\n");
    out.append(text.substr(after));
    return out;
}

int IniParseInt(std::string_view value)
{
    // The platform looks at no more than the first 29 characters.
    value = value.substr(0, 29);
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    uint32_t base = 10;
    if (i + 1 < value.size() && value[i] == '0' && value[i + 1] == 'x') {
        base = 16;
        i += 2;
    }
    uint32_t number = 0;
    for (; i < value.size(); ++i) {
        char c = Fold(value[i]);
        uint32_t digit = c >= '0' && c <= '9' ? uint32_t(c - '0') : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10) : 99;
        if (digit >= base)
            break;
        number = number * base + digit;
    }
    return int(negative ? 0u - number : number);
}

}  // namespace hv

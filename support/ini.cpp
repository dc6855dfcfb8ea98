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

// Start of the first line after the header of section; npos when absent. Lines before the
// first header form the section with the empty name. Headers are found by jumping from one
// '[' to the next, which keeps long files cheap.
size_t FindSection(std::string_view text, std::string_view section)
{
    if (section.empty())
        return 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const void *found = memchr(text.data() + pos, '[', text.size() - pos);
        if (!found)
            break;
        size_t bracket = size_t(static_cast<const char *>(found) - text.data());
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

}  // namespace

bool IniFind(std::string_view text, std::string_view section, std::string_view key, std::string_view &value)
{
    size_t pos = FindSection(text, section);
    if (pos == std::string_view::npos)
        return false;
    while (pos < text.size()) {
        Line line = LineAt(text, pos);
        std::string_view content = Content(text, line);
        if (IsHeader(content))
            return false;
        Entry entry;
        if (EntryOf(content, entry) && SameName(entry.name, key)) {
            value = Trim(content.substr(entry.equals + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return true;
        }
        pos = line.next;
    }
    return false;
}

std::string IniSet(std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    std::string out;
    size_t pos = FindSection(text, section);
    if (pos == std::string_view::npos) {
        out.reserve(text.size() + section.size() + key.size() + value.size() + 10);
        out.append(text);
        if (!out.empty() && !IsLineEnd(out.back()))
            out += "\r\n";
        out.append("[").append(section).append("]\r\n");
        out.append(key).append("=").append(value).append("\r\n");
        return out;
    }
    // A new key goes after the section's last non-blank line, so blank separators stay put.
    size_t insert = pos;
    while (pos < text.size()) {
        Line line = LineAt(text, pos);
        std::string_view content = Content(text, line);
        if (IsHeader(content))
            break;
        Entry entry;
        if (EntryOf(content, entry) && SameName(entry.name, key)) {
            out.append(text.substr(0, line.begin + entry.equals + 1)).append(value).append(text.substr(line.end));
            return out;
        }
        if (!Trim(content).empty())
            insert = line.next;
        pos = line.next;
    }
    out.append(text.substr(0, insert));
    if (insert > 0 && !IsLineEnd(text[insert - 1]))
        out += "\r\n";
    out.append(key).append("=").append(value).append("\r\n");
    out.append(text.substr(insert));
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

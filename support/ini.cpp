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

// The name of a [section] header line, which runs to the line's last ']'; false when the line
// is something else.
bool HeaderName(std::string_view line, std::string_view &name)
{
    std::string_view content = Trim(line);
    if (content.empty() || content.front() != '[')
        return false;
    size_t close = content.rfind(']');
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

std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char &c : folded)
        c = Fold(c);
    return folded;
}

// Calls found(name, start of its line, the line) for each header line in order, until it
// returns true. Headers are found by jumping from one '[' to the next, which keeps long files
// cheap.
template <typename Found>
bool ForEachHeader(std::string_view text, Found found)
{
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
            found(name, start, line))
            return true;
        pos = line.next;
    }
    return false;
}

// The header line of section: its start and the start of the line after it; false when absent.
// Lines before the first header form the section with the empty name, whose header is an
// empty line at the start.
bool FindSection(std::string_view text, std::string_view section, Line &header)
{
    if (section.empty()) {
        header = {0, 0, 0};
        return true;
    }
    return ForEachHeader(text, [&](std::string_view name, size_t start, const Line &line) {
        if (!SameName(name, section))
            return false;
        header = {start, line.end, line.next};
        return true;
    });
}

// A line of a section other than a header or a blank line: a key and the position of its '=',
// or npos for a line without one, which names a key that has no value.
struct Entry {
    std::string_view name;
    size_t equals;
};

bool EntryOf(std::string_view content, Entry &entry)
{
    entry.equals = content.find('=');
    entry.name = Trim(content.substr(0, entry.equals));
    return !Trim(content).empty();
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
        if (EntryOf(content, entry)) {
            if (SameName(entry.name, key))
                return true;
            after = line.next;
        }
    }
    return false;
}

// A UTF-8 byte-order mark, as editors write at the start of a file; the platform skips it on
// reading and keeps it on writing.
const std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string_view Mark(std::string_view text)
{
    return text.substr(0, text.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0 ? kUtf8Mark.size() : 0);
}

}  // namespace

bool IniIsUtf16(std::string_view text)
{
    return text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0;
}

bool IniFind(std::string_view text, std::string_view section, std::string_view key, std::string_view &value)
{
    text.remove_prefix(Mark(text).size());
    Line header, line;
    Entry entry;
    size_t after;
    if (!FindSection(text, section, header) || !FindEntry(text, header.next, key, line, entry, after) ||
        entry.equals == std::string_view::npos)
        return false;
    value = Trim(Content(text, line).substr(entry.equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

std::string IniSet(std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    std::string out(Mark(text));
    text.remove_prefix(out.size());
    out.reserve(text.size() + section.size() + key.size() + value.size() + 10);
    Line header;
    if (!FindSection(text, section, header)) {
        out.append(text);
        if (text.size() > 0 && !IsLineEnd(out.back()))
            out += "\r\n";
        out.append("[").append(section).append("]\r\n");
        out.append(key).append("=").append(value).append("\r\n");
        return out;
    }
    Line line;
    Entry entry;
    size_t after;
    if (FindEntry(text, header.next, key, line, entry, after)) {
        size_t end = line.begin + entry.equals + 1;
        if (entry.equals == std::string_view::npos) {
            // A key without a value takes one behind its name.
            end = line.end;
            while (end > line.begin && IsBlank(text[end - 1]))
                --end;
            out.append(text.substr(0, end)).append("=");
        } else {
            out.append(text.substr(0, end));
        }
        out.append(value).append(text.substr(line.end));
        return out;
    }
    // A new key goes after the section's last entry, so blank separators stay put.
    out.append(text.substr(0, after));
    if (after > 0 && !IsLineEnd(text[after - 1]))
        out += "\r\n";
    out.append(key).append("=").append(value).append("\r\n");
    out.append(text.substr(after));
    return out;
}

std::string IniRemoveKey(std::string_view text, std::string_view section, std::string_view key)
{
    Line header, line;
    Entry entry;
    size_t after;
    size_t mark = Mark(text).size();
    std::string_view body = text.substr(mark);
    if (!FindSection(body, section, header) || !FindEntry(body, header.next, key, line, entry, after))
        return std::string(text);
    return std::string(text.substr(0, mark + line.begin)).append(body.substr(line.next));
}

std::string IniRemoveSection(std::string_view text, std::string_view section)
{
    Line header, line;
    size_t end;
    size_t mark = Mark(text).size();
    std::string_view body = text.substr(mark);
    if (!FindSection(body, section, header))
        return std::string(text);
    for (end = header.next; end < body.size(); end = line.next) {
        line = LineAt(body, end);
        if (IsHeader(Content(body, line)))
            break;
    }
    return std::string(text.substr(0, mark + header.begin)).append(body.substr(end));
}

IniSections::IniSections(std::string_view text) : text_(text.substr(Mark(text).size()))
{
    ForEachHeader(text_, [this](std::string_view name, size_t start, const Line &) {
        starts_.emplace(FoldedName(name), start);  // the first header of a name wins
        return false;
    });
}

std::string_view IniSections::From(std::string_view section) const
{
    if (section.empty())
        return text_;
    auto found = starts_.find(FoldedName(section));
    return found == starts_.end() ? std::string_view() : text_.substr(found->second);
}

int IniParseInt(std::string_view value)
{
    // The platform looks at no more than the first 29 characters, and skips control
    // characters and blanks before the number (a quoted value may start with them).
    value = value.substr(0, 29);
    size_t i = 0;
    while (i < value.size() && uint8_t(value[i]) <= ' ')
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    uint32_t base = 10;
    if (i + 1 < value.size() && value[i] == '0') {
        const char prefix = value[i + 1];
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10)
            i += 2;
    }
    uint32_t number = 0;
    for (; i < value.size(); ++i) {
        char c = Fold(value[i]);
        uint32_t digit = c >= '0' && c <= '9'   ? uint32_t(c - '0')
                         : c >= 'a' && c <= 'z' ? uint32_t(c - 'a' + 10)
                                                : 99;
        if (digit >= base)
            break;
        number = number * base + digit;
    }
    return int(negative ? 0u - number : number);
}

}  // namespace hv

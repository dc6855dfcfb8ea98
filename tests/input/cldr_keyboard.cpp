// The CLDR keyboard file read with a small XML scanner of its own: tags, attributes, named
// references and the \u{...} escapes of the keyboard data.
#include "cldr_keyboard.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace cldr {
namespace {

// The standard key positions of a USB keyboard's typing block: usage, ISO position.
struct Position {
    uint8_t usage;
    const char *iso;
};
// The typing block's usages against ISO positions; Enter, Tab and the two usages of the backslash
// key are left out, because Report handles Enter and Tab itself and IsoOf places the backslash key
// per system.
const Position kPositions[] = {
    {0x04, "C01"}, {0x05, "B05"}, {0x06, "B03"}, {0x07, "C03"}, {0x08, "D03"}, {0x09, "C04"}, {0x0A, "C05"},
    {0x0B, "C06"}, {0x0C, "D08"}, {0x0D, "C07"}, {0x0E, "C08"}, {0x0F, "C09"}, {0x10, "B07"}, {0x11, "B06"},
    {0x12, "D09"}, {0x13, "D10"}, {0x14, "D01"}, {0x15, "D04"}, {0x16, "C02"}, {0x17, "D05"}, {0x18, "D07"},
    {0x19, "B04"}, {0x1A, "D02"}, {0x1B, "B02"}, {0x1C, "D06"}, {0x1D, "B01"}, {0x1E, "E01"}, {0x1F, "E02"},
    {0x20, "E03"}, {0x21, "E04"}, {0x22, "E05"}, {0x23, "E06"}, {0x24, "E07"}, {0x25, "E08"}, {0x26, "E09"},
    {0x27, "E10"}, {0x2C, "A03"}, {0x2D, "E11"}, {0x2E, "E12"}, {0x2F, "D11"}, {0x30, "D12"}, {0x33, "C10"}, {0x34, "C11"}, {0x35, "E00"}, {0x36, "B08"}, {0x37, "B09"}, {0x38, "B10"},
    {0x64, "B00"}, {0x87, "B11"}, {0x89, "E13"},
};
// Report types these two itself, as a newline and a tab under any modifiers, and first flushes any
// dead-key text waiting in pending_.
const uint8_t kEnter = 0x28, kTab = 0x2B;
// The backslash key of US boards (0x31) and the key left of Enter on ISO boards (0x32) are one
// key to both systems (Windows scan code 0x2B, Mac key code 42), which Windows files name C12
// and Mac files D13.
const uint8_t kBackslash = 0x31, kNonUsHash = 0x32;

// Report modifier bits 0x01 ... 0x80 as the files name the keys.
const char *const kWindowsModifiers[8] = {"ctrlL", "shiftL", "altL", "", "ctrlR", "shiftR", "altR", ""};
// Windows has no name for the GUI bits 0x08 and 0x80: a report with one of them set puts "" into
// the held list, no modifiers token covers "", and so no keyMap is selected for that report.
const char *const kMacModifiers[8] = {"ctrlL", "shiftL", "optL", "cmdL", "ctrlR", "shiftR", "optR", "cmdR"};

// Leaves out the C0 controls, DEL and the C1 controls U+0080 to U+009F.
bool Printable(char32_t c)
{
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F);
}

// The lead byte alone sets the sequence length, and nothing is checked. For example, C3 A9 gives
// extra 1 and c = 0xC3 & 0x1F = 0x03, then 0x03 << 6 | 0x29 = U+00E9. A sequence cut off by the
// end of the string keeps only the bits it has.
std::u32string FromUtf8(const std::string &s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra ? b & (0x3F >> extra) : b;
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += c;
        i += extra + 1;
    }
    return out;
}

// An attribute value as text: XML's named references first, then the keyboard escapes \u{hex ...}.
std::u32string ValueText(const std::string &raw)
{
    // Only these five names are known; any other reference, numeric ones included, makes at()
    // throw std::out_of_range.
    static const std::map<std::string, char> kNamed = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    std::string xml;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            xml += raw[i];
            continue;
        }
        const size_t end = raw.find(';', i);
        xml += kNamed.at(raw.substr(i + 1, end - i - 1));
        i = end;
    }
    const std::u32string text = FromUtf8(xml);
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, U"\\u{") != 0) {
            out += text[i];
            continue;
        }
        const size_t end = text.find(U'}', i);
        std::istringstream hex(std::string(text.begin() + i + 3, text.begin() + end));
        i = end;
        for (std::string h; hex >> h;)
            out += char32_t(strtoul(h.c_str(), nullptr, 16));
    }
    return out;
}

struct Tag {
    std::string name;  // "/keyMap" for an end tag
    std::map<std::string, std::string> attributes;
};

// Yields the start and end tags in document order and nothing else: text between tags, comments,
// declarations and processing instructions are skipped.
std::vector<Tag> TagsOf(const std::string &xml)
{
    std::vector<Tag> tags;
    for (size_t i = xml.find('<'); i != std::string::npos; i = xml.find('<', i)) {
        if (xml.compare(i, 4, "<!--") == 0) {
            i = xml.find("-->", i) + 3;
            continue;
        }
        const size_t end = xml.find('>', i);
        const std::string body = xml.substr(i + 1, end - i - 1);
        i = end + 1;
        if (body[0] == '?' || body[0] == '!')
            continue;
        Tag tag;
        // The search starts at 1, so an end tag keeps its leading '/' in the name, while the '/'
        // of a self-closing tag ends the name.
        size_t p = body.find_first_of(" \t\r\n/", 1);
        tag.name = body.substr(0, p == std::string::npos ? body.size() : p);
        while (p != std::string::npos) {
            const size_t nameStart = body.find_first_not_of(" \t\r\n/", p);
            if (nameStart == std::string::npos)
                break;
            // An attribute is read as name, '=', then a quoted value; the closing quote is the
            // same character as the opening one, so ' and " both work.
            const size_t eq = body.find('=', nameStart);
            const char quote = body[eq + 1];
            const size_t close = body.find(quote, eq + 2);
            tag.attributes[body.substr(nameStart, eq - nameStart)] = body.substr(eq + 2, close - eq - 2);
            p = close + 1;
        }
        tags.push_back(tag);
    }
    return tags;
}

// A held key by name ("shiftL") against a token of a modifiers list ("shift" takes either side).
bool Covers(const std::string &token, const std::string &key)
{
    // "shift" covers "shiftL" and "shiftR", and "opt" covers "optL", but "ctrlL" covers only
    // "ctrlL".
    return token == key || (token.size() + 1 == key.size() && key.compare(0, token.size(), token) == 0);
}

// Each required token must be covered by a held key, and each held key must be covered by a token,
// required or optional. So "shift+caps?" selects {"shiftL"}, but not {"shiftL", "altR"}.
bool Selects(const std::string &alternative, const std::vector<std::string> &held)
{
    std::vector<std::string> required, optional;
    std::istringstream parts(alternative);
    for (std::string token; std::getline(parts, token, '+');)
        if (token.back() == '?')
            optional.push_back(token.substr(0, token.size() - 1));
        else
            required.push_back(token);
    for (const std::string &r : required)
        if (std::none_of(held.begin(), held.end(), [&](const std::string &k) { return Covers(r, k); }))
            return false;
    for (const std::string &k : held)
        if (std::none_of(required.begin(), required.end(), [&](const std::string &t) { return Covers(t, k); }) &&
            std::none_of(optional.begin(), optional.end(), [&](const std::string &t) { return Covers(t, k); }))
            return false;
    return true;
}

// Returns nullptr for usages outside the typing block, and Report and Typeable skip those.
const char *IsoOf(uint8_t usage, bool mac)
{
    if (usage == kBackslash || usage == kNonUsHash)
        return mac ? "D13" : "C12";
    for (const Position &p : kPositions)
        if (p.usage == usage)
            return p.iso;
    return nullptr;
}

// Looks only in the six key slots, bytes 2 to 7 of an 8-byte report.
bool Holds(const uint8_t *report, uint8_t usage)
{
    return std::find(report + 2, report + 8, usage) != report + 8;
}

}  // namespace

// keyMaps_ follows file order. A map tag seen before any keyMap is ignored, and a later map for
// the same ISO position replaces an earlier one. If the file cannot be read there is no content,
// so the keyboard has no maps. A map or transform tag without "to" or "from" makes at() throw.
Keyboard::Keyboard(const std::string &path, bool mac) : mac_(mac)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    for (const Tag &tag : TagsOf(content.str())) {
        if (tag.name == "keyMap") {
            KeyMap keyMap;
            auto modifiers = tag.attributes.find("modifiers");
            // A keyMap without a modifiers attribute is chosen by MapFor only when nothing is
            // held.
            keyMap.any = modifiers == tag.attributes.end();
            if (!keyMap.any)
                keyMap.modifiers = modifiers->second;
            keyMaps_.push_back(keyMap);
        } else if (tag.name == "map" && tag.attributes.count("iso") && !keyMaps_.empty()) {
            auto transform = tag.attributes.find("transform");
            keyMaps_.back().keys[tag.attributes.at("iso")] =
                Output{ValueText(tag.attributes.at("to")), transform == tag.attributes.end() || transform->second != "no"};
        } else if (tag.name == "transform") {
            transforms_.emplace(ValueText(tag.attributes.at("from")), ValueText(tag.attributes.at("to")));
        }
    }
}

// The first keyMap in file order that matches wins. Its modifiers attribute is a list of
// alternatives separated by whitespace.
const Keyboard::KeyMap *Keyboard::MapFor(const std::vector<std::string> &held) const
{
    for (const KeyMap &keyMap : keyMaps_) {
        if (keyMap.any) {
            if (held.empty())
                return &keyMap;
            continue;
        }
        std::istringstream alternatives(keyMap.modifiers);
        for (std::string alternative; alternatives >> alternative;)
            if (Selects(alternative, held))
                return &keyMap;
    }
    return nullptr;
}

// Keys of the ordered map that start with typed come right after typed, so it is enough to check
// the upper_bound key. With "^a"→"â" in transforms_, "^" finds "^a" next and waits in pending_;
// then "a" makes "^a", an exact match, and types "â", while "x" would make "^x" and type it as is.
void Keyboard::Type(const Output &output)
{
    std::u32string typed = pending_ + output.to;
    pending_.clear();
    // An output marked transform="no" flushes any pending text raw, along with itself.
    if (!output.transform) {
        text += typed;
        return;
    }
    auto exact = transforms_.find(typed);
    if (exact != transforms_.end()) {
        text += exact->second;
        return;
    }
    auto next = transforms_.upper_bound(typed);
    if (next != transforms_.end() && next->first.compare(0, typed.size(), typed) == 0)
        pending_ = typed;
    else
        text += typed;
}

// Only usages that were not down in the previous report type anything. A key held over several
// reports types once, and a repeated identical report types nothing. last_ is updated after all
// six slots are read.
void Keyboard::Report(const uint8_t *report)
{
    const char *const *names = mac_ ? kMacModifiers : kWindowsModifiers;
    std::vector<std::string> held;
    for (int bit = 0; bit < 8; ++bit)
        if (report[0] >> bit & 1)
            held.push_back(names[bit]);
    for (int i = 2; i < 8; ++i) {
        const uint8_t usage = report[i];
        if (!usage || Holds(last_, usage))
            continue;
        if (usage == kEnter || usage == kTab) {
            text += pending_ + (usage == kEnter ? U'\n' : U'\t');
            pending_.clear();
            continue;
        }
        const char *iso = IsoOf(usage, mac_);
        const KeyMap *keyMap = MapFor(held);
        if (!iso || !keyMap)
            continue;
        auto key = keyMap->keys.find(iso);
        if (key != keyMap->keys.end())
            Type(key->second);
    }
    std::copy(report, report + 8, last_);
}

// The levels tried are the ones that produce text: on Windows shift and right Alt only, and on a
// Mac option mixed with shift on either side.
std::set<char32_t> Keyboard::Typeable() const
{
    const std::vector<std::vector<std::string>> levels =
        mac_ ? std::vector<std::vector<std::string>>{{}, {"shiftL"}, {"shiftR"}, {"optL"}, {"optR"}, {"optL", "shiftL"},
                                                     {"optR", "shiftR"}, {"optL", "shiftR"}, {"optR", "shiftL"}}
             : std::vector<std::vector<std::string>>{{}, {"shiftL"}, {"shiftR"}, {"altR"}, {"altR", "shiftL"}, {"altR", "shiftR"}};
    std::set<char32_t> found;
    std::vector<Output> outputs;
    for (const auto &held : levels)
        if (const KeyMap *keyMap = MapFor(held))
            for (size_t i = 0; i <= sizeof kPositions / sizeof kPositions[0]; ++i) {
                const uint8_t usage = i < sizeof kPositions / sizeof kPositions[0] ? kPositions[i].usage : kNonUsHash;
                auto key = keyMap->keys.find(IsoOf(usage, mac_));
                if (key != keyMap->keys.end() && key->second.to.size() == 1)
                    outputs.push_back(key->second);
            }
    // An output that starts a longer transform is a dead key: it counts only through the single
    // printable character its transform makes with a base key that is not itself a dead key.
    auto leads = [&](const Output &o) {
        auto next = transforms_.upper_bound(o.to);
        return o.transform && next != transforms_.end() && next->first.size() > 1 && next->first[0] == o.to[0];
    };
    for (const Output &o : outputs)
        if (!leads(o) && Printable(o.to[0]))
            found.insert(o.to[0]);
    for (const Output &dead : outputs)
        if (leads(dead))
            for (const Output &base : outputs) {
                if (leads(base))
                    continue;
                auto t = transforms_.find(dead.to + base.to);
                if (t != transforms_.end() && t->second.size() == 1 && Printable(t->second[0]))
                    found.insert(t->second[0]);
            }
    return found;
}

// Counts every character of every output and transform result, at any modifier level, printable or
// not, multi-character outputs included.
std::set<char32_t> Keyboard::Mentioned() const
{
    std::set<char32_t> found;
    for (const KeyMap &keyMap : keyMaps_)
        for (const auto &key : keyMap.keys)
            found.insert(key.second.to.begin(), key.second.to.end());
    for (const auto &t : transforms_)
        found.insert(t.second.begin(), t.second.end());
    return found;
}

// Compares only the unshifted level and the left-shift level: the same ISO positions with the same
// text. Transform flags and transforms_ are not compared, and a keyboard without a map for either
// level never matches.
bool Keyboard::SameKeys(const Keyboard &other) const
{
    for (const std::vector<std::string> &held : {std::vector<std::string>{}, std::vector<std::string>{"shiftL"}}) {
        const KeyMap *mine = MapFor(held), *theirs = other.MapFor(held);
        if (!mine || !theirs || mine->keys.size() != theirs->keys.size())
            return false;
        for (const auto &key : mine->keys) {
            auto match = theirs->keys.find(key.first);
            if (match == theirs->keys.end() || match->second.to != key.second.to)
                return false;
        }
    }
    return true;
}

}  // namespace cldr

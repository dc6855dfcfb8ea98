// The target layout typed text goes through: the character table for "us", a table of the
// target system's layout otherwise.
#include "layout_tables.h"
#include "platform.h"
#include "key_tables.h"
#include "target_layout.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

namespace {

const char kUs[] = "us";
const uint8_t kUsageEnter = 0x28;
const uint8_t kUsageTab = 0x2B;

const char *const kOsNames[] = {"windows", "macos", "linux"};
const LayoutFamily *const kFamilies[] = {&kWindowsLayouts, &kMacLayouts, &kLinuxLayouts};

TargetOs g_targetOs = TargetOs::Windows;
// nullptr: "us", the character table.
const LayoutTable *g_targetLayout = nullptr;

bool SameName(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

const LayoutEntry *Find(const LayoutTable &layout, char32_t c)
{
    const LayoutEntry *end = layout.entries + layout.count;
    const LayoutEntry *e = std::lower_bound(layout.entries, end, c,
                                            [](const LayoutEntry &entry, char32_t value) { return entry.character < value; });
    return e != end && e->character == c ? e : nullptr;
}

// The strokes of one character of a layout (nullptr: the character table); none when it has
// no keys for it. Line breaks are handled by the caller.
bool AddCharacter(const LayoutTable *layout, char32_t c, std::vector<TypedKey> &strokes)
{
    if (c == '\t') {
        strokes.push_back(TypedKey{0, kUsageTab});
        return true;
    }
    if (!layout) {
        TypedKey key = c < 0x80 ? TypedKeyOf(char(c)) : TypedKey{};
        if (key.usage)
            strokes.push_back(key);
        return key.usage != 0;
    }
    const LayoutEntry *entry = Find(*layout, c);
    if (!entry)
        return false;
    if (entry->dead.usage) {
        TypedKey dead = entry->dead;
        dead.leads = true;
        strokes.push_back(dead);
    }
    strokes.push_back(entry->key);
    return true;
}

// Strokes for every character; CR, LF and CR LF are each one Enter. Returns the characters
// that have no keys, each given a stroke without a key when keepPlace is set.
uint32_t AddStrokes(const LayoutTable *layout, const std::u32string &chars, bool keepPlace,
                    std::vector<TypedKey> &strokes)
{
    uint32_t missing = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n')
            continue;
        if (c == '\r' || c == '\n') {
            strokes.push_back(TypedKey{0, kUsageEnter});
        } else if (!AddCharacter(layout, c, strokes)) {
            ++missing;
            if (keepPlace)
                strokes.push_back(TypedKey{});
        }
    }
    return missing;
}

// A layout of an operating system by name: nullptr for "us", the character table.
bool FindLayout(TargetOs os, const char *name, const LayoutTable **layout)
{
    *layout = nullptr;
    if (SameName(name, kUs))
        return true;
    const LayoutFamily &family = *kFamilies[size_t(os)];
    for (size_t i = 0; i < family.count; ++i)
        if (SameName(name, family.tables[i]->name)) {
            *layout = family.tables[i];
            return true;
        }
    return false;
}

// The characters of text that typed says no to, each once, in the order they first appear.
template <typename Typed>
std::u32string Untypeable(const std::u32string &text, Typed typed)
{
    std::u32string missing;
    std::unordered_set<char32_t> seen;
    for (char32_t c : text)
        if (seen.insert(c).second && !typed(c))
            missing += c;
    return missing;
}

bool Typed(char32_t c, bool lineBreaks)
{
    std::vector<TypedKey> strokes;
    return (lineBreaks && (c == '\r' || c == '\n')) || AddCharacter(g_targetLayout, c, strokes);
}

}  // namespace

const char *TargetOsName(TargetOs os)
{
    return kOsNames[size_t(os)];
}

bool TargetOsOfName(const char *name, TargetOs *os)
{
    for (size_t i = 0; i < sizeof kOsNames / sizeof kOsNames[0]; ++i)
        if (SameName(name, kOsNames[i])) {
            *os = TargetOs(i);
            return true;
        }
    return false;
}

const char *TargetLayoutName(TargetOs os, size_t index)
{
    if (index == 0)
        return kUs;
    const LayoutFamily &family = *kFamilies[size_t(os)];
    return index <= family.count ? family.tables[index - 1]->name : nullptr;
}

const char *TargetLayoutDescription(TargetOs os, const char *layout)
{
    const LayoutTable *table = nullptr;
    if (!FindLayout(os, layout, &table))
        return nullptr;
    return table ? table->description : "US";
}

bool SelectTarget(TargetOs os, const char *layout)
{
    const LayoutTable *table = nullptr;
    if (!FindLayout(os, layout, &table))
        return false;
    g_targetOs = os;
    g_targetLayout = table;
    return true;
}

bool SelectTargetLayout(const char *name)
{
    return SelectTarget(g_targetOs, name);
}

TargetOs CurrentTargetOs()
{
    return g_targetOs;
}

const char *CurrentTargetLayout()
{
    return g_targetLayout ? g_targetLayout->name : kUs;
}

std::vector<TypedKey> TypedStrokes(const char *text)
{
    std::vector<TypedKey> strokes;
    if (g_targetLayout)
        AddStrokes(g_targetLayout, hv::CodePointsOfText(text), true, strokes);
    else
        for (const char *c = text; *c; ++c)
            strokes.push_back(TypedKeyOf(*c));
    strokes.push_back(TypedKey{});
    return strokes;
}

std::vector<TypedKey> TypedStrokesOfCodePoints(const std::u32string &text, uint32_t *skipped)
{
    std::vector<TypedKey> strokes;
    *skipped = AddStrokes(g_targetLayout, text, false, strokes);
    return strokes;
}

std::u32string UntypeableCharacters(const std::u32string &text)
{
    return Untypeable(text, [](char32_t c) { return Typed(c, true); });
}

std::vector<size_t> UntypeableKeycodePlaces(const char *text)
{
    // TypedStrokes gives "us" the character table's own bytes, where a line break has no key.
    const bool lineBreaks = g_targetLayout != nullptr;
    const std::u32string characters = hv::CodePointsOfText(text);
    std::vector<size_t> places;
    for (size_t i = 0; i < characters.size(); ++i)
        if (!Typed(characters[i], lineBreaks))
            places.push_back(i + 1);
    return places;
}

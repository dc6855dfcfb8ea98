// Characters and places named in a message: the first few, then how many more.
#include "target_layout.h"

#include <cstdio>

namespace {

// Enough to recognise the text by, short enough for a message box.
const size_t kListed = 5;

// Characters that show nothing, or nothing a reader can tell apart, by themselves.
bool Invisible(char32_t c)
{
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0);
}

void AppendUtf8(char32_t c, std::string &out)
{
    if (c < 0x80) {
        out += char(c);
        return;
    }
    const int extra = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    const unsigned lead[] = {0, 0xC0, 0xE0, 0xF0};
    out += char(lead[extra] | (c >> (6 * extra)));
    for (int i = extra - 1; i >= 0; --i)
        out += char(0x80 | ((c >> (6 * i)) & 0x3F));
}

// " and N more" past the listed ones.
std::string More(size_t count)
{
    return count > kListed ? " and " + std::to_string(count - kListed) + " more" : "";
}

}  // namespace

std::string CharacterList(const std::u32string &characters)
{
    std::string list;
    for (size_t i = 0; i < characters.size() && i < kListed; ++i) {
        const char32_t c = characters[i];
        if (i > 0)
            list += ", ";
        char code[16];
        snprintf(code, sizeof code, "U+%04X", unsigned(c));
        if (Invisible(c)) {
            list += code;
        } else {
            AppendUtf8(c, list);
            list += std::string(" (") + code + ")";
        }
    }
    return list + More(characters.size());
}

std::string PlaceList(const std::vector<size_t> &places)
{
    std::string list;
    for (size_t i = 0; i < places.size() && i < kListed; ++i)
        list += (i > 0 ? ", " : "") + std::to_string(places[i]);
    return list + More(places.size());
}

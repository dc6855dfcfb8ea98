// Typed text judged from outside: the reports sent on the simulated TEV are decoded by the layout's
// own XKB keymap (libxkbcommon over xkb-data, with the Compose table's dead keys), never by our tables.
#include "code_point_text.h"
#include "input_fixture.h"
#include "key_tables.h"
#include "target_layout.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using inputtest::Hex;

// USB keyboard usages as Linux numbers their keys (the kernel's HID input table); XKB key codes
// are these plus 8.
struct UsageKey {
    // Usage byte as it appears in a keyboard report's key slots.
    uint8_t usage;
    int key;
};
// KeyOf scans this table from the top, so each usage must appear once; 0x31 and 0x32 both land on
// KEY_BACKSLASH, so Repertoire reads that key twice, and the set in Repertoire drops the repeat.
const UsageKey kUsageKeys[] = {
    {0x04, KEY_A}, {0x05, KEY_B}, {0x06, KEY_C}, {0x07, KEY_D}, {0x08, KEY_E}, {0x09, KEY_F},
    {0x0A, KEY_G}, {0x0B, KEY_H}, {0x0C, KEY_I}, {0x0D, KEY_J}, {0x0E, KEY_K}, {0x0F, KEY_L},
    {0x10, KEY_M}, {0x11, KEY_N}, {0x12, KEY_O}, {0x13, KEY_P}, {0x14, KEY_Q}, {0x15, KEY_R},
    {0x16, KEY_S}, {0x17, KEY_T}, {0x18, KEY_U}, {0x19, KEY_V}, {0x1A, KEY_W}, {0x1B, KEY_X},
    {0x1C, KEY_Y}, {0x1D, KEY_Z}, {0x1E, KEY_1}, {0x1F, KEY_2}, {0x20, KEY_3}, {0x21, KEY_4},
    {0x22, KEY_5}, {0x23, KEY_6}, {0x24, KEY_7}, {0x25, KEY_8}, {0x26, KEY_9}, {0x27, KEY_0},
    {0x28, KEY_ENTER}, {0x2B, KEY_TAB}, {0x2C, KEY_SPACE}, {0x2D, KEY_MINUS}, {0x2E, KEY_EQUAL},
    {0x2F, KEY_LEFTBRACE}, {0x30, KEY_RIGHTBRACE}, {0x31, KEY_BACKSLASH}, {0x32, KEY_BACKSLASH},
    {0x33, KEY_SEMICOLON}, {0x34, KEY_APOSTROPHE}, {0x35, KEY_GRAVE}, {0x36, KEY_COMMA}, {0x37, KEY_DOT},
    {0x38, KEY_SLASH}, {0x64, KEY_102ND}, {0x87, KEY_RO}, {0x89, KEY_YEN},
};
// Report modifier bits 0x01, 0x02 ... 0x80.
const int kModifierKeys[8] = {KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_LEFTALT,  KEY_LEFTMETA,
                              KEY_RIGHTCTRL, KEY_RIGHTSHIFT, KEY_RIGHTALT, KEY_RIGHTMETA};
// Bits index kModifierKeys: 0x02 is bit 1, KEY_LEFTSHIFT, 0x40 is bit 6, KEY_RIGHTALT, and 0x42
// holds both, giving the four levels Repertoire reads.
const uint8_t kLevelModifiers[] = {0x00, 0x02, 0x40, 0x42};  // none, Shift, AltGr, both

// Leaves out the C0 controls, DEL and the C1 controls, so tab and line breaks never enter a
// repertoire and OneCharacter's 0 is rejected too.
bool Printable(char32_t c)
{
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F);
}

// Plain UTF-8 encoding with no check of range or surrogates, so callers keep surrogates out; for
// example U+20AC gives E2 82 AC: 0x20AC >> 12 is 2, (0x20AC >> 6) & 0x3F is 0x02, and 0x20AC &
// 0x3F is 0x2C.
std::string Utf8(const std::u32string &text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes UTF-8 and returns the code point only when the text holds exactly one; an empty or
// longer result gives 0.
char32_t OneCharacter(const char *utf8)
{
    std::u32string text;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8); *p;) {
        // The lead byte sets the continuation count, and the mask 0x3F >> extra keeps its payload:
        // for C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 is 0xE9.
        int extra = *p < 0x80 ? 0 : *p < 0xE0 ? 1 : *p < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? *p : *p & (0x3F >> extra);
        ++p;
        // A continuation byte cut short by the terminator ends the loop rather than reading past
        // it.
        for (int k = 0; k < extra && *p; ++k, ++p)
            c = c << 6 | (*p & 0x3F);
        text += c;
    }
    return text.size() == 1 ? text[0] : 0;
}

// The target as a Linux desktop with this XKB layout sees it: key events from reports, the
// keymap's state and the Compose table, characters out.
class XkbTarget {
public:
    // A layout by our name: "ch-fr" is the layout ch, its variant fr.
    explicit XkbTarget(const std::string &name)
    {
        // With no dash, substr(0, npos) takes the whole name and the variant stays empty.
        const size_t dash = name.find('-');
        const std::string layout = name.substr(0, dash), variant = dash == std::string::npos ? "" : name.substr(dash + 1);
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_rule_names names = {"evdev", "pc105", layout.c_str(), variant.c_str(), nullptr};
        keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        // One Compose table from the en_US.UTF-8 locale serves every layout; the dead-key results
        // come from it, not from the layout.
        compose_ = xkb_compose_table_new_from_locale(context_, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
        // State objects are made only for what compiled; Ready reports whether both exist before
        // any test uses them.
        if (keymap_)
            state_ = xkb_state_new(keymap_);
        if (compose_)
            composing_ = xkb_compose_state_new(compose_, XKB_COMPOSE_STATE_NO_FLAGS);
    }
    ~XkbTarget()
    {
        xkb_compose_state_unref(composing_);
        xkb_compose_table_unref(compose_);
        xkb_state_unref(state_);
        xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    // The object owns the xkb handles that the destructor unrefs, so a copy would release them
    // twice.
    XkbTarget(const XkbTarget &) = delete;
    XkbTarget &operator=(const XkbTarget &) = delete;

    bool Ready() const { return state_ && composing_; }

    // Takes the next keyboard report: modifiers first, then keys let go, then keys pressed.
    void Report(const uint8_t *report)
    {
        // Only modifier bits that changed since the last report become key events, and they go
        // first, so a report adding Shift and a letter together reads as the shifted character.
        for (int bit = 0; bit < 8; ++bit)
            if ((report[0] ^ last_[0]) >> bit & 1)
                Key(kModifierKeys[bit], report[0] >> bit & 1);
        // Releases go before presses, so a report that swaps one key for another leaves no moment
        // with both held.
        for (int i = 2; i < 8; ++i)
            if (last_[i] && !Holds(report, last_[i]))
                Key(KeyOf(last_[i]), false);
        for (int i = 2; i < 8; ++i)
            if (report[i] && !Holds(last_, report[i]))
                Key(KeyOf(report[i]), true);
        // The next report is compared with this copy; it starts all zero, meaning nothing held.
        std::copy(report, report + 8, last_);
    }

    // Every printable character the layout gives on these keys with Shift and AltGr, directly
    // or after one of its dead keys, in ascending order.
    std::u32string Repertoire()
    {
        // A set, so the result comes out unique and ascending, the same order TypedOn sends it in.
        std::set<char32_t> found;
        std::vector<xkb_keysym_t> deadKeys, bases;
        for (const UsageKey &k : kUsageKeys) {
            // Enter and Tab are skipped so they join neither the bases nor the dead-key pairs.
            if (k.key == KEY_ENTER || k.key == KEY_TAB)
                continue;
            for (uint8_t modifiers : kLevelModifiers) {
                // A fresh state for each key and level, so modifiers pressed for one reading never
                // leak into the next; evdev key numbers become XKB codes by adding 8.
                xkb_state *state = xkb_state_new(keymap_);
                for (int bit = 0; bit < 8; ++bit)
                    if (modifiers >> bit & 1)
                        xkb_state_update_key(state, kModifierKeys[bit] + 8, XKB_KEY_DOWN);
                xkb_keysym_t sym = xkb_state_key_get_one_sym(state, k.key + 8);
                char32_t c = xkb_state_key_get_utf32(state, k.key + 8);
                xkb_state_unref(state);
                char name[64];
                xkb_keysym_get_name(sym, name, sizeof name);
                // A dead key is recognised by its keysym name; its own character is not counted,
                // only what it composes with a base.
                if (std::string(name).compare(0, 5, "dead_") == 0) {
                    deadKeys.push_back(sym);
                } else if (Printable(c)) {
                    found.insert(c);
                    bases.push_back(sym);
                }
            }
        }
        // Every dead key is tried with every base symbol, and only a finished composition of one
        // printable character is added.
        for (xkb_keysym_t dead : deadKeys)
            for (xkb_keysym_t base : bases) {
                xkb_compose_state_reset(composing_);
                xkb_compose_state_feed(composing_, dead);
                xkb_compose_state_feed(composing_, base);
                if (xkb_compose_state_get_status(composing_) != XKB_COMPOSE_COMPOSED)
                    continue;
                char utf8[64];
                xkb_compose_state_get_utf8(composing_, utf8, sizeof utf8);
                char32_t c = OneCharacter(utf8);
                if (Printable(c))
                    found.insert(c);
            }
        // Leaves the compose state empty, so that Report starts typing from a clean state.
        xkb_compose_state_reset(composing_);
        return std::u32string(found.begin(), found.end());
    }

    std::u32string text;  // what the target received; U+FFFD where a dead key led nowhere

private:
    static bool Holds(const uint8_t *report, uint8_t usage)
    {
        for (int i = 2; i < 8; ++i)
            if (report[i] == usage)
                return true;
        return false;
    }
    // An unknown usage fails the test but still returns a key, so the rest of the report is read.
    static int KeyOf(uint8_t usage)
    {
        for (const UsageKey &k : kUsageKeys)
            if (k.usage == usage)
                return k.key;
        ADD_FAILURE() << "a usage the judge does not know: " << int(usage);
        return KEY_RESERVED;
    }
    // Only a press of a non-modifier produces text; the symbol is read before the key's own state
    // update, so it reflects the modifiers already held.
    void Key(int key, bool down)
    {
        xkb_keycode_t code = xkb_keycode_t(key + 8);
        if (down && !IsModifier(key)) {
            xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, code);
            xkb_compose_state_feed(composing_, sym);
            switch (xkb_compose_state_get_status(composing_)) {
            case XKB_COMPOSE_COMPOSED: {
                char utf8[64];
                xkb_compose_state_get_utf8(composing_, utf8, sizeof utf8);
                text += OneCharacter(utf8);
                xkb_compose_state_reset(composing_);
                break;
            }
            // A dead key followed by something it does not compose with leaves U+FFFD, so the lost
            // character shows up as a mismatch.
            case XKB_COMPOSE_CANCELLED:
                text += U'\ufffd';
                xkb_compose_state_reset(composing_);
                break;
            case XKB_COMPOSE_NOTHING:
                // CR becomes LF, so an Enter reads back as "\n": the case "a\r\nb\rc\n" is
                // expected back as "a\nb\nc\n".
                if (char32_t c = xkb_state_key_get_utf32(state_, code))
                    text += c == U'\r' ? U'\n' : c;
                break;
            // A dead key was taken; the text waits for the next key.
            case XKB_COMPOSE_COMPOSING:
                break;
            }
        }
        // The state update comes last, after the symbol was read with the earlier modifiers.
        xkb_state_update_key(state_, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    }
    static bool IsModifier(int key)
    {
        for (int m : kModifierKeys)
            if (m == key)
                return true;
        return false;
    }

    xkb_context *context_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
    xkb_compose_table *compose_ = nullptr;
    xkb_state *state_ = nullptr;
    xkb_compose_state *composing_ = nullptr;
    uint8_t last_[8] = {};
};

class LayoutRoundTrip : public inputtest::ControllerTest {
protected:
    void TearDown() override
    {
        SelectTarget(TargetOs::Windows, "us");
        ControllerTest::TearDown();
    }
    // Types text and has the layout's keymap read every report the simulator received.
    std::u32string TypedOn(XkbTarget &target, const std::u32string &text)
    {
        // Clears the record so only this text's reports are read; target.text still grows across
        // calls, so each target is used for one text.
        sim->record = tevsim::Record();
        EXPECT_EQ(1, controller.TypeText(Utf8(text).c_str()));
        // Only keyboard packets, type 0x0E; skipping that first byte leaves the modifier byte at
        // report[0] and the keys at 2 to 7.
        for (size_t i : tevsim::writes_of(0x0E))
            target.Report(tevsim::request_of(i).data() + 1);
        return target.text;
    }
};

// Every character a layout can type, and every other character from U+0020 to U+2FFF among
// them, typed in one text: the target reads back exactly the layout's characters, in order.
TEST_F(LayoutRoundTrip, EveryCharacterOfEveryLayoutComesBack)
{
    // The layout list ends where TargetLayoutName returns null.
    for (size_t n = 0; const char *layout = TargetLayoutName(TargetOs::Linux, n); ++n) {
        ASSERT_TRUE(SelectTarget(TargetOs::Linux, layout));
        XkbTarget target(layout);
        ASSERT_TRUE(target.Ready()) << layout << ": no keymap or Compose table";
        const std::u32string repertoire = target.Repertoire();
        std::set<char32_t> all(repertoire.begin(), repertoire.end());
        // Adds every printable non-surrogate code point below U+3000; the ones the layout cannot
        // type must be skipped, so the text read back should equal the repertoire exactly.
        for (char32_t c = 0x20; c < 0x3000; ++c)
            if (Printable(c) && !(c >= 0xD800 && c < 0xE000))
                all.insert(c);
        const std::u32string back = TypedOn(target, std::u32string(all.begin(), all.end()));

        size_t mismatches = 0;
        std::u32string missing, extra;
        std::set<char32_t> typed(back.begin(), back.end());
        for (char32_t c : repertoire)
            if (!typed.count(c))
                missing += c;
        std::set<char32_t> wanted(repertoire.begin(), repertoire.end());
        for (char32_t c : back)
            if (!wanted.count(c))
                extra += c;
        // Compared position by position, so one missing character counts again at every later
        // position.
        for (size_t i = 0; i < std::max(back.size(), repertoire.size()); ++i)
            if (i >= back.size() || i >= repertoire.size() || back[i] != repertoire[i])
                ++mismatches;
        printf("%s: %zu characters typed and read back, %zu mismatches\n", layout, repertoire.size(), mismatches);
        EXPECT_EQ(0u, mismatches) << layout << "\n missing:" << Hex(missing) << "\n not of the layout:" << Hex(extra);
        // A keymap that failed quietly would judge nothing.
        EXPECT_GE(repertoire.size(), 95u) << layout;
    }
}

// Line breaks, tabs and characters a layout lacks, read back by the keymap.
TEST_F(LayoutRoundTrip, LineBreaksAndTabsAreKeys)
{
    struct Case {
        const char *layout;
        std::u32string text, back;
    } cases[] = {
        {"de", U"a\r\nb\rc\nd\te", U"a\nb\nc\nd\te"},
        {"fr", U"\u00e0 la ligne\n\u00e9t\u00e9", U"\u00e0 la ligne\n\u00e9t\u00e9"},
        {"jp", U"\u00e9@\u00a5\\", U"@\\"},
        {"gb", U"\u0416\u00a3#~", U"\u00a3#~"},
    };
    // In each case, back holds only what the keymap should read, with the characters the layout
    // lacks dropped and the line breaks turned into "\n".
    for (const Case &c : cases) {
        ASSERT_TRUE(SelectTarget(TargetOs::Linux, c.layout));
        XkbTarget target(c.layout);
        ASSERT_TRUE(target.Ready()) << c.layout;
        EXPECT_EQ(Hex(c.back), Hex(TypedOn(target, c.text))) << c.layout;
    }
}

}  // namespace

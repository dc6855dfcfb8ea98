// Typed text judged from outside for Windows and macOS targets: the reports sent on the simulated
// TEV are decoded by the layout's own CLDR file, read by the tests' own reader, never by our tables.
#include "cldr_keyboard.h"
#include "code_point_text.h"
#include "input_fixture.h"
#include "target_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

using inputtest::Hex;

// Each layout name of ours and the CLDR file that defines it; "us" is the character table,
// judged by the US file.
struct Layout {
    const char *name, *windows, *mac;
};
const Layout kLayouts[] = {
    {"us", "en-t-k0-windows", "en-t-k0-osx"},
    {"gb", "en-GB-t-k0-windows", "en-GB-t-k0-osx"},
    {"de", "de-t-k0-windows", "de-t-k0-osx"},
    {"fr", "fr-t-k0-windows", "fr-t-k0-osx"},
    {"es", "es-t-k0-windows", "es-t-k0-osx"},
    {"it", "it-t-k0-windows", "it-t-k0-osx"},
    {"jp", nullptr, nullptr},
    {"be", "fr-BE-t-k0-windows", "fr-BE-t-k0-osx"},
    {"br", "pt-t-k0-windows", "pt-t-k0-osx"},
    {"ca", "fr-CA-t-k0-windows", "fr-CA-t-k0-osx"},
    {"ch", "de-CH-t-k0-windows", "de-CH-t-k0-osx"},
    {"ch-fr", "fr-CH-t-k0-windows", "fr-CH-t-k0-osx"},
    {"cz", "cs-t-k0-windows", "cs-t-k0-osx"},
    {"dk", "da-t-k0-windows", "da-t-k0-osx"},
    {"fi", "fi-t-k0-windows", "fi-t-k0-osx"},
    {"hu", "hu-t-k0-windows", "hu-t-k0-osx"},
    {"latam", "es-419-t-k0-windows", nullptr},
    {"nl", "nl-t-k0-windows", "nl-t-k0-osx"},
    {"no", "nb-t-k0-windows", "nb-t-k0-osx"},
    {"pl", "pl-t-k0-windows", "pl-t-k0-osx"},
    {"pl-programmers", "pl-t-k0-windows-extended", nullptr},
    {"pt", "pt-PT-t-k0-windows", "pt-PT-t-k0-osx"},
    {"ru", "ru-t-k0-windows", "ru-t-k0-osx"},
    {"se", "sv-t-k0-windows", "sv-t-k0-osx"},
    {"tr", "tr-t-k0-windows", "tr-t-k0-osx"},
    {"us-intl", "en-t-k0-windows-intl", nullptr},
};

std::string PathOf(const char *file, bool mac)
{
    return std::string(VISTREL_CLDR_DIR) + (mac ? "/osx/" : "/windows/") + file + ".xml";
}

// The keyboard of a Japanese Windows machine (106/109 keys, input method off) as its key caps
// show it: usage, character, shifted character (0: none).
struct JisKey {
    uint8_t usage;
    char plain, shifted;
};
const JisKey kJisKeys[] = {
    {0x1E, '1', '!'}, {0x1F, '2', '"'}, {0x20, '3', '#'}, {0x21, '4', '$'}, {0x22, '5', '%'}, {0x23, '6', '&'},
    {0x24, '7', '\''}, {0x25, '8', '('}, {0x26, '9', ')'}, {0x27, '0', 0}, {0x2D, '-', '='}, {0x2E, '^', '~'},
    {0x89, '\\', '|'}, {0x2F, '@', '`'}, {0x30, '[', '{'}, {0x33, ';', '+'}, {0x34, ':', '*'}, {0x32, ']', '}'},
    {0x36, ',', '<'}, {0x37, '.', '>'}, {0x38, '/', '?'}, {0x87, '\\', '_'}, {0x2C, ' ', ' '},
};

class JisTarget {
public:
    void Report(const uint8_t *report)
    {
        const bool shift = report[0] & 0x22;
        for (int i = 2; i < 8; ++i) {
            const uint8_t usage = report[i];
            if (!usage || std::find(last_ + 2, last_ + 8, usage) != last_ + 8)
                continue;
            if (usage >= 0x04 && usage <= 0x1D)
                text += char32_t((shift ? 'A' : 'a') + usage - 0x04);
            else if (usage == 0x28)
                text += U'\n';
            for (const JisKey &k : kJisKeys)
                if (k.usage == usage && (shift ? k.shifted : k.plain))
                    text += char32_t(shift ? k.shifted : k.plain);
        }
        std::copy(report, report + 8, last_);
    }
    std::u32string text;

private:
    uint8_t last_[8] = {};
};

// Characters a file has that no typed text reaches: a dead key with no transform that types it
// alone (Windows ch-fr and cz), or a key only with Caps Lock or Command (macOS).
struct Unreachable {
    bool mac;
    const char *layout;
    std::u32string text;
};
const Unreachable kUnreachable[] = {
    {false, "ch-fr", U"\u00a8"},
    {false, "cz", U"\u02d9"},
    {true, "it", U"\u00b8\u02c7\u02db\u2039\u203a"},
    {true, "ca", U"\u00b8\u2018"},
    {true, "ch", U"\u00d3\u201e\u203a"},
    {true, "ch-fr", U"\u00d3\u201e\u203a"},
    {true, "hu", U"\u0100\u0101\u010e\u010f\u0112\u0113\u0116\u0117\u0118\u0123\u012f\u013a\u013d\u013e\u0143"
                 U"\u0146\u015a\u016b\u016f\u2018\u201c\u2264\u2265\u25ca"},
    {true, "pl", U"\u0151"},
    // The Latin letters of the Russian Mac layout are on its Command levels.
    {true, "ru", U"ABCDEFGHIJKLMNOPQRSTUVWXYZ\\abcdefghijklmnopqrstuvwxyz"},
    {true, "tr", U"\u02d8\u201a"},
};

bool Printable(char32_t c)
{
    return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F) && !(c >= 0xD800 && c < 0xE000);
}

class CldrRoundTrip : public inputtest::ControllerTest {
protected:
    void TearDown() override
    {
        SelectTarget(TargetOs::Windows, "us");
        ControllerTest::TearDown();
    }
    // Types the text as code points and has the target read every report the simulator received.
    template <typename Target>
    std::u32string TypedOn(Target &target, const std::u32string &text, uint32_t *skipped)
    {
        sim->record = tevsim::Record();
        EXPECT_EQ(1, controller.TypeCodePoints(text, skipped));
        for (size_t i : tevsim::writes_of(0x0E))
            target.Report(tevsim::request_of(i).data() + 1);
        return target.text;
    }
};

// Every character a layout's file gives, and every other character from U+0020 to U+2FFF among
// them, typed in one text: the target reads back exactly the layout's characters, in order, and
// what does not come back is exactly what the file has nowhere.
TEST_F(CldrRoundTrip, EveryCharacterOfEveryLayoutComesBack)
{
    for (bool mac : {false, true}) {
        const TargetOs os = mac ? TargetOs::MacOs : TargetOs::Windows;
        size_t judged = 0;
        for (const Layout &layout : kLayouts) {
            const char *file = mac ? layout.mac : layout.windows;
            if (!file)
                continue;
            SCOPED_TRACE(std::string(TargetOsName(os)) + "/" + layout.name);
            ASSERT_TRUE(SelectTarget(os, layout.name));
            cldr::Keyboard target(PathOf(file, mac), mac);
            ASSERT_FALSE(target.Empty()) << PathOf(file, mac);
            ++judged;
            std::set<char32_t> repertoire = target.Typeable();
            // The character table of "us" types printable ASCII alone.
            if (std::string(layout.name) == "us")
                repertoire.erase(repertoire.lower_bound(0x7F), repertoire.end());
            std::set<char32_t> all = repertoire;
            for (char32_t c = 0x20; c < 0x3000; ++c)
                if (Printable(c))
                    all.insert(c);
            uint32_t skipped = 0;
            const std::u32string back = TypedOn(target, std::u32string(all.begin(), all.end()), &skipped);
            const std::u32string expected(repertoire.begin(), repertoire.end());

            size_t mismatches = 0;
            for (size_t i = 0; i < std::max(back.size(), expected.size()); ++i)
                if (i >= back.size() || i >= expected.size() || back[i] != expected[i])
                    ++mismatches;
            printf("%s/%s: %zu characters typed and read back, %zu mismatches\n", TargetOsName(os), layout.name,
                   expected.size(), mismatches);
            EXPECT_EQ(0u, mismatches) << "\n sent:" << Hex(expected) << "\n read:" << Hex(back);
            EXPECT_GE(expected.size(), 95u);

            if (std::string(layout.name) == "us")
                continue;
            const std::set<char32_t> mentioned = target.Mentioned();
            std::u32string untypeable, absent;
            const std::set<char32_t> typed(back.begin(), back.end());
            for (char32_t c : all) {
                if (!typed.count(c))
                    untypeable += c;
                if (!mentioned.count(c))
                    absent += c;
            }
            EXPECT_EQ(untypeable.size(), size_t(skipped));
            for (const Unreachable &u : kUnreachable)
                if (u.mac == mac && std::string(u.layout) == layout.name)
                    absent += u.text;
            std::sort(absent.begin(), absent.end());
            EXPECT_EQ(Hex(absent), Hex(untypeable));
        }
        size_t offered = 0;
        while (TargetLayoutName(os, offered))
            ++offered;
        // Every layout offered is judged (jp on Windows below, by its JIS keyboard).
        EXPECT_EQ(offered, judged + (mac ? 0 : 1)) << TargetOsName(os);
    }
}

// The characters typed wrong for a Windows target from the X keyboard data, and those that are
// typed as a dead key and space, read back by each layout's own file.
TEST_F(CldrRoundTrip, KnownWrongCharactersAndDeadKeysComeBack)
{
    struct Case {
        bool mac;
        const char *layout, *file;
        std::u32string text;
    } cases[] = {
        {false, "es", "es-t-k0-windows", U"@[]{}\\~"},
        {false, "it", "it-t-k0-windows", U"@[]{}\\"},
        {false, "fr", "fr-t-k0-windows", U"@~"},
        {false, "gb", "en-GB-t-k0-windows", U"\u00e1\u00e9\u00ed\u00f3\u00fa\u00c1\u00c9\u00cd\u00d3\u00da"},
        {false, "de", "de-t-k0-windows", U"^\u00b4`\u00e2\u00e9"},
        {false, "fr", "fr-t-k0-windows", U"\u00a8^~`\u00ea\u00eb"},
        {false, "us-intl", "en-t-k0-windows-intl", U"'\"`~^\u00e9\u00e4"},
        {true, "de", "de-t-k0-osx", U"@~\u00b4`^\u00a8\u00e9\u00f1"},
        {true, "fr", "fr-t-k0-osx", U"@~`^\u00a8\u00ea"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(SelectTarget(c.mac ? TargetOs::MacOs : TargetOs::Windows, c.layout));
        cldr::Keyboard target(PathOf(c.file, c.mac), c.mac);
        uint32_t skipped = 0;
        EXPECT_EQ(Hex(c.text), Hex(TypedOn(target, c.text, &skipped))) << c.layout;
        EXPECT_EQ(0u, skipped) << c.layout;
    }
}

// The CLDR file of Japanese Windows records the US keys, which a Japanese machine does not have:
// jp is judged by the JIS keyboard instead, all of printable ASCII but none of the rest.
TEST_F(CldrRoundTrip, JapaneseWindowsTypesForTheJisKeyboard)
{
    EXPECT_TRUE(cldr::Keyboard(PathOf("ja-t-k0-windows", false), false)
                    .SameKeys(cldr::Keyboard(PathOf("en-t-k0-windows", false), false)));
    ASSERT_TRUE(SelectTarget(TargetOs::Windows, "jp"));
    std::u32string ascii;
    for (char32_t c = 0x20; c < 0x7F; ++c)
        ascii += c;
    JisTarget target;
    uint32_t skipped = 0;
    EXPECT_EQ(Hex(ascii + U"\n"), Hex(TypedOn(target, ascii + U"\u00a5\u3042\r\n", &skipped)));
    EXPECT_EQ(2u, skipped);
}

}  // namespace

// A target machine as one CLDR platform keyboard file describes it, read on its own (not through
// the table generator): keyboard reports in, characters out, with the file's modifier maps and
// transforms.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace cldr {

class Keyboard {
public:
    // macOS files name Option "opt" and Command "cmd"; Windows files say "alt" and have no such key.
    Keyboard(const std::string &path, bool mac);

    // Nothing read: no file, or no keyMap in it.
    bool Empty() const { return keyMaps_.empty(); }

    // Takes the next keyboard report (modifier byte, reserved byte, six usages).
    void Report(const uint8_t *report);

    // Every printable character the keys give with Shift and AltGr (Option on macOS) in any
    // combination, directly or as a transform of one key's output after another's.
    std::set<char32_t> Typeable() const;
    // Every character any keyMap or transform of the file gives.
    std::set<char32_t> Mentioned() const;
    // Whether the file's keyMaps, without modifiers and with Shift, equal another's.
    bool SameKeys(const Keyboard &other) const;

    std::u32string text;  // what the target received

private:
    struct Output {
        std::u32string to;
        bool transform = true;
    };
    struct KeyMap {
        std::string modifiers;
        bool any = false;  // no modifiers attribute: the keyMap without modifiers
        std::map<std::string, Output> keys;  // by ISO position
    };
    const KeyMap *MapFor(const std::vector<std::string> &held) const;
    void Type(const Output &output);

    bool mac_;
    std::vector<KeyMap> keyMaps_;
    std::map<std::u32string, std::u32string> transforms_;
    std::u32string pending_;
    uint8_t last_[8] = {};
};

}  // namespace cldr

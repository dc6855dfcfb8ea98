// The keyboard layout of the target that typed text is typed for: the setting Keyboard/TargetLayout.
#pragma once

#include <cstddef>
#include <string>

// The layouts there are, "us" (the character table's own, the default) first; nullptr past the last.
const char *TargetLayoutName(size_t index);
// Types text for the named layout from now on (any case); false, keeping the current layout,
// for a name there is no layout of.
bool SelectTargetLayout(const char *name);
const char *CurrentTargetLayout();

// The characters of text, given as code points as Type Clipboard Text types them, that the
// current layout cannot type: each once, in the order they first appear. Line breaks and tabs
// are typed on every layout.
std::u32string UntypeableCharacters(const std::u32string &text);
// The same for a key code's text, in the system's 8-bit encoding, as TypeText types it: on "us"
// a line break types nothing.
std::u32string UntypeableKeycodeCharacters(const char *text);
// Characters for a message, in UTF-8: the first few, each with its code point ("~ (U+007E)";
// a control character or a space by its code point alone), then how many more there are.
std::string CharacterList(const std::u32string &characters);

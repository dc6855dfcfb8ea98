// The keyboard layout of the target that typed text is typed for: the settings Keyboard/TargetOs
// and Keyboard/TargetLayout.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class TargetOs { Windows, MacOs, Linux };

// "windows", "macos" or "linux".
const char *TargetOsName(TargetOs os);
// The system of that name, in any case; false for a name of none.
bool TargetOsOfName(const char *name, TargetOs *os);
// The layouts of an operating system, "us" (the character table's own, the default) first;
// nullptr past the last.
const char *TargetLayoutName(TargetOs os, size_t index);
// The platform's own name of a layout ("German"); nullptr for a name the system has no layout of.
const char *TargetLayoutDescription(TargetOs os, const char *layout);
// Types text for the named layout (any case) of that system from now on; false, keeping the
// current pair, for a layout the system has not.
bool SelectTarget(TargetOs os, const char *layout);
// The same, for a layout of the current system.
bool SelectTargetLayout(const char *name);
TargetOs CurrentTargetOs();
const char *CurrentTargetLayout();

// The characters of text, given as code points as Type Clipboard Text types them, that the
// current layout cannot type: each once, in the order they first appear. Line breaks and tabs
// are typed on every layout.
std::u32string UntypeableCharacters(const std::u32string &text);
// For a key code's text, in the system's 8-bit encoding, as TypeText types it (on "us" a line
// break types nothing): the places of the characters the current layout cannot type, each one,
// counted from 1. A key code is secret, so a message names places rather than characters.
std::vector<size_t> UntypeableKeycodePlaces(const char *text);
// Characters for a message, in UTF-8: the first few, each with its code point ("~ (U+007E)";
// a control character or a space by its code point alone), then how many more there are.
std::string CharacterList(const std::u32string &characters);
// Places for a message: the first few, then how many more there are ("3, 9 and 2 more").
std::string PlaceList(const std::vector<size_t> &places);

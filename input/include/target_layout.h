// The keyboard layout of the target that typed text is typed for: the setting Keyboard/TargetLayout.
#pragma once

#include "input.h"

#include <cstddef>
#include <string>
#include <vector>

// The layouts there are, "us" (the character table's own, the default) first; nullptr past the last.
const char *TargetLayoutName(size_t index);
// Types text for the named layout from now on (any case); false, keeping the current layout,
// for a name there is no layout of.
bool SelectTargetLayout(const char *name);
const char *CurrentTargetLayout();

// The keystrokes that type text, in the system's 8-bit encoding, on the current layout: one per
// character, two where a dead key (marked leads) comes first, and one without a key for the
// terminating zero.
// A character the layout cannot type gives one stroke without a key. On layouts other than "us"
// a line break (CR, LF or CR LF) is Enter.
std::vector<TypedKey> TypedStrokes(const char *text);
// The keystrokes that type text given as code points on the current layout: as TypedStrokes
// gives them, line breaks as Enter on every layout, no terminating stroke. A character the
// layout cannot type is left out and counted in *skipped.
std::vector<TypedKey> TypedStrokesOfCodePoints(const std::u32string &text, uint32_t *skipped);

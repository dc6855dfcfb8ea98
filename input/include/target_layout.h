// The keyboard layout of the target that typed text is typed for: the setting Keyboard/TargetLayout.
#pragma once

#include <cstddef>

// The layouts there are, "us" (the character table's own, the default) first; nullptr past the last.
const char *TargetLayoutName(size_t index);
// Types text for the named layout from now on (any case); false, keeping the current layout,
// for a name there is no layout of.
bool SelectTargetLayout(const char *name);
const char *CurrentTargetLayout();

// The tables of the target layouts: which keystrokes type each character.
#pragma once

#include "key_tables.h"

#include <cstddef>
#include <cstdint>

// One character of a layout: its key with the modifiers that select it, after a dead key when
// the layout composes it (dead.usage 0: typed by its key alone).
struct LayoutEntry {
    uint32_t character;
    TypedKey dead;
    TypedKey key;
};

struct LayoutTable {
    const char *name;
    const char *description;  // the platform's own name of the layout
    const LayoutEntry *entries;  // ascending by character
    size_t count;
};

// The layouts of one target operating system, in the order the menu lists them.
struct LayoutFamily {
    const LayoutTable *const *tables;
    size_t count;
};

extern const LayoutFamily kWindowsLayouts;  // cldr_layout_tables.cpp
extern const LayoutFamily kMacLayouts;
extern const LayoutFamily kLinuxLayouts;  // layout_tables.cpp
extern const LayoutTable kWindowsJis;  // jis_layout_table.cpp

// The generated tables of the target layouts: which keystrokes type each character.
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
    const LayoutEntry *entries;  // ascending by character
    size_t count;
};

extern const LayoutTable kLayoutTables[];
extern const size_t kLayoutTableCount;

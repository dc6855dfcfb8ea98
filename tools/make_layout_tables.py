#!/usr/bin/env python3
"""Writes input/layout_tables.cpp: how each Linux target keyboard layout types each character, from the
X keyboard configuration data (Debian's xkb-data) as libxkbcommon compiles it, with dead keys
from the en_US.UTF-8 Compose table (libx11-data).

Usage: tools/make_layout_tables.py [OUTPUT]   (default: input/layout_tables.cpp beside this tool)
"""
import ctypes
import os
import sys

# (name, XKB layout, variant) in menu order.
LAYOUTS = [
    ("gb", "gb", ""), ("de", "de", ""), ("fr", "fr", ""), ("es", "es", ""), ("it", "it", ""), ("jp", "jp", ""),
    ("be", "be", ""), ("br", "br", ""), ("ca", "ca", ""), ("ch", "ch", ""), ("ch-fr", "ch", "fr"), ("cz", "cz", ""),
    ("dk", "dk", ""), ("fi", "fi", ""), ("hu", "hu", ""), ("latam", "latam", ""), ("nl", "nl", ""),
    ("no", "no", ""), ("pl", "pl", ""), ("pt", "pt", ""), ("ru", "ru", ""), ("se", "se", ""), ("tr", "tr", ""),
    ("us-intl", "us", "intl"),
]
# Target layouts whose keyboards are JIS: no key beside left Shift, but Ro and Yen.
JIS_LAYOUTS = {"jp"}
COMPOSE_LOCALE = b"en_US.UTF-8"

# USB keyboard usages of the typing block and the XKB names of their keys, in usage order.
# The key left of Enter on ISO and JIS keyboards is usage 0x32 (non-US number sign); hosts treat
# it as 0x31, the US backslash.
LETTERS = "AC01 AB05 AB03 AC03 AD03 AC04 AC05 AC06 AD08 AC07 AC08 AC09 AB07 AB06 AD09 AD10 AD01 AD04 AC02 AD05 AD07 AB04 AD02 AB02 AD06 AB01"
COMMON_KEYS = (
    [(0x04 + i, name) for i, name in enumerate(LETTERS.split())]
    + [(0x1E + i, "AE%02d" % (i + 1)) for i in range(10)]
    + [(0x2C, "SPCE"), (0x2D, "AE11"), (0x2E, "AE12"), (0x2F, "AD11"), (0x30, "AD12"), (0x32, "BKSL"),
       (0x33, "AC10"), (0x34, "AC11"), (0x35, "TLDE"), (0x36, "AB08"), (0x37, "AB09"), (0x38, "AB10")]
)
ISO_KEYS = [(0x64, "LSGT")]
JIS_KEYS = [(0x87, "AB11"), (0x89, "AE13")]

SHIFT_MASK = 0x01   # the real modifier Shift
LEVEL3_MASK = 0x80  # Mod5, where LevelThree sits
LEFT_SHIFT = 0x02   # report modifier bits
RIGHT_ALT = 0x40

x = ctypes.CDLL("libxkbcommon.so.0")
u32p = ctypes.POINTER(ctypes.c_uint32)


class RuleNames(ctypes.Structure):
    _fields_ = [(n, ctypes.c_char_p) for n in ("rules", "model", "layout", "variant", "options")]


def declare(name, restype, *argtypes):
    f = getattr(x, name)
    f.restype = restype
    f.argtypes = list(argtypes)


vp = ctypes.c_void_p
declare("xkb_context_new", vp, ctypes.c_int)
declare("xkb_keymap_new_from_names", vp, vp, ctypes.POINTER(RuleNames), ctypes.c_int)
declare("xkb_keymap_key_by_name", ctypes.c_uint32, vp, ctypes.c_char_p)
declare("xkb_keymap_num_levels_for_key", ctypes.c_uint32, vp, ctypes.c_uint32, ctypes.c_uint32)
declare("xkb_keymap_key_get_mods_for_level", ctypes.c_size_t, vp, ctypes.c_uint32, ctypes.c_uint32,
        ctypes.c_uint32, u32p, ctypes.c_size_t)
declare("xkb_keymap_key_get_syms_by_level", ctypes.c_int, vp, ctypes.c_uint32, ctypes.c_uint32,
        ctypes.c_uint32, ctypes.POINTER(u32p))
declare("xkb_keymap_layout_get_name", ctypes.c_char_p, vp, ctypes.c_uint32)
declare("xkb_keysym_get_name", ctypes.c_int, ctypes.c_uint32, ctypes.c_char_p, ctypes.c_size_t)
declare("xkb_keysym_to_utf32", ctypes.c_uint32, ctypes.c_uint32)
declare("xkb_compose_table_new_from_locale", vp, vp, ctypes.c_char_p, ctypes.c_int)
declare("xkb_compose_state_new", vp, vp, ctypes.c_int)
declare("xkb_compose_state_reset", None, vp)
declare("xkb_compose_state_feed", ctypes.c_int, vp, ctypes.c_uint32)
declare("xkb_compose_state_get_status", ctypes.c_int, vp)
declare("xkb_compose_state_get_utf8", ctypes.c_int, vp, ctypes.c_char_p, ctypes.c_size_t)
COMPOSED = 2

context = x.xkb_context_new(0)
compose_table = x.xkb_compose_table_new_from_locale(context, COMPOSE_LOCALE, 0)
if not compose_table:
    sys.exit("no Compose table for %s (is libx11-data installed?)" % COMPOSE_LOCALE.decode())
compose = x.xkb_compose_state_new(compose_table, 0)


def sym_name(sym):
    buf = ctypes.create_string_buffer(64)
    x.xkb_keysym_get_name(sym, buf, len(buf))
    return buf.value.decode()


def printable(cp):
    return cp >= 0x20 and cp != 0x7F and not 0x80 <= cp <= 0x9F


def keymap_of(layout, variant):
    names = RuleNames(b"evdev", b"pc105", layout.encode(), variant.encode(), None)
    keymap = x.xkb_keymap_new_from_names(context, ctypes.byref(names), 0)
    if not keymap:
        sys.exit("layout %s does not compile" % layout)
    return keymap


def first_sym(keymap, keycode, level):
    syms = u32p()
    n = x.xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, ctypes.byref(syms))
    return syms[0] if n == 1 else 0


def strokes(keymap, keys):
    """Every (level, order, usage, modifier bits, keysym) the typing block gives with Shift and AltGr."""
    ralt = x.xkb_keymap_key_by_name(keymap, b"RALT")
    has_altgr = sym_name(first_sym(keymap, ralt, 0)) == "ISO_Level3_Shift"
    allowed = SHIFT_MASK | (LEVEL3_MASK if has_altgr else 0)
    found = []
    for order, (usage, name) in enumerate(keys):
        keycode = x.xkb_keymap_key_by_name(keymap, name.encode())
        if not keycode:
            continue
        for level in range(x.xkb_keymap_num_levels_for_key(keymap, keycode, 0)):
            sym = first_sym(keymap, keycode, level)
            if not sym:
                continue
            masks = (ctypes.c_uint32 * 16)()
            count = x.xkb_keymap_key_get_mods_for_level(keymap, keycode, 0, level, masks, 16)
            usable = sorted(m for m in masks[:count] if m & ~allowed == 0)
            if not usable:
                continue
            bits = (LEFT_SHIFT if usable[0] & SHIFT_MASK else 0) | (RIGHT_ALT if usable[0] & LEVEL3_MASK else 0)
            found.append((level, order, usage, bits, sym))
    return found


def composed(dead, base):
    x.xkb_compose_state_reset(compose)
    x.xkb_compose_state_feed(compose, dead)
    x.xkb_compose_state_feed(compose, base)
    if x.xkb_compose_state_get_status(compose) != COMPOSED:
        return None
    buf = ctypes.create_string_buffer(64)
    x.xkb_compose_state_get_utf8(compose, buf, len(buf))
    text = buf.value.decode("utf-8")
    return ord(text) if len(text) == 1 else None


def table_of(layout, variant):
    keymap = keymap_of(layout, variant)
    keys = COMMON_KEYS + (JIS_KEYS if layout in JIS_LAYOUTS else ISO_KEYS)
    found = strokes(keymap, keys)
    entries = {}  # character -> (cost, dead stroke or None, stroke, comment)
    for level, order, usage, bits, sym in sorted(found):
        cp = x.xkb_keysym_to_utf32(sym)
        if printable(cp) and cp not in entries:
            entries[cp] = ((level, order), None, (bits, usage), sym_name(sym))
    dead_keys = [f for f in sorted(found) if sym_name(f[4]).startswith("dead_")]
    bases = [f for f in sorted(found) if printable(x.xkb_keysym_to_utf32(f[4]))]
    for dlevel, dorder, dusage, dbits, dsym in dead_keys:
        for blevel, border, busage, bbits, bsym in bases:
            cp = composed(dsym, bsym)
            if cp is None or not printable(cp):
                continue
            cost = (10 + dlevel + blevel, dorder, border)
            if cp not in entries or (entries[cp][1] is not None and cost < entries[cp][0]):
                entries[cp] = (cost, (dbits, dusage), (bbits, busage), "%s, %s" % (sym_name(dsym), sym_name(bsym)))
    return x.xkb_keymap_layout_get_name(keymap, 0).decode(), entries


def stroke_text(stroke):
    return "{0x%02X, 0x%02X}" % stroke if stroke else "{0x00, 0x00}"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "input", "layout_tables.cpp")
    lines = [
        "// How each target layout types each character: generated by tools/make_layout_tables.py from",
        "// the X keyboard configuration data; regenerate rather than edit.",
        '#include "layout_tables.h"',
        "",
        "namespace {",
        "",
    ]
    names = []
    for name, layout, variant in LAYOUTS:
        description, entries = table_of(layout, variant)
        table = "kLinux" + "".join(part.capitalize() for part in name.split("-"))
        names.append(table)
        lines.append("// %s: %d characters" % (description, len(entries)))
        lines.append("const LayoutEntry %sEntries[] = {" % table)
        for cp in sorted(entries):
            _, dead, key, comment = entries[cp]
            lines.append("    {0x%04X, %s, %s},  // %s" % (cp, stroke_text(dead), stroke_text(key), comment))
        lines.append("};")
        lines.append('const LayoutTable %s = {"%s", "%s", %sEntries, sizeof %sEntries / sizeof %sEntries[0]};'
                     % (table, name, description, table, table, table))
        lines.append("")
    lines.append("const LayoutTable *const kLinuxTables[] = {")
    lines.extend("    &%s," % table for table in names)
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace")
    lines.append("")
    lines.append("const LayoutFamily kLinuxLayouts = {kLinuxTables, sizeof kLinuxTables / sizeof kLinuxTables[0]};")
    with open(out, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


main()

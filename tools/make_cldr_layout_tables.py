#!/usr/bin/env python3
"""Writes input/cldr_layout_tables.cpp: how each Windows and macOS target layout types each
character, from the Unicode CLDR platform keyboard data in third_party/cldr-keyboards (keys by
ISO position, modifier levels, dead keys as transforms).

Usage: tools/make_cldr_layout_tables.py [OUTPUT]   (default: input/cldr_layout_tables.cpp beside this tool)
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "third_party", "cldr-keyboards")

# (name, file) in menu order; "us" is the character table and "jp" on Windows a table of its own.
WINDOWS = [
    ("gb", "en-GB-t-k0-windows"), ("de", "de-t-k0-windows"), ("fr", "fr-t-k0-windows"),
    ("es", "es-t-k0-windows"), ("it", "it-t-k0-windows"), ("jp", None),
    ("be", "fr-BE-t-k0-windows"), ("br", "pt-t-k0-windows"), ("ca", "fr-CA-t-k0-windows"),
    ("ch", "de-CH-t-k0-windows"), ("ch-fr", "fr-CH-t-k0-windows"), ("cz", "cs-t-k0-windows"),
    ("dk", "da-t-k0-windows"), ("fi", "fi-t-k0-windows"), ("hu", "hu-t-k0-windows"),
    ("latam", "es-419-t-k0-windows"), ("nl", "nl-t-k0-windows"), ("no", "nb-t-k0-windows"),
    ("pl", "pl-t-k0-windows"), ("pl-programmers", "pl-t-k0-windows-extended"), ("pt", "pt-PT-t-k0-windows"),
    ("ru", "ru-t-k0-windows"), ("se", "sv-t-k0-windows"), ("tr", "tr-t-k0-windows"),
    ("us-intl", "en-t-k0-windows-intl"),
]
MACOS = [
    ("gb", "en-GB-t-k0-osx"), ("de", "de-t-k0-osx"), ("fr", "fr-t-k0-osx"), ("es", "es-t-k0-osx"),
    ("it", "it-t-k0-osx"), ("be", "fr-BE-t-k0-osx"), ("br", "pt-t-k0-osx"), ("ca", "fr-CA-t-k0-osx"),
    ("ch", "de-CH-t-k0-osx"), ("ch-fr", "fr-CH-t-k0-osx"), ("cz", "cs-t-k0-osx"), ("dk", "da-t-k0-osx"),
    ("fi", "fi-t-k0-osx"), ("hu", "hu-t-k0-osx"), ("nl", "nl-t-k0-osx"), ("no", "nb-t-k0-osx"),
    ("pl", "pl-t-k0-osx"), ("pt", "pt-PT-t-k0-osx"), ("ru", "ru-t-k0-osx"), ("se", "sv-t-k0-osx"),
    ("tr", "tr-t-k0-osx"),
]

# USB keyboard usage of each ISO key position of the typing block.
ROWS = {
    "E": [0x35] + list(range(0x1E, 0x28)) + [0x2D, 0x2E, 0x89],
    "D": [None, 0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x31],
    "C": [None, 0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x32],
    "B": [0x64, 0x1D, 0x1B, 0x06, 0x19, 0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0x87],
}
SPACE = ("A03", 0x2C)

LEFT_SHIFT, LEFT_ALT, RIGHT_ALT = 0x02, 0x04, 0x40
# The four levels typed: (keys held, report modifier bits). AltGr is right Alt on Windows;
# Option is taken as left Option, the side every macOS layout gives its Option levels.
LEVELS = {
    "windows": [((), 0), (("shiftL",), LEFT_SHIFT), (("altR",), RIGHT_ALT), (("altR", "shiftL"), RIGHT_ALT | LEFT_SHIFT)],
    "osx": [((), 0), (("shiftL",), LEFT_SHIFT), (("optL",), LEFT_ALT), (("optL", "shiftL"), LEFT_ALT | LEFT_SHIFT)],
}


def usage_of(iso):
    if iso == SPACE[0]:
        return SPACE[1]
    row = ROWS.get(iso[0], [])
    n = int(iso[1:])
    return row[n] if n < len(row) else None


def unescape(text):
    return re.sub(r"\\u\{([0-9A-Fa-f ]+)\}", lambda m: "".join(chr(int(h, 16)) for h in m.group(1).split()), text)


def token_holds(token, key):
    return token == key or (token[-1] not in "LR" and key[:-1] == token)


def selects(modifiers, held):
    """Whether a keyMap's modifiers attribute takes exactly the held keys."""
    if modifiers is None:
        return not held
    for alternative in modifiers.split():
        tokens = alternative.split("+")
        required = [t for t in tokens if not t.endswith("?")]
        allowed = [t.rstrip("?") for t in tokens]
        if all(any(token_holds(t, k) for k in held) for t in required) and \
                all(any(token_holds(t, k) for t in allowed) for k in held):
            return True
    return False


def printable(c):
    cp = ord(c)
    return cp >= 0x20 and cp != 0x7F and not 0x80 <= cp <= 0x9F


def table_of(platform, file):
    root = ET.parse(os.path.join(DATA, platform, file + ".xml")).getroot()
    description = root.find("names/name").get("value")
    key_maps = root.findall("keyMap")
    transforms = {}
    for t in root.iter("transform"):
        transforms.setdefault(unescape(t.get("from")), unescape(t.get("to")))
    leads = {f[0] for f in transforms if len(f) > 1}
    direct, dead = [], []  # (level, usage, bits, character)
    for level, (held, bits) in enumerate(LEVELS[platform]):
        key_map = next((m for m in key_maps if selects(m.get("modifiers"), held)), None)
        if key_map is None:
            continue
        for m in key_map.findall("map"):
            usage, to = usage_of(m.get("iso")), unescape(m.get("to"))
            if usage is None or len(to) != 1 or not printable(to):
                continue
            composes = m.get("transform") != "no" and to in leads
            (dead if composes else direct).append((level, usage, bits, to))
    entries = {}  # character -> (cost, dead stroke or None, stroke, comment)
    for level, usage, bits, c in sorted(direct):
        entries.setdefault(c, ((0, level, usage), None, (bits, usage), "level %d" % level))
    bases = sorted(direct)
    for dlevel, dusage, dbits, d in sorted(dead):
        for blevel, busage, bbits, b in bases:
            to = transforms.get(d + b)
            if to is None or len(to) != 1 or not printable(to):
                continue
            cost = (1, dlevel + blevel, dusage, busage)
            if to not in entries or cost < entries[to][0]:
                entries[to] = (cost, (dbits, dusage), (bbits, busage), "dead U+%04X, then U+%04X" % (ord(d), ord(b)))
    return description, entries


def stroke_text(stroke):
    return "{0x%02X, 0x%02X}" % stroke if stroke else "{0x00, 0x00}"


def symbol(family, name):
    return "k%s%s" % (family, "".join(part.capitalize() for part in name.split("-")))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "input", "cldr_layout_tables.cpp")
    lines = [
        "// How each Windows and macOS target layout types each character: generated by",
        "// tools/make_cldr_layout_tables.py from the CLDR keyboard data; regenerate rather than edit.",
        '#include "layout_tables.h"',
        "",
        "namespace {",
        "",
    ]
    families = []
    for family, platform, layouts in (("Windows", "windows", WINDOWS), ("Mac", "osx", MACOS)):
        members = []
        for name, file in layouts:
            if file is None:
                members.append("&k%sJis" % family)
                continue
            description, entries = table_of(platform, file)
            table = symbol(family, name)
            lines.append("// %s: %d characters" % (description, len(entries)))
            lines.append("const LayoutEntry %sEntries[] = {" % table)
            for c in sorted(entries):
                _, dead, key, comment = entries[c]
                lines.append("    {0x%04X, %s, %s},  // %s" % (ord(c), stroke_text(dead), stroke_text(key), comment))
            lines.append("};")
            lines.append('const LayoutTable %s = {"%s", "%s", %sEntries, sizeof %sEntries / sizeof %sEntries[0]};'
                         % (table, name, description, table, table, table))
            lines.append("")
            members.append("&" + table)
        families.append((family, members))
        lines.append("const LayoutTable *const k%sTables[] = {" % family)
        lines.extend("    %s," % m for m in members)
        lines.append("};")
        lines.append("")
    lines.append("}  // namespace")
    lines.append("")
    for family, _ in families:
        lines.append("const LayoutFamily k%sLayouts = {k%sTables, sizeof k%sTables / sizeof k%sTables[0]};"
                     % ((family,) * 4))
    with open(out, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


main()

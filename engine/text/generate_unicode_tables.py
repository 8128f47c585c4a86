#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the engine's character tables from the Unicode Character Database.

Usage: generate_unicode_tables.py UCD_FOLDER OUTPUT

UCD_FOLDER holds CaseFolding.txt, EastAsianWidth.txt,
extracted/DerivedGeneralCategory.txt, auxiliary/GraphemeBreakProperty.txt
emoji/emoji-data.txt, Scripts.txt, IndicSyllabicCategory.txt and
extracted/DerivedCombiningClass.txt (Debian's unicode-data puts them in
/usr/share/unicode). OUTPUT is C++ included by engine/text/unicode_tables.cc:
two two-stage tables (a block index per 256 code points, then the blocks,
each distinct block once), one of the simple case folding as a difference
from the code point, one of the properties packed as unicode_tables.h
describes them.
"""

import os
import re
import sys

LIMIT = 0x110000
BLOCK = 256

# The order of GraphemeBreak in unicode_tables.h.
GRAPHEME_BREAKS = [
    "Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator",
    "Prepend", "SpacingMark", "L", "V", "T", "LV", "LVT"
]
# The bits of a property word, as unicode_tables.h names them.
WIDTH_ZERO, WIDTH_ONE, WIDTH_TWO = 0, 1, 2
BREAK_SHIFT = 2
EXTENDED_PICTOGRAPHIC = 1 << 6
EMOJI = 1 << 7
SPACING_MARK = 1 << 8
CONJUNCT_CONSONANT = 1 << 9
CONJUNCT_VIRAMA = 1 << 10
CONJUNCT_EXTEND = 1 << 11

# ICU (from version 72, CLDR 42) keeps an Indic conjunct, a consonant, a
# virama and a consonant, in one cluster in these scripts: a rule beyond
# UAX #29 of Unicode 15.0 (15.1 made it GB9c, for more scripts).
CONJUNCT_SCRIPTS = {"Devanagari", "Bengali", "Gujarati", "Oriya", "Telugu",
                    "Malayalam"}

LINE = re.compile(r"^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*([^#;]*?)\s*(?:[;#].*)?$")


def ranges(path):
    """(first, last, value) for every data line of a UCD file."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = LINE.match(line)
            if not m:
                raise SystemExit(f"{path}: cannot read: {line}")
            first = int(m.group(1), 16)
            last = int(m.group(2), 16) if m.group(2) else first
            yield first, last, m.group(3)


def property_values(path, default):
    values = [default] * LIMIT
    for first, last, value in ranges(path):
        for cp in range(first, last + 1):
            values[cp] = value
    return values


def simple_folding(path):
    folds = list(range(LIMIT))
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = [x.strip() for x in line.split("#")[0].split(";")]
            if len(fields) < 3 or fields[1] not in ("C", "S"):
                continue
            folds[int(fields[0], 16)] = int(fields[2], 16)
    return folds


def east_asian_widths(path):
    widths = ["N"] * LIMIT
    # The defaults of unlisted code points, as the file's header gives them.
    for first, last in ((0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF),
                        (0x20000, 0x2FFFD), (0x30000, 0x3FFFD)):
        for cp in range(first, last + 1):
            widths[cp] = "W"
    for first, last, value in ranges(path):
        for cp in range(first, last + 1):
            widths[cp] = value
    return widths


def binary_property(path, name):
    marked = [False] * LIMIT
    for first, last, value in ranges(path):
        if value == name:
            for cp in range(first, last + 1):
                marked[cp] = True
    return marked


def two_stage(values, c_type, name, out):
    blocks = {}
    index = []
    for start in range(0, LIMIT, BLOCK):
        block = tuple(values[start:start + BLOCK])
        index.append(blocks.setdefault(block, len(blocks)))
    assert len(blocks) < 65536
    out.write(f"constexpr std::uint16_t k{name}Index[{len(index)}] = {{\n")
    for k in range(0, len(index), 16):
        out.write("    " + ", ".join(str(x) for x in index[k:k + 16]) + ",\n")
    out.write("};\n")
    out.write(f"constexpr {c_type} k{name}Blocks[{len(blocks)}][{BLOCK}] = {{\n")
    for block in blocks:
        out.write("    {")
        out.write(", ".join(str(x) for x in block))
        out.write("},\n")
    out.write("};\n")


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    ucd, output = sys.argv[1], sys.argv[2]
    folds = simple_folding(os.path.join(ucd, "CaseFolding.txt"))
    category = property_values(
        os.path.join(ucd, "extracted", "DerivedGeneralCategory.txt"), "Cn")
    widths = east_asian_widths(os.path.join(ucd, "EastAsianWidth.txt"))
    breaks = property_values(
        os.path.join(ucd, "auxiliary", "GraphemeBreakProperty.txt"), "Other")
    emoji_data = os.path.join(ucd, "emoji", "emoji-data.txt")
    pictographic = binary_property(emoji_data, "Extended_Pictographic")
    emoji = binary_property(emoji_data, "Emoji")

    scripts = property_values(os.path.join(ucd, "Scripts.txt"), "Unknown")
    syllabic = property_values(
        os.path.join(ucd, "IndicSyllabicCategory.txt"), "Other")
    combining = property_values(
        os.path.join(ucd, "extracted", "DerivedCombiningClass.txt"), "0")

    properties = []
    for cp in range(LIMIT):
        if category[cp] in ("Mn", "Me", "Cf") or 0x1160 <= cp <= 0x11FF:
            word = WIDTH_ZERO
        elif widths[cp] in ("W", "F"):
            word = WIDTH_TWO
        else:
            word = WIDTH_ONE
        word |= GRAPHEME_BREAKS.index(breaks[cp]) << BREAK_SHIFT
        if pictographic[cp]:
            word |= EXTENDED_PICTOGRAPHIC
        if emoji[cp]:
            word |= EMOJI
        if category[cp] == "Mc":
            word |= SPACING_MARK
        if scripts[cp] in CONJUNCT_SCRIPTS:
            if syllabic[cp] == "Consonant":
                word |= CONJUNCT_CONSONANT
            if syllabic[cp] == "Virama":
                word |= CONJUNCT_VIRAMA
        if (breaks[cp] == "Extend" and combining[cp] != "0") or \
                breaks[cp] == "ZWJ":
            word |= CONJUNCT_EXTEND
        properties.append(word)

    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as out:
        out.write("// Written by engine/text/generate_unicode_tables.py from "
                  "the Unicode Character Database; do not edit.\n")
        two_stage([folds[cp] - cp for cp in range(LIMIT)], "std::int32_t",
                  "Fold", out)
        two_stage(properties, "std::uint16_t", "Properties", out)
        pairs = [(cp, folds[cp]) for cp in range(LIMIT) if folds[cp] != cp]
        out.write(f"constexpr FoldPair kFoldPairs[{len(pairs)}] = {{\n")
        for cp, folded in pairs:
            out.write(f"    {{0x{cp:X}, 0x{folded:X}}},\n")
        out.write("};\n")
    os.replace(tmp, output)


if __name__ == "__main__":
    main()

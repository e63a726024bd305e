#!/usr/bin/env python3
"""Writes src/script/number_space.cpp: the code points above 160 that the script number grammar
reads as white space (general categories Mc, Zs, Zl, Zp, Cc, Cf, Cs and Co), as sorted ranges,
from the Unicode data of the Python that runs it."""
import sys
import unicodedata

CATEGORIES = {"Mc", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co"}


def ranges():
    out, start = [], None
    for cp in range(161, 0x110000):
        inside = unicodedata.category(chr(cp)) in CATEGORIES
        if inside and start is None:
            start = cp
        elif not inside and start is not None:
            out.append((start, cp - 1))
            start = None
    if start is not None:
        out.append((start, 0x10FFFF))
    return out


def main():
    rows = ranges()
    lines = [
        "// The white space of the script number grammar: 32, 9 to 13, 160, 8232, and above 160 the code",
        f"// points of general categories Mc, Zs, Zl, Zp, Cc, Cf, Cs and Co (Unicode {unicodedata.unidata_version};",
        "// written by tools/unicode/number_space_table.py).",
        '#include <algorithm>',
        '#include <cstdint>',
        '#include <iterator>',
        '',
        '#include "script/object_model.h"',
        '',
        'namespace {',
        '',
        'struct Range {',
        '    uint32_t first;',
        '    uint32_t last;',
        '};',
        '',
        'constexpr Range kRanges[] = {',
    ]
    for i in range(0, len(rows), 4):
        lines.append("    " + " ".join(f"{{0x{a:X}, 0x{b:X}}}," for a, b in rows[i:i + 4]))
    lines += [
        '};',
        '',
        '}  // namespace',
        '',
        'bool Char_IsNumberSpace(uint32_t c)',
        '{',
        '    if (c == 32 || (c >= 9 && c <= 13) || c == 160 || c == 8232) return true;',
        '    if (c <= 160) return false;',
        '    const Range* r = std::upper_bound(std::begin(kRanges), std::end(kRanges), c, [](uint32_t v, const Range& e) { return v < e.first; });',
        '    return r != std::begin(kRanges) && c <= (r - 1)->last;',
        '}',
        '',
    ]
    sys.stdout.write("\n".join(lines))


if __name__ == "__main__":
    main()

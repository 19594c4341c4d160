#!/usr/bin/env python3
"""Cuts IPA Gothic down to the glyphs the game can draw, for the browser build.

    web-font.py FONT OUT.ttf SOURCE...

The game's texts are fixed: every character of the string literals in the
given sources, and printable ASCII for the numbers it formats. The result is a
derived font under the IPA Font License, which forbids the original's name on
it: it is renamed "Mirukaro Gothic".
"""
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

family = "Mirukaro Gothic"


def GameCharacters(paths):
    characters = {chr(c) for c in range(0x20, 0x7F)}
    literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
    for path in paths:
        with open(path, encoding="utf-8") as source:
            for line in source:
                if line.lstrip().startswith("#include"):
                    continue
                for text in literal.findall(line):
                    characters.update(text)
    return "".join(sorted(c for c in characters if c >= " "))


def Rename(font):
    for record in font["name"].names:
        if record.nameID in (1, 4, 16, 18, 21):
            record.string = family
        elif record.nameID == 6:
            record.string = family.replace(" ", "")
        elif record.nameID == 3:
            record.string = family + " (subset of IPAfont 003.03 for Mirukaro)"


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    source_font, out, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    text = GameCharacters(sources)
    options = subset.Options()
    options.layout_features = []  # the game draws one glyph per character
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    options.hinting = True  # SDL_ttf renders with the font's own hinting
    font = TTFont(source_font)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    Rename(font)
    font.save(out)
    missing = [c for c in text if ord(c) not in font.getBestCmap()]
    if missing:
        sys.exit("web-font.py: the font lacks " + "".join(missing))
    print(f"{out}: {len(text)} characters")


main()

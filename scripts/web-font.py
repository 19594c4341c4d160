#!/usr/bin/env python3
"""Cuts IPA Gothic down to the glyphs the game can draw, and lists the texts
the browser's build draws with it, for its glyphs baked at build time.

    web-font.py FONT OUT.ttf SOURCE...
    web-font.py --texts TOP OUT.txt LATER.txt

The game's texts are fixed: every character of the string literals in the
given sources, and printable ASCII for the numbers it formats. The result is a
derived font under the IPA Font License, which forbids the original's name on
it: it is renamed "Mirukaro Gothic".

The texts (for tools/glyphs.cpp), from the source tree TOP: the game's texts
(the literals of game/) drawn glyph by glyph ("solid") at each of its cell
heights (its constants NAMESize, each with only the text NAME where the game
has one, else all of them) and the text unit's first size; the overlay's and
the menu's lines ("blended"): the overlay shows the game's table of texts
(game/texts.h) at the overlay's sizes, and at the mark's the platform's
notices; the menu the backend's own literals and printable ASCII (key names,
numbers) at the sizes of its lines, its note and its hints. The first
picture draws only the game's texts: OUT.txt lists those, LATER.txt the
overlay's and the menu's, whose glyphs the page fetches after it.
"""
import glob
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

family = "Mirukaro Gothic"


ascii = "".join(chr(c) for c in range(0x20, 0x7F))
literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def Literals(paths):
    texts = []
    for path in paths:
        with open(path, encoding="utf-8") as source:
            for line in source:
                if not line.lstrip().startswith("#include"):
                    texts += literal.findall(line)
    return texts


def GameCharacters(paths):
    characters = set(ascii)
    for text in Literals(paths):
        characters.update(text)
    return "".join(sorted(c for c in characters if c >= " "))


# The first match of pattern in a file, or the build stops: the constant it
# names has moved.
def Constant(path, pattern):
    with open(path, encoding="utf-8") as source:
        found = re.search(pattern, source.read())
    if not found:
        sys.exit(f"web-font.py: {path} has no {pattern}")
    return found


def WriteTexts(top, out, later):
    game = sorted(glob.glob(f"{top}/game/*.cpp")) + [f"{top}/game/texts.h"]
    sdl = sorted(glob.glob(f"{top}/platform/sdl/*.cpp"))
    game_texts = Literals(game) + ["0123456789-"]
    lines = []
    for path in game:
        with open(path, encoding="utf-8") as source:
            code = source.read()
        for name, size in re.findall(r"constexpr int (\w+)Size = (\d+);", code):
            named = re.search(rf'constexpr const char \*{name} = "((?:[^"\\\n]|\\.)*)";', code)
            lines += [("solid", size, text) for text in ([named.group(1)] if named else game_texts)]
    first = Constant(f"{top}/platform/sdl/sdl_text.cpp", r"int fontSize = (\d+);").group(1)
    lines += [("solid", first, text) for text in game_texts]
    table = Literals([f"{top}/game/texts.h"])
    platform = Literals(sdl + sorted(glob.glob(f"{top}/platform/common/*.cpp")))
    overlay = f"{top}/platform/sdl/sdl_overlay.cpp"
    menu = f"{top}/platform/sdl/sdl_settings_menu.cpp"
    # The mark's size is also the platform's notices', which say the platform's own texts.
    size = Constant(overlay, r"constexpr int markSize = (\d+);").group(1)
    lines += [("blended", size, text) for text in table + platform + [ascii]]
    size = Constant(overlay, r"constexpr int messageSize = (\d+);").group(1)
    lines += [("blended", size, text) for text in table + [ascii]]
    for name in ("textSize", "noteSize", "hintSize"):
        size = Constant(menu, rf"constexpr int {name} = (\d+);").group(1)
        lines += [("blended", size, text) for text in platform + [ascii, "< >"]]
    for path, wanted in ((out, "solid"), (later, "blended")):
        listed = [line for line in lines if line[0] == wanted and line[2]]
        with open(path, "w", encoding="utf-8") as file:
            for mode, size, text in listed:
                file.write(f"{mode} {size} {text}\n")
        print(f"{path}: {len(listed)} texts")


def Rename(font):
    for record in font["name"].names:
        if record.nameID in (1, 4, 16, 18, 21):
            record.string = family
        elif record.nameID == 6:
            record.string = family.replace(" ", "")
        elif record.nameID == 3:
            record.string = family + " (subset of IPAfont 003.03 for Mirukaro)"


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--texts":
        WriteTexts(sys.argv[2], sys.argv[3], sys.argv[4])
        return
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

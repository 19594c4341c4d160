#!/usr/bin/env python3
"""What a WebAssembly module's bytes are: its sections, and its code by library.

    wasm_sizes.py MODULE.wasm SYMBOLS LIBRARY.a...

SYMBOLS is the map Emscripten writes with --emit-symbol-map (index:name, one
function a line). Each function's body is counted for the first library whose
archive defines its name (llvm-nm), in the order given; the rest by the name's
own prefix (Asyncify's, Emscripten's runtime) or as "unknown". Prints a table
of the sections, then of the code by library, largest first, with each
library's code compressed on its own with gzip -9 and Brotli 11 (a guide: the
whole module compresses better than the sum of its parts).
"""
import collections
import gzip

try:
    import brotli
except ImportError:  # Debian's python3-brotli, where it is there
    brotli = None
import os
import re
import subprocess
import sys


def ReadLeb(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def Sections(data):
    if data[:4] != b"\0asm":
        sys.exit("not a WebAssembly module")
    at = 8
    while at < len(data):
        kind = data[at]
        size, body = ReadLeb(data, at + 1)
        yield kind, data[body:body + size], body + size - at
        at = body + size


def ImportedFunctions(section):
    count, at = ReadLeb(section, 0)
    functions = 0
    for _ in range(count):
        for _ in range(2):  # module and field names
            length, at = ReadLeb(section, at)
            at += length
        kind = section[at]
        at += 1
        if kind == 0:  # a function: its type
            _, at = ReadLeb(section, at)
            functions += 1
        elif kind == 1:  # a table: its element type and limits
            at += 1
            flags, at = ReadLeb(section, at)
            _, at = ReadLeb(section, at)
            if flags & 1:
                _, at = ReadLeb(section, at)
        elif kind == 2:  # a memory: its limits
            flags, at = ReadLeb(section, at)
            _, at = ReadLeb(section, at)
            if flags & 1:
                _, at = ReadLeb(section, at)
        elif kind == 3:  # a global: its type and mutability
            at += 2
        else:
            sys.exit(f"unknown import kind {kind}")
    return functions


def FunctionBodies(section):
    count, at = ReadLeb(section, 0)
    for _ in range(count):
        size, body = ReadLeb(section, at)
        yield section[body:body + size]
        at = body + size


def Brotli(data):
    return len(brotli.compress(data, quality=11)) if brotli else "-"


def DefinedNames(archive):
    listed = subprocess.run(["llvm-nm", "--defined-only", "--no-sort", "--demangle", archive], capture_output=True,
                            text=True).stdout
    names = set()
    for line in listed.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "TtWw":
            names.add(parts[2])
    return names


section_names = {0: "custom", 1: "type", 2: "import", 3: "function", 4: "table", 5: "memory", 6: "global",
                 7: "export", 8: "start", 9: "element", 10: "code", 11: "data", 12: "data count"}


def Main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    module, symbols, archives = sys.argv[1], sys.argv[2], sys.argv[3:]
    data = open(module, "rb").read()
    names = {}
    for line in open(symbols, encoding="utf-8"):
        index, _, name = line.rstrip("\n").partition(":")
        # The map escapes what a name section may not hold as \\XX.
        names[int(index)] = re.sub(r"\\([0-9a-f]{2})", lambda match: chr(int(match.group(1), 16)), name)
    libraries = [(os.path.basename(archive), DefinedNames(archive)) for archive in archives]

    print(f"{module}: {len(data)} bytes, gzip -9 {len(gzip.compress(data, 9))}, Brotli {Brotli(data)}")
    imported = 0
    code = None
    for kind, body, size in Sections(data):
        print(f"  section {section_names.get(kind, kind)}: {size} bytes")
        if kind == 2:
            imported = ImportedFunctions(body)
        elif kind == 10:
            code = body
    if code is None:
        return

    by_library = collections.defaultdict(list)
    for number, body in enumerate(FunctionBodies(code)):
        name = names.get(imported + number, "")
        owner = next((library for library, defined in libraries if name in defined), None)
        if owner is None:
            if name.startswith("asyncify_"):
                owner = "(asyncify)"
            elif name.startswith(("dynCall_", "stackSave", "stackRestore", "stackAlloc", "emscripten_")):
                owner = "(emscripten runtime)"
            else:
                owner = "(unknown)"
        by_library[owner].append((len(body), name, body))
    total = sum(len(body) for bodies in by_library.values() for _, _, body in bodies)
    print(f"code by library ({total} bytes of function bodies):")
    for library, bodies in sorted(by_library.items(), key=lambda item: -sum(size for size, _, _ in item[1])):
        size = sum(size for size, _, _ in bodies)
        code = b"".join(body for _, _, body in bodies)
        print(f"  {library:32} {size:9} bytes {len(bodies):6} functions, alone gzip -9 {len(gzip.compress(code, 9)):8}"
              f" Brotli {Brotli(code):>8}")
    if os.environ.get("WASM_SIZES_FUNCTIONS"):
        count = int(os.environ["WASM_SIZES_FUNCTIONS"])
        print(f"the {count} largest functions:")
        everything = [(size, name, library) for library, bodies in by_library.items() for size, name, _ in bodies]
        for size, name, library in sorted(everything, reverse=True)[:count]:
            print(f"  {size:8} {library:24} {name}")


if __name__ == "__main__":
    Main()

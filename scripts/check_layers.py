#!/usr/bin/env python3
"""Checks that every include in the library's code points the way the layers allow.

    frame <- header <- container <- keyservice     a layer includes its own headers and those
                                                   of the layers before it, never a later one
    src/        reaches the platform only through platform/include, never a private header of
                platform/crypto, platform/restclient or platform/os
    platform/   never includes src/; a platform unit includes its own private headers,
                platform/include and include/, nothing of another unit
    include/    the exported interface includes only itself (and system headers)

Includes are resolved as the compiler resolves them: a quoted name first beside the including
file, then, as for an angle-bracket name, in the include roots of the build (src/, include/,
platform/include/). A name found in none of them but among a platform unit's private headers
counts as that header, since it could only build through an include path that reaches past the
platform's interface. Any other name is a system or dependency header. Prints one line per
wrong include and exits 1 when there is any; exits 0 on a clean tree.

Usage: scripts/check_layers.py [repository root]   (default: the parent of this folder)
"""

import os
import re
import sys

LAYERS = ["frame", "header", "container", "keyservice"]
INCLUDE_ROOTS = ["src", "include", "platform/include"]
PLATFORM_UNITS = ["platform/crypto", "platform/restclient", "platform/os"]
CHECKED = ["src", "platform", "include"]
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def area(path):
    """The area a repository-relative path belongs to: ('api',), ('platform-api',),
    ('platform', unit), ('layer', name) or ('other', path)."""
    parts = path.split("/")
    if parts[0] == "include":
        return ("api",)
    if parts[:2] == ["platform", "include"]:
        return ("platform-api",)
    if parts[0] == "platform" and len(parts) > 2:
        return ("platform", parts[1])
    if parts[0] == "src" and len(parts) > 2 and parts[1] in LAYERS:
        return ("layer", parts[1])
    return ("other", path)


def allowed(source, target):
    """Whether a file of area source may include a file of area target."""
    if target == ("api",):
        return True
    kind = source[0]
    if kind == "api":
        return False
    if kind == "platform-api":
        return target == ("platform-api",)
    if kind == "platform":
        return target in (("platform-api",), source)
    if kind == "layer":
        if target == ("platform-api",):
            return True
        return target[0] == "layer" and LAYERS.index(target[1]) <= LAYERS.index(source[1])
    return False


def resolve(root, including, quote, name):
    """The repository-relative path the include names, or None for a header from outside."""
    candidates = []
    if quote == '"':
        candidates.append(os.path.join(os.path.dirname(including), name))
    candidates += [os.path.join(include_root, name) for include_root in INCLUDE_ROOTS]
    candidates += [os.path.join(unit, name) for unit in PLATFORM_UNITS]
    for candidate in candidates:
        relative = os.path.normpath(candidate)
        if not relative.startswith("..") and os.path.isfile(os.path.join(root, relative)):
            return relative.replace(os.sep, "/")
    return None


def sources(root):
    for top in CHECKED:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def main():
    root = os.path.abspath(
        sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    wrong = 0
    checked = 0
    for path in sources(root):
        source = area(path)
        if source[0] == "other":
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE_LINE.match(line)
                if not match:
                    continue
                checked += 1
                target_path = resolve(root, path, match.group(1), match.group(2))
                if target_path is None:
                    continue
                target = area(target_path)
                if not allowed(source, target):
                    wrong += 1
                    print(f"{path}:{number}: includes {target_path}, against the layers")
    if wrong:
        print(f"check_layers: {wrong} of {checked} includes point the wrong way")
        return 1
    print(f"check_layers: {checked} includes, all in the layers' direction")
    return 0


if __name__ == "__main__":
    sys.exit(main())

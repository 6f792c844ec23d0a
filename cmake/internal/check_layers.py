#!/usr/bin/env python3
"""Fails the build when a layer's file includes what the layer may not see: a folder of a layer
above it (or beside it), or a JUCE module it does not link. The layers and what each may see are
given on the command line by the build, which runs this before it compiles the layer."""

import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def problems(path, layer, layers, modules, own_folders):
    found = []
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        kind, name = match.groups()
        top = name.split("/", 1)[0]
        if kind == '"' and "/" in name and top in own_folders and top not in layers:
            found.append(f"{path}:{number}: the {layer} layer may not include \"{name}\": it sees "
                         + ", ".join(sorted(layers)))
        elif kind == "<" and top.startswith("juce_") and top not in modules:
            found.append(f"{path}:{number}: the {layer} layer may not include <{name}>: it uses only "
                         + ", ".join(sorted(modules)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--layer", required=True)
    parser.add_argument("--sees", required=True, help="the layers' folders it may include, ';' between")
    parser.add_argument("--juce", required=True, help="the JUCE modules it may include, ';' between")
    parser.add_argument("--all", required=True, help="every layer's folder, ';' between")
    parser.add_argument("--stamp", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    layers = set(filter(None, args.sees.split(";")))
    modules = set(filter(None, args.juce.split(";")))
    own_folders = set(filter(None, args.all.split(";")))
    found = []
    for name in args.files:
        found += problems(pathlib.Path(name), args.layer, layers, modules, own_folders)
    if found:
        print("\n".join(found), file=sys.stderr)
        return 1
    pathlib.Path(args.stamp).write_text("checked\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())

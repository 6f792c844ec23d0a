#!/usr/bin/env python3
"""Fails the build when a layer's file includes what the layer may not see: a folder of a layer
above it (or beside it), the tests, or a JUCE module it does not use. The layers and what each may
see are given on the command line by the build, which runs this before it compiles the layer."""

import argparse
import os
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LEADING_COMMENT = re.compile(r'^\s*/\*.*?\*/')


def included_path(path, root, name):
    """The include as a path below the repository where it names one of its files (relative names
    are resolved from the including file's folder), else the name as written."""
    if name.startswith("."):
        resolved = pathlib.Path(os.path.normpath(path.parent / name))
        try:
            return resolved.relative_to(root).as_posix()
        except ValueError:
            return name
    return name


def problems(path, root, layer, layers, modules, own_folders):
    found = []
    lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
    for number, line in enumerate(lines, 1):
        match = INCLUDE.match(LEADING_COMMENT.sub("", line))
        if not match:
            continue
        name = included_path(path, root, match.group(2))
        top = name.split("/", 1)[0]
        if top.startswith("juce_"):
            if top not in modules:
                found.append(f"{path}:{number}: the {layer} layer may not include {name}: it uses only "
                             + ", ".join(sorted(modules)))
        elif "/" in name and top in own_folders and top not in layers:
            found.append(f"{path}:{number}: the {layer} layer may not include {name}: it sees "
                         + ", ".join(sorted(layers)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--layer", required=True)
    parser.add_argument("--sees", required=True, help="the layers' folders it may include, ';' between")
    parser.add_argument("--juce", required=True, help="the JUCE modules it may include, ';' between")
    parser.add_argument("--all", required=True, help="every layer's folder, ';' between")
    parser.add_argument("--root", required=True, help="the repository's folder")
    parser.add_argument("--stamp", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    layers = set(filter(None, args.sees.split(";")))
    modules = set(filter(None, args.juce.split(";")))
    # The tests see everything, so nothing of the product may see them.
    own_folders = set(filter(None, args.all.split(";"))) | {"tests"}
    root = pathlib.Path(args.root).resolve()
    found = []
    for name in args.files:
        found += problems(pathlib.Path(name).resolve(), root, args.layer, layers, modules, own_folders)
    if found:
        print("\n".join(found), file=sys.stderr)
        return 1
    pathlib.Path(args.stamp).write_text("checked\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())

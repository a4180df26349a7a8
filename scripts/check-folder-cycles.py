#!/usr/bin/env python3
"""Fails when the folders under src/ include each other in a cycle.

Each folder is one layer or feature; an include from one folder into another is an arrow,
and the arrows must never lead back to where they started (a folder may include itself).

    scripts/check-folder-cycles.py SRC_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def include_arrows(src):
    files = set()
    for folder, _, names in os.walk(src):
        files.update(os.path.join(folder, n) for n in names if n.endswith(('.h', '.cpp')))
    arrows = {}
    for path in files:
        here = os.path.dirname(path)
        with open(path, encoding='utf-8', errors='replace') as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = os.path.join(src, m.group(1))
                if target not in files:
                    target = os.path.normpath(os.path.join(here, m.group(1)))
                if target in files and os.path.dirname(target) != here:
                    arrows.setdefault(here, {}).setdefault(os.path.dirname(target), path)
    return arrows


def find_cycle(arrows):
    state = {}  # folder -> 1 while on the path, 2 when done

    def visit(folder, path):
        state[folder] = 1
        for nxt in sorted(arrows.get(folder, {})):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[folder] = 2
        return None

    for folder in sorted(arrows):
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


def main():
    src = os.path.normpath(sys.argv[1])
    arrows = include_arrows(src)
    cycle = find_cycle(arrows)
    if cycle:
        print('Folders that include each other in a cycle:')
        for a, b in zip(cycle, cycle[1:]):
            print(f'  {a} -> {b}   (first by {arrows[a][b]})')
        return 1
    print(f'no include cycle between the {len(arrows)} folders of {src}')
    return 0


if __name__ == '__main__':
    sys.exit(main())

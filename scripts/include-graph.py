#!/usr/bin/env python3
"""Which folder of src/ includes headers of which other: one line per folder, then the pairs of
folders that include each other (a layer broken), if any.

    include-graph.py [-v] [SRC]    -v also names the file and the header of every edge

Exits 1 when two folders include each other."""
import collections
import os
import re
import sys

verbose = "-v" in sys.argv[1:]
args = [a for a in sys.argv[1:] if a != "-v"]
root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")

folder_of = collections.defaultdict(set)  # header name -> folders that hold one of that name
files = []
for directory, _, names in os.walk(root):
    for name in names:
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(directory, name)
        top = os.path.relpath(path, root).split(os.sep)[0]
        files.append((top, path))
        if name.endswith(".h"):
            folder_of[name].add(top)

edges = collections.defaultdict(set)
include = re.compile(r'\s*#\s*include\s+"([^"]+)"')
for top, path in files:
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = include.match(line)
            if not m:
                continue
            header = os.path.basename(m.group(1))
            for other in folder_of.get(header, ()):
                if other != top:
                    edges[top].add(other)
                    if verbose:
                        print(f"{os.path.relpath(path, root)} -> {other}/{header}")

for folder in sorted(edges):
    print(f"{folder} -> {', '.join(sorted(edges[folder]))}")
both_ways = sorted((a, b) for a in edges for b in edges[a] if a < b and a in edges.get(b, ()))
for a, b in both_ways:
    print(f"both ways: {a} <-> {b}")
sys.exit(1 if both_ways else 0)

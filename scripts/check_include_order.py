#!/usr/bin/env python3
"""Checks that no source file includes a header of a folder above its own.

The folders under src/ build on each other in this order; a file may include
headers of its own folder and of the folders before it, never after it.
Usage: check_include_order.py SRC_DIR  (exit 1 and a list when one does)
"""
import pathlib
import re
import sys

ORDER = ["core", "data", "dsp", "io", "plot", "plotview", "forms", "dwell", "inspect", "shell"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.MULTILINE)


def main(src: pathlib.Path) -> int:
    rank = {name: i for i, name in enumerate(ORDER)}
    problems = []
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for name in folders:
        if name not in rank:
            problems.append(f"src/{name}: folder missing from the order {ORDER}")
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        own = path.relative_to(src).parts[0]
        if own not in rank:
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if target in rank and rank[target] > rank[own]:
                problems.append(f"{path.relative_to(src.parent)}: includes {target}/, "
                                f"which comes after {own}/")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(pathlib.Path(sys.argv[1])))

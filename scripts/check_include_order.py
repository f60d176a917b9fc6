#!/usr/bin/env python3
"""Checks that every source file includes only headers of folders it may use.

Each folder under src/ (one static library) and under tools/ (one program)
has a list of the src/ folders whose headers it may include; a folder may
always include its own. A quoted include "FOLDER/file.h" that points
elsewhere, a folder under src/ or tools/ that has no list, and an include of
a folder that is not one of src/'s fail the check. A listed folder that does
not exist (yet) is fine.

Usage: check_include_order.py ROOT   (the project root; exit 1 and a list of
the problems when there are any)
"""
import pathlib
import re
import sys

# The folders under src/ and what each may include besides itself.
SRC_ALLOWED = {
    "core": [],
    "data": ["core"],
    "dsp": ["core"],
    "analysis": ["core"],
    "io": ["core", "data", "dsp"],
    "plot": ["core", "data"],
    "plotview": ["core"],
    "forms": ["core", "data", "plot"],
    "dwell": ["core", "data", "forms"],
    "inspect": ["core", "data", "dsp", "analysis", "io", "plotview", "forms"],
    "shell": ["core", "data", "dsp", "analysis", "io", "plot", "plotview", "forms", "dwell", "inspect"],
}

# The programs under tools/ and the src/ folders they may include: never a
# window (forms, dwell, shell).
TOOLS_ALLOWED = {
    "batch": ["core", "data", "dsp", "analysis", "io", "plot", "plotview", "inspect"],
}

# Single files allowed one include beyond their folder's list, each with its
# reason. An entry whose file is gone or no longer needs it is reported as a
# note, without failing.
EXCEPTIONS = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.MULTILINE)
SUFFIXES = (".h", ".cpp")


def check_tree(root: pathlib.Path, top: str, allowed: dict, problems: list, used: set) -> None:
    base = root / top
    if not base.is_dir():
        return
    for folder in sorted(p for p in base.iterdir() if p.is_dir()):
        if folder.name not in allowed:
            problems.append(f"{top}/{folder.name}: folder has no list of allowed includes "
                            f"(known: {', '.join(sorted(allowed))})")
            continue
        may = set(allowed[folder.name])
        if top == "src":
            may.add(folder.name)
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            rel = path.relative_to(root).as_posix()
            text = path.read_text(encoding="utf-8", errors="replace")
            for target in INCLUDE.findall(text):
                if target in may:
                    continue
                if (rel, target) in EXCEPTIONS:
                    used.add((rel, target))
                    continue
                if target not in SRC_ALLOWED:
                    problems.append(f"{rel}: includes {target}/, which is no folder of src/")
                else:
                    problems.append(f"{rel}: includes {target}/, which {top}/{folder.name}/ may not use "
                                    f"(allowed: {', '.join(sorted(may)) or 'nothing'})")


def main(root: pathlib.Path) -> int:
    if not (root / "src").is_dir():
        print(f"{root}: no src/ folder here")
        return 1
    problems: list = []
    used: set = set()
    check_tree(root, "src", SRC_ALLOWED, problems, used)
    check_tree(root, "tools", TOOLS_ALLOWED, problems, used)
    for rel, target in sorted(EXCEPTIONS - used):
        print(f"note: {rel} no longer needs its exception for {target}/; remove it")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(pathlib.Path(sys.argv[1])))

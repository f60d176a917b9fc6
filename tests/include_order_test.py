#!/usr/bin/env python3
"""Runs scripts/check_include_order.py on small made-up trees: what each
folder may include, the programs under tools/, unknown folders, folders of
the list that are not there yet.

Usage: include_order_test.py CHECK_SCRIPT
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None


def run(files: dict) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "src").mkdir()
        for rel, text in files.items():
            path = root / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return subprocess.run([sys.executable, SCRIPT, str(root)], capture_output=True, text=True)


def inc(*headers: str) -> str:
    return "".join(f'#include "{h}"\n' for h in headers)


class IncludeOrder(unittest.TestCase):
    def test_allowed_includes_pass(self):
        r = run({
            "src/core/a.h": "#include <vector>\n",
            "src/data/b.cpp": inc("data/b.h", "core/a.h"),
            "src/forms/c.cpp": inc("plot/p.h", "data/b.h", "core/a.h"),
            "src/dwell/d.cpp": inc("forms/c.h", "data/b.h"),
            "src/inspect/e.cpp": inc("io/x.h", "plotview/y.h", "forms/c.h", "dsp/z.h"),
            "src/analysis/g.cpp": inc("analysis/g.h", "core/a.h"),
            "src/shell/f.cpp": inc("dwell/d.h", "inspect/e.h", "plotview/y.h", "io/x.h"),
            "tools/batch/main.cpp": inc("inspect/e.h", "plot/p.h", "io/x.h", "orlinde_version.h"),
            # The analysis library is used by the inspect window, the shell
            # and the batch tool.
            "src/inspect/k.cpp": inc("analysis/g.h"),
            "src/shell/l.cpp": inc("analysis/g.h"),
            "tools/batch/m.cpp": inc("analysis/g.h"),
        })
        self.assertEqual(r.returncode, 0, r.stdout)

    def test_each_forbidden_include_fails(self):
        cases = [
            ("src/core/a.cpp", "data/b.h"),
            ("src/data/b.cpp", "plot/p.h"),
            ("src/dsp/c.cpp", "data/b.h"),
            ("src/plot/d.cpp", "dsp/c.h"),
            ("src/plotview/e.cpp", "data/b.h"),
            ("src/io/f.h", "plot/p.h"),
            ("src/forms/g.h", "dsp/c.h"),
            ("src/dwell/h.cpp", "plot/p.h"),
            ("src/inspect/i.cpp", "dwell/h.h"),
            ("src/inspect/i.cpp", "shell/s.h"),
            ("src/analysis/j.cpp", "dsp/c.h"),
            ("src/analysis/j.cpp", "io/f.h"),
            ("tools/batch/main.cpp", "forms/g.h"),
            ("tools/batch/main.cpp", "dwell/h.h"),
            ("tools/batch/main.cpp", "shell/s.h"),
        ]
        for rel, header in cases:
            with self.subTest(file=rel, include=header):
                r = run({rel: inc(header)})
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn(rel, r.stdout)
                self.assertIn(header.split("/")[0] + "/", r.stdout)

    def test_unknown_folders_fail(self):
        for files in ({"src/widgets2/a.h": ""}, {"tools/other/main.cpp": ""},
                      {"src/data/a.cpp": inc("ui/form.h")}):
            with self.subTest(files=files):
                r = run(files)
                self.assertEqual(r.returncode, 1, r.stdout)

    def test_only_sources_are_read(self):
        r = run({"src/core/notes.txt": inc("shell/s.h"), "src/core/a.cpp": "// #include <x>\n"})
        self.assertEqual(r.returncode, 0, r.stdout)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()

#!/usr/bin/env python3
"""End-to-end run of the inspect window under a private Xvfb display.

Opens a data file in the main window through the real file dialog, opens the
inspect window with Ctrl+I, zooms with the mouse wheel over its plot, exports
the view as SVG by typing the name into the export dialog, switches to the
spectrum (automatic phase), then closes both windows the way a window
manager's close box does. Checks the SVG, the exit code and the settings:
the main window's keys as without the inspect window, and its own [Inspect]
section. Then starts `orlinde --inspect` on a Bruker experiment folder and
checks that the inspect window alone shows it, and that closing it ends the
program and stores its settings with the folder among the recent files.
Screenshots of the time and the spectrum view go to the output
directory (and with --docs DIR to DIR/inspect-time.png and
DIR/inspect-frequency.png).

Usage: e2e_inspect.py ORLINDE OUTDIR [--docs DIR]
Exit code 77 (skip) when Xvfb, xdotool, xwininfo or xprop is missing.
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11_close  # noqa: E402
from e2e_orlinde import (SKIP, answer_file_dialog, close_and_wait,  # noqa: E402
                         end_session, fail, find_window, geometry_of, missing_tool, read_settings,
                         scratch_copy, screenshot, start_session, wait_gone, xdo)

INSPECT_TITLE = "^Inspect"


def complex_fid(points=1024):
    """Two decaying lines as complex pairs (re, im per line)."""
    rows = []
    for k in range(points):
        decay = math.exp(-k / 220.0)
        re = 9000 * math.cos(2 * math.pi * 0.06 * k + 0.7) * decay + 4000 * math.cos(-2 * math.pi * 0.17 * k + 0.7) * decay
        im = 9000 * math.sin(2 * math.pi * 0.06 * k + 0.7) * decay + 4000 * math.sin(-2 * math.pi * 0.17 * k + 0.7) * decay
        rows.append((round(re + 150, 3), round(im - 80, 3)))
    return rows


def activate(display, wid):
    xdo(display, "windowactivate", "--sync", wid, check=False)
    time.sleep(0.3)


def inspect_alone(program, outdir, have_import):
    """`orlinde --inspect FOLDER`: the inspect window alone, on the folder."""
    folder = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "bruker",
                                           "aspirin-1h", "1"))
    work, exe = scratch_copy(program, "orlinde-e2e-inspect-alone-")
    disp, wm, env = start_session()
    app = None
    try:
        app = subprocess.Popen([exe, "--inspect", folder, "ignored-second-path"], cwd=work, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        inspect_id = find_window(disp.name, "^Inspect — aspirin-1h/1$")[0]
        time.sleep(0.8)
        if xdo(disp.name, "search", "--onlyvisible", "--name", "^Orlinde$", check=False):
            fail("--inspect showed the main window too")
        if have_import:
            screenshot(disp.name, os.path.join(outdir, "inspect-alone.png"), geometry_of(disp.name, inspect_id))
        code = close_and_wait(disp.name, inspect_id, app, "the inspect window was closed")
        err = app.stderr.read().decode(errors="replace")
        if code != 0:
            fail(f"--inspect: exit code {code}: {err}")
        if "not opened: ignored-second-path" not in err:
            fail(f"--inspect did not name the path it left: {err!r}")
    finally:
        end_session(app, wm, disp)
    ini = read_settings(work)
    _, sep, inspect_part = ini.partition("[Inspect]")
    if not sep:
        fail("--inspect stored no [Inspect] section")
    keys = dict(line.strip().split("=", 1) for line in inspect_part.splitlines() if "=" in line)
    if keys.get("Recent1") != folder:
        fail(f"--inspect: Recent1 is {keys.get('Recent1')!r}, not {folder!r}")
    shutil.rmtree(work)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("orlinde")
    ap.add_argument("outdir")
    ap.add_argument("--docs", help="also store the two views' pictures here")
    args = ap.parse_args()

    missing = missing_tool()
    if missing:
        print(f"SKIP: {missing} not installed")
        return SKIP
    have_import = shutil.which("import") is not None
    os.makedirs(args.outdir, exist_ok=True)
    work, exe = scratch_copy(args.orlinde, "orlinde-e2e-inspect-")
    data = os.path.join(work, "fid.txt")
    with open(data, "wb") as f:
        for re, im in complex_fid():
            f.write(f"{re:.3f} {im:.3f}\r\n".encode())
    # Fixed dwell time of 50 us: the open command shows no prompt.
    with open(os.path.join(work, "orlinde.ini"), "wb") as f:
        f.write(b"[Input]\r\nhow to=1\r\ndw value=50\r\n")
    svg = os.path.join(work, "view.svg")

    disp, wm, env = start_session()
    app = None
    try:
        app = subprocess.Popen([exe], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        main_id = find_window(disp.name, "^Orlinde$")[0]

        # Open through the real dialog, as the main end-to-end run does.
        xdo(disp.name, "mousemove", "--window", main_id, "16", "14", "click", "1")
        answer_file_dialog(disp.name, "^Open$", data)
        time.sleep(0.3)

        # Ctrl+I opens the inspect window on that data set.
        activate(disp.name, main_id)
        xdo(disp.name, "key", "ctrl+i")
        inspect_id = find_window(disp.name, INSPECT_TITLE)[0]
        time.sleep(0.8)
        x, y, w, h = geometry_of(disp.name, inspect_id)
        if have_import:
            screenshot(disp.name, os.path.join(args.outdir, "inspect-time.png"), (x, y, w, h))

        # Two wheel notches over the plot (its left part, below the tabs).
        xdo(disp.name, "mousemove", "--window", inspect_id, str(w // 3), str(h // 2))
        xdo(disp.name, "click", "4")
        time.sleep(0.2)
        xdo(disp.name, "click", "4")
        time.sleep(0.3)
        if have_import:
            screenshot(disp.name, os.path.join(args.outdir, "inspect-zoomed.png"), (x, y, w, h))

        # File > Export as SVG..., the name typed into the dialog.
        activate(disp.name, inspect_id)
        xdo(disp.name, "key", "alt+f")
        time.sleep(0.4)
        xdo(disp.name, "key", "s")
        answer_file_dialog(disp.name, "^Export as SVG$", svg)
        end = time.monotonic() + 10
        while time.monotonic() < end and not os.path.exists(svg):
            time.sleep(0.05)

        # The spectrum, phased automatically.
        activate(disp.name, inspect_id)
        xdo(disp.name, "key", "ctrl+2")
        time.sleep(0.3)
        xdo(disp.name, "key", "ctrl+p")
        time.sleep(0.6)
        if have_import:
            screenshot(disp.name, os.path.join(args.outdir, "inspect-frequency.png"), (x, y, w, h))

        # Close both windows by their close boxes.
        x11_close.send_delete_window(int(inspect_id), disp.name.encode())
        wait_gone(disp.name, INSPECT_TITLE)
        code = close_and_wait(disp.name, main_id, app, "its windows were closed")
        log = app.stdout.read().decode(errors="replace")
        if code != 0:
            fail(f"exit code {code}: {log}")
    finally:
        end_session(app, wm, disp)

    if not os.path.exists(svg):
        fail("no SVG was exported")
    root = ET.parse(svg).getroot()
    if not root.tag.endswith("svg"):
        fail(f"the export is no SVG document: {root.tag}")
    if len(root.findall(".//{http://www.w3.org/2000/svg}text")) < 5:
        fail("the SVG has no axis labels")

    ini = read_settings(work)
    main_part, sep, inspect_part = ini.partition("[Inspect]")
    if not sep:
        fail("no [Inspect] section in the settings")
    keys = [line.strip() for line in main_part.splitlines() if "=" in line]
    want = ["how to=1", "dw value=50", f"Path={work}", "Filter=1", "Position Left=300",
            "Position Top=100", "Width=448", "Height=367"]
    if keys != want:
        fail(f"main window settings {keys} != {want}")
    inspect_keys = dict(line.strip().split("=", 1) for line in inspect_part.splitlines() if "=" in line)
    if inspect_keys.get("View") != "1" or inspect_keys.get("Pairs") != "1":
        fail(f"[Inspect] {inspect_keys}")

    if args.docs and have_import:
        os.makedirs(args.docs, exist_ok=True)
        shutil.copyfile(os.path.join(args.outdir, "inspect-time.png"), os.path.join(args.docs, "inspect-time.png"))
        shutil.copyfile(os.path.join(args.outdir, "inspect-frequency.png"),
                        os.path.join(args.docs, "inspect-frequency.png"))
    shutil.rmtree(work)
    inspect_alone(args.orlinde, args.outdir, have_import)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())

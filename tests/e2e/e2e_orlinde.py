#!/usr/bin/env python3
"""End-to-end run of the real program under a private Xvfb display.

Copies the executable into a temporary directory (so its settings file lands
there), runs it under the openbox window manager (so the windows get real
frames; without openbox the run goes on unframed), opens a data file through the real file dialog by typing its path,
answers the dwell-time prompt, saves, closes the window the way a window
manager's close box does, and checks the ".1r" bytes and the eight settings
keys on disk. Screenshots of the main window with its plot, the prompt and
the mode window go to the output directory.

Usage: e2e_orlinde.py ORLINDE OUTDIR [--screenshot PATH]
Exit code 77 (skip) when Xvfb, xdotool, xwininfo or xprop is missing.
Window positions and sizes are checked by the outer frame.
"""
import argparse
import decimal
import math
import os
import atexit
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11_close  # noqa: E402

SKIP = 77
MAIN_TITLE = "^Orlinde$"


def fail(msg):
    print("FAIL:", msg, file=sys.stderr)
    sys.exit(1)


# The scratch folders of the run, removed when it ends, however it ends
# (fail() too): a test leaves nothing in the temporary folder.
_scratch = []


def scratch_dir(prefix):
    path = tempfile.mkdtemp(prefix=prefix)
    _scratch.append(path)
    return path


@atexit.register
def _remove_scratch():
    for path in _scratch:
        shutil.rmtree(path, ignore_errors=True)



def stop_process(proc):
    """Ends a helper process: politely first, then for good."""
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

class Display:
    """An Xvfb server on a display number it picks itself (-displayfd), so
    that runs side by side never share one."""

    def __init__(self):
        self.proc = None
        read_end, write_end = os.pipe()
        try:
            proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                     "1280x1024x24", "-nolisten", "tcp"],
                                    pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        number = b""
        end = time.monotonic() + 20
        while time.monotonic() < end and not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 0.1)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            stop_process(proc)
            fail("Xvfb did not start")
        self.proc, self.name = proc, f":{number.strip().decode()}"

    def stop(self):
        stop_process(self.proc)


class WindowManager:
    """openbox on the display, once it has taken over the root window."""

    def __init__(self, display):
        self.proc = None
        if not shutil.which("openbox"):
            print("note: openbox not installed; windows have no frames")
            return
        env = {**os.environ, "DISPLAY": display}
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 30
        while time.monotonic() < end:
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                               capture_output=True, text=True)
            if "window id" in r.stdout:
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        fail("openbox did not start")

    def stop(self):
        stop_process(self.proc)


def xdo(display, *args, check=True):
    r = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": display},
                       capture_output=True, text=True)
    if check and r.returncode != 0:
        fail(f"xdotool {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.split()


def find_window(display, title, timeout=30.0, visible=True):
    """Window ids whose name matches `title` (waits until one shows; a
    sanitizer build on a loaded machine may take many seconds to start)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        ids = xdo(display, "search", *(["--onlyvisible"] if visible else []), "--name", title, check=False)
        if ids:
            return ids
        time.sleep(0.02)
    fail(f"no window named {title!r}")


def wait_gone(display, title, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if not xdo(display, "search", "--onlyvisible", "--name", title, check=False):
            return
        time.sleep(0.02)
    fail(f"window {title!r} still open")


def screenshot(display, path, geometry=None):
    cmd = ["import", "-window", "root"]
    if geometry:
        x, y, w, h = geometry
        cmd += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    subprocess.run(cmd + [path], env={**os.environ, "DISPLAY": display}, check=True)


def geometry_of(display, wid):
    """The client area: root position and size."""
    out = subprocess.run(["xwininfo", "-id", wid], env={**os.environ, "DISPLAY": display},
                         capture_output=True, text=True).stdout
    g = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        g[key] = value.strip()
    return (int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]), int(g["Width"]),
            int(g["Height"]))


def frame_extents(display, wid):
    """left, right, top, bottom of the window manager's frame (zeros without one)."""
    out = subprocess.run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"], env={**os.environ, "DISPLAY": display},
                         capture_output=True, text=True).stdout
    if "=" not in out:
        return 0, 0, 0, 0
    return tuple(int(v) for v in out.split("=", 1)[1].split(","))


def outer_geometry(display, wid, timeout=5.0):
    """The outer frame: position and size. Waits for the frame to settle."""
    end = time.monotonic() + timeout
    last = None
    while True:
        x, y, w, h = geometry_of(display, wid)
        left, right, top, bottom = frame_extents(display, wid)
        g = (x - left, y - top, w + left + right, h + top + bottom)
        if g == last or time.monotonic() > end:
            return g
        last = g
        time.sleep(0.1)


def check_desktop_identity(display, wid):
    """The window's WM_CLASS is the desktop entry's StartupWMClass, and it
    carries an icon, so that a dock matches window and menu entry."""
    entry = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                         "org.orlinde.Orlinde.desktop")
    with open(entry, encoding="utf-8") as f:
        wm_class = next(line.split("=", 1)[1].strip() for line in f if line.startswith("StartupWMClass="))
    out = subprocess.run(["xprop", "-id", wid, "WM_CLASS", "_NET_WM_ICON"], env={**os.environ, "DISPLAY": display},
                         capture_output=True, text=True).stdout
    classes = out.split("WM_CLASS(STRING) = ", 1)[1].splitlines()[0] if "WM_CLASS(STRING) = " in out else ""
    if f'"{wm_class}"' not in classes.split(", ")[-1:]:
        fail(f"WM_CLASS is {classes!r}, the desktop entry says StartupWMClass={wm_class}")
    if "_NET_WM_ICON(CARDINAL) =" not in out:
        fail("the main window carries no icon")


def real_field(value: decimal.Decimal) -> str:
    """The 23-character field: sign, 15 significant digits, 4-digit exponent."""
    sign = "-" if value.is_signed() else " "
    if value == 0:
        return sign + "0.00000000000000E+0000"
    ctx = decimal.Context(prec=15, rounding=decimal.ROUND_HALF_EVEN)
    d = ctx.plus(abs(value))
    digits, exp = d.as_tuple().digits, d.adjusted()
    mant = "".join(map(str, digits)).ljust(15, "0")
    return f"{sign}{mant[0]}.{mant[1:]}E{'+' if exp >= 0 else '-'}{abs(exp):04d}"


def answer_file_dialog(display, title, path):
    """Types `path` into the file dialog of that title and confirms it."""
    find_window(display, title)
    # The dialog takes keys only once it has settled (slow under the
    # sanitizers): a path typed earlier loses its first characters.
    time.sleep(1.0)
    xdo(display, "type", "--delay", "5", path)
    time.sleep(0.2)
    xdo(display, "key", "Return")
    wait_gone(display, title)


def missing_tool():
    """The first program the end-to-end runs need that is not installed."""
    for tool in ("Xvfb", "xdotool", "xwininfo", "xprop"):
        if not shutil.which(tool):
            return tool
    return None


def start_session():
    """A display with its window manager, and the environment that runs the
    program on it: the display, a UTF-8 locale and a scratch cache
    directory, no QT_ settings."""
    disp = Display()
    wm = WindowManager(disp.name)
    env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
    # FFTW's wisdom goes to a cache of the run's own, not the user's.
    env.update(DISPLAY=disp.name, LC_ALL="C.UTF-8", XDG_CACHE_HOME=scratch_dir("orlinde-cache-"))
    return disp, wm, env


def close_and_wait(display, wid, app, what):
    """Closes the window `wid` as a window manager's close box would, then
    waits for the program to end; its exit code."""
    x11_close.send_delete_window(int(wid), display.encode())
    try:
        return app.wait(10)
    except subprocess.TimeoutExpired:
        fail(f"the program did not end after {what}")


def end_session(app, wm, disp):
    """Ends the program if it still runs, then the window manager and the
    display."""
    if app and app.poll() is None:
        app.kill()
        app.wait()
    wm.stop()
    disp.stop()


def read_settings(work):
    """The text of the settings file in the scratch directory `work`."""
    with open(os.path.join(work, "orlinde.ini"), "rb") as f:
        return f.read().decode()


def scratch_copy(program, prefix):
    """A scratch directory with a copy of the program, whose settings file
    then lies in that directory."""
    work = scratch_dir(prefix)
    exe = os.path.join(work, "orlinde")
    shutil.copy2(program, exe)
    return work, exe


def decaying_cosine(n=1024):
    return [round(12000 * math.cos(2 * math.pi * 0.03 * i) * math.exp(-i / 250.0) + 300, 4)
            for i in range(n)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("orlinde")
    ap.add_argument("outdir")
    ap.add_argument("--screenshot", help="also store the main window's picture here")
    args = ap.parse_args()

    missing = missing_tool()
    if missing:
        print(f"SKIP: {missing} not installed")
        return SKIP
    have_import = shutil.which("import") is not None
    os.makedirs(args.outdir, exist_ok=True)
    work, exe = scratch_copy(args.orlinde, "orlinde-e2e-")
    values = decaying_cosine()
    data = os.path.join(work, "fid.txt")
    with open(data, "wb") as f:
        for k in range(0, len(values), 2):
            f.write(f"{values[k]:.4f} {values[k + 1]:.4f}\r\n".encode())

    disp, wm, env = start_session()
    app = None
    try:
        t0 = time.monotonic()
        app = subprocess.Popen([exe], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        main_id = find_window(disp.name, MAIN_TITLE)[0]
        shown = time.monotonic() - t0
        print(f"main window shown after {shown * 1000:.0f} ms (xdotool polling)")
        if outer_geometry(disp.name, main_id) != (300, 100, 448, 367):
            fail(f"first-run window at {outer_geometry(disp.name, main_id)}")
        main_client = geometry_of(disp.name, main_id)
        check_desktop_identity(disp.name, main_id)

        # Open: the speed button at client (4, 2), 25 x 25.
        xdo(disp.name, "mousemove", "--window", main_id, "16", "14", "click", "1")
        answer_file_dialog(disp.name, "^Open$", data)

        # The prompt: 412, 192 over the main window; type 50 into its field.
        prompt = find_window(disp.name, "^DW time$")[0]
        if outer_geometry(disp.name, prompt)[:2] != (412, 192):
            fail(f"prompt at {outer_geometry(disp.name, prompt)}")
        time.sleep(0.2)
        if have_import:
            screenshot(disp.name, os.path.join(args.outdir, "prompt.png"), geometry_of(disp.name, prompt))
        xdo(disp.name, "mousemove", "--window", prompt, "64", "39", "click", "1")
        xdo(disp.name, "key", "ctrl+a")
        xdo(disp.name, "type", "50")
        xdo(disp.name, "key", "Return")
        wait_gone(disp.name, "^DW time$")
        time.sleep(0.3)
        if have_import:
            screenshot(disp.name, os.path.join(args.outdir, "main.png"), main_client)
            if args.screenshot:
                shutil.copyfile(os.path.join(args.outdir, "main.png"), args.screenshot)

        # The mode window, centred on the screen by its outer frame; left
        # with Esc (Cancel).
        xdo(disp.name, "mousemove", "--window", main_id, "102", "14", "click", "1")
        mode = find_window(disp.name, "^How to Input dw value$")[0]
        mx, my, mw, mh = outer_geometry(disp.name, mode)
        if (mx, my) != ((1280 - mw) // 2, (1024 - mh) // 2):
            fail(f"mode window at {(mx, my)}, outer size {(mw, mh)}")
        time.sleep(0.2)
        if have_import:
            screenshot(disp.name, os.path.join(args.outdir, "mode.png"), geometry_of(disp.name, mode))
        xdo(disp.name, "key", "Escape")
        wait_gone(disp.name, "^How to Input dw value$")

        # Save: the speed button at client (34, 2).
        out = os.path.join(work, "fid.1r")
        xdo(disp.name, "mousemove", "--window", main_id, "46", "14", "click", "1")
        end = time.monotonic() + 10
        while time.monotonic() < end and (not os.path.exists(out) or os.path.getsize(out) < 49 * len(values)):
            time.sleep(0.05)

        # Close as a window manager's close box would.
        code = close_and_wait(disp.name, main_id, app, "its window was closed")
        log = app.stdout.read().decode(errors="replace")
        if code != 0:
            fail(f"exit code {code}: {log}")
    finally:
        end_session(app, wm, disp)

    # The time series: 49-byte lines of (i - 1) * dwtime and the raw value.
    with open(out, "rb") as f:
        written = f.read()
    dw = decimal.Decimal(5e-05)  # the double nearest to 50 us
    expected = b"".join(
        f"{real_field(i * dw)} {real_field(decimal.Decimal(v))}\r\n".encode()
        for i, v in enumerate(values))
    if written != expected:
        lines = written.split(b"\r\n")
        for i, (a, b) in enumerate(zip(lines, expected.split(b"\r\n"))):
            if a != b:
                fail(f".1r line {i + 1}: {a!r} != {b!r}")
        fail(f".1r size {len(written)} != {len(expected)}")

    # The settings: all eight keys.
    ini = read_settings(work)
    keys = [line.strip() for line in ini.splitlines() if "=" in line]
    want = [f"Path={work}", "Filter=1", "Position Left=300", "Position Top=100", "Width=448",
            "Height=367", "how to=0", "dw value=4.0"]
    if keys != want:
        fail(f"settings {keys} != {want}")
    shutil.rmtree(work)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())

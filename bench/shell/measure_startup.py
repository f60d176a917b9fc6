#!/usr/bin/env python3
"""Start-up time and peak memory of the program against the floor.

Runs, under a private Xvfb display, the floor program (one empty Qt window)
and the start-up probe (the program's own windows) in turn, floor, probe,
floor, probe, ..., after a warm-up round, and reports for each the median,
IQR and min..max of the time from process start to the main window's first
expose, the ratio of the medians, and the peak resident set size; the probe
once more opening and drawing a 4095-line data file.

Usage: measure_startup.py BUILD_DIR [RUNS]
"""
import math
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "common"))
import interleave  # noqa: E402
from e2e_orlinde import Display  # noqa: E402


def run(cmd, env):
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            cwd=tempfile.gettempdir())
    out = proc.stdout.read().decode()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    shown = next(int(line.split()[1]) for line in out.splitlines() if line.startswith("shown"))
    return (shown - t0) / 1e6, usage.ru_maxrss / 1024.0, out


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    probe = os.path.join(build, "bench_shell_startup")
    floor = os.path.join(build, "bench_shell_floor")
    data = os.path.join(tempfile.mkdtemp(prefix="orl-bench-"), "fid4095.txt")
    with open(data, "wb") as f:
        for k in range(4095):
            a = 12000 * math.cos(0.19 * 2 * k) * math.exp(-2 * k / 2000)
            b = 12000 * math.cos(0.19 * (2 * k + 1)) * math.exp(-(2 * k + 1) / 2000)
            f.write(f"{a:.4f} {b:.4f}\r\n".encode())

    disp = Display()
    env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
    env["DISPLAY"] = disp.name
    try:
        # The warm-up round warms the file cache.
        samples = interleave.interleave([("floor", lambda: run([floor], env)),
                                         ("orlinde", lambda: run([probe], env))], runs, warmup=1)
        drawn = [run([probe, data], env) for _ in range(3)]
    finally:
        disp.stop()
    frss, prss = (max(s[1] for s in samples[k]) for k in ("floor", "orlinde"))
    drss = max(d[1] for d in drawn)
    interleave.report({k: [s[0] for s in v] for k, v in samples.items()},
                      title=f"start to shown, {runs} interleaved runs each:")
    print(f"peak RSS at start: floor {frss:.1f} MiB, orlinde {prss:.1f} MiB ({prss / frss:.2f}x)")
    print(f"peak RSS after opening and drawing 4095 lines: {drss:.1f} MiB ({drss / frss:.2f}x floor); "
          f"{drawn[0][2].splitlines()[-1]}")


if __name__ == "__main__":
    main()

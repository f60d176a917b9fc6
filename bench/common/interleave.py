#!/usr/bin/python3
"""Interleaved timing of two or more sides, and the figures quoted from it.

Every round runs each side once, in the same order (A, B, A, B, ...), so a
busy moment of the shared machine falls on all sides alike. A side is a
function returning one sample (milliseconds). The report gives per side the
median, the interquartile range and the min..max of the samples, and the
ratio of each median to the first side's.

As a command, for whole processes (no shell; one string per side):

    interleave.py [--runs N] [--warmup N] [--cpu | --wall] [--per K] [--title TEXT] NAME=COMMAND ...

times each COMMAND from start to exit, output thrown away, and prints the
report of its wall clock and of its user + system CPU time (--wall, --cpu:
the one alone), every sample divided by K.
"""
import argparse
import json
import os
import shlex
import statistics
import subprocess
import sys
import time


def interleave(sides, rounds, warmup=1):
    """{name: [samples]} from `rounds` rounds of every (name, fn) in `sides`;
    `warmup` rounds first, not kept."""
    samples = {name: [] for name, _ in sides}
    for r in range(warmup + rounds):
        for name, fn in sides:
            value = fn()
            if r >= warmup:
                samples[name].append(value)
    return samples


def summary(samples):
    """(median, q1, q3, min, max) of a non-empty list."""
    v = sorted(samples)
    if len(v) == 1:
        q1 = q3 = v[0]
    else:
        q1, _, q3 = statistics.quantiles(v, n=4, method="inclusive")
    return statistics.median(v), q1, q3, v[0], v[-1]


def report(samples, unit="ms", title=None, out=None):
    """Prints median, IQR and min..max per side and the ratios of medians to
    the first side; returns {name: median}."""
    out = out or sys.stdout
    names = list(samples)
    width = max(len(n) for n in names)
    medians = {}
    if title:
        print(title, file=out)
    for name in names:
        med, q1, q3, lo, hi = summary(samples[name])
        medians[name] = med
        print(f"  {name:<{width}}  median {med:9.3f} {unit}  IQR {q1:.3f}..{q3:.3f}  "
              f"min..max {lo:.3f}..{hi:.3f}  ({len(samples[name])} runs)", file=out)
    base = names[0]
    for name in names[1:]:
        ratio = medians[name] / medians[base] if medians[base] else float("inf")
        print(f"  {name} / {base} = {ratio:.2f} (ratio of medians)", file=out)
    return medians


def process_ms(argv, env=None, cwd=None):
    """(wall ms, CPU ms) of one run of `argv`, output thrown away; a failing
    command raises."""
    t0 = time.perf_counter_ns()
    proc = subprocess.Popen(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.perf_counter_ns() - t0) / 1e6
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"failed ({proc.returncode}): {shlex.join(argv)}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3


def printed_values(argv, env=None):
    """The KEY=NUMBER fields of the last line `argv` prints, as a dict."""
    out = subprocess.run(argv, env=env, check=True, stdout=subprocess.PIPE, text=True).stdout
    fields = (f.partition("=") for f in out.strip().splitlines()[-1].split())
    return {k: float(v) for k, sep, v in fields if sep}


def gbench_ms(binary, name, min_time=0.3, env=None):
    """(wall ms, CPU ms) per iteration of the Google Benchmark called exactly
    `name`, from one run of `binary` for at least `min_time` seconds."""
    argv = [binary, f"--benchmark_filter=^{name}$", f"--benchmark_min_time={min_time}",
            "--benchmark_format=json"]
    out = subprocess.run(argv, env=env, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True).stdout
    return gbench_times(out, name)


def gbench_times(json_text, name):
    """(real, CPU) time of benchmark `name` in a Google Benchmark JSON report, in ms."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for b in json.loads(json_text)["benchmarks"]:
        if b["name"] == name and b.get("run_type", "iteration") == "iteration":
            k = scale[b["time_unit"]]
            return b["real_time"] * k, b["cpu_time"] * k
    raise KeyError(name)


def main(argv=None):
    ap = argparse.ArgumentParser(description="Interleaved whole-process timing.")
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--warmup", type=int, default=1)
    only = ap.add_mutually_exclusive_group()
    only.add_argument("--cpu", action="store_true", help="user + system CPU time alone")
    only.add_argument("--wall", action="store_true", help="wall clock alone")
    ap.add_argument("--per", type=float, default=1.0, help="divide every sample by this")
    ap.add_argument("--title")
    ap.add_argument("sides", nargs="+", metavar="NAME=COMMAND")
    a = ap.parse_args(argv)
    sides = []
    for s in a.sides:
        name, sep, cmd = s.partition("=")
        if not sep or not cmd:
            ap.error(f"not NAME=COMMAND: {s}")
        args = shlex.split(cmd)
        sides.append((name, lambda args=args: process_ms(args)))
    samples = interleave(sides, a.runs, a.warmup)
    if a.title:
        print(a.title)
    for k, metric in ((0, "wall clock"), (1, "CPU time (user + system)")):
        if (a.cpu and k == 0) or (a.wall and k == 1):
            continue
        report({n: [v[k] / a.per for v in vs] for n, vs in samples.items()}, title=f" {metric}:")
    return 0


if __name__ == "__main__":
    sys.exit(main())

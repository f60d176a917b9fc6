#!/usr/bin/python3
"""The time view's redraw in matplotlib, for comparison with bench_viewer.

The same data as BM_TimeViewRedraw (a decaying complex cosine with noise at
50 us; the real and imaginary traces) in a 1920 x 1080 Agg figure whose
axes cover the pixels of the inspect view's plot area (1832 x 1026, 72 px
left, 12 top), with a grid. Two ways to draw the traces:

  same   the picture the inspect view draws: per pixel column the min..max
         of the samples that fall in it (and of the segment to the next
         column's first sample), drawn as one vertical 1 px line per column,
         antialiasing off. The min/max is computed on every redraw, inside
         the timing, as the view does.
  naive  matplotlib's own line plot: every vertex stroked, antialiased.

Prints the mean wall and CPU time of one redraw (fig.canvas.draw(), after a
first draw) in ms: "matplotlib MODE points=N wall_ms=W cpu_ms=C".

Run with /usr/bin/python3 (the interpreter of Debian's python3-matplotlib).
usage: matplotlib_redraw.py [--mode same|naive] [--draws K] N...
"""
import argparse
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.collections import LineCollection  # noqa: E402

DWELL = 50e-6
WIDTH, HEIGHT, DPI = 1920, 1080, 100
# The inspect view's plot area inside the 1920 x 1080 image.
LEFT, RIGHT, TOP, BOTTOM = 72, 16, 12, 42


def values(n):
    rng = np.random.default_rng(7)
    t = np.arange(n) * DWELL
    a = np.exp(-t / 0.3)
    re = a * np.cos(2 * np.pi * 850.0 * t) + rng.normal(0, 0.02, n)
    im = a * np.sin(2 * np.pi * 850.0 * t) + rng.normal(0, 0.02, n)
    return t * 1e3, re, im


def column_spans(y, columns):
    """(lo, hi) per pixel column of the samples y[0..n) spread evenly over
    `columns` columns (n > columns): the extremes of the column's samples
    and of the first sample of the next column (the segment that joins
    them)."""
    n = y.size
    # Sample i lies at x = i / (n - 1) * columns; column c holds
    # ceil(c * (n - 1) / columns) .. the next column's first sample - 1.
    starts = -((-np.arange(columns) * (n - 1)) // columns)
    lo = np.minimum.reduceat(y, starts)
    hi = np.maximum.reduceat(y, starts)
    nxt = y[np.minimum(np.append(starts[1:], n - 1), n - 1)]
    np.minimum(lo, nxt, out=lo)
    np.maximum(hi, nxt, out=hi)
    return lo, hi


def figure():
    fig = plt.figure(figsize=(WIDTH / DPI, HEIGHT / DPI), dpi=DPI)
    w, h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM
    ax = fig.add_axes([LEFT / WIDTH, BOTTOM / HEIGHT, w / WIDTH, h / HEIGHT])
    ax.grid(True, color="#e0e0e0", linewidth=72 / DPI)
    ax.set_xlabel("t / ms")
    return fig, ax, w


class SameWork:
    """The traces as min..max columns; redraw() recomputes them."""

    def __init__(self, t, traces):
        self.fig, self.ax, self.columns = figure()
        self.traces = traces
        x0, x1 = t[0], t[-1]
        self.ax.set_xlim(x0, x1)
        lo = min(float(y.min()) for y in traces)
        hi = max(float(y.max()) for y in traces)
        pad = 0.05 * (hi - lo)
        self.ax.set_ylim(lo - pad, hi + pad)
        # Column c's line at the centre of its pixel, in data units.
        self.xc = x0 + (np.arange(self.columns) + 0.5) * ((x1 - x0) / self.columns)
        self.segs = [np.empty((self.columns, 2, 2)) for _ in traces]
        for s in self.segs:
            s[:, 0, 0] = s[:, 1, 0] = self.xc
        self.lines = [LineCollection([], linewidths=72 / DPI, antialiaseds=False, colors=c)
                      for c in ("#1f77b4", "#d62728")[:len(traces)]]
        for lc in self.lines:
            self.ax.add_collection(lc)

    def redraw(self):
        for y, s, lc in zip(self.traces, self.segs, self.lines):
            lo, hi = column_spans(y, self.columns)
            s[:, 0, 1] = lo
            s[:, 1, 1] = hi
            lc.set_segments(s)
        self.fig.canvas.draw()


class Naive:
    """matplotlib's line plot of every vertex, antialiased."""

    def __init__(self, t, traces):
        self.fig, self.ax, _ = figure()
        for y in traces:
            self.ax.plot(t, y, linewidth=1)

    def redraw(self):
        self.fig.canvas.draw()


def mean_draw_ms(mode, n, draws):
    t, re, im = values(n)
    view = (SameWork if mode == "same" else Naive)(t, [re, im])
    view.redraw()
    cpu = time.process_time()
    start = time.perf_counter()
    for _ in range(draws):
        view.redraw()
    ms = (time.perf_counter() - start) * 1e3 / draws
    cpu_ms = (time.process_time() - cpu) * 1e3 / draws
    plt.close(view.fig)
    return ms, cpu_ms


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=("same", "naive"), default="same")
    ap.add_argument("--draws", type=int, default=0, help="redraws timed (default: about 0.5 s worth)")
    ap.add_argument("sizes", type=int, nargs="*", default=[65536, 1048576])
    a = ap.parse_args()
    for n in a.sizes:
        draws = a.draws or (10 if a.mode == "same" else (5 if n <= 100000 else 1))
        ms, cpu_ms = mean_draw_ms(a.mode, n, draws)
        print(f"matplotlib {a.mode} points={n} wall_ms={ms:.3f} cpu_ms={cpu_ms:.3f}")


if __name__ == "__main__":
    main()

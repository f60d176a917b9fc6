#!/usr/bin/python3
"""The time view's redraw in matplotlib, for comparison with bench_viewer.

The same data (a decaying complex cosine with noise at 50 us, real and
imaginary traces) drawn by matplotlib's Agg backend into a 1920 x 1080 figure;
times fig.canvas.draw() alone, after a first draw. Prints one line per size:
"matplotlib points=N median_ms=M".

Run with /usr/bin/python3 (the interpreter of Debian's python3-matplotlib).
"""
import statistics
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

DWELL = 50e-6


def values(n):
    rng = np.random.default_rng(7)
    t = np.arange(n) * DWELL
    a = np.exp(-t / 0.3)
    re = a * np.cos(2 * np.pi * 850.0 * t) + rng.normal(0, 0.02, n)
    im = a * np.sin(2 * np.pi * 850.0 * t) + rng.normal(0, 0.02, n)
    return t, re, im


def median_draw_ms(n, runs):
    t, re, im = values(n)
    fig = plt.figure(figsize=(19.2, 10.8), dpi=100)
    ax = fig.add_subplot()
    ax.plot(t * 1e3, re, linewidth=1)
    ax.plot(t * 1e3, im, linewidth=1)
    ax.set_xlabel("t / ms")
    fig.canvas.draw()
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fig.canvas.draw()
        times.append((time.perf_counter() - start) * 1e3)
    plt.close(fig)
    return statistics.median(times)


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [65536, 1048576]
    for n in sizes:
        runs = 20 if n <= 100000 else 5
        print(f"matplotlib points={n} median_ms={median_draw_ms(n, runs):.2f}")


if __name__ == "__main__":
    main()

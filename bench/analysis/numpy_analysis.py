#!/usr/bin/python3
"""The steps of bench_analysis in numpy and scipy, for comparison.

The same spectrum of 1,048,576 points (40 Lorentzian lines over a cubic
baseline and Gaussian noise of sigma 1; other random numbers): a polynomial
baseline of order 3 and 6 fitted to the same kind of baseline points
(numpy.polynomial.chebyshev.chebfit on x in [-1, 1], then chebval; and
numpy.polyfit/polyval), the asymmetric least squares baseline in its common
scipy form (scipy.sparse.diags and spsolve, 10 rounds, on all points), the
running integral (numpy.cumsum of the trapezoids), and peak picking
(scipy.signal.find_peaks with height 5 and prominence 3, and with a
distance of 20). Prints the median time of each in milliseconds.

Run with the OpenBLAS tuning variables of the shell removed:
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 bench/analysis/numpy_analysis.py
(/usr/bin/python3: the interpreter the Debian python3-numpy and
python3-scipy packages are for).
"""
import statistics
import time

import numpy as np
import scipy
from scipy import sparse
from scipy.signal import find_peaks
from scipy.sparse.linalg import spsolve

N = 1 << 20


def spectra():
    rng = np.random.default_rng(1)
    flat = rng.normal(0.0, 1.0, N)
    i = np.arange(N, dtype=float)
    for k in range(40):
        pos = 20000.0 + 25000.0 * k + 0.37 * k
        g = 0.5 * (10.0 + 3.0 * (k % 10))
        height = 100.0 + 120.0 * (k % 7)
        a, b = int(pos - 400 * g), int(pos + 400 * g)
        d = i[a:b] - pos
        flat[a:b] += height * g * g / (d * d + g * g)
    x = i / N - 0.5
    return flat, flat + 50 + x * (-80 + x * (120 + x * 300))


def baseline_mask(flat):
    # Points farther than 600 points from every line (the C++ benchmark
    # finds its regions itself; the fit is what is timed).
    mask = np.ones(N, dtype=bool)
    for k in range(40):
        pos = int(20000.0 + 25000.0 * k)
        mask[max(0, pos - 3000):pos + 3000] = False
    return mask


def als(y, lam, p, rounds):
    n = len(y)
    d = sparse.diags([1.0, -2.0, 1.0], [0, 1, 2], shape=(n - 2, n))
    penalty = lam * (d.T @ d)
    w = np.ones(n)
    for _ in range(rounds):
        W = sparse.spdiags(w, 0, n, n)
        z = spsolve((W + penalty).tocsc(), w * y)
        w = p * (y > z) + (1 - p) * (y < z)
    return z


def timed(name, fn, runs):
    fn()
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    print(f"{name:<34} median {statistics.median(times) * 1e3:8.2f} ms over {runs} runs")


def main():
    flat, y = spectra()
    mask = baseline_mask(flat)
    xs = np.linspace(-1.0, 1.0, N)
    xm, ym = xs[mask], y[mask]
    print(f"numpy {np.__version__}, scipy {scipy.__version__}, {N} points")
    for order in (3, 6):
        timed(f"chebfit+chebval order {order}",
              lambda: np.polynomial.chebyshev.chebval(xs, np.polynomial.chebyshev.chebfit(xm, ym, order)), 20)
        timed(f"polyfit+polyval order {order}", lambda: np.polyval(np.polyfit(xm, ym, order), xs), 20)
    timed("ALS spsolve, 10 rounds", lambda: als(y, (N / 100.0) ** 4, 0.001, 10), 3)
    timed("running integral (cumsum)", lambda: np.concatenate(([0.0], np.cumsum(0.5 * (y[1:] + y[:-1]) * 1e-5))), 20)
    timed("find_peaks height 5, prominence 3", lambda: find_peaks(flat, height=5.0, prominence=3.0), 10)
    timed("find_peaks ... distance 20", lambda: find_peaks(flat, height=5.0, prominence=3.0, distance=20), 10)
    print(f"peaks found: {len(find_peaks(flat, height=5.0, prominence=3.0)[0])}")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())

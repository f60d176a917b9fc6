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
distance of 20), and the whole analysis as bench_analysis's BM_Analyse runs
it: the baseline (chebfit of order 3 on the baseline points and chebval, or
the ALS curve), subtracted, the noise sigma (the median of the sigmas of
blocks of 256 points, a straight line removed from each, as NoiseSigma),
find_peaks at 5 sigmas with a prominence of 3, and five integrals with their
running curves (numpy.trapz and cumsum over regions of 4001 points). The
baseline points are given here; the C++ analysis finds its own, which is
part of its time. Prints the median time of each in milliseconds; without
numpy or scipy it says so and exits 0.

Run with the OpenBLAS tuning variables of the shell removed:
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 bench/analysis/numpy_analysis.py
(/usr/bin/python3: the interpreter the Debian python3-numpy and
python3-scipy packages are for).
"""
import statistics
import time

import sys

try:
    import numpy as np
    import scipy
    from scipy import sparse
    from scipy.signal import find_peaks
    from scipy.sparse.linalg import spsolve
except ImportError as e:
    print(f"numpy_analysis.py: skipped, {e} (Debian: python3-numpy, python3-scipy)")
    sys.exit(0)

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


def noise_sigma(y):
    # The median of the blocks' sigmas, a straight line removed from each.
    length = min(max(len(y) // 64, 32), 256)
    blocks = len(y) // length
    b = y[:blocks * length].reshape(blocks, length)
    t = np.arange(length) - 0.5 * (length - 1)
    mean = b.mean(axis=1, keepdims=True)
    slope = (b @ t / (t @ t))[:, None]
    r = b - mean - slope * t
    return np.median(np.sqrt((r * r).sum(axis=1) / (length - 2)))


def analyse(y, baseline, regions):
    flat = y - baseline()
    sigma = noise_sigma(flat)
    peaks = find_peaks(flat, height=5 * sigma, prominence=3 * sigma)[0]
    integrals = []
    for a, b in regions:
        part = flat[a:b]
        curve = np.concatenate(([0.0], np.cumsum(0.5 * (part[1:] + part[:-1]) * 1e-5)))
        integrals.append((np.trapz(part, dx=1e-5), curve))
    return peaks, integrals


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
    # Around lines 2, 10, 18, 26 and 34, as BM_Analyse.
    regions = [(int(20000 + 25000 * (2 + 8 * k)) - 2000, int(20000 + 25000 * (2 + 8 * k)) + 2001) for k in range(5)]
    cheb = lambda: np.polynomial.chebyshev.chebval(xs, np.polynomial.chebyshev.chebfit(xm, ym, 3))
    timed("analysis, chebfit 3 (BM_Analyse/0)", lambda: analyse(y, cheb, regions), 10)
    timed("analysis, ALS 10 rounds (BM_Analyse/1)",
          lambda: analyse(y, lambda: als(y, (N / 100.0) ** 4, 0.001, 10), regions), 3)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())

#!/usr/bin/python3
"""The spectrum chain of bench_dsp's BM_SpectrumChain, in numpy, for comparison.

65,536 complex points at 50 us: offset removal (mean of the last tenth),
2 Hz exponential broadening, zero filling to 131,072, FFT, reordering from
-SW/2 up, then phase (30 deg, -45 deg first order, pivot 0 Hz) into real and
imaginary arrays. Prints the median time of one chain in microseconds.

Run with the OpenBLAS tuning variables of the shell removed:
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 bench/dsp/numpy_chain.py
(/usr/bin/python3: the interpreter the Debian python3-numpy package is for).
"""
import statistics
import sys
import time

import numpy as np

N = 65536
DWELL = 5e-5
LB = 2.0
SIZE = 131072
PH0, PH1 = 30.0, -45.0
RUNS = 200


def test_fid():
    rng = np.random.default_rng(1)
    t = np.arange(N) * DWELL
    w = 2 * np.pi * t
    decay = np.exp(-t / 0.3)
    re = decay * (np.cos(w * 1200) + 0.5 * np.cos(w * -3100)) + rng.normal(0, 0.01, N)
    im = decay * (np.sin(w * 1200) + 0.5 * np.sin(w * -3100)) + rng.normal(0, 0.01, N)
    return re, im


def chain(re, im):
    x = re + 1j * im
    tail = max(1, N // 10)
    x = x - x[-tail:].mean()
    x = x * np.exp(-np.pi * LB * DWELL * np.arange(N))
    transformed = np.fft.fftshift(np.fft.fft(x, SIZE))
    rel = (np.arange(SIZE) - SIZE // 2) / SIZE  # f / SW
    phased = transformed * np.exp(1j * np.deg2rad(PH0 + PH1 * rel))
    return phased.real, phased.imag


def main():
    re, im = test_fid()
    chain(re, im)  # warm up
    times = []
    for _ in range(RUNS):
        t0 = time.perf_counter()
        chain(re, im)
        times.append(time.perf_counter() - t0)
    median = statistics.median(times)
    print(f"numpy {np.__version__} chain 65536 -> 131072 points: median {median * 1e6:.0f} us over {RUNS} runs")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The spectrum chain of bench_dsp's BM_SpectrumChain, in numpy, for comparison.

65,536 complex points at 50 us: offset removal (mean of the last tenth),
2 Hz exponential broadening, zero filling to 131,072, FFT, reordering from
-SW/2 up, then phase (30 deg, -45 deg first order, pivot 0 Hz) into real and
imaginary arrays.

Two ways to write it:
  reuse  like for like with SpectrumProcessor: every array is allocated once
         and written again on each run (out= arguments, in-place operations),
         as the C++ chain keeps its buffers; the broadening and phase factors
         are still computed on every run, as there. numpy.fft has no output
         argument (numpy < 2), so its result array (and its plan) are made
         anew per run; glibc is told to keep freed memory (mallopt: no
         mmap for blocks below 64 MiB, no trimming), so they come back
         without first-touch page faults, as the C++ buffers do. The
         page-fault count shows it (0 per run).
  naive  the obvious numpy: a new array for every step.

Prints the mean of one chain over --runs runs after two untimed ones:
"numpy MODE wall_ms=W cpu_ms=C minflt=F" (F: minor page faults per chain).

Run with the OpenBLAS tuning variables of the shell removed:
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 bench/dsp/numpy_chain.py
(/usr/bin/python3: the interpreter the Debian python3-numpy package is for).
"""
import argparse
import ctypes
import resource
import sys
import time

import numpy as np

N = 65536
DWELL = 5e-5
LB = 2.0
SIZE = 131072
PH0, PH1 = 30.0, -45.0


def test_fid():
    rng = np.random.default_rng(1)
    t = np.arange(N) * DWELL
    w = 2 * np.pi * t
    decay = np.exp(-t / 0.3)
    re = decay * (np.cos(w * 1200) + 0.5 * np.cos(w * -3100)) + rng.normal(0, 0.01, N)
    im = decay * (np.sin(w * 1200) + 0.5 * np.sin(w * -3100)) + rng.normal(0, 0.01, N)
    return re, im


def naive_chain(re, im):
    x = re + 1j * im
    tail = max(1, N // 10)
    x = x - x[-tail:].mean()
    x = x * np.exp(-np.pi * LB * DWELL * np.arange(N))
    transformed = np.fft.fftshift(np.fft.fft(x, SIZE))
    rel = (np.arange(SIZE) - SIZE // 2) / SIZE  # f / SW
    phased = transformed * np.exp(1j * np.deg2rad(PH0 + PH1 * rel))
    return phased.real, phased.imag


class ReuseChain:
    """The chain with its arrays made once; run() fills self.re and self.im."""

    def __init__(self):
        self.k = np.arange(N, dtype=float)  # point numbers, as the C++ loop counter
        self.rel = (np.arange(SIZE) - SIZE // 2) / SIZE  # f / SW per output bin
        self.win = np.empty(N)
        self.x = np.zeros(SIZE, dtype=complex)  # [N, SIZE) stays zero: the zero fill
        self.theta = np.empty(SIZE)
        self.c = np.empty(SIZE)
        self.s = np.empty(SIZE)
        self.t1 = np.empty(SIZE)
        self.re = np.empty(SIZE)
        self.im = np.empty(SIZE)

    def run(self, re, im):
        x = self.x[:N]
        x.real[:] = re
        x.imag[:] = im
        tail = max(1, N // 10)
        x -= x[-tail:].mean()
        np.multiply(self.k, -np.pi * LB * DWELL, out=self.win)
        np.exp(self.win, out=self.win)
        x *= self.win
        f = np.fft.fft(self.x)  # the only array made per run
        # Phase factors over the reordered bins, then the product written
        # straight into the reordered halves of re and im.
        np.multiply(self.rel, np.deg2rad(PH1), out=self.theta)
        self.theta += np.deg2rad(PH0)
        np.cos(self.theta, out=self.c)
        np.sin(self.theta, out=self.s)
        h = SIZE // 2
        for dst, src in ((slice(0, h), slice(h, SIZE)), (slice(h, SIZE), slice(0, h))):
            fr, fi = f.real[src], f.imag[src]
            c, s, t1 = self.c[dst], self.s[dst], self.t1[dst]
            np.multiply(fr, c, out=self.re[dst])
            np.multiply(fi, s, out=t1)
            np.subtract(self.re[dst], t1, out=self.re[dst])
            np.multiply(fr, s, out=self.im[dst])
            np.multiply(fi, c, out=t1)
            np.add(self.im[dst], t1, out=self.im[dst])
        return self.re, self.im


def keep_freed_memory():
    """Tells glibc to serve large blocks from the heap and never give freed
    memory back, so a block freed and allocated again is not faulted in
    afresh."""
    libc = ctypes.CDLL(None)
    m_trim_threshold, m_mmap_threshold = -1, -3
    libc.mallopt(m_mmap_threshold, 64 << 20)
    libc.mallopt(m_trim_threshold, 1 << 30)


def measure(fn, runs):
    """(wall ms, CPU ms, minor faults) per call of fn, after two untimed calls."""
    fn()
    fn()
    f0 = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    c0 = time.process_time()
    t0 = time.perf_counter()
    for _ in range(runs):
        fn()
    wall = (time.perf_counter() - t0) * 1e3 / runs
    cpu = (time.process_time() - c0) * 1e3 / runs
    return wall, cpu, (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - f0) / runs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=("reuse", "naive"), default="reuse")
    ap.add_argument("--runs", type=int, default=100)
    a = ap.parse_args()
    re, im = test_fid()
    if a.mode == "reuse":
        keep_freed_memory()
        chain = ReuseChain()
        wall, cpu, faults = measure(lambda: chain.run(re, im), a.runs)
    else:
        wall, cpu, faults = measure(lambda: naive_chain(re, im), a.runs)
    print(f"numpy {np.__version__} {a.mode} wall_ms={wall:.4f} cpu_ms={cpu:.4f} minflt={faults:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

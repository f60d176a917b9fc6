"""The per-set work of `orlinde-batch --recursive --pairs --spectrum-csv
--ph0 DEG` on a tree of two-column text FIDs, done with numpy on a pool of
processes (multiprocessing, one per core asked for): find the ".dat" files
under the folder, and for each read the pairs, zero fill to the next power of
two, FFT, centre the zero frequency, apply the zero-order phase, write
"f_Hz,re,im" rows from the lowest frequency up (17 significant digits), then
one summary CSV of the sets in the order of their paths.

usage: numpy_recursive.py JOBS DWELL_S PH0_DEG OUTDIR DIR
"""
import multiprocessing
import os
import sys

import numpy as np


def one(args):
    path, out, dwell, ph0 = args
    values = np.loadtxt(path)
    fid = values[:, 0] + 1j * values[:, 1]
    n = 1 << (len(fid) - 1).bit_length()
    spectrum = np.fft.fftshift(np.fft.fft(fid, n)) * np.exp(1j * np.deg2rad(ph0))
    freq = (np.arange(n) - n // 2) / (n * dwell)
    rows = np.column_stack((freq, spectrum.real, spectrum.imag))
    name = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".spectrum.csv")
    np.savetxt(name, rows, fmt="%.17g", delimiter=",", header="f_Hz,re,im", comments="")
    return path, len(fid)


def main():
    jobs, dwell, ph0, out, root = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
    paths = sorted(os.path.join(d, f) for d, _, files in os.walk(root) for f in files if f.endswith(".dat"))
    with multiprocessing.Pool(jobs) as pool:
        done = pool.map(one, [(p, out, dwell, ph0) for p in paths], chunksize=8)
    with open(os.path.join(out, "summary.csv"), "w") as f:
        f.write("dataset,points,status\n")
        for path, points in done:
            f.write(f"{path},{points},ok\n")


if __name__ == "__main__":
    main()

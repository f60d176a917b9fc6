#!/usr/bin/python3
"""The numpy and matplotlib sides of the comparisons do the work they claim:
matplotlib's same-work redraw draws the min..max of each pixel column, the
numpy chain with reused arrays gives the naive chain's spectrum, and the
batch script with reused arrays writes the naive one's files byte for byte,
a large data set before smaller ones included.

Needs the interpreter of Debian's python3-numpy and python3-matplotlib;
exits 77 (skipped) without them.

Usage: peers_test.py BENCH_DIR DATA_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

try:
    import numpy as np
    import matplotlib  # noqa: F401
except ImportError:
    print("numpy or matplotlib missing: skipped")
    sys.exit(77)

BENCH = DATA = None


class SameWorkColumns(unittest.TestCase):
    def test_spans_against_each_column_taken_alone(self):
        import matplotlib_redraw as m
        rng = np.random.default_rng(3)
        for n, columns in ((10, 4), (1001, 10), (65536, 1832), (4000, 1999)):
            with self.subTest(n=n, columns=columns):
                y = rng.normal(size=n)
                lo, hi = m.column_spans(y, columns)
                # Sample i lies at x = i / (n - 1) * columns, in column floor(x);
                # each column also reaches the next column's first sample.
                col = np.floor(np.arange(n) / (n - 1) * columns).astype(int)
                for c in range(columns):
                    idx = np.nonzero(col == c)[0]
                    idx = np.append(idx, min(idx[-1] + 1, n - 1))
                    self.assertEqual((lo[c], hi[c]), (y[idx].min(), y[idx].max()), c)


class NumpyChain(unittest.TestCase):
    def test_reused_arrays_give_the_naive_spectrum(self):
        import numpy_chain as m
        re, im = m.test_fid()
        want = m.naive_chain(re, im)
        chain = m.ReuseChain()
        first = chain.run(re, im)
        got = chain.run(re, im)  # a second run over the arrays of the first
        self.assertIs(got[0], first[0])
        scale = np.max(np.abs(want[0]))
        for g, w in zip(got, want):
            self.assertLess(np.max(np.abs(g - w)), 1e-12 * scale)


class BatchFiles(unittest.TestCase):
    def test_reused_arrays_write_the_naive_files(self):
        # The largest data set first, so that the smaller ones run over
        # arrays longer than they need.
        sets = [os.path.join(DATA, p) for p in
                ("jeol/fluorine.jdf", "bruker/aspirin-1h/1", "varian/1H.fid", "jcamp/aspirin-1h.fid.dx")]
        script = os.path.join(BENCH, "batch", "numpy_spectra.py")
        with tempfile.TemporaryDirectory() as naive, tempfile.TemporaryDirectory() as reused:
            subprocess.run([sys.executable, script, "--naive", naive, *sets], check=True)
            subprocess.run([sys.executable, script, reused, *sets], check=True)
            names = sorted(os.listdir(naive))
            self.assertEqual(len(names), 4)
            self.assertEqual(sorted(os.listdir(reused)), names)
            for name in names:
                with open(os.path.join(naive, name), "rb") as a, open(os.path.join(reused, name), "rb") as b:
                    self.assertTrue(a.read() == b.read(), name)


if __name__ == "__main__":
    BENCH, DATA = sys.argv.pop(1), sys.argv.pop(1)
    sys.path[:0] = [os.path.join(BENCH, "viewer"), os.path.join(BENCH, "dsp")]
    unittest.main()

#!/usr/bin/env python3
"""The ppm axis of orlinde-batch's spectrum CSV against each vendor's own, on
real data of every format: a shift is (nu - nu0) / nu0 with nu0 the frequency
of 0 ppm (Bruker SF, Varian reffrq, JEOL X_FREQ), not the carrier's, which
lies far from it on these 13C and 19F sets. Lines (tops of a parabola through
three points) where a vendor spectrum is at hand, else every row against the
vendor's own axis; all within 0.0005 ppm. A table of the figures is printed.

Usage: batch_ppm_axis_test.py ORLINDE_BATCH DATA_DIR"""

import csv
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

TOLERANCE = 0.0005  # ppm
batch, data = sys.argv[1], os.path.abspath(sys.argv[2])


def run(args, cwd):
    done = subprocess.run([batch] + args, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("FAIL: %s: exit %d: %s" % (" ".join(args), done.returncode, done.stderr))


def spectrum_csv(path):
    """The ppm, f_Hz and real columns of a spectrum CSV."""
    with open(path) as f:
        rows = list(csv.DictReader(f))
    return ([float(r["ppm"]) for r in rows], [float(r["f_Hz"]) for r in rows], [float(r["re"]) for r in rows])


def top(y, i):
    """The fractional index of the parabola's top through y[i-1..i+1]."""
    den = y[i - 1] - 2 * y[i] + y[i + 1]
    return i + (0.5 * (y[i - 1] - y[i + 1]) / den if den else 0.0)


def at(ppm, x):
    k = min(int(x), len(ppm) - 2)
    return ppm[k] + (x - k) * (ppm[k + 1] - ppm[k])


def tallest_lines(ppm, y, count):
    tops = [i for i in range(1, len(y) - 1) if y[i] > y[i - 1] and y[i] >= y[i + 1]]
    tops.sort(key=lambda i: -y[i])
    return [at(ppm, top(y, i)) for i in tops[:count]]


def line_near(ppm, y, shift):
    """Our line nearest `shift`: of the local tops within three rows of it,
    the one nearest (close lines of a multiplet are told apart)."""
    j = min(range(len(ppm)), key=lambda k: abs(ppm[k] - shift))
    rows = range(max(1, j - 3), min(len(y) - 2, j + 3) + 1)
    tops = [at(ppm, top(y, i)) for i in rows if y[i] > y[i - 1] and y[i] >= y[i + 1]]
    return min(tops, key=lambda p: abs(p - shift)) if tops else float("inf")


def params(path):
    """The numbers of a Bruker parameter file."""
    out = {}
    for m in re.finditer(r"^##\$(\w+)= *([-+0-9.eE]+)\s*$", open(path, encoding="latin-1").read(), re.M):
        out[m.group(1)] = float(m.group(2))
    return out


def bruker_1r_lines(pdata, count):
    """The tallest lines of a Bruker 1r on its own axis OFFSET - i SW_p / (SI SF)."""
    p = params(os.path.join(pdata, "procs"))
    si = int(p["SI"])
    raw = open(os.path.join(pdata, "1r"), "rb").read()
    assert p.get("DTYPP", 0) == 0 and p.get("BYTORDP", 0) == 0
    y = [v * 2.0 ** p["NC_proc"] for v in struct.unpack("<%di" % si, raw[: 4 * si])]
    axis = [p["OFFSET"] - i * p["SW_p"] / (si * p["SF"]) for i in range(si)]
    return tallest_lines(axis, y, count)


def jeol_params(path):
    b = open(path, "rb").read()
    little = b[8] == 1
    e = "<" if little else ">"
    start = struct.unpack(">I", b[1212:1216])[0]
    _, _, high, _ = struct.unpack(e + "4I", b[start : start + 16])
    out = {}
    for i in range(high + 1):
        r = b[start + 16 + 64 * i : start + 16 + 64 * (i + 1)]
        if struct.unpack(e + "I", r[32:36])[0] == 2:
            out[r[36:64].split(b"\0")[0].decode("latin-1").strip().upper()] = struct.unpack(e + "d", r[16:24])[0]
    return out


def procpar(path):
    text = open(path, encoding="latin-1").read().split("\n")
    out = {}
    for i, line in enumerate(text[:-1]):
        w = line.split()
        if len(w) > 2 and w[1] == "1" and w[2] == "1":
            v = text[i + 1].split()
            if len(v) >= 2:
                try:
                    out[w[0]] = float(v[1])
                except ValueError:
                    pass
    return out


work = tempfile.mkdtemp(prefix="orl_ppm_axis_")
table = []
failed = False
try:
    def case(name, worst, what):
        global failed
        ok = worst <= TOLERANCE
        failed |= not ok
        table.append("%-30s %-44s %10.6f %s" % (name, what, worst, "ok" if ok else "FAIL"))

    # Bruker 13C: our lines against the instrument's 1r.
    shutil.copytree(os.path.join(data, "bruker/caryophyllene-13c/11"), os.path.join(work, "cary/11"))
    run(["--process", "stored", "--spectrum-csv", "cary/11"], work)
    ppm, _, re_ = spectrum_csv(os.path.join(work, "cary/cary-11.spectrum.csv"))
    vendor = bruker_1r_lines(os.path.join(data, "bruker/caryophyllene-13c/11/pdata/1"), 12)
    pairs = [(v, line_near(ppm, re_, v)) for v in vendor]
    for v, o in sorted(pairs, reverse=True)[:4]:
        table.append("    line %10.4f ppm in the 1r, %10.4f in ours (%+.6f)" % (v, o, o - v))
    case("Bruker FID 13C (SFO1 != SF)", max(abs(o - v) for v, o in pairs), "12 tallest lines vs the vendor's 1r")

    # JCAMP-DX: the FID Bruker's software exported, against the instrument's
    # 1r of the same experiment.
    shutil.copy(os.path.join(data, "jcamp/aspirin-1h.fid.dx"), work)
    run(["--process", "stored", "--spectrum-csv", "aspirin-1h.fid.dx"], work)
    ppm, _, re_ = spectrum_csv(os.path.join(work, "aspirin-1h.fid.spectrum.csv"))
    vendor = bruker_1r_lines(os.path.join(data, "bruker/aspirin-1h-processed/1/pdata/1"), 8)
    pairs = [(v, line_near(ppm, re_, v)) for v in vendor]
    for v, o in sorted(pairs, reverse=True):
        table.append("    line %10.4f ppm in the 1r, %10.4f in ours (%+.6f)" % (v, o, o - v))
    case("JCAMP-DX FID 1H (Bruker)", max(abs(o - v) for v, o in pairs), "8 tallest lines vs the vendor's 1r")

    # JCAMP-DX spectrum: every row against the file's own X axis
    # (FIRSTX + i (LASTX - FIRSTX) / (NPOINTS - 1), absolute Hz over
    # .OBSERVE FREQUENCY).
    shutil.copy(os.path.join(data, "jcamp/rutin-1h-spectrum.jdx"), work)
    run(["--process", "auto", "--spectrum-csv", "rutin-1h-spectrum.jdx"], work)
    ppm, _, _ = spectrum_csv(os.path.join(work, "rutin-1h-spectrum.spectrum.csv"))
    text = open(os.path.join(work, "rutin-1h-spectrum.jdx"), encoding="latin-1").read()
    label = lambda k: float(re.search(r"##" + k + r"=\s*([-+0-9.eE]+)", text).group(1))
    first, last, n, mhz = label("FIRSTX"), label("LASTX"), int(label("NPOINTS")), label(r"\.OBSERVE FREQUENCY")
    assert len(ppm) == n
    case("JCAMP-DX spectrum 1H", max(abs(ppm[i] - (first + i * (last - first) / (n - 1)) / mhz) for i in range(n)),
         "every row vs FIRSTX..LASTX / OBSERVE FREQ")

    # JEOL 19F, the carrier 100 ppm below 0 ppm: every row against
    # X_OFFSET + f / X_FREQ.
    shutil.copy(os.path.join(data, "jeol/fluorine.jdf"), work)
    run(["--process", "auto", "--spectrum-csv", "fluorine.jdf"], work)
    ppm, hz, _ = spectrum_csv(os.path.join(work, "fluorine.spectrum.csv"))
    j = jeol_params(os.path.join(work, "fluorine.jdf"))
    case("JEOL Delta FID 19F", max(abs(p - (j["X_OFFSET"] + f / (j["X_FREQ"] * 1e-6))) for p, f in zip(ppm, hz)),
         "every row vs X_OFFSET + f / X_FREQ")

    # Varian 13C, the carrier 110 ppm above 0 ppm: every row against the
    # procpar's axis (f + sw/2 - rfl + rfp) / reffrq.
    shutil.copytree(os.path.join(data, "varian/13C.fid"), os.path.join(work, "v13c.fid"))
    run(["--process", "stored", "--spectrum-csv", "v13c.fid"], work)
    ppm, hz, _ = spectrum_csv(os.path.join(work, "v13c.spectrum.csv"))
    v = procpar(os.path.join(work, "v13c.fid/procpar"))
    case("Varian FID 13C (sfrq != reffrq)",
         max(abs(p - (f + v["sw"] / 2 - v["rfl"] + v["rfp"]) / v["reffrq"]) for p, f in zip(ppm, hz)),
         "every row vs (f + sw/2 - rfl + rfp) / reffrq")
finally:
    shutil.rmtree(work, ignore_errors=True)

print("%-30s %-44s %10s" % ("data set", "against", "worst ppm"))
print("\n".join(table))
if failed:
    sys.exit("FAIL: a ppm axis is more than %g ppm from the vendor's" % TOLERANCE)
print("ok")

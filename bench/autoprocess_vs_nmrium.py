#!/usr/bin/python3
"""Automatic processing of real 1D data sets: orlinde-batch against NMRium's
processing libraries, timed interleaved and judged against the instrument.

For each data set both sides run as whole processes on one core:
  orlinde  orlinde-batch --process auto --spectrum-csv --peaks-csv -j 1
  nmrium   node autoprocess_nmrium.mjs (nmr-load-save + nmr-processing:
           read, zero fill x2, FFT, autoPhaseCorrection, polynomial baseline
           on Dietrich zones, xyAutoPeaksPicking)
in rounds (orlinde, nmrium, orlinde, ...; see common/interleave.py); the CPU
time (user + system) per data set is reported for both, with the ratio.

Then one run of each side is judged (pure Python, no numpy):
  corr      Pearson correlation of the real part with the instrument's
            pdata/1/1r, the method's spectrum interpolated linearly by ppm
            onto the 1r's axis over their common range (sign kept: a DEPT's
            negative lines must be negative)
  base%     RMS of the real part at the points outside lines, as % of the
            tallest line; "outside lines" is where the instrument's 1r (when
            there is one, else the method's own spectrum) stands less than
            5 sigma above its local baseline (the median of blocks of 1/256
            of the spectrum), 16 points either side of a line excluded too
  matched   the instrument's peaklist.xml peaks with a peak of the method
            within 0.001 ppm (1H) or 0.01 ppm (13C and others)
  false     the method's peaks where the instrument's 1r has no line above
            5 sigma within that tolerance
sigma is the noise of the spectrum: the median absolute first difference
/ (0.6745 * sqrt 2).

usage: autoprocess_vs_nmrium.py BATCH NMRIUM_DIR ROUNDS [--extra] [--core N]
  ROUNDS      timed rounds (0: the quality tables alone)
  BATCH       the orlinde-batch binary
  NMRIUM_DIR  a folder with node_modules holding nmr-load-save and
              nmr-processing, and autoprocess_nmrium.mjs copied into it
  --extra     also the JEOL and Varian sets of tests/data (no instrument
              spectrum: baseline RMS and peak counts only)
Environment: ORL_BATCH_ARGS, extra options for orlinde-batch (e.g.
"--baseline als"), given to both the timed and the judged runs;
ORL_NMRIUM_LB, line broadening in Hz for NMRium's side (default 0, as
orlinde's auto; NMRium itself puts 1 Hz on a FID it opens);
ORL_NMRIUM_BASELINE, polynomial (default), airpls or none.
"""
import argparse
import bisect
import glob
import json
import math
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(HERE, "common"))
import interleave  # noqa: E402

SHARED = "/work/shared/data/caryophyllene-oxide"


def datasets(extra):
    """[(name, path)] of the real 1D sets present."""
    b = os.path.join(ROOT, "tests/data/bruker")
    sets = [(n, os.path.join(b, n)) for n in ("aspirin-1h", "cyclosporin-1h", "naphtoic-acid-1h", "strychnine-1h")]
    sets.append(("caryophyllene-13c/11", os.path.join(b, "caryophyllene-13c/11")))
    for e in ("10", "11", "12"):
        sets.append((f"caryophyllene-oxide/{e}", os.path.join(SHARED, e)))
    if extra:
        sets += [("varian 1H.fid", os.path.join(ROOT, "tests/data/varian/1H.fid")),
                 ("varian 13C.fid", os.path.join(ROOT, "tests/data/varian/13C.fid")),
                 ("jeol fluorine.jdf", os.path.join(ROOT, "tests/data/jeol/fluorine.jdf"))]
    return [(n, p) for n, p in sets if os.path.exists(p)]


def experiment_dir(path):
    """The Bruker experiment folder (holding acqus) at or just under `path`, or None."""
    if os.path.isfile(os.path.join(path, "acqus")):
        return path
    found = sorted(glob.glob(os.path.join(path, "*", "acqus")))
    return os.path.dirname(found[0]) if found else None


def jcamp_params(path):
    """{NAME: text} of the ##$NAME= lines of a Bruker parameter file."""
    out = {}
    try:
        with open(path, encoding="latin-1") as f:
            for line in f:
                m = re.match(r"##\$([^=]+)=\s*(.*)", line)
                if m:
                    out[m.group(1)] = m.group(2).strip()
    except OSError:
        pass
    return out


def nucleus_of(path):
    exp = experiment_dir(path)
    if exp:
        acqus = jcamp_params(os.path.join(exp, "acqus"))
        nuc = acqus.get("NUC1", "").strip("<>")
        prog = acqus.get("PULPROG", "").strip("<>")
        return nuc, prog
    low = path.lower()
    return ("13C" if "13c" in low else "19F" if "fluor" in low else "1H"), ""


def instrument(path):
    """(ppm list, 1r values list) of pdata/1, or None; and the peaklist ppm list, or None."""
    exp = experiment_dir(path)
    if not exp:
        return None, None
    pdata = os.path.join(exp, "pdata", "1")
    processed = None
    procs = jcamp_params(os.path.join(pdata, "procs"))
    r1 = os.path.join(pdata, "1r")
    if procs and os.path.isfile(r1):
        si = int(procs["SI"])
        big = procs.get("BYTORDP", "0") == "1"
        nc = int(procs.get("NC_proc", "0"))
        float64 = procs.get("DTYPP", "0") == "2"
        with open(r1, "rb") as f:
            raw = f.read()
        fmt = (">" if big else "<") + ("d" if float64 else "i")
        size = 8 if float64 else 4
        si = min(si, len(raw) // size)
        vals = [v * 2.0 ** nc for v in struct.unpack(fmt[0] + fmt[1] * si, raw[:si * size])]
        offset, sw, sf = float(procs["OFFSET"]), float(procs["SW_p"]), float(procs["SF"])
        ppm = [offset - i * sw / (sf * si) for i in range(si)]
        ppm.reverse()
        vals.reverse()
        processed = (ppm, vals, sf)
    peaks = None
    pl = os.path.join(pdata, "peaklist.xml")
    if os.path.isfile(pl):
        with open(pl, encoding="utf-8", errors="replace") as f:
            peaks = [float(v) for v in re.findall(r'<Peak1D[^>]*\bF1="([^"]+)"', f.read())]
    return processed, peaks


def read_csv(path, xcol, ycol):
    """(x list, y list) of two named columns, sorted by x; rows with an empty x left out."""
    xs, ys = [], []
    with open(path) as f:
        head = f.readline().strip().split(",")
        ix, iy = head.index(xcol), head.index(ycol)
        for line in f:
            c = line.rstrip("\n").split(",")
            if len(c) <= max(ix, iy) or not c[ix]:
                continue
            xs.append(float(c[ix]))
            ys.append(float(c[iy]))
    order = sorted(range(len(xs)), key=xs.__getitem__)
    return [xs[i] for i in order], [ys[i] for i in order]


def noise_sigma(y):
    d = sorted(abs(y[i + 1] - y[i]) for i in range(len(y) - 1))
    return (d[len(d) // 2] / (0.6745 * math.sqrt(2))) if d else 0.0


def local_baseline(y, blocks=256):
    """A baseline under `y`: the median of each of `blocks` blocks, linear between their centres."""
    n = len(y)
    size = max(1, n // blocks)
    centres, meds = [], []
    for s in range(0, n, size):
        b = sorted(y[s:s + size])
        centres.append(s + len(b) / 2)
        meds.append(b[len(b) // 2])
    out = []
    k = 0
    for i in range(n):
        while k + 1 < len(centres) and centres[k + 1] <= i:
            k += 1
        if k + 1 < len(centres) and i >= centres[0]:
            t = (i - centres[k]) / (centres[k + 1] - centres[k])
            out.append(meds[k] + t * (meds[k + 1] - meds[k]))
        else:
            out.append(meds[k])
    return out


def line_mask(y, margin=16):
    """[bool] per point: on or near a line (more than 5 sigma above the local baseline, either sign)."""
    base = local_baseline(y)
    resid = [a - b for a, b in zip(y, base)]
    s = noise_sigma(y)
    hot = [abs(r) > 5 * s for r in resid]
    mask = [False] * len(y)
    last = -10 * margin
    for i, h in enumerate(hot):
        if h:
            last = i
        if i - last <= margin:
            mask[i] = True
    last = 10 ** 12
    for i in range(len(y) - 1, -1, -1):
        if hot[i]:
            last = i
        if last - i <= margin:
            mask[i] = True
    return mask, resid, s


def interp(xs, ys, x):
    k = bisect.bisect_left(xs, x)
    if k <= 0:
        return ys[0]
    if k >= len(xs):
        return ys[-1]
    x0, x1 = xs[k - 1], xs[k]
    t = (x - x0) / (x1 - x0) if x1 != x0 else 0.0
    return ys[k - 1] + t * (ys[k] - ys[k - 1])


def pearson(a, b):
    n = len(a)
    if n < 2:
        return float("nan")
    ma, mb = sum(a) / n, sum(b) / n
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    return sab / math.sqrt(saa * sbb) if saa > 0 and sbb > 0 else float("nan")


def corr_shifted(xs, ys, ip, iv, shift):
    """Pearson correlation of the instrument's (ip, iv) with (xs + shift, ys) interpolated onto ip."""
    lo, hi = max(ip[0], xs[0] + shift), min(ip[-1], xs[-1] + shift)
    idx = [i for i, p in enumerate(ip) if lo <= p <= hi]
    r = pearson([iv[i] for i in idx], [interp(xs, ys, ip[i] - shift) for i in idx])
    return -2.0 if math.isnan(r) else r


def judge(nucleus, spectrum, peaks, inst, inst_peaks):
    """{corr, base, matched, false, npeaks} of one side's spectrum (ppm, re) and peak ppm list."""
    xs, ys = spectrum
    out = {"npeaks": len(peaks)}
    tol = 0.001 if nucleus == "1H" else 0.01
    if inst:
        ip, iv, sf = inst
        out["corr"] = corr_shifted(xs, ys, ip, iv, 0.0)
        # The same with the method's axis moved by the shift (within 4 Hz) that fits best:
        # the phase and baseline judged apart from the referencing.
        best = max((corr_shifted(xs, ys, ip, iv, k * 0.25 / sf), k * 0.25) for k in range(-16, 17))
        fine = max((corr_shifted(xs, ys, ip, iv, (best[1] + k * 0.05) / sf), best[1] + k * 0.05)
                   for k in range(-5, 6))
        out["corr_aligned"], out["shift_hz"] = fine
        imask, iresid, isig = line_mask(iv)
        quiet = [not imask[bisect.bisect_left(ip, x) if bisect.bisect_left(ip, x) < len(ip) else -1]
                 for x in xs]
        # peaks false: no line of the instrument above 5 sigma within tol
        false = 0
        for p in peaks:
            a, b = bisect.bisect_left(ip, p - tol), bisect.bisect_right(ip, p + tol)
            a, b = max(0, a - 1), min(len(ip), b + 1)
            if not any(iresid[i] > 5 * isig or -iresid[i] > 5 * isig for i in range(a, b)):
                false += 1
        out["false"] = false
    else:
        mask, _, _ = line_mask(ys)
        quiet = [not m for m in mask]
    tallest = max(abs(v) for v in ys) if ys else 0.0
    q = [v for v, ok in zip(ys, quiet) if ok]
    if q and tallest > 0:
        out["base"] = 100.0 * math.sqrt(sum(v * v for v in q) / len(q)) / tallest
    if inst_peaks:
        sp = sorted(peaks)
        m = 0
        for t in inst_peaks:
            k = bisect.bisect_left(sp, t)
            if any(0 <= j < len(sp) and abs(sp[j] - t) <= tol for j in (k - 1, k)):
                m += 1
        out["matched"] = (m, len(inst_peaks))
    return out


def timed_run(argv):
    """(wall ms, CPU ms, the work's own CPU ms or None) of one run of `argv`; the last is the
    work_cpu_ms of the JSON line a NMRium run prints (its CPU time after node's start and the
    packages' loading)."""
    t0 = time.perf_counter_ns()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.perf_counter_ns() - t0) / 1e6
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"failed: {shlex.join(argv)}")
    work = None
    lines = out.strip().splitlines()
    if lines and lines[-1].startswith("{"):
        work = json.loads(lines[-1]).get("work_cpu_ms")
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3, work


def given_baseline():
    """The --baseline of ORL_BATCH_ARGS, else "auto"."""
    args = shlex.split(os.environ.get("ORL_BATCH_ARGS", ""))
    for i, arg in enumerate(args):
        if arg == "--baseline" and i + 1 < len(args):
            return args[i + 1]
        if arg.startswith("--baseline="):
            return arg.partition("=")[2]
    return "auto"


def reason(text, path, rc):
    """The last line of a failed run's messages, without the data set's path and the scratch folder's."""
    lines = text.strip().splitlines()
    line = lines[-1] if lines else f"exit status {rc}"
    line = line.replace(path + ": ", "")
    return re.sub(r"/\S*/orl-autoproc-[^/\s]*/[on]/", "", line)


def run(argv, cwd=None):
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return p.returncode, p.stdout, p.stderr


def orlinde_argv(batch, path, outdir, core):
    argv = [batch, "--process", "auto", "--spectrum-csv", "--peaks-csv", "-j", "1", "--output-dir", outdir]
    argv += shlex.split(os.environ.get("ORL_BATCH_ARGS", "")) + [path]
    return pin(argv, core)


def nmrium_argv(nmrium_dir, path, outdir, core):
    return pin(["node", os.path.join(nmrium_dir, "autoprocess_nmrium.mjs"), path, outdir], core)


def pin(argv, core):
    return (["taskset", "-c", str(core)] + argv) if core is not None and shutil.which("taskset") else argv


def fmt(v, style):
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return "—"
    return format(v, style)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("batch")
    ap.add_argument("nmrium_dir")
    ap.add_argument("rounds", type=int)
    ap.add_argument("--extra", action="store_true")
    ap.add_argument("--core", type=int, default=None)
    a = ap.parse_args()
    core = a.core if a.core is not None else (os.cpu_count() or 1) - 1
    work = tempfile.mkdtemp(prefix="orl-autoproc-")
    try:
        return compare(a, core, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def compare(a, core, work):
    sets = datasets(a.extra)
    rows = []
    print(f"# Automatic processing: orlinde-batch against NMRium's libraries, one core (CPU {core}), "
          f"{a.rounds} interleaved rounds after one warm-up")
    print(f"# orlinde-batch extra options: {os.environ.get('ORL_BATCH_ARGS', '') or '(none)'}")
    for name, path in sets:
        nucleus, prog = nucleus_of(path)
        od, nd = os.path.join(work, "o"), os.path.join(work, "n")
        for d in (od, nd):
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
        sides = {}
        # One judged run of each side first (it also tells whether the side works on this set).
        rc, out, err = run(orlinde_argv(a.batch, path, od, None))
        csvs = glob.glob(os.path.join(od, "*.spectrum.csv"))
        if rc == 0 and csvs:
            stem = csvs[0][:-len(".spectrum.csv")]
            said = (out + err).strip()
            ph = re.search(r"phase[^\n]*", said, re.I)
            bl = re.search(r"baseline[^\n]*", said, re.I)
            sides["orlinde"] = {
                "spectrum": read_csv(stem + ".spectrum.csv", "ppm", "re"),
                "peaks": read_csv(stem + ".peaks.csv", "ppm", "height")[0],
                "phase": ph.group(0).strip() if ph else "auto",
                "baseline": bl.group(0).strip() if bl else given_baseline(),
            }
        else:
            sides["orlinde"] = {"error": [reason(err or out, path, rc)]}
        rc, out, err = run(nmrium_argv(a.nmrium_dir, path, nd, None))
        if rc == 0 and os.path.isfile(os.path.join(nd, "nmrium.spectrum.csv")):
            info = json.loads(out.strip().splitlines()[-1])
            sides["nmrium"] = {
                "spectrum": read_csv(os.path.join(nd, "nmrium.spectrum.csv"), "ppm", "re"),
                "peaks": read_csv(os.path.join(nd, "nmrium.peaks.csv"), "ppm", "height")[0],
                "phase": f"auto ({info['ph0']:.1f}°, {info['ph1']:.1f}°)"
                + (f", lb {info['lb']:g} Hz" if info.get("lb") else ""),
                "baseline": info["baseline"],
            }
        else:
            sides["nmrium"] = {"error": [reason(err or out, path, rc)]}
        # Timing, interleaved, of the sides that work.
        timed = []
        if "error" not in sides["orlinde"]:
            timed.append(("orlinde", lambda: timed_run(orlinde_argv(a.batch, path, od, core))))
        if "error" not in sides["nmrium"]:
            timed.append(("nmrium", lambda: timed_run(nmrium_argv(a.nmrium_dir, path, nd, core))))
        samples = interleave.interleave(timed, a.rounds, 1) if timed and a.rounds > 0 else {}
        cpu = {}
        for side, vs in samples.items():
            cpu[side] = interleave.summary([v[1] for v in vs])
            if all(v[2] is not None for v in vs):
                cpu[side + "-work"] = interleave.summary([v[2] for v in vs])
        inst, inst_peaks = instrument(path)
        nuc_key = "1H" if nucleus == "1H" else nucleus
        for side in ("orlinde", "nmrium"):
            s = sides[side]
            if "error" not in s:
                s.update(judge(nuc_key, s["spectrum"], s["peaks"], inst, inst_peaks))
        rows.append((name, nucleus + (f" ({prog})" if "dept" in prog.lower() else ""), sides, cpu))
        o = cpu.get("orlinde", (float("nan"),))[0]
        n = cpu.get("nmrium", (float("nan"),))[0]
        if a.rounds > 0:
            print(f"#   {name}: CPU median orlinde {o:.1f} ms, nmrium {n:.1f} ms", flush=True)

    if a.rounds > 0:
        cpu_table(rows)
    quality_tables(rows)
    return 0


def cpu_table(rows):
    print()
    print("## CPU time per data set (user + system, median of the rounds; IQR in brackets)")
    print()
    print("| data set | nucleus | orlinde-batch ms | NMRium libs (node) ms | orlinde / NMRium | "
          "NMRium's work alone ms | orlinde / NMRium's work |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for name, nuc, sides, cpu in rows:
        def cell(side):
            if side not in cpu:
                return "failed: " + " ".join(sides[side].get("error", ["?"]))[:60]
            med, q1, q3, _, _ = cpu[side]
            return f"{med:.1f} [{q1:.1f}–{q3:.1f}]"
        ratio = (cpu["orlinde"][0] / cpu["nmrium"][0]) if "orlinde" in cpu and "nmrium" in cpu else None
        work = cpu.get("nmrium-work")
        wcell = f"{work[0]:.1f} [{work[1]:.1f}–{work[2]:.1f}]" if work else "—"
        wratio = (cpu["orlinde"][0] / work[0]) if work and "orlinde" in cpu else None
        print(f"| {name} | {nuc} | {cell('orlinde')} | {cell('nmrium')} | {fmt(ratio, '.3f')} | {wcell} | "
              f"{fmt(wratio, '.3f')} |")
    print()
    print("CPU time: user + system of the whole process (node's start and the loading of the packages "
          "included); NMRium's work alone: its CPU time after the packages are loaded (process.cpuUsage), "
          "against orlinde-batch's whole process.")


def quality_tables(rows):
    for side, title in (("orlinde", "orlinde-batch --process auto"), ("nmrium", "NMRium's libraries")):
        print()
        print(f"## Quality: {title} against the instrument's pdata/1")
        print()
        print("| data set | nucleus | phase | baseline | corr. with 1r | corr. aligned (shift Hz) | "
              "baseline RMS % of tallest | peaks matched | peaks false | peaks |")
        print("|---|---|---|---|---:|---:|---:|---:|---:|---:|")
        for name, nuc, sides, _ in rows:
            s = sides[side]
            if "error" in s:
                print(f"| {name} | {nuc} | failed: {' '.join(s['error'])[:200]} | | | | | | | |")
                continue
            m = s.get("matched")
            mcell = f"{m[0]}/{m[1]} ({100.0 * m[0] / m[1]:.0f} %)" if m and m[1] else "—"
            al = (f"{s['corr_aligned']:.4f} ({s['shift_hz']:+.2f})" if "corr_aligned" in s else "—")
            print(f"| {name} | {nuc} | {s['phase']} | {s['baseline']} | {fmt(s.get('corr'), '.4f')} | {al} | "
                  f"{fmt(s.get('base'), '.3f')} | {mcell} | {fmt(s.get('false'), 'd')} | {s['npeaks']} |")
    print()
    print("corr.: Pearson correlation of the real part with pdata/1/1r by ppm (aligned: the method's axis "
          "moved by the shift within 4 Hz that fits best, i.e. phase and baseline apart from referencing); baseline RMS: outside the "
          "instrument's lines (the method's own where there is no 1r); matched: instrument peaklist.xml "
          "peaks with a peak within 0.001 ppm (1H) / 0.01 ppm (13C); false: peaks where the 1r has no "
          "line above 5 sigma; — : no instrument spectrum or peak list.")


if __name__ == "__main__":
    sys.exit(main())

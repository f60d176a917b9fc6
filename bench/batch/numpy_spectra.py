"""The work of `orlinde-batch --spectrum-csv` on spectrometer data sets, done
in one Python process with numpy: read the binary (or JCAMP-DX text) FID,
remove the DC offset, zero fill x2 to a power of two, FFT, remove the
digital filter's delay as a first-order phase, find the zero-order phase,
write "f_Hz,ppm,re,im" rows from high to low frequency.

Like for like with orlinde-batch, which keeps its buffers from one data set
to the next: the arrays of the transform and of the rows are made once, as
large as the largest data set needs, and written again for each (out=
arguments, in-place operations); glibc is told to keep freed memory, so
numpy.fft's result array (numpy < 2 takes no output array) comes back from
the heap without first-touch page faults. With --naive, the obvious numpy:
new arrays for every step (the figure this script gave before).

usage: numpy_spectra.py [--naive] OUTDIR DATASET...   (Bruker folder,
Varian .fid folder, JEOL .jdf, JCAMP-DX .dx)
"""
import ctypes
import os
import re
import struct
import sys

import numpy as np


def bruker_params(path):
    p = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            m = re.match(r"##\$(\w+)= *(.*)", line)
            if m and m.group(1) not in p:
                p[m.group(1)] = m.group(2).strip()
    return p


def read_bruker(folder):
    a = bruker_params(os.path.join(folder, "acqus"))
    td = int(a["TD"])
    dtype = ("<" if a.get("BYTORDA", "0") == "0" else ">") + ("f8" if a.get("DTYPA", "0") == "2" else "i4")
    v = np.fromfile(os.path.join(folder, "fid"), dtype=dtype)[:td].astype(float)
    if dtype.endswith("i4"):
        v *= 2.0 ** float(a.get("NC", "0"))
    sw = float(a["SW_h"])
    gd = float(a.get("GRPDLY", "0"))
    sfo1, bf1, o1 = float(a["SFO1"]), float(a["BF1"]), float(a["O1"])
    procs = os.path.join(folder, "pdata", "1", "procs")
    carrier = (sfo1 - float(bruker_params(procs)["SF"])) * 1e6 / float(bruker_params(procs)["SF"]) \
        if os.path.exists(procs) else o1 / bf1
    return v[0::2] + 1j * v[1::2], sw, sfo1, carrier, max(gd, 0.0)


def procpar(path):
    p = {}
    lines = open(path, encoding="latin-1").read().split("\n")
    i = 0
    while i + 1 < len(lines):
        head = lines[i].split()
        if len(head) >= 11:
            p[head[0]] = lines[i + 1].split()[1:] if lines[i + 1].split() else []
            i += 3
        else:
            i += 1
    return p


def read_varian(folder):
    raw = open(os.path.join(folder, "fid"), "rb").read()
    nblocks, ntraces, np_, ebytes, tbytes, bbytes, vers, status, nbheaders = struct.unpack(">6i2hi", raw[:32])
    dtype = ">f4" if status & 0x8 else (">i4" if status & 0x4 else ">i2")
    v = np.frombuffer(raw, dtype=dtype, count=np_, offset=32 + 28 * nbheaders).astype(float)
    p = procpar(os.path.join(folder, "procpar"))
    sw, sfrq = float(p["sw"][0]), float(p["sfrq"][0])
    carrier = (sw / 2 - float(p["rfl"][0]) + float(p["rfp"][0])) / sfrq
    return v[0::2] - 1j * v[1::2], sw, sfrq, carrier, 0.0


def read_jeol(path):
    raw = open(path, "rb").read()
    little = raw[8] == 1
    dtype = ("<" if little else ">") + ("f4" if (raw[14] >> 6) == 1 else "f8")
    points = struct.unpack(">I", raw[176:180])[0]
    first, last = struct.unpack(">I", raw[208:212])[0], struct.unpack(">I", raw[240:244])[0]
    start = struct.unpack(">I", raw[1284:1288])[0]
    v = np.frombuffer(raw, dtype=dtype, count=2 * points, offset=start).astype(float)
    pstart = struct.unpack(">I", raw[1212:1216])[0]
    params = {}
    count = struct.unpack("<I", raw[pstart + 8:pstart + 12])[0] + 1
    for k in range(count):
        r = raw[pstart + 16 + 64 * k:pstart + 80 + 64 * k]
        name = r[36:64].decode("latin-1").strip().lower()
        kind = struct.unpack("<I", r[32:36])[0]
        params[name] = struct.unpack("<d", r[16:24])[0] if kind == 2 else \
            struct.unpack("<i", r[16:20])[0] if kind == 1 else r[16:32]
    mhz = struct.unpack(">d", raw[1064:1072])[0]
    sw = float(params.get("x_sweep", 1.0))
    carrier = float(params.get("x_offset", 0.0))
    z = v[:points] - 1j * v[points:]
    return z[first:last + 1], sw, mhz, carrier, 0.0


SQZ = {c: (i + 1) for i, c in enumerate("ABCDEFGHI")}
SQZ.update({c: -(i + 1) for i, c in enumerate("abcdefghi")})
SQZ["@"] = 0
DIF = {c: (i + 1) for i, c in enumerate("JKLMNOPQR")}
DIF.update({c: -(i + 1) for i, c in enumerate("jklmnopqr")})
DIF["%"] = 0
DUP = {c: (i + 1) for i, c in enumerate("STUVWXYZ")}
DUP["s"] = 9
TOKEN = re.compile(r"[@A-Ia-i%J-Rj-rS-Zs][0-9]*|[+-]?[0-9]*\.?[0-9]+")


def asdf_lines(lines):
    """The Y values of ASDF lines (the X of each line and the Y check dropped)."""
    ys = []
    dif_end = False
    for line in lines:
        toks = TOKEN.findall(line.split("$$")[0])[1:]
        vals, last_dif = [], False
        for t in toks:
            c = t[0]
            if c in DUP:
                n = int(str(DUP[c]) + t[1:]) - 1
                step = vals[-1] - vals[-2] if last_dif and len(vals) > 1 else 0
                for _ in range(n):
                    vals.append(vals[-1] + step)
            elif c in DIF:
                vals.append(vals[-1] + int(("-" if DIF[c] < 0 else "") + str(abs(DIF[c])) + t[1:]))
                last_dif = True
                continue
            elif c in SQZ:
                vals.append(int(("-" if SQZ[c] < 0 else "") + str(abs(SQZ[c])) + t[1:]))
            else:
                vals.append(float(t))
            last_dif = False if c not in DUP else last_dif
        if dif_end and vals:
            vals = vals[1:]
        dif_end = last_dif
        ys.extend(vals)
    return np.array(ys, dtype=float)


def read_jcamp(path):
    text = open(path, encoding="latin-1").read()
    labels = dict(re.findall(r"^##([^=]+)=\s*(.*)$", text, re.M))
    canon = {re.sub(r"[\s_/-]", "", k).upper(): v for k, v in labels.items()}
    factors = [float(x) for x in canon["FACTOR"].split(",")]
    pages = re.split(r"^##PAGE=.*$", text, flags=re.M)[1:]
    cols = {}
    for page in pages:
        head, _, body = page.partition("\n")
        m = re.search(r"##DATA TABLE=\s*\(X\+\+\((\w)\.\.", page)
        data = [ln for ln in page.split("\n") if ln and not ln.startswith("##")]
        cols[m.group(1)] = asdf_lines(data)
    z = cols["R"] * factors[1] + 1j * cols["I"] * factors[2]
    sw = float(canon["$SWH"])
    mhz = float(canon[".OBSERVEFREQUENCY"])
    gd = float(canon.get("$GRPDLY", "0"))
    return z, sw, mhz, 0.0, max(gd, 0.0)


def read(path):
    if os.path.isdir(path) and os.path.exists(os.path.join(path, "acqus")):
        return read_bruker(path)
    if os.path.isdir(path):
        return read_varian(path)
    with open(path, "rb") as f:
        head = f.read(8)
    return read_jeol(path) if head == b"JEOL.NMR" else read_jcamp(path)


def spectrum_csv(path, outdir):
    z, sw, mhz, carrier, gd = read(path)
    z = z - z[-max(1, len(z) // 10):].mean()
    n = 2 * (1 << (len(z) - 1).bit_length())
    s = np.fft.fftshift(np.fft.fft(z, n))
    f = (np.arange(n) - n // 2) * (sw / n)
    theta = np.deg2rad(-180 * gd + 360 * gd * f / sw)
    s = s * np.exp(1j * theta)
    s = s * np.exp(-1j * np.angle(np.sum(np.abs(s) * s)))
    name = os.path.splitext(os.path.basename(path.rstrip("/")))[0]
    rows = np.column_stack([f, carrier + f / mhz, s.real, s.imag])[::-1]
    np.savetxt(os.path.join(outdir, name + ".spectrum.csv"), rows, fmt="%.17g", delimiter=",",
               header="f_Hz,ppm,re,im", comments="")


class Buffers:
    """Arrays kept from one data set to the next, grown when a larger one
    comes; get() gives the first n elements (rows)."""

    def __init__(self):
        self.arrays = {}

    def get(self, name, n, dtype=float, columns=None):
        a = self.arrays.get(name)
        if a is None or a.shape[0] < n:
            a = self.arrays[name] = np.empty((n,) if columns is None else (n, columns), dtype=dtype)
        return a[:n]


def keep_freed_memory():
    """glibc serves blocks below 64 MiB from the heap and never trims it."""
    libc = ctypes.CDLL(None)
    m_trim_threshold, m_mmap_threshold = -1, -3
    libc.mallopt(m_mmap_threshold, 64 << 20)
    libc.mallopt(m_trim_threshold, 1 << 30)


def spectrum_csv_reusing(path, outdir, buf):
    """spectrum_csv() with the arrays of `buf`; the same file."""
    z, sw, mhz, carrier, gd = read(path)
    m = len(z)
    n = 2 * (1 << (m - 1).bit_length())
    h = n // 2
    x = buf.get("x", n, complex)
    x[:m] = z
    x[m:] = 0
    x[:m] -= z[-max(1, m // 10):].mean()
    s = np.fft.fft(x)  # the one array numpy makes anew
    sh = buf.get("shifted", n, complex)
    sh[:h] = s[h:]
    sh[h:] = s[:h]
    # Frequency of bin j: (j - n/2) * sw / n; the phase of the group delay.
    f = buf.get("f", n)
    np.subtract(buf_index(buf, n), h, out=f)
    f *= sw / n
    theta = buf.get("theta", n)
    np.multiply(f, np.deg2rad(360 * gd) / sw, out=theta)
    theta += np.deg2rad(-180 * gd)
    rot = buf.get("rot", n, complex)
    np.cos(theta, out=rot.real)
    np.sin(theta, out=rot.imag)
    sh *= rot
    mag = buf.get("mag", n)
    np.abs(sh, out=mag)
    np.multiply(sh, mag, out=rot)
    sh *= np.exp(-1j * np.angle(rot.sum()))
    rows = buf.get("rows", n, float, 4)
    np.copyto(rows[:, 0], f[::-1])
    np.divide(f[::-1], mhz, out=rows[:, 1])
    rows[:, 1] += carrier
    np.copyto(rows[:, 2], sh.real[::-1])
    np.copyto(rows[:, 3], sh.imag[::-1])
    name = os.path.splitext(os.path.basename(path.rstrip("/")))[0]
    np.savetxt(os.path.join(outdir, name + ".spectrum.csv"), rows, fmt="%.17g", delimiter=",",
               header="f_Hz,ppm,re,im", comments="")


def buf_index(buf, n):
    """0, 1, ..., n - 1 as floats, kept in `buf`."""
    k = buf.arrays.get("k")
    if k is None or k.shape[0] < n:
        k = buf.arrays["k"] = np.arange(n, dtype=float)
    return k[:n]


def main():
    args = sys.argv[1:]
    naive = args[:1] == ["--naive"]
    if naive:
        args = args[1:]
    outdir = args[0]
    if naive:
        for path in args[1:]:
            spectrum_csv(path, outdir)
        return
    keep_freed_memory()
    buf = Buffers()
    for path in args[1:]:
        spectrum_csv_reusing(path, outdir, buf)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The inspect window's speed against matplotlib and numpy, interleaved.

Run by inspect_vs_peers.sh once the benchmark programs are built. Every
round runs each side once, one process each, in the same order, so that a
busy moment of the machine falls on all of them alike:

  time-view redraw, 1920 x 1080, 65,536 and 1,048,576 complex points:
    Orlinde (BM_TimeViewRedraw), matplotlib drawing the same picture
    (min/max per pixel column, computed in the timing, vertical lines,
    no antialiasing), matplotlib naive (every vertex, antialiased);
  spectrum chain, 65,536 points to 131,072 bins:
    Orlinde (BM_SpectrumChain), numpy like for like (arrays reused),
    numpy naive (a new array per step);
  phase-slider step (BM_PhaseSliderStep), Orlinde alone, goal < 8 ms.

A sample is the mean time of one redraw or chain within one process (the
Google Benchmark figure, or the Python script's mean after a first run).

usage: inspect_vs_peers.py BUILD_DIR [ROUNDS]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "common"))
import interleave  # noqa: E402

PY = "/usr/bin/python3"


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    # numpy here runs without the OpenBLAS tunings of the shell, which slow it.
    peer_env = {k: v for k, v in env.items() if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    viewer = os.path.join(build, "bench_viewer")
    dsp = os.path.join(build, "bench_dsp")
    mpl = [PY, os.path.join(HERE, "viewer", "matplotlib_redraw.py")]
    chain = [PY, os.path.join(HERE, "dsp", "numpy_chain.py")]

    def ours(binary, name):
        return lambda: interleave.gbench_ms(binary, name, 0.3, env)

    def peer(argv):
        def run():
            v = interleave.printed_values(argv, peer_env)
            return v["wall_ms"], v["cpu_ms"]
        return run

    groups = []
    for n in (65536, 1048576):
        groups.append((f"time-view redraw, {n} points, 1920 x 1080", [
            ("Orlinde", ours(viewer, f"BM_TimeViewRedraw/{n}")),
            ("matplotlib same work", peer(mpl + ["--mode", "same", str(n)])),
            ("matplotlib naive (every vertex, antialiased)", peer(mpl + ["--mode", "naive", str(n)])),
        ]))
    groups.append(("spectrum chain, 65536 points to 131072 bins", [
        ("Orlinde", ours(dsp, "BM_SpectrumChain")),
        ("numpy like for like (arrays reused)", peer(chain + ["--mode", "reuse"])),
        ("numpy naive (new arrays each step)", peer(chain + ["--mode", "naive"])),
    ]))
    groups.append(("phase-slider step, 131072 bins, repaint (goal < 8 ms)", [
        ("Orlinde", ours(viewer, "BM_PhaseSliderStep")),
    ]))

    # One round: every side of every group once, in a fixed order.
    sides = [(f"{g}\t{name}", fn) for g, members in groups for name, fn in members]
    samples = interleave.interleave(sides, rounds, warmup=1)
    print(f"{rounds} interleaved rounds; a sample is one process's mean per redraw or chain; "
          f"ratios: side / Orlinde, medians (above 1: Orlinde faster)")
    for metric, k in (("wall clock", 0), ("CPU time", 1)):
        print(f"\n=== {metric}")
        for g, members in groups:
            interleave.report({name: [s[k] for s in samples[f"{g}\t{name}"]] for name, _ in members},
                              title=f"{g}:")
    return 0


if __name__ == "__main__":
    sys.exit(main())

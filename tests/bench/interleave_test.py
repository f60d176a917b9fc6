#!/usr/bin/env python3
"""The benchmarks' timing helper (bench/common/interleave.py): the order in
which sides run, the figures quoted from the samples, Google Benchmark's
report read, failing commands, and the command form end to end.

Usage: interleave_test.py BENCH_COMMON_DIR
"""
import io
import json
import os
import sys
import tempfile
import unittest

interleave = None


class Order(unittest.TestCase):
    def test_sides_alternate_round_by_round(self):
        calls = []

        def side(name):
            return lambda: calls.append(name) or float(len(calls))

        samples = interleave.interleave([("A", side("A")), ("B", side("B")), ("C", side("C"))],
                                        rounds=3, warmup=1)
        self.assertEqual("".join(calls), "ABC" * 4)
        # The warm-up round's samples are dropped, the rest kept in order.
        self.assertEqual(samples, {"A": [4.0, 7.0, 10.0], "B": [5.0, 8.0, 11.0], "C": [6.0, 9.0, 12.0]})

    def test_no_warmup_keeps_every_round(self):
        samples = interleave.interleave([("A", lambda: 1.0)], rounds=2, warmup=0)
        self.assertEqual(samples, {"A": [1.0, 1.0]})


class Figures(unittest.TestCase):
    def test_summary(self):
        cases = [  # samples, (median, q1, q3, min, max)
            ([5.0], (5.0, 5.0, 5.0, 5.0, 5.0)),
            ([3.0, 1.0], (2.0, 1.5, 2.5, 1.0, 3.0)),
            ([9.0, 1.0, 5.0], (5.0, 3.0, 7.0, 1.0, 9.0)),
            ([4.0, 1.0, 3.0, 2.0, 100.0], (3.0, 2.0, 4.0, 1.0, 100.0)),
        ]
        for samples, expected in cases:
            with self.subTest(samples=samples):
                self.assertEqual(interleave.summary(samples), expected)

    def test_report_gives_medians_spread_and_ratios_to_the_first_side(self):
        out = io.StringIO()
        medians = interleave.report({"ours": [2.0, 1.0, 3.0], "peer": [10.0, 30.0, 20.0]},
                                    title="work:", out=out)
        self.assertEqual(medians, {"ours": 2.0, "peer": 20.0})
        text = out.getvalue()
        self.assertTrue(text.startswith("work:\n"))
        self.assertIn("median     2.000 ms  IQR 1.500..2.500  min..max 1.000..3.000  (3 runs)", text)
        self.assertIn("median    20.000 ms  IQR 15.000..25.000  min..max 10.000..30.000  (3 runs)", text)
        self.assertIn("peer / ours = 10.00 (ratio of medians)", text)


class GoogleBenchmark(unittest.TestCase):
    REPORT = {"context": {}, "benchmarks": [
        {"name": "BM_A/64", "run_type": "iteration", "real_time": 1500.0, "cpu_time": 1200.0, "time_unit": "us"},
        {"name": "BM_A/64_mean", "run_type": "aggregate", "real_time": 1.0, "cpu_time": 1.0, "time_unit": "us"},
        {"name": "BM_B", "run_type": "iteration", "real_time": 2.5, "cpu_time": 2.0, "time_unit": "ms"},
        {"name": "BM_C", "real_time": 3e6, "cpu_time": 1e6, "time_unit": "ns"},
    ]}

    def test_times_in_ms_of_the_named_iteration_run(self):
        text = json.dumps(self.REPORT)
        for name, expected in (("BM_A/64", (1.5, 1.2)), ("BM_B", (2.5, 2.0)), ("BM_C", (3.0, 1.0))):
            with self.subTest(name=name):
                self.assertEqual(interleave.gbench_times(text, name), expected)

    def test_unknown_name(self):
        with self.assertRaises(KeyError):
            interleave.gbench_times(json.dumps(self.REPORT), "BM_A")


class Processes(unittest.TestCase):
    def test_failing_command_raises(self):
        with self.assertRaises(RuntimeError):
            interleave.process_ms([sys.executable, "-c", "raise SystemExit(3)"])

    def test_printed_values_reads_the_last_line(self):
        v = interleave.printed_values([sys.executable, "-c", "print('x=9'); print('peer wall_ms=1.5 cpu_ms=2')"])
        self.assertEqual(v, {"wall_ms": 1.5, "cpu_ms": 2.0})

    def test_command_form_runs_sides_in_turn(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "log")
            code = "import sys; open(sys.argv[1], 'a').write(sys.argv[2])"
            sides = [f"{k} side={sys.executable} -c \"{code}\" '{log}' {k}" for k in "AB"]
            out = io.StringIO()
            stdout, sys.stdout = sys.stdout, out
            try:
                interleave.main(["--runs", "3", "--warmup", "1", "--title", "t", *sides])
            finally:
                sys.stdout = stdout
            with open(log) as f:
                self.assertEqual(f.read(), "AB" * 4)
            self.assertIn("B side / A side = ", out.getvalue())
            self.assertIn("(3 runs)", out.getvalue())


if __name__ == "__main__":
    sys.path.insert(0, sys.argv.pop(1))
    import interleave  # noqa: E402,F811
    unittest.main()

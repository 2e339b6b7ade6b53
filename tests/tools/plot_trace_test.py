#!/usr/bin/env python3
"""The plot tool run by a Python without matplotlib: one line that says which Python lacks it and, where another
Python on the path hides Debian's own, which one to run it with; exit 1 and no picture.

usage: plot_trace_test.py PLOT_TOOL
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOL = None
TRACE = "t_s,x_m,v_kmh,limit_kmh,grade_permille,traction_kN,brake_kN,auto\n600.0,4500.0,0.00,40,0.0,0.0,0.0,0\n"


class WithoutMatplotlib(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self._dir.name)
        # A package of that name that cannot be imported stands for a Python without it.
        stub = self.dir / "stub" / "matplotlib"
        stub.mkdir(parents=True)
        (stub / "__init__.py").write_text('raise ModuleNotFoundError("No module named \'matplotlib\'", '
                                          'name="matplotlib")\n', encoding="ascii")
        (self.dir / "trace.csv").write_text(TRACE, encoding="ascii")

    def tearDown(self):
        self._dir.cleanup()

    def test_the_python_without_it_is_named_and_nothing_is_drawn(self):
        run = subprocess.run([sys.executable, TOOL, str(self.dir / "trace.csv"), str(self.dir / "out.svg")],
                             capture_output=True, text=True, env={"PYTHONPATH": str(self.dir / "stub")})
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(run.stderr.count("\n"), 1, run.stderr)
        self.assertTrue(run.stderr.startswith("plot_trace: matplotlib is missing"), run.stderr)
        self.assertFalse((self.dir / "out.svg").exists())

    def test_another_python_than_debians_is_told_to_run_debians(self):
        sys.path.insert(0, str(pathlib.Path(TOOL).parent))
        import plot_trace

        debian = pathlib.Path(plot_trace.DEBIAN_PYTHON)
        if not debian.exists():
            self.skipTest(f"no {debian} here")
        other = plot_trace.missing_matplotlib("/opt/elsewhere/bin/python3")
        self.assertIn("for /opt/elsewhere/bin/python3", other)
        self.assertIn(f"run {debian} ", other)
        self.assertEqual(plot_trace.missing_matplotlib(str(debian)), "matplotlib is missing (Debian: python3-matplotlib)")


if __name__ == "__main__":
    TOOL = str(pathlib.Path(sys.argv.pop(1)).resolve())
    unittest.main()

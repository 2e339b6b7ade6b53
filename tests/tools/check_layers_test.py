#!/usr/bin/env python3
"""The layering check on a small tree of its own: a tree without an absent.cpp passes, and an absent.cpp anywhere in
src/ is refused, naming the file.

usage: check_layers_test.py CHECKER
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = None


class AbsentFiles(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self._dir.name)
        subprocess.run(["git", "init", "-q", str(self.root)], check=True)
        self.put("src/groundlink/timetable/sim_schedule.cpp")
        self.put("src/ui/screen.cpp")

    def tearDown(self):
        self._dir.cleanup()

    def put(self, name):
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("// nothing\n", encoding="utf-8")

    def check(self):
        run = subprocess.run([sys.executable, CHECKER], cwd=self.root, capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_a_tree_without_absent_files_passes(self):
        self.assertEqual(self.check(), (0, "layering: ok\n"))

    def test_an_absent_file_anywhere_fails_and_is_named(self):
        for name in ("src/groundlink/absent.cpp", "src/ui/absent.cpp", "src/ui/menus/absent.cpp",
                     "src/groundlink/store/absent.cpp"):
            with self.subTest(name=name):
                self.put(name)
                code, out = self.check()
                (self.root / name).unlink()
                self.assertEqual(code, 1, out)
                self.assertIn(f"{name}: an absent.cpp is back", out)
                self.assertEqual(out.count("absent.cpp is back"), 1, out)


if __name__ == "__main__":
    CHECKER = str(pathlib.Path(sys.argv.pop(1)).resolve())
    unittest.main()

#!/usr/bin/env python3
"""The route tool refuses a description that cannot make a sound database: one line "FILE:LINE: what is wrong",
exit status 1, nothing written. Each case changes one line of a small good description.

usage: route_tool_test.py TOOL
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOL = None

GOOD = """\
station 1 100 Начало
station 2 200 Конец Пути
route 1 Начало - Конец Пути
division 1 1 1 2
bind 1 1 2
schedule 1 10001 1 0
  at 1 0 0 x
  at 2 600 600 x
part 1 5000 10.1 14.10
  profile 0 0.0
  limit 0 5000 60
  stop 1 1000
end
part 2 3050 20.10 18.1
  picket 1000 1150 19 10
  limit 0 2000 60
  limit 2000 3050 0
  stop 2 1800
end
"""

# (what is changed: old line -> new line, the line the error names, a text of the message)
CASES = [
    ("part 1 5000 10.1 14.10", "part 1 -5000 10.1 14.10", 9, "a length of -5000 m"),
    ("  limit 0 5000 60", "  limit 0 5000 -8", 11, "a limit of -8 km/h"),
    ("  limit 0 2000 60", "  limit 0 2500 60", 17, "overlaps the one of line 16"),
    ("part 2 3050 20.10 18.1", "part 1 3050 20.10 18.1", 14, "part 1 is described twice"),
    ("bind 1 1 2", "bind 1 1 2 1", 5, "runs over part 1 twice"),
    ("  stop 2 1800", "  stop 2 3100", 18, "3100 m lies outside part 2"),
    ("part 1 5000 10.1 14.10", "part 1 5000 10.1 15.10", 9, "its pickets 10.1 to 15.10 give 6000 m"),
    ("  picket 1000 1150 19 10", "  picket 1000 1100 19 10", 14, "give 3000 m"),
    # Falling kilometrage: the ten pickets of kilometre 20 lie from 0 to 1000 m, so 19.10 comes next.
    ("  picket 1000 1150 19 10", "  picket 1000 1150 19 1", 15, "the picket at 1000 m is 19.10, counted from 20.10"),
    ("  picket 1000 1150 19 10", "  picket 1050 1200 19 10", 15, "begins at 1050 m, where no picket begins"),
    ("  picket 1000 1150 19 10", "  picket 1000 1150 19 10\n  picket 1100 1200 19 9", 16,
     "the picket 19.9 from 1100 m overlaps the picket before it, which ends at 1150 m"),
    ("part 1 5000 10.1 14.10", "part 1 5050 10.1 14.10\n  picket 2000 2150 12 2", 10,
     "the picket at 2000 m is 12.1, counted from 10.1 at 0 m, not 12.2"),
    # The system does not start on a database with an empty table.
    ("schedule 1 10001 1 0\n  at 1 0 0 x\n  at 2 600 600 x", "# no timetable", 3, "no timetable"),
    ("division 1 1 1 2", "# no division", 3, "no division"),
    # A timetable for one train number alone: a train without one of its own finds no default run to take.
    ("schedule 1 10001 1 0", "schedule 1 20001 1 0", 6, "route 1 has no default run (its timetables serve train 20001"),
    ("  limit 2000 3050 0", "  limit 2000 3050 40", 14, "route 1 does not end in a stop"),
    ("  stop 2 1800", "  stop 2 2100", 14, "BEGIN behind the last station (at 2100 m)"),
    ("bind 1 1 2", "bind 1 1 3", 5, "part 3 of route 1 is not described"),
    ("part 1 5000 10.1 14.10", "part 1 5000 10,1 14.10", 9, "FIRST must be a kilometre and picket"),
    ("part 1 5000 10.1 14.10", "part 1 5000 10.11 14.10", 9, "10.11 is no kilometre and picket"),
    ("  profile 0 0.0", "  profile 0 steep", 10, "GRADIENT must be a number, not 'steep'"),
    ("  profile 0 0.0", "  profile 0", 10, "profile needs 2 values: profile X GRADIENT"),
    ("  profile 0 0.0", "  profile 0 300", 10, "a gradient of 300 ‰: no freight line is steeper than 60 ‰"),
    ("  profile 0 0.0", "  profile 0 -60.5", 10, "a gradient of -60.5 ‰"),
    ("  stop 1 1000", "  stop 7 1000", 12, "station 7 is not described"),
    ("  at 2 600 600 x", "  at 2 600 600 y", 8, "MARK is x"),
    ("schedule 1 10001 1 0", "# no schedule", 7, "at before any schedule"),
    ("bind 1 1 2", "bind 2 1 2", 5, "route 2 is not described"),
    ("division 1 1 1 2", "station 3 300 Разъезд\ndivision 1 1 1 3", 5, "station 3 is no stop of route 1"),
    ("  limit 0 5000 60", "  limt 0 5000 60", 11, "unknown part statement 'limt'"),
    ("end\npart 2", "part 2", 13, "part inside part 1: end the part first"),
]


def run(description: str, out: pathlib.Path):
    source = out.parent / "line.txt"
    source.write_text(description, encoding="utf-8")
    result = subprocess.run([sys.executable, TOOL, str(source), str(out)], capture_output=True, text=True)
    return source, result


class RouteTool(unittest.TestCase):
    def test_the_good_description_writes_a_database(self):
        with tempfile.TemporaryDirectory() as scratch:
            out = pathlib.Path(scratch) / "data"
            _, result = run(GOOD, out)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("1\t100\t6\tНачало\n2\t200\t10\tКонец Пути", (out / "Stations.dat").read_text(encoding="cp1251"))
            # The stop at the end of the line is a limit of 0 km/h; one in the middle is legal too.
            _, result = run(GOOD.replace("  limit 0 5000 60", "  limit 0 3000 60\n  limit 3000 3100 0\n"
                                         "  limit 3100 5000 60"), out)
            self.assertEqual(result.returncode, 0, result.stderr)
            # The steepest gradient a line may have, either way.
            for gradient in ("60", "-60"):
                _, result = run(GOOD.replace("  profile 0 0.0", f"  profile 0 {gradient}"), out)
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_fault_is_one_line_naming_its_place_and_nothing_is_written(self):
        for old, new, line, message in CASES:
            with self.subTest(new), tempfile.TemporaryDirectory() as scratch:
                self.assertIn(old, GOOD)
                out = pathlib.Path(scratch) / "data"
                source, result = run(GOOD.replace(old, new, 1), out)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertTrue(result.stderr.startswith(f"{source}:{line}: "), result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(out.exists(), "a database was written")

    def test_help_lists_every_statement_with_an_example(self):
        result = subprocess.run([sys.executable, TOOL, "--help"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0)
        for statement in ("part ID LENGTH FIRST LAST", "  limit BEGIN END SPEED", "bind ROUTE PART...",
                          "  signal X TYPE [NAME]", "example: brake_test 5000 6500 60"):
            self.assertIn(statement, result.stdout)


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()

#!/usr/bin/env python3
"""The trip-record reader on records packed by hand from the recorder's layouts: the fields that the layouts split
over several bytes come out whole, each kind in its own file, and a damaged record, a run of stray bytes or a cut end
is refused with its reason while every other record is still read.

usage: read_trip_records_test.py TOOL
"""
import binascii
import csv
import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOL = None
PACKED, TEXT = 0x21, 0x1D


def packed(code, payload):
    """A framed packed record: the layout's mark in byte 1, the record code in bits 6-5 of bytes 28 and 29."""
    r = bytearray(32)
    r[0] = PACKED
    for byte, value in payload.items():
        r[byte] = value
    r[1] |= 0x40
    r[28] |= (code >> 2 & 3) << 5
    r[29] |= (code & 3) << 5
    return framed(r)


def text(code, payload):
    r = bytearray(32)
    r[0] = TEXT
    r[1] = code << 4
    for byte, value in payload.items():
        r[byte] = value
    return framed(r)


def framed(r):
    crc = binascii.crc_hqx(bytes(r[:30]), 0)
    r[30], r[31] = crc >> 8, crc & 0xFF
    return bytes(r)


def name_bytes(first, name):
    return {first + i: b for i, b in enumerate(name.encode("cp1251"))}


# Each record with the values the recorder's layouts give for its bytes (worked by hand from the layouts).
MOTION = packed(4, {3: 0x07, 4: 2, 5: 17, 6: 96, 10: 54, 12: 5 | 4 << 3, 13: 34, 14: 127, 16: 0x10 | 0x01, 17: 37})
POSITION = text(0x4, {10: 0x40, 11: 0xE2, 12: 0x01, 13: 1 << 6, 14: 44, 17: 0x1E, 18: 0xFB})
KLUB = packed(14, {6: 12, 7: 34, 8: 56, 10: 1 << 6, 11: 44, 12: 19, 16: 136})
COUPLING = text(0xE, {15: 3 << 4, 12: 232, 10: 0x2C, 11: 0x01, 29: 0x80})
VERSION = packed(10, {2: 5, 3: 3, 4: 2, 5: 2, 6: 0x01, 7: 0xA2, 8: 0xB3, 9: 0xC4, 10: 0xE8, 12: 0xA0})
DISTRIBUTED = packed(11, {1: 0x04, 18: 250, 19: 0x08, 2: 0x90, 10: 0x90})
IDENTITY = packed(1, {1: 28, 2: 32, 10: 0x10, 23: 0x7F, 17: 1 << 2, 18: 1 << 3})
COACHES = packed(2, {27: 17, 28: 3, 29: 3, 3: 5 << 2, 4: 17, 5: 127})
LIMITS = packed(3, {28: 1, 29: 1, 3: 72, 4: 0, 5: 123, 6: 1, 7: 22})
STATION = text(0xA, {**name_bytes(2, "Гремячий"), 28: 0x6B})


class Reader(unittest.TestCase):
    def run_tool(self, image):
        folder = pathlib.Path(tempfile.mkdtemp(dir=self.work))
        (folder / "image").write_bytes(image)
        done = subprocess.run([sys.executable, TOOL, str(folder / "image"), str(folder / "out")], capture_output=True,
                              text=True)
        return done, folder / "out"

    def rows(self, folder, name):
        with open(folder / name, newline="", encoding="utf-8") as f:
            return list(csv.DictReader(f))

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.work = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def test_split_fields_come_out_whole(self):
        image = MOTION + POSITION + KLUB + COUPLING + VERSION + DISTRIBUTED + IDENTITY + COACHES + LIMITS + STATION
        done, out = self.run_tool(image)
        self.assertEqual(done.returncode, 0, done.stderr)
        cases = [
            ("02-motion.csv", {"record": "0", "x_m": "51424", "v_kmh": "130", "day_s": "86399", "line_bar": "5.4",
                               "cab_signal": "4", "auto": "1", "target_kmh": "165"}),
            ("13-position.csv", {"record": "1", "x_m": "123456", "v_kmh": "300", "grade_permille": "-12.5"}),
            ("21-klub.csv", {"hours": "12", "minutes": "34", "seconds": "56", "v_kmh": "300",
                             "target_distance_m": "5000"}),
            ("25-coupling-state.csv", {"partner_v_kmh": "100.0", "partner_x_m": "3000", "follows": "1"}),
            ("14-version.csv", {"version": "5.3.2.2", "software_id": "1A2B3C4", "build_flags": "E8"}),
            ("16-distributed-traction.csv", {"master": "1", "partner_force_kn": "-250", "loco_block": "0",
                                             "slave_command": "90000000"}),
            ("01-identity.csv", {"train_number": "3616", "database_number": "255", "year": "2000", "day": "1",
                                 "month": "1"}),
            ("04-coaches.csv", {"coaches": "17", "series_number": "3", "series_size": "3", "position": "17",
                                "type": "5", "weight_t": "127"}),
            ("05-dynamic-limits.csv", {"speed_kmh": "72", "begin_m": "12300", "end_m": "15000"}),
            ("10-station-name.csv", {"name": "Гремячий", "station_number": "107"}),
        ]
        for name, expected in cases:
            with self.subTest(name):
                rows = self.rows(out, name)
                self.assertEqual(len(rows), 1)
                for column, value in expected.items():
                    self.assertEqual(rows[0][column], value, column)

    def test_a_damaged_record_is_refused_and_the_rest_read(self):
        damaged = bytearray(MOTION)
        damaged[10] ^= 0x01
        unknown = packed(5, {})  # a whole record whose code is no kind's
        strange = bytearray(POSITION)
        strange[0] = 0x22
        image = (POSITION + bytes(damaged) + KLUB + b"\x00\x21\x40" + VERSION + unknown + framed(strange) + MOTION +
                 b"\x21\x40\x00\x00\x00")
        done, out = self.run_tool(image)
        self.assertEqual(done.returncode, 1)
        for reason in ("record 1 at byte 32: its check sum reads", "bytes 96-98 skipped: the next whole record "
                       "begins at byte 99", "record code 0x5 of a packed record is no kind's",
                       "type byte 0x22 is neither", "the last 5 bytes (from byte 227 on) are no whole record"):
            self.assertIn(reason, done.stderr)
        self.assertEqual(len(done.stderr.strip().splitlines()), 6, done.stderr)
        self.assertEqual([r["record"] for r in self.rows(out, "13-position.csv")], ["0"])
        self.assertEqual([r["record"] for r in self.rows(out, "21-klub.csv")], ["2"])
        self.assertEqual([r["x_m"] for r in self.rows(out, "02-motion.csv")], ["51424"])
        self.assertEqual(len(self.rows(out, "14-version.csv")), 1)

    def test_an_unreadable_image_is_a_usage_error(self):
        done = subprocess.run([sys.executable, TOOL, str(pathlib.Path(self.work) / "none"), self.work],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("read_trip_records:", done.stderr)


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()

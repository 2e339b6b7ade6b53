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


def objects(count, data):
    """A route-object record: the count in byte 1, the objects' bytes (hexadecimal) from byte 2 on."""
    return packed(9, {1: count, **dict(enumerate(bytes.fromhex(data), start=2))})


# A tail-unit record of the SUTP unit: device kind 1 in use; channel 16 (stored 15), debug code 2, band 3; the
# chamber at 255 x 0.04 bar; software 11; voltage code 5 with the brake-line sensor and the emergency valve failed;
# 13.0 V received and 10.0 V sent (steps of 0.2 V above 10 V: 15 and 0); released, short status answered and fresh
# voltages. Its modem: section 1 type 4, online, a transmit time-out, power code 2, a set-up asked, signal 60, noise
# 95, 31 degrees; section 2 type 4, silent, an antenna fault, power code 3, levels 1, 2 and 255.
SUTP_RECORD = packed(8, {1: 0x08 | 1, 8: 0xEF, 9: 255, 10: 11, 11: 0x95, 12: 0x0F, 13: 0xA1, 15: 0x64, 16: 0x19,
                         17: 60, 18: 95, 19: 31, 20: 0x0E, 21: 1, 22: 2, 23: 255})
SUTP_FIELDS = {
    "unit_kind": "1", "in_use": "1", "channel": "16", "debug_code": "2", "voltage_band": "3",
    "chamber_pressure_bar": "10.2", "unit_software_version": "11", "voltage_code": "5", "line_sensor_failed": "1",
    "chamber_sensor_failed": "0", "service_valve_failed": "0", "emergency_valve_failed": "1",
    "receive_voltage_v": "13.0", "transmit_voltage_v": "10.0", "released": "1", "running_position_sent": "0",
    "short_status_answered": "1", "full_status_sent": "0", "voltages_fresh": "1",
    "modem1_type": "4", "modem1_online": "1", "modem1_transmit_timeout": "1", "modem1_antenna_fault": "0",
    "modem1_power_code": "2", "modem1_set_up_asked": "1", "modem1_signal": "60", "modem1_noise": "95",
    "modem1_temperature": "31",
    "modem2_type": "4", "modem2_online": "0", "modem2_transmit_timeout": "0", "modem2_antenna_fault": "1",
    "modem2_power_code": "3", "modem2_set_up_asked": "0", "modem2_signal": "1", "modem2_noise": "2",
    "modem2_temperature": "255",
}
# The other bits of the same bytes: channel 6, the chamber at 4.0 bar, nothing failed, 10.0 V received and 13.0 V sent, the running position
# and a full status, the modem's first section silent and the second online.
SUTP_OTHER_BITS = packed(8, {1: 1, 8: 0x05, 9: 100, 11: 0x6A, 12: 0xF0, 13: 0x42, 15: 0x80 | 0x04})
SUTP_OTHER_FIELDS = {
    "channel": "6", "debug_code": "0", "voltage_band": "0", "chamber_pressure_bar": "4.0", "voltage_code": "10", "line_sensor_failed": "0", "chamber_sensor_failed": "1",
    "service_valve_failed": "1", "emergency_valve_failed": "0", "receive_voltage_v": "10.0",
    "transmit_voltage_v": "13.0", "released": "0", "running_position_sent": "1", "short_status_answered": "0",
    "full_status_sent": "1", "voltages_fresh": "0", "modem1_type": "4", "modem1_online": "0", "modem2_type": "0",
    "modem2_online": "1",
}
# The simulator (device kind 7) leaves the SUTP unit's bytes to it: those columns stay empty.
SIMULATOR = packed(8, {1: 0x08 | 7, 8: 0xEF, 15: 0x44})

# Route objects: a gradient of -12.5 per mille at 100000 m; a speed limit of category 2, 1500 m long, 60 km/h, at
# 12345 m; a track generator of type 1 at 7 m; a signal with 80 km/h, type 5, at 1000 m. Then a GPS correction point
# (latitude -2, longitude 0x01020304, azimuth 359, altitude -5, type 3) at the largest coordinate, a fall place 258 m
# long at 16 m and an object of no known kind (21), which ends the record. Then a brake test for winter (not tandem)
# trains, 800 m long, 40 km/h, at 1000000 m, and a station of row 7 at 5 m; and a record without objects.
OBJECTS = [
    objects(4, "041efba08601" "0edc05003c393000" "2d070000" "1c5005e80300"),
    objects(3, "50feffffff0403020167 01fbff03ffffff".replace(" ", "") + "4c020100100000" + "5400"),
    objects(2, "1a20030028 40420f".replace(" ", "") + "2007050000"),
    objects(0, ""),
]
OBJECT_ROWS = [
    {"record": "0", "objects": "4", "kind": "1", "object": "profile", "grade_permille": "-12.5", "x_m": "100000"},
    {"record": "0", "kind": "3", "object": "speed limit", "limit_type": "2", "length_m": "1500", "speed_kmh": "60",
     "x_m": "12345"},
    {"record": "0", "kind": "11", "object": "track generator", "generator_type": "1", "x_m": "7"},
    {"record": "0", "kind": "7", "object": "signal", "speed_kmh": "80", "signal_type": "5", "x_m": "1000"},
    {"record": "1", "objects": "3", "kind": "20", "object": "GPS correction", "latitude_raw": "-2",
     "longitude_raw": str(0x01020304), "azimuth": "359", "altitude": "-5", "point_type": "3", "x_m": "16777215"},
    {"record": "1", "kind": "19", "object": "fall place", "length_m": "258", "x_m": "16"},
    {"record": "1", "kind": "", "data": "5400"},
    {"record": "2", "objects": "2", "kind": "6", "object": "brake test", "winter": "1", "tandem": "0",
     "length_m": "800", "speed_kmh": "40", "x_m": "1000000"},
    {"record": "2", "kind": "8", "object": "station", "station_row": "7", "x_m": "5"},
    {"record": "3", "objects": "0", "kind": "", "x_m": ""},
]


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

    def test_the_sutp_units_fields_and_its_modems_status(self):
        done, out = self.run_tool(SUTP_RECORD + SUTP_OTHER_BITS + SIMULATOR)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = self.rows(out, "03-tail-unit.csv")
        for row, expected in zip(rows, [SUTP_FIELDS, SUTP_OTHER_FIELDS]):
            with self.subTest(record=row["record"]):
                self.assertEqual({c: row[c] for c in expected}, expected)
        self.assertEqual(rows[2]["unit_kind"], "7")
        self.assertEqual({c: rows[2][c] for c in SUTP_FIELDS if c not in ("unit_kind", "in_use")},
                         dict.fromkeys(set(SUTP_FIELDS) - {"unit_kind", "in_use"}, ""))

    def test_route_objects_come_out_one_a_row(self):
        done, out = self.run_tool(b"".join(OBJECTS))
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = self.rows(out, "08-route-objects.csv")
        self.assertEqual(len(rows), len(OBJECT_ROWS))
        for row, expected in zip(rows, OBJECT_ROWS):
            with self.subTest(record=row["record"], kind=row["kind"]):
                self.assertEqual({c: row[c] for c in expected}, expected)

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

#!/usr/bin/env python3
"""The trip-record reader on the records of the kinds that no stand trip makes, as the system itself writes them: the
recorder's test RecordImage (tests/recorder/record_image_test.cpp) builds tail-unit, received-timetable, driver,
coach-loading and radio-link records with the recorder's builders, frames them and writes them through the
registration log; the reader's rows must carry every field as the record layouts store the values given there
(worked by hand: truncated minutes, low bits of the numbers too wide for their fields, clamped weights, cut names).

usage: trip_record_kinds_test.py RECORDER_TEST_EXE TOOL
"""
import csv
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

EXE = TOOL = None

# Every column of every row, in the order of the image.
EXPECTED = {
    "03-tail-unit.csv": [
        # 4.9 atm in 0.01 atm, fresh once; the charge pressure 5.0 - 0.2 atm in 0.05 atm, the offset in 0.01 atm.
        {"record": "0", "unit_kind": "0", "in_use": "1", "tail_pressure_bar": "4.9", "pressure_fresh": "1",
         "valve_code": "2", "answering": "1", "other_address_seen": "0", "address": "4660",
         "command_pressure_bar": "0.0", "command_kind": "0", "command_unconfirmed": "0", "unexpected_answer": "0",
         "external_command": "0", "charge_bar": "4.8", "charge_offset_bar": "0.2"},
        {"record": "1", "unit_kind": "0", "in_use": "1", "tail_pressure_bar": "4.9", "pressure_fresh": "0",
         "valve_code": "2", "answering": "1", "other_address_seen": "0", "address": "4660",
         "command_pressure_bar": "0.0", "command_kind": "0", "command_unconfirmed": "0", "unexpected_answer": "0",
         "external_command": "0", "charge_bar": "4.8", "charge_offset_bar": "0.2"},
    ],
    # The SUTP unit's record, last in the image: status bytes E1 EA 1E (4.9 atm, debug code 2, band 3, 30 x 0.04
    # bar in the chamber), voltage answer 25 F3 (11.0 V received, 10.6 V sent: steps 5 and 3 above 10 V; code 3,
    # every failure), one full and one short status and the running position; its modem on channel 1, power code 2,
    # the set-up it asked for at its start, the rig modem's signal 60, noise 95 and 31 degrees. The unit's own step
    # does not run, so it is not answering by its counts.
    "03-tail-unit.csv#last": [
        {"record": "11", "unit_kind": "1", "in_use": "1", "tail_pressure_bar": "4.9", "pressure_fresh": "1",
         "valve_code": "0", "answering": "0", "other_address_seen": "0", "address": "7",
         "command_pressure_bar": "0.0", "command_kind": "0", "command_unconfirmed": "0", "unexpected_answer": "0",
         "external_command": "0", "charge_bar": "4.8", "charge_offset_bar": "0.2",
         "channel": "1", "debug_code": "2", "voltage_band": "3", "chamber_pressure_bar": "1.2",
         "unit_software_version": "11", "voltage_code": "3", "line_sensor_failed": "1", "chamber_sensor_failed": "1",
         "service_valve_failed": "1", "emergency_valve_failed": "1", "receive_voltage_v": "11.0",
         "transmit_voltage_v": "10.6", "released": "1", "running_position_sent": "1", "short_status_answered": "1",
         "full_status_sent": "1", "voltages_fresh": "1",
         "modem1_type": "4", "modem1_online": "1", "modem1_transmit_timeout": "0", "modem1_antenna_fault": "0",
         "modem1_power_code": "2", "modem1_set_up_asked": "1", "modem1_signal": "60", "modem1_noise": "95",
         "modem1_temperature": "31", **dict.fromkeys(
             [f"modem2_{c}" for c in ("type", "online", "transmit_timeout", "antenna_fault", "power_code",
                                      "set_up_asked", "signal", "noise", "temperature")], "0")},
    ],
    "06-ground-schedule.csv": [
        {"record": "3", "series_number": "1", "series_size": "2", "stations": "7", "request_number": "9",
         "station_number": n, "arrival_min": a, "departure_min": d}
        for n, a, d in [("101", "0", "480"), ("1000", "500", "501"), ("1", "1439", "2047"), ("104", "600", "601"),
                        ("105", "610", "611"), ("106", "620", "621")]
    ] + [
        {"record": "4", "series_number": "2", "series_size": "2", "stations": "7", "request_number": "9",
         "station_number": "107", "arrival_min": "630", "departure_min": "0"},
    ],
    "15-driver.csv": [
        {"record": "5", "name": "КОНСТАНТИНОПОЛЬСКИЙ АЛЕК", "table_number": str(0x345678)},
        {"record": "6", "name": "", "table_number": "0"},
    ],
    "17-ground-coaches.csv": [
        {"record": "7", "series_number": "1", "series_size": "2", "position": p, "t": t, "w": w, "empty": e, "l": l}
        for p, t, w, e, l in [("1", "4660", "57", "0", "1.2"), ("2", "65535", "127", "1", "0.5"),
                              ("3", "0", "125", "0", "1.23"), ("4", "22", "0", "0", "0.0"),
                              ("5", "300", "100", "1", "0.0")]
    ] + [
        {"record": "8", "series_number": "2", "series_size": "2", "position": "6", "t": "7", "w": "5", "empty": "0",
         "l": "0.1"},
    ],
    "24-radio-link.csv": [
        {"record": "9", "net_address_word": str(0xBEEF), "net_address_byte": "10", "constant": "1",
         "partner_series_code": "5", "protocol_version": "10", "channel1_swr_code": "5", "vebr_adaptive": "0",
         "channel1_modem_on": "0", "channel2_swr_code": "63", "channel2_has_link": "1", "channel2_modem_on": "0",
         "channel1_test_result": "200"},
        {"record": "10", "net_address_word": str(0xBEEF), "net_address_byte": "10", "constant": "1",
         "partner_series_code": "5", "protocol_version": "10", "channel1_swr_code": "63", "vebr_adaptive": "1",
         "channel1_modem_on": "1", "channel2_swr_code": "63", "channel2_has_link": "0", "channel2_modem_on": "1",
         "channel1_test_result": "0"},
    ],
}


class SystemRecords(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._dir = tempfile.TemporaryDirectory()
        work = pathlib.Path(cls._dir.name)
        image = work / "cartrig.img"
        made = subprocess.run([EXE, "--gtest_filter=RecordImage.*"], capture_output=True, text=True,
                              env=dict(os.environ, KELVO_RECORD_IMAGE=str(image)))
        if made.returncode != 0 or not image.exists():
            raise AssertionError(f"the recorder's test wrote no image:\n{made.stdout}{made.stderr}")
        cls.decoded = subprocess.run([sys.executable, TOOL, str(image), str(work / "out")], capture_output=True,
                                     text=True)
        cls.out = work / "out"

    @classmethod
    def tearDownClass(cls):
        cls._dir.cleanup()

    def rows(self, name):
        with open(self.out / name, newline="", encoding="utf-8") as f:
            return list(csv.DictReader(f))

    def test_every_record_is_read(self):
        self.assertEqual(self.decoded.returncode, 0, self.decoded.stderr)
        self.assertIn("12 records read", self.decoded.stdout)

    def test_every_field_of_each_kind(self):
        # The rows of a kind share one file: in a row, the columns of fields that only other rows have (the SUTP
        # unit's) stay empty. "#last" names the last rows of a file.
        for name, expected in EXPECTED.items():
            with self.subTest(name):
                file, _, last = name.partition("#")
                rows = [{c: v for c, v in row.items() if v or c in expected[0]} for row in self.rows(file)]
                self.assertEqual(rows[-len(expected):] if last else rows[:len(expected)], expected)

    def test_the_simulator_marks_its_tail_unit_records(self):
        simulator = self.rows("03-tail-unit.csv")[2]
        self.assertEqual((simulator["record"], simulator["unit_kind"], simulator["address"], simulator["answering"]),
                         ("2", "7", "66", "1"))


if __name__ == "__main__":
    EXE, TOOL = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()

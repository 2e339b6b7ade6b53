#!/usr/bin/env python3
"""Decodes the trip records of a registration image ("cartrig.img", or an image read off the cartridge) into CSV
files, one for each record kind, in a folder:

    tools/read_trip_records.py bin/cartrig.img records/
    tools/plot_trace.py records/02-motion.csv motion.svg --line demo/route_line.txt

The image is a plain run of 32-byte records: a type byte ("!" packed, 0x1D text), 29 bytes laid out by the record's
kind and the CRC-16/XMODEM of bytes 0-29, high byte first. Every file's first column is the record's number in the
image (0 for the first); the kinds that carry a list (coaches, speed limits, timetable stations, coach loading, route
objects) give one row per entry. "02-motion.csv" names its columns as a trace of kelvo-sim does (x_m, v_kmh,
limit_kmh, auto), so that plot_trace.py draws it. Numbers are as recorded: truncated or rounded as the recorder
stores them, and cut to their field's width; a value whose meaning belongs to the unit that sent it (a code, a
version, a modem's signal level) is given as the number it is.

A record whose check sum does not hold, whose type byte or record code is none of the recorder's, or an incomplete
record at the end is refused with a line on the standard error, and decoding goes on with the next whole record (a
run of lost or added bytes is skipped up to the next record that holds). Exit status: 0 when every record was read,
1 when one was refused, 2 for bad arguments or an unreadable image.

usage: read_trip_records.py IMAGE OUTDIR
"""
import binascii
import csv
import pathlib
import sys

RECORD = 32
PACKED, TEXT = 0x21, 0x1D


def crc16(data):
    """CRC-16/XMODEM: polynomial 0x1021 from 0, most significant bit first, no final exclusive-or."""
    return binascii.crc_hqx(bytes(data), 0)


def slots(text):
    """'b26:6-5 b1:4-0 b2' -> [(26, 6, 5), (1, 4, 0), (2, 7, 0)]: a field's parts, most significant first."""
    parts = []
    for part in text.split():
        byte, _, bits = part[1:].partition(":")
        high, _, low = (bits or "7-0").partition("-")
        parts.append((int(byte), int(high), int(low or high)))
    return parts


def bits(record, text):
    """The unsigned value of the field laid out in `text`."""
    value = 0
    for byte, high, low in slots(text):
        width = high - low + 1
        value = value << width | (record[byte] >> low) & ((1 << width) - 1)
    return value


def little(record, first, count):
    """A number of `count` whole bytes from record byte `first` on, least significant byte first."""
    return int.from_bytes(record[first:first + count], "little")


def signed(value, width):
    return value - (1 << width) if value & (1 << (width - 1)) else value


def text(record, first, last):
    """Code page 1251 text in record bytes first..last, up to its first zero byte."""
    raw = bytes(record[first:last + 1]).split(b"\0", 1)[0]
    return raw.decode("cp1251", errors="replace")


def tenths(value):
    """A pressure in tenths of a bar, as bar."""
    return value / 10


def fields(record, table):
    """The values of a table of (column, layout[, conversion]) rows."""
    row = {}
    for name, layout, *convert in table:
        value = bits(record, layout)
        row[name] = convert[0](value) if convert else value
    return row


IDENTITY = [
    ("train_number", "b26:6-5 b1:4-0 b2:6-0"), ("combined_braking", "b2:7"), ("series_code", "b26:1-0 b3:6-5"),
    ("route_number_a", "b24:4-0 b25:6-0"), ("route_number_b", "b3:4-0 b4:6-0"), ("weight_t", "b5:6-0 b6:6-0"),
    ("train_type", "b6:7 b5:7"), ("wheel_mm", "b7:6-3 b8:6-0"), ("current_setpoint", "b7:2-0 b9:6-0"),
    ("coaches", "b10:3-0 b11:3-0"), ("day_s", "b11:6-4 b12:6-0 b13:6-0"), ("x_m", "b14:5-0 b15:6-0 b16:6-0"),
    ("year", "b17:1-0 b18:2-0", lambda y: 2000 + y), ("month", "b18:6-3"), ("day", "b17:6-2"),
    ("table_number", "b27:7-0 b26:4-2 b10:6-5 b19:6-0 b20:6-0"),
    ("database_year", "b21:1-0 b22:2-0"), ("database_month", "b22:6-3"), ("database_day", "b21:6-2"),
    ("database_number", "b10:4 b23:6-0"), ("role", "b24:7-5"), ("length_conditional", "b29:2-0 b28:4-0"),
    ("sections", "b29:7 b29:4-3"),
]

MOTION = [
    ("day_s", "b12:2-0 b13:6-0 b14:6-0"), ("x_m", "b3:6-1 b5:6-0 b6:6-0"), ("v_kmh", "b3:0 b4:6-0"),
    ("limit_kmh", "b7:0 b8:6-0"), ("target_kmh", "b16:0 b17:6-0"), ("auto", "b16:4"),
    ("charging_bar", "b2:6-0", tenths), ("reservoir_bar", "b9:6-0", tenths), ("line_bar", "b10:6-0", tenths),
    ("cylinder_bar", "b11:6-0", tenths), ("cab_signal", "b12:5-3"), ("shunting", "b12:6"), ("yellow_flash", "b12:7"),
    ("field_weakening", "b7:6-4"), ("traction_control", "b15:5-0"), ("pretrip_test_needed", "b15:6"),
    ("coordinate_set", "b16:1"), ("devices_silent", "b16:2"), ("schedule_driving", "b16:3"),
    ("traction_command", "b18:3-0"), ("traction_status", "b18:4"), ("brake_device_hash", "b18:5"),
    ("rt_channel1_up", "b28:4"), ("rt_channel2_up", "b18:6"), ("brake_unit_key_fault", "b18:7"),
    ("commanded_kmh", "b19:6-0 b20:0"), ("epk", "b19:7"), ("brake_target_m", "b22:6-0 b21:6-0 b20:6-1"),
    ("brake_director_state", "b23:4-0"), ("braking_disabled", "b23:5"), ("traction_inactive", "b23:6"),
    ("brake_source", "b24:2-0"), ("regime", "b24:5-3"), ("brake_command_pending", "b24:6"),
    ("brake_command_bar", "b25:6-0", tenths), ("brake_command_kind", "b27:4-0"),
    ("traction_state_2_or_4", "b27:5"), ("pretrip_brake_2_or_4", "b27:6"), ("pretrip_brake_3", "b29:0"),
    ("brake_device_excl", "b29:1"), ("brake_device_state", "b29:4-2"), ("regulator_param16", "b28:3-0"),
    ("version_last", "b26:7 b26:5-0"), ("train_emulator", "b26:6"),
    ("can_event0", "b2:7"), ("can_event1", "b3:7"), ("can_event2", "b4:7"), ("can_event3", "b5:7"),
    ("can_event4", "b6:7"), ("modem_can_event0", "b7:7"), ("modem_can_event1", "b8:7"),
    ("modem_can_event2", "b9:7"), ("modem_can_event3", "b10:7"), ("modem_can_event4", "b11:7"),
]


def volts(code):
    """A supply voltage of the SUTP unit, kept as its steps of 0.2 V above 10.0 V (low 4 bits)."""
    return round(10 + code * 0.2, 1)


# The unit's own fields after the in-use flag: its device kind (1 the SUTP unit, 7 the simulator) and the base's.
TAIL_UNIT = [
    ("unit_kind", "b1:2-0"), ("in_use", "b1:3"), ("tail_pressure_bar", "b3:1-0 b2", lambda p: p / 100),
    ("pressure_fresh", "b3:7"), ("valve_code", "b3:3-2"), ("answering", "b3:4"), ("other_address_seen", "b3:6"),
    ("address", "b5 b4"),
    ("command_pressure_bar", "b7:1-0 b6", lambda p: p / 100), ("command_kind", "b7:3-2"),
    ("command_unconfirmed", "b7:4"), ("unexpected_answer", "b7:5"), ("external_command", "b7:6"),
    ("charge_bar", "b26", lambda p: p / 20), ("charge_offset_bar", "b27", lambda p: p / 100),
]
SUTP_UNIT = 1


def modem_section(n, type_bits, online, flags):
    """One of the two sections of a radio modem's status (the SUTP unit fills the first): its type code (4 for the
    most-160-8), whether it answers, its faults, the power code in force, a set-up it asked for, and the signal, noise
    and temperature bytes of its state reply, as the modem gives them."""
    return [(f"modem{n}_type", type_bits), (f"modem{n}_online", online),
            (f"modem{n}_transmit_timeout", f"b{flags}:0"), (f"modem{n}_antenna_fault", f"b{flags}:1"),
            (f"modem{n}_power_code", f"b{flags}:3-2"), (f"modem{n}_set_up_asked", f"b{flags}:4"),
            (f"modem{n}_signal", f"b{flags + 1}"), (f"modem{n}_noise", f"b{flags + 2}"),
            (f"modem{n}_temperature", f"b{flags + 3}")]


# The SUTP unit's own fields, in the bytes that other units leave 0, then its modem's. The debug code, the voltage
# code and the software version are the unit's own numbers, given as they come.
SUTP = [
    ("channel", "b8:3-0", lambda c: c + 1), ("debug_code", "b8:5-4"), ("voltage_band", "b8:7-6"),
    ("chamber_pressure_bar", "b9", lambda p: p / 25), ("unit_software_version", "b10"), ("voltage_code", "b11:3-0"),
    ("line_sensor_failed", "b11:4"), ("chamber_sensor_failed", "b11:5"), ("service_valve_failed", "b11:6"),
    ("emergency_valve_failed", "b11:7"), ("receive_voltage_v", "b12:3-0", volts),
    ("transmit_voltage_v", "b12:7-4", volts), ("released", "b13:0"), ("running_position_sent", "b13:1"),
    ("short_status_answered", "b13:5"), ("full_status_sent", "b13:6"), ("voltages_fresh", "b13:7"),
    *modem_section(1, "b15:2-0", "b15:6", 16), *modem_section(2, "b15:5-3", "b15:7", 20),
]

GROUND_LINK = [
    ("input_stamp_fresh", "b1:0"), ("output_flag", "b1:1"), ("input_byte", "b1:4-2 b21:7-4"),
    ("ground_value_a", "b3:1-0 b2"), ("ground_value_b", "b3:7-2 b4"), ("driver_table_number", "b19 b6 b5"),
    ("output_number1", "b8 b7"), ("output_number2", "b11 b10 b9"), ("output_byte", "b12"),
    ("train_number", "b14 b13"), ("input_link_value", "b15"), ("input_link_detail1", "b16"),
    ("input_link_detail2", "b28:4-0"), ("schedule_request", "b17"), ("schedule_number", "b18"),
    ("input_value3", "b20:6-0"), ("input_value4", "b20:7"), ("input_value5", "b21:3-0"),
    ("input_record1", "b24 b23 b22"), ("input_record2", "b26 b25"), ("input_record3", "b27"),
    ("data_test_state", "b29:4-0"), ("schedule_source", "b29:7 b28:7"),
]

KLUB = [
    ("year", "b2 b3"), ("month", "b4"), ("day", "b5"), ("hours", "b6"), ("minutes", "b7"), ("seconds", "b8"),
    ("v_kmh", "b10:6 b11"), ("permitted_kmh", "b12:7 b13"), ("target_kmh", "b12:6 b14"),
    ("target_distance_m", "b12:4-0 b16"), ("ipd_code_low", "b9:3-0"), ("ipd_code_high", "b9:7-4"),
    ("ipd_flag", "b10:7"), ("mco_code1", "b15:3-0"), ("mco_code2", "b15:7-4"),
    *[(f"mco_flag{n + 1}", f"b10:{n}") for n in range(6)],
    ("latitude_raw", "b17 b18 b19 b20"), ("longitude_raw", "b21:6-0 b22 b23 b24"), ("no_coordinates", "b21:7"),
]

POSITION = [
    ("station_number", "b3 b2"), ("km", "b8 b7"), ("picket", "b9"), ("x_m", "b12 b11 b10"),
    ("v_kmh", "b13:7-6 b14"), ("limit_kmh", "b13:5-4 b15"), ("target_kmh", "b13:3-2 b16"),
    # The profile keeps gradients in hundredths of a per mille, uphill positive.
    ("grade_permille", "b18 b17", lambda g: signed(g, 16) / 100),
    ("brake_director_state", "b19:4-0"), ("brake_director_substate", "b19:7-5"), ("recuperation_scheme", "b20:1-0"),
    ("electric_brake_state", "b20:5-2"), ("pneumatic_enabled", "b20:6"), ("electric_enabled", "b20:7"),
]

RADIO_LINK = [
    ("net_address_word", "b3 b2"), ("net_address_byte", "b4:3-0"), ("constant", "b4:7-4"),
    ("partner_series_code", "b5:4-0"), ("protocol_version", "b10:4-0"), ("channel1_swr_code", "b11:5-0"),
    ("vebr_adaptive", "b11:6"), ("channel1_modem_on", "b11:7"), ("channel2_swr_code", "b12:5-0"),
    ("channel2_has_link", "b12:6"), ("channel2_modem_on", "b12:7"), ("channel1_test_result", "b13"),
]

# The link diagnostics that kinds 16 and 25 share.
LINK_DIAGNOSTICS = [
    ("channel1_pair_first", "b21:3-0"), ("channel1_pair_first_above_15", "b29:1"),
    ("channel2_pair_first", "b21:7-4"), ("channel2_pair_first_above_15", "b29:2"),
    ("channel1_sent", "b22:3-0"), ("channel1_received", "b22:7-4"), ("channel2_sent", "b23:3-0"),
    ("channel2_received", "b23:7-4"), ("channel1_pair_second", "b24"), ("channel2_pair_second", "b25"),
    ("channel1_signal", "b26"), ("channel1_noise", "b27"), ("channel1_event", "b29:0"),
    ("channel1_state_flag1", "b29:3"), ("channel1_state_flag2", "b29:4"),
]


def locomotives(record, count):
    """The locomotive block: series code, type variant, number and section of each slot, 4 bytes from byte 2 on."""
    row = {}
    for n in range(count):
        b = 2 + 4 * n
        row.update({f"loco{n + 1}_series": bits(record, f"b{b}:4-0"),
                    f"loco{n + 1}_variant": bits(record, f"b{b + 2}:1-0 b{b + 1} b{b}:7-5"),
                    f"loco{n + 1}_number": bits(record, f"b{b + 3}:3-0 b{b + 2}:7-2"),
                    f"loco{n + 1}_section": bits(record, f"b{b + 3}:6-4")})
    return row


def tail_unit(record):
    row = fields(record, TAIL_UNIT)
    if row["unit_kind"] == SUTP_UNIT:
        row.update(fields(record, SUTP))
    return row


def identifier(record, first):
    return bytes(record[first:first + 4]).hex()


def distributed(record):
    row = fields(record, [("partner_auto", "b1:1"), ("master", "b1:2"), ("sync_forced", "b1:3"),
                          ("loco_block", "b1:4")])
    if row["loco_block"]:
        row.update(locomotives(record, 3))
    else:
        row.update(master_command1=identifier(record, 2), master_command2=identifier(record, 6),
                   slave_command=identifier(record, 10))
    magnitude = bits(record, "b19:2-0 b18")
    row.update(fields(record, [
        ("channel1_current", "b14:2-0"), ("channel1_acknowledged", "b14:5-3"), ("channel2_current", "b15:0 b14:7-6"),
        ("channel2_acknowledged_or_received", "b15:3-1"), ("first_received", "b15:6-4"),
        ("received_status", "b15:7"), ("received_status2", "b16:0"), ("master_queue_left", "b16:1"),
        ("slave_queue_left", "b16:2"), ("partner_pneumatic", "b16:5-3"), ("partner_scheme", "b16:7-6"),
        ("commands_sent", "b17:3-0"), ("commands_received", "b17:7-4"), ("route_state", "b19:5-4"),
        ("switch_off_cause", "b19:6"), ("route_correct", "b19:7"),
        ("speed_deviation_kmh", "b20", lambda d: round(d * 0.2, 1)), *LINK_DIAGNOSTICS]))
    row["partner_force_kn"] = -magnitude if bits(record, "b19:3") else magnitude
    return row


def coupling(record):
    row = fields(record, [("follows", "b29:7"), ("sync_forced", "b29:5"), ("loco_block", "b29:6")])
    if row["loco_block"]:
        row.update(locomotives(record, 2))
    else:
        row.update(sent_command=identifier(record, 2), received_command=identifier(record, 6))
    row.update(fields(record, [
        ("partner_x_m", "b16:0 b11 b10", lambda x: x * 10), ("partner_v_kmh", "b15:6-4 b12", lambda v: v / 10),
        ("partner_length_m", "b13", lambda n: n * 10), ("channel_current", "b14:3-0"),
        ("channel_acknowledged", "b14:7-4"), ("received_number", "b15:3-0"), ("received_status", "b15:7"),
        ("sent_queue_left", "b16:1"), ("received_queue_left", "b16:2"), ("partner_brake_valve", "b16:5-3"),
        ("partner_control_mode", "b16:7-6"), ("commands_sent", "b17:3-0"), ("commands_received", "b17:7-4"),
        ("partner_force_kn", "b18", lambda f: f * 10), ("partner_cab_signal", "b19:2-0"),
        ("route_correct", "b19:7"), ("partner_brake_step_bar", "b20:5-0", tenths), *LINK_DIAGNOSTICS]))
    return row


def version(record):
    # Seven hexadecimal digits: the low half of byte 6, then bytes 7-9, high half first.
    digits = [record[6] & 0xF] + [half for b in record[7:10] for half in (b >> 4, b & 0xF)]
    return {"version": ".".join(str(b) for b in record[2:6]), "software_id": "".join(f"{d:X}" for d in digits),
            "build_flags": f"{record[10]:02X}", "build_flags2": f"{record[12]:02X}"}


def series(record):
    return {"series_number": bits(record, "b28:4-0"), "series_size": bits(record, "b29:4-0")}


def coach_entries(record):
    for k in range(8):
        b = 3 + 3 * k
        position = bits(record, f"b{b}:0 b{b + 1}:6-0")
        if position:
            yield {"position": position, "type": bits(record, f"b{b}:6-2"), "weight_t": bits(record, f"b{b + 2}:6-0")}


def limit_entries(record):
    for k in range(5):
        b = 3 + 5 * k
        if any(record[b:b + 5]):
            yield {"speed_kmh": bits(record, f"b{b}:6-0"),
                   "begin_m": bits(record, f"b{b + 1}:6-0 b{b + 2}:6-0") * 100,
                   "end_m": bits(record, f"b{b + 3}:6-0 b{b + 4}:6-0") * 100}


def schedule_entries(record):
    for k in range(6):
        b = 2 + 4 * k
        if any(record[b:b + 4]):
            yield {"station_number": bits(record, f"b{b + 1}:1-0 b{b}"),
                   "arrival_min": bits(record, f"b{b + 3}:2-0 b{b + 2}"),
                   "departure_min": bits(record, f"b{b + 3}:7-3 b{b + 1}:7-2")}


def ground_coach_entries(record):
    for k in range(5):
        b = 2 + 5 * k
        if record[b]:
            yield {"position": record[b], "t": bits(record, f"b{b + 1} b{b + 2}"),
                   "w": bits(record, f"b{b + 3}:6-0"), "empty": bits(record, f"b{b + 3}:7"),
                   "l": record[b + 4] / 100}


def station_passage(record):
    return {"station_number": little(record, 2, 2), "esr": little(record, 4, 4),
            "arrival_s": little(record, 11, 3), "stop": little(record, 14, 3), "departure_s": little(record, 17, 3),
            "stop_again": little(record, 20, 3), "first_departure_s": little(record, 23, 3),
            "station_x_m": little(record, 26, 3)}


# The route objects of kind 8, by the kind in the high six bits of each object's header byte: its name, the fields
# that the header's low two bits hold (column, high bit, low bit), and the fields of the bytes after the header
# (column, bytes, signed, conversion), least significant byte first. The end of a limit that holds only for some
# trains is recorded as a speed limit too.
OBJECTS = {
    1: ("profile", [], [("grade_permille", 2, True, lambda g: g / 100)]),
    2: ("plan", [], [("radius_m", 2, False, None)]),
    3: ("speed limit", [("limit_type", 1, 0)], [("length_m", 3, False, None), ("speed_kmh", 1, False, None)]),
    4: ("neutral section", [], [("length_m", 3, False, None)]),
    5: ("danger of break", [], [("length_m", 3, False, None)]),
    6: ("brake test", [("winter", 1, 1), ("tandem", 0, 0)],
        [("length_m", 3, False, None), ("speed_kmh", 1, False, None)]),
    7: ("signal", [], [("speed_kmh", 1, False, None), ("signal_type", 1, False, None)]),
    8: ("station", [], [("station_row", 1, False, None)]),
    9: ("level crossing", [], [("speed_kmh", 1, False, None)]),
    10: ("ponab", [], []),
    11: ("track generator", [("generator_type", 1, 0)], []),
    **{kind: (name, [], []) for kind, name in [(12, "bridge"), (13, "tunnel"), (14, "dangerous place"),
                                                (15, "crossing"), (16, "gas pipeline"), (17, "viaduct"),
                                                (18, "alarm place")]},
    19: ("fall place", [], [("length_m", 3, False, None)]),
    20: ("GPS correction", [], [("latitude_raw", 4, True, None), ("longitude_raw", 4, True, None),
                                ("azimuth", 2, True, None), ("altitude", 2, True, None),
                                ("point_type", 1, False, None)]),
}


def route_objects(record):
    """The objects of a kind-8 record, each its data record and the low three bytes of its coordinate. What follows
    an object of no known kind, or one that runs past the 26 bytes, is given as it stands."""
    data, at = bytes(record[2:28]), 0
    for _ in range(bits(record, "b1:4-0")):
        kind = data[at] >> 2 if at < len(data) else None
        name, header, layout = OBJECTS.get(kind, (None, None, None))
        size = 1 + sum(width for _, width, *_ in layout or [])
        if name is None or at + size + 3 > len(data):
            yield {"data": data[at:].hex()}
            return
        row, p = {"kind": kind, "object": name}, at + 1
        for column, high, low in header or []:
            row[column] = data[at] >> low & (1 << high - low + 1) - 1
        for column, width, is_signed, convert in layout:
            value = int.from_bytes(data[p:p + width], "little", signed=is_signed)
            row[column], p = convert(value) if convert else value, p + width
        row["x_m"] = int.from_bytes(data[p:p + 3], "little")
        yield row
        at = p + 3


def listed(entries, heading):
    """A kind that carries a list: its heading fields and one entry's, a row for each entry (one for none)."""
    def decode(record):
        head = heading(record)
        rows = [dict(head, **entry) for entry in entries(record)]
        return rows or [head]
    return decode


def table(rows):
    return lambda record: fields(record, rows)


# (type byte, record code) -> (kind, the name of its file, its decoder: a row or a list of rows)
KINDS = {
    (PACKED, 1): (1, "identity", table(IDENTITY)),
    (PACKED, 4): (2, "motion", table(MOTION)),
    (PACKED, 8): (3, "tail-unit", tail_unit),
    (PACKED, 2): (4, "coaches", listed(coach_entries, lambda r: dict(series(r), coaches=r[27]))),
    (PACKED, 3): (5, "dynamic-limits", listed(limit_entries, series)),
    (PACKED, 6): (6, "ground-schedule",
                  listed(schedule_entries, lambda r: dict(series(r), stations=r[27], request_number=r[26]))),
    (PACKED, 7): (7, "ground-link", table(GROUND_LINK)),
    (PACKED, 9): (8, "route-objects", listed(route_objects, lambda r: {"objects": bits(r, "b1:4-0")})),
    (TEXT, 0xA): (10, "station-name", lambda r: {"name": text(r, 2, 27), "station_number": little(r, 28, 2)}),
    (TEXT, 0x9): (11, "station-passage", station_passage),
    (TEXT, 0xB): (12, "route-name", lambda r: {"name": text(r, 2, 27), "route_number": little(r, 28, 2)}),
    (TEXT, 0x4): (13, "position", table(POSITION)),
    (PACKED, 10): (14, "version", version),
    (TEXT, 0x8): (15, "driver", lambda r: {"name": text(r, 2, 26), "table_number": little(r, 27, 3)}),
    (PACKED, 11): (16, "distributed-traction", distributed),
    (PACKED, 12): (17, "ground-coaches", listed(ground_coach_entries, series)),
    (PACKED, 14): (21, "klub", table(KLUB)),
    (TEXT, 0xD): (24, "radio-link", table(RADIO_LINK)),
    (TEXT, 0xE): (25, "coupling-state", coupling),
}


def key_of(record):
    """(type byte, record code) of a record, or the reason it is none of the recorder's."""
    if record[0] == PACKED:
        if record[1] >> 5 != 2:
            return None, f"byte 1 reads {record[1]:#04x}, not the packed layout's mark"
        key = (PACKED, ((record[28] >> 5) & 3) << 2 | (record[29] >> 5) & 3)
    elif record[0] == TEXT:
        key = (TEXT, record[1] >> 4)
    else:
        return None, f"type byte {record[0]:#04x} is neither \"!\" nor 0x1d"
    if key not in KINDS:
        return None, f"record code {key[1]:#x} of a {'packed' if key[0] == PACKED else 'text'} record is no kind's"
    return key, None


def damage(record):
    """Why a 32-byte record is refused, or None when it holds."""
    stored, computed = record[30] << 8 | record[31], crc16(record[:30])
    if stored != computed:
        return f"its check sum reads {stored:04X}, its bytes give {computed:04X}"
    return key_of(record)[1]


def framed(image, offset):
    """Whether the 32 bytes from `offset` on are a whole record by their check sum."""
    record = image[offset:offset + RECORD]
    return len(record) == RECORD and record[30] << 8 | record[31] == crc16(record[:30])


def records(image, refuse):
    """(number, record) of each record that holds; `refuse(message)` for each one that does not, and for bytes
    skipped."""
    number, offset = 0, 0
    while offset + RECORD <= len(image):
        record = image[offset:offset + RECORD]
        why = damage(record)
        if why is None:
            yield number, record
            number, offset = number + 1, offset + RECORD
            continue
        refuse(f"record {number} at byte {offset}: {why}; refused")
        following = offset + RECORD
        # Bytes lost or added shift every later record: when the next 32 bytes are no whole record either, go on at
        # the nearest offset where one holds.
        if not framed(image, following):
            shifted = next((o for o in range(offset + 1, following) if damage(image[o:o + RECORD]) is None), None)
            if shifted is not None:
                refuse(f"bytes {offset}-{shifted - 1} skipped: the next whole record begins at byte {shifted}")
                following = shifted
        number, offset = number + 1, following
    if offset < len(image):
        refuse(f"the last {len(image) - offset} bytes (from byte {offset} on) are no whole record; refused")


def decode(image):
    """{(kind, name): [rows]} of the image, the number of records read and the refusals."""
    tables, refusals, read = {}, [], 0
    for number, record in records(image, refusals.append):
        read += 1
        kind, name, decoder = KINDS[key_of(record)[0]]
        found = decoder(record)
        for row in found if isinstance(found, list) else [found]:
            tables.setdefault((kind, name), []).append({"record": number, **row})
    return tables, read, refusals


def write(tables, folder):
    folder.mkdir(parents=True, exist_ok=True)
    written = []
    for (kind, name), rows in sorted(tables.items()):
        columns = list(dict.fromkeys(column for row in rows for column in row))
        path = folder / f"{kind:02d}-{name}.csv"
        with open(path, "w", newline="", encoding="utf-8") as out:
            writer = csv.DictWriter(out, columns, lineterminator="\n")
            writer.writeheader()
            writer.writerows(rows)
        written.append((path, len(rows)))
    return written


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        image = pathlib.Path(sys.argv[1]).read_bytes()
    except OSError as error:
        print(f"read_trip_records: {error}", file=sys.stderr)
        return 2
    tables, read, refusals = decode(image)
    for refusal in refusals:
        print(f"read_trip_records: {sys.argv[1]}: {refusal}", file=sys.stderr)
    try:
        written = write(tables, pathlib.Path(sys.argv[2]))
    except OSError as error:
        print(f"read_trip_records: {error}", file=sys.stderr)
        return 2
    print(f"{read} records read" + (f"; {len(refusals)} refusals" if refusals else ""))
    for path, count in written:
        print(f"  {path}: {count} rows")
    return 1 if refusals else 0


if __name__ == "__main__":
    sys.exit(main())

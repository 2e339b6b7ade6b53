#!/usr/bin/env python3
"""Writes an on-board route database from a readable description of a line.

    usage: write_route_db.py [--check] DESCRIPTION OUTPUT_DIR
           write_route_db.py --help      (every statement of a description, with its fields and an example)

With --check nothing is written: the exit status is 1 when a file of OUTPUT_DIR differs from what the description
gives, so that the files kept beside a description can be tested against it.

A description that cannot make a sound database is refused with one line, "FILE:LINE: what is wrong", exit status 1,
and nothing is written. docs/route-description.md describes the format for a person.

The check values of dbdescr.dat and dbdescr2.dat are the 32-bit registers of the CRC-16 (0x1021, from 0) over each
file.
"""
import math
import pathlib
import shlex
import sys
import textwrap

UNITS_PER_DEGREE = 600000
WGS84_A = 6378137.0
WGS84_E2 = 0.00669437999014
NAMED_SIGNAL_MARK = 100
PICKET = 100  # m, a picket of standard length
PICKETS_PER_KM = 10
SIGNAL_TYPES = range(0, 13)
# Per mille: no freight line comes near; a steeper gradient is a slip of the pen (30 for 3.0, a sign lost).
STEEPEST_GRADIENT = 60
# The train numbers of a route's default run, which a train without a timetable of its own takes.
DEFAULT_RUNS = (10001, 10999)
SIMPLE_SPOTS = ("ponab", "bridge", "tunnel", "dangerous", "intersection", "gas_pipeline", "viaduct", "alarm")
# The order of the sets in a part file.
SETS = ("profile", "plan", "limit", "neutral", "danger", "brake_test", "signal", "stop", "crossing", "ponab",
        "track_generator", "bridge", "tunnel", "dangerous", "intersection", "gas_pipeline", "viaduct", "alarm",
        "fall", "gps")

FORMAT = """\
The description is UTF-8 text, one statement a line; "#" starts a comment, and a name with blanks may stand in
quotes. Names are written in code page 1251. Inside a part, coordinates are metres from the part's start (0 to
its LENGTH); gradients are per mille, positive uphill; speeds km/h; times seconds; positions on the line KM.PK,
a kilometre and its picket (1 to 10, a picket being 100 m). A line is:

    the header (database, version), stations, routes with their divisions and parts (route, division, bind),
    timetables (schedule with its at rows), the origin, and the parts, each from "part" to "end".

The last part of a route must end in a stop: a limit of 0 km/h from behind the route's last station to the part's
end (the buffer stops), or automatic driving would run on beyond the end of the route data."""

# Each statement: its fields (name, kind), what it makes, and an example. Kinds: int, num, kmpk, mark, name (the
# rest of the line, blanks kept), parts (the rest of the line, part numbers). A field in [brackets] may be left out.
TOP = {
    "database": (("CHECK", "int"), ("DAY", "int"), ("MONTH", "int"), ("YEAR2000", "int")),
    "version": (("N", "int"),),
    "station": (("ID", "int"), ("CODE", "int"), ("NAME", "name")),
    "route": (("ID", "int"), ("NAME", "name")),
    "division": (("ID", "int"), ("ROUTE", "int"), ("FIRST", "int"), ("LAST", "int")),
    "bind": (("ROUTE", "int"), ("PART", "parts")),
    "schedule": (("ID", "int"), ("TRAIN", "int"), ("ROUTE", "int"), ("DEPARTURE", "int")),
    "at": (("STATION", "int"), ("ARRIVAL", "int"), ("DEPARTURE", "int"), ("MARK", "mark")),
    "origin": (("LATITUDE", "num"), ("LONGITUDE", "num")),
    "part": (("ID", "int"), ("LENGTH", "num"), ("FIRST", "kmpk"), ("LAST", "kmpk")),
}
IN_PART = {
    "picket": (("BEGIN", "num"), ("END", "num"), ("KM", "int"), ("PK", "int")),
    "profile": (("X", "num"), ("GRADIENT", "num")),
    "straight": (("X", "num"),),
    "curve": (("X", "num"), ("LENGTH", "num"), ("RADIUS", "num")),
    "limit": (("BEGIN", "num"), ("END", "num"), ("SPEED", "num")),
    "signals": (("FROM", "num"), ("TO", "num"), ("EVERY", "num")),
    "signal": (("X", "num"), ("TYPE", "int"), ("[NAME]", "name")),
    "stop": (("STATION", "int"), ("X", "num")),
    "neutral": (("BEGIN", "num"), ("END", "num")),
    "danger": (("BEGIN", "num"), ("END", "num")),
    "fall": (("BEGIN", "num"), ("END", "num")),
    "brake_test": (("BEGIN", "num"), ("END", "num"), ("SPEED", "num")),
    "crossing": (("X", "num"), ("SPEED", "num")),
    "track_generator": (("X", "num"), ("TYPE", "int")),
    **{spot: (("X", "num"),) for spot in SIMPLE_SPOTS},
    "heading": (("X", "num"), ("DEGREES", "num")),
    "gps": (("EVERY", "num"),),
    "end": (),
}
HELP = {
    "database": ("header of dbdescr.dat and dbdescr2.dat: CHECK 1 makes the system refuse a changed file; the date "
                 "of the data (YEAR2000: years since 2000)", "database 1 28 12 26"),
    "version": ("number of the data, written into dbdescr3.dat", "version 1"),
    "station": ("a station: its number in this description, its railway code and its name", "station 102 862107 "
                                                                                              "Кедровый Лог"),
    "route": ("a route: its number and the name the driver chooses it by", "route 1 Озёрная - Гремячий"),
    "division": ("a stretch of a route between two stations (by their numbers)", "division 1 1 101 107"),
    "bind": ("the parts a route runs over, in order; each part once", "bind 1 1 2 3"),
    "schedule": ("a timetable of a route for one train number; DEPARTURE: the departure from its first station, "
                 "seconds of the day. A train number without a timetable of its own takes the "
                 "route's default run, a number from 10001 to 10999: every route needs one, or it does not load",
                 "schedule 1 10001 1 0"),
    "at": ("a row of the timetable above: a station, its arrival and departure in seconds after the "
           "departure from the first station, MARK x for a control point, "
           "- for none; equal arrival and departure is a pass", "  at 102 1080 1080 -"),
    "origin": ("the position of the route's start, degrees north and east (for the GPS points)", "origin 56.10 "
                                                                                                 "47.30"),
    "part": ("starts a continuous part: its number, its length in metres and the KM.PK of its first and last "
             "picket (falling kilometrage: FIRST above LAST); the length must be what the pickets give",
             "part 1 40000 120.1 159.10"),
    "picket": ("a picket of non-standard length, BEGIN to END metres, with its kilometre and picket number",
               "  picket 10000 10150 510 1"),
    "profile": (f"the gradient from X on, per mille, positive uphill, at most {STEEPEST_GRADIENT} either way",
                "  profile 19000 9.0"),
    "straight": ("straight track from X on (the plan starts with one and ends with one)", "  straight 0"),
    "curve": ("a curve of the plan from X, LENGTH metres long, of RADIUS metres; straight track after it",
              "  curve 4200 600 800"),
    "limit": ("a permanent speed limit from BEGIN to END, km/h; limits must not overlap; 0 is a stop",
              "  limit 2500 21000 80"),
    "signals": ("block signals (type 0) from FROM to TO, one every EVERY metres", "  signals 3500 13500 2000"),
    "signal": ("a signal of a type 0 to 12 at X, with a name", "  signal 1600 4 Ч1"),
    "stop": ("a station of the route (by its number) at X metres of the part", "  stop 101 1000"),
    "neutral": ("a neutral section of the catenary", "  neutral 18500 18800"),
    "danger": ("a section with danger of a train break", "  danger 19000 26000"),
    "fall": ("a fall place", "  fall 12000 21000"),
    "brake_test": ("a brake-test place and the speed at which the test starts, km/h", "  brake_test 5000 6500 60"),
    "crossing": ("a level crossing and the speed of the train's head over it, km/h", "  crossing 8200 60"),
    "track_generator": ("a SAUT track generator of a type", "  track_generator 2000 1"),
    "ponab": ("a hot-box detector at X", "  ponab 12000"),
    "bridge": ("a bridge at X", "  bridge 3200"),
    "tunnel": ("a tunnel at X", "  tunnel 15800"),
    "dangerous": ("a dangerous place at X", "  dangerous 19500"),
    "intersection": ("a crossing of another line at X", "  intersection 3000"),
    "gas_pipeline": ("a gas pipeline crossing at X", "  gas_pipeline 27000"),
    "viaduct": ("a viaduct at X", "  viaduct 13000"),
    "alarm": ("an alarm point at X", "  alarm 31000"),
    "heading": ("the direction of the track from X on, degrees (0 north, 90 east)", "  heading 11400 88"),
    "gps": ("GPS correction points every EVERY metres, starting EVERY/2 into the part", "  gps 5000"),
    "end": ("ends the part", "end"),
}


class DescriptionError(Exception):
    """A fault of the description at a line of it."""

    def __init__(self, line, what):
        super().__init__(what)
        self.line = line


def usage_of(word: str, spec) -> str:
    return f"{word} {' '.join(name + ('...' if kind == 'parts' else '') for name, kind in spec)}".rstrip()


def help_text() -> str:
    out = [__doc__.strip().split("\n\n")[0], "", FORMAT, "", "Statements (indented ones belong inside a part):", ""]
    for table, indent in ((TOP, ""), (IN_PART, "  ")):
        for word, spec in table.items():
            what, example = HELP[word]
            out.append(indent + usage_of(word, spec))
            out += textwrap.wrap(f"{what}.", width=116, initial_indent=indent + "      ",
                                 subsequent_indent=indent + "      ")
            out.append(f"{indent}      example: {example.strip()}")
    return "\n".join(out) + "\n"


def crc16_register(data: bytes) -> int:
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            top = crc & 0x8000
            crc = (crc << 1) & 0xFFFFFFFF
            if top:
                crc ^= 0x1021
    return crc


def text(name: str) -> str:
    """A name as the tables hold it: its length in bytes, a tab and the bytes (code page 1251)."""
    return f"{len(name.encode('cp1251'))}\t{name}"


def number(value: float) -> str:
    return str(int(value)) if float(value).is_integer() else repr(float(value))


def read_field(kind: str, name: str, word: str):
    try:
        if kind == "int":
            return int(word)
        if kind == "num":
            value = float(word)
            if not math.isfinite(value):
                raise ValueError
            return value
        if kind == "kmpk":
            km, pk = word.split(".")
            return int(km), int(pk)
    except ValueError:
        pass
    else:
        return word
    wanted = {"int": "a whole number", "num": "a number", "kmpk": "a kilometre and picket KM.PK (e.g. 120.1)"}
    raise ValueError(f"{name} must be {wanted[kind]}, not {word!r}")


def fields(word: str, spec, args):
    """The values of a statement's fields, or ValueError saying what is wrong."""
    usage = usage_of(word, spec)
    values = []
    for i, (name, kind) in enumerate(spec):
        if kind in ("name", "parts"):
            rest = args[i:]
            if kind == "name":
                if not rest and not name.startswith("["):
                    raise ValueError(f"{word} needs {name}: {usage}")
                values.append(" ".join(rest))
            else:
                if not rest:
                    raise ValueError(f"{word} needs at least one {name}: {usage}")
                values.append([read_field("int", name, a) for a in rest])
            return values
        if i >= len(args):
            raise ValueError(f"{word} needs {len(spec)} values: {usage}")
        values.append(read_field(kind, name, args[i]))
    if len(args) > len(spec):
        raise ValueError(f"{word} takes {len(spec)} values, not {len(args)}: {usage}")
    return values


class Part:
    def __init__(self, pid, length, begin, end, line):
        self.id, self.length, self.begin, self.end, self.line = pid, length, begin, end, line
        self.sets = {name: [] for name in SETS}
        self.pickets = []
        self.headings = []
        self.gps_every = None
        self.limits = []  # (begin, end, speed, line)
        self.stops = []  # (station, x, line)
        self.closed = False


class Line:
    def __init__(self):
        self.header = [1, 1, 1, 0]
        self.version = 1
        self.stations, self.routes, self.divisions, self.binds = {}, {}, [], []
        self.schedules = []  # (id, train, route, departure, rows, line)
        self.parts = {}
        self.origin = (0.0, 0.0)


def parse(path: pathlib.Path) -> Line:
    try:
        lines = path.read_text(encoding="utf-8").splitlines()
    except OSError as error:
        raise DescriptionError(0, f"cannot read it: {error.strerror}")
    except UnicodeDecodeError as error:
        raise DescriptionError(0, f"not UTF-8 text (byte {error.start})")
    line = Line()
    part = None
    number_ = 0
    for number_, raw in enumerate(lines, 1):
        try:
            words = shlex.split(raw, comments=True)
        except ValueError as error:
            raise DescriptionError(number_, str(error).lower())
        if not words:
            continue
        word, args = words[0], words[1:]
        try:
            if part is not None:
                if word not in IN_PART:
                    if word in TOP:
                        raise ValueError(f"{word} inside part {part.id}: end the part first")
                    raise ValueError(f"unknown part statement {word!r} (write_route_db.py --help lists them)")
                values = fields(word, IN_PART[word], args)
                if word == "end":
                    part.closed = True
                    part = None
                else:
                    part_statement(part, word, values, number_)
                continue
            if word not in TOP:
                hint = f": {word} belongs inside a part" if word in IN_PART else " (write_route_db.py --help lists them)"
                raise ValueError(f"unknown statement {word!r}{hint}")
            top_statement(line, word, fields(word, TOP[word], args), number_)
            if word == "part":
                part = line.parts[int(args[0])]
        except ValueError as error:
            raise DescriptionError(number_, str(error))
    if part is not None:
        raise DescriptionError(part.line, f"part {part.id} has no end")
    check(line, number_)
    return line


def top_statement(line: Line, word: str, v, at: int):
    if word == "database":
        line.header = v
    elif word == "version":
        line.version = v[0]
    elif word == "station":
        if v[0] in line.stations:
            raise ValueError(f"station {v[0]} is described twice (first at line {line.stations[v[0]][3]})")
        line.stations[v[0]] = (v[0], v[1], v[2], at)
    elif word == "route":
        if v[0] in line.routes:
            raise ValueError(f"route {v[0]} is described twice")
        line.routes[v[0]] = (v[0], v[1], at)
    elif word == "division":
        need_route(line, v[1])
        for station in v[2:]:
            need_station(line, station)
        line.divisions.append((*v, at))
    elif word == "bind":
        route, parts = v
        need_route(line, route)
        if any(r == route for r, _, _, _ in line.binds):
            raise ValueError(f"route {route} is bound twice: name all its parts on one bind line")
        seen = set()
        for pid in parts:
            if pid in seen:
                raise ValueError(f"route {route} runs over part {pid} twice")
            seen.add(pid)
        line.binds += [(route, pid, seq, at) for seq, pid in enumerate(parts, 1)]
    elif word == "schedule":
        need_route(line, v[2])
        line.schedules.append((*v, [], at))
    elif word == "at":
        if not line.schedules:
            raise ValueError("at before any schedule: a timetable row follows its schedule line")
        station, arrival, departure, mark = v
        need_station(line, station)
        if mark not in ("x", "-"):
            raise ValueError(f"MARK is x (a control point) or - (none), not {mark!r}")
        if departure < arrival:
            raise ValueError(f"the departure ({departure} s) comes before the arrival ({arrival} s)")
        line.schedules[-1][4].append((station, arrival, departure, mark))
    elif word == "origin":
        latitude, longitude = v
        if not -90 <= latitude <= 90 or not -180 <= longitude <= 180:
            raise ValueError(f"origin {latitude} {longitude} is no position on the earth")
        line.origin = (latitude, longitude)
    elif word == "part":
        pid, length, begin, end = v
        if pid in line.parts:
            raise ValueError(f"part {pid} is described twice (first at line {line.parts[pid].line})")
        if length <= 0:
            raise ValueError(f"part {pid} has a length of {number(length)} m: a part is longer than 0 m")
        for km, pk in (begin, end):
            if km < 0 or not 1 <= pk <= PICKETS_PER_KM:
                raise ValueError(f"{km}.{pk} is no kilometre and picket (pickets are 1 to {PICKETS_PER_KM})")
        line.parts[pid] = Part(pid, length, begin, end, at)


def need_route(line: Line, route: int):
    if route not in line.routes:
        raise ValueError(f"route {route} is not described (a route line must come first)")


def need_station(line: Line, station: int):
    if station not in line.stations:
        raise ValueError(f"station {station} is not described (a station line must come first)")


def part_statement(part: Part, word: str, v, at: int):
    s = part.sets

    def within(*xs):
        for x in xs:
            if not 0 <= x <= part.length:
                raise ValueError(f"{number(x)} m lies outside part {part.id} (0 to {number(part.length)} m)")

    def stretch(begin, end):
        within(begin, end)
        if end <= begin:
            raise ValueError(f"the stretch {number(begin)} to {number(end)} m ends before it begins")

    if word == "picket":
        stretch(v[0], v[1])
        part.pickets.append((v[0], v[1], v[2], v[3], at))
    elif word == "profile":
        within(v[0])
        if abs(v[1]) > STEEPEST_GRADIENT:
            raise ValueError(f"a gradient of {number(v[1])} ‰: no freight line is steeper than "
                             f"{STEEPEST_GRADIENT} ‰")
        s["profile"].append(f"{number(v[0])}\t{round(v[1] * 100)}")
    elif word == "straight":
        within(v[0])
        s["plan"].append(f"{number(v[0])}\t0")
    elif word == "curve":
        within(v[0], v[0] + v[1])
        if v[2] <= 0:
            raise ValueError(f"a curve of radius {number(v[2])} m: the radius is more than 0")
        s["plan"].append(f"{number(v[0])}\t{number(v[2])}")
        s["plan"].append(f"{number(v[0] + v[1])}\t0")
    elif word == "limit":
        begin, end, speed = v
        stretch(begin, end)
        if speed < 0:
            raise ValueError(f"a limit of {number(speed)} km/h: a limit is 0 (a stop) or more")
        part.limits.append((begin, end, speed, at))
        s["limit"].append(f"{number(begin)}\t{number(end)}\t{number(speed)}\t0")
    elif word == "signals":
        within(v[0], v[1])
        if v[2] <= 0:
            raise ValueError(f"block signals every {number(v[2])} m: EVERY is more than 0")
        x = v[0]
        while x <= v[1]:
            s["signal"].append(f"{number(x)}\t0\t0")
            x += v[2]
    elif word == "signal":
        x, kind, name = v
        within(x)
        if kind not in SIGNAL_TYPES:
            raise ValueError(f"signal type {kind}: the types are 0 to 12")
        if name:
            s["signal"].append(f"{number(x)}\t0\t{NAMED_SIGNAL_MARK}\t{kind}\t{text(name)}")
        else:
            s["signal"].append(f"{number(x)}\t0\t{kind}")
    elif word == "stop":
        station, x = v
        within(x)
        part.stops.append((station, x, at))
        s["stop"].append(f"{station}\t{number(x)}")
    elif word in ("neutral", "danger", "fall"):
        stretch(v[0], v[1])
        s[word].append(f"{number(v[0])}\t{number(v[1])}")
    elif word == "brake_test":
        stretch(v[0], v[1])
        s["brake_test"].append(f"{number(v[0])}\t{number(v[1])}\t{number(v[2])}\t0\t0")
    elif word == "crossing":
        within(v[0])
        s["crossing"].append(f"{number(v[0])}\t{number(v[1])}")
    elif word == "track_generator":
        within(v[0])
        s["track_generator"].append(f"{number(v[0])}\t{v[1]}")
    elif word in SIMPLE_SPOTS:
        within(v[0])
        s[word].append(number(v[0]))
    elif word == "heading":
        within(v[0])
        part.headings.append((v[0], v[1]))
    elif word == "gps":
        if v[0] <= 0:
            raise ValueError(f"GPS points every {number(v[0])} m: EVERY is more than 0")
        part.gps_every = v[0]


def picket_length(part: Part) -> float:
    """m, the length the part's first and last picket give, with its pickets of non-standard length."""
    first = part.begin[0] * PICKETS_PER_KM + part.begin[1]
    last = part.end[0] * PICKETS_PER_KM + part.end[1]
    return (abs(last - first) + 1) * PICKET + sum(end - begin - PICKET for begin, end, _, _, _ in part.pickets)


def picket_index(km: int, pk: int) -> int:
    """The number of a picket counted from picket 1 of kilometre 0."""
    return km * PICKETS_PER_KM + pk - 1


def check_pickets(part: Part):
    """Each picket of non-standard length begins where the pickets before it end, and bears the kilometre and picket
    that the part's first picket, counted on in the part's direction, gives that place."""
    step = 1 if part.begin <= part.end else -1
    index = picket_index(*part.begin)
    at = 0.0  # m, where the picket `index` begins
    for begin, end, km, pk, at_line in sorted(part.pickets):
        if begin < at - 1e-6:
            raise DescriptionError(at_line, f"the picket {km}.{pk} from {number(begin)} m overlaps the picket "
                                            f"before it, which ends at {number(at)} m")
        standard = (begin - at) / PICKET
        if abs(standard - round(standard)) > 1e-6:
            raise DescriptionError(at_line, f"the picket {km}.{pk} begins at {number(begin)} m, where no picket "
                                            f"begins: the pickets before it begin every {PICKET} m from "
                                            f"{number(at)} m")
        index += step * round(standard)
        fits = divmod(index, PICKETS_PER_KM)
        if (km, pk) != (fits[0], fits[1] + 1):
            raise DescriptionError(at_line, f"the picket at {number(begin)} m is {fits[0]}.{fits[1] + 1}, counted "
                                            f"from {part.begin[0]}.{part.begin[1]} at 0 m, not {km}.{pk}")
        index += step
        at = end


def check(line: Line, last_line: int):
    """The faults that only the whole description shows."""
    for part in line.parts.values():
        expected = picket_length(part)
        if abs(expected - part.length) > 1e-6:
            raise DescriptionError(part.line, f"part {part.id} is {number(part.length)} m long, but its pickets "
                                              f"{part.begin[0]}.{part.begin[1]} to {part.end[0]}.{part.end[1]} give "
                                              f"{number(expected)} m")
        check_pickets(part)
        limits = sorted(part.limits)
        for before, after in zip(limits, limits[1:]):
            if after[0] < before[1]:
                raise DescriptionError(after[3], f"the limit {number(after[0])} to {number(after[1])} m overlaps "
                                                 f"the one of line {before[3]} ({number(before[0])} to "
                                                 f"{number(before[1])} m)")
        for station, _, at in part.stops:
            if station not in line.stations:
                raise DescriptionError(at, f"station {station} is not described")
    if not line.binds:
        raise DescriptionError(last_line, "no route runs over the parts: add a bind line (bind ROUTE PART...)")
    for route, pid, _, at in line.binds:
        if pid not in line.parts:
            raise DescriptionError(at, f"part {pid} of route {route} is not described")
    for route in sorted({route for route, _, _, _ in line.binds}):
        check_route_end(line, route)
    check_tables(line, last_line)
    for _, route, first, last, at in line.divisions:
        stops = {station for r, pid, _, _ in line.binds if r == route for station, _, _ in line.parts[pid].stops}
        for station in (first, last):
            if station not in stops:
                raise DescriptionError(at, f"station {station} is no stop of route {route}: a division runs between "
                                           f"two stations of its route")


def check_tables(line: Line, last_line: int):
    """The system does not start on a database with an empty table ("Empty SchedBnd.dat !" in its console)."""
    first_route = min(at for _, _, at in line.routes.values())
    if not line.stations:
        raise DescriptionError(last_line, "no station: the system does not start on a database without one; add a "
                                          "station line (station ID CODE NAME) and its stop in a part")
    if not line.divisions:
        raise DescriptionError(first_route, "no division: the system does not start on a database without one; add "
                                            "one (division ID ROUTE FIRST LAST) between the route's first and last "
                                            "station")
    if not line.schedules:
        raise DescriptionError(first_route, "no timetable: the system does not start on a database without one; "
                                            "give the route its default run (schedule ID 10001 ROUTE DEPARTURE with "
                                            "its at rows)")
    for rid, _, at in sorted(line.routes.values()):
        check_default_run(line, rid, at)


def check_default_run(line: Line, route: int, route_line: int):
    """A train number without a timetable of its own (a fresh installation's is 0) takes the route's default run: a
    route without one does not load ("NOT find id schedule!!!" in the system's console)."""
    trains = [(train, at) for _, train, r, _, _, at in line.schedules if r == route]
    if any(DEFAULT_RUNS[0] <= train <= DEFAULT_RUNS[1] for train, _ in trains):
        return
    numbers = ", ".join(str(train) for train, _ in trains)
    held = f"its timetables serve train {numbers} alone" if trains else "it has no timetable"
    raise DescriptionError(trains[0][1] if trains else route_line,
                           f"route {route} has no default run ({held}): a train number without a timetable of its "
                           f"own takes the route's default run, a timetable of a train {DEFAULT_RUNS[0]} to "
                           f"{DEFAULT_RUNS[1]}, and the route does not load without it; add one (schedule ID "
                           f"{DEFAULT_RUNS[0]} {route} DEPARTURE with its at rows)")


def check_route_end(line: Line, route: int):
    """The route's last part ends in a stop behind its last station."""
    parts = [line.parts[pid] for r, pid, _, _ in sorted(line.binds, key=lambda b: b[2]) if r == route]
    last = parts[-1]
    station_x = max((x for _, x, _ in last.stops), default=0.0)
    ending = [limit for limit in last.limits if limit[1] == last.length]
    end_limit = ending[0] if ending else None
    if end_limit and end_limit[2] == 0 and end_limit[0] >= station_x:
        return
    behind = f"behind the last station (at {number(station_x)} m)" if last.stops else "behind the last station"
    raise DescriptionError(last.line, f"route {route} does not end in a stop: add \"limit BEGIN "
                                      f"{number(last.length)} 0\" to part {last.id}, BEGIN {behind}, or automatic "
                                      f"driving runs on beyond the end of the route")


class Track:
    """The ground track of a route: straight legs from the origin, walked metre by metre along the route."""

    def __init__(self, origin):
        self.lat, self.lon = origin
        self.x = 0.0
        self.heading = 0.0

    def walk_to(self, x: float):
        while self.x < x:
            step = min(10.0, x - self.x)
            phi = math.radians(self.lat)
            w = math.sqrt(1 - WGS84_E2 * math.sin(phi) ** 2)
            m = WGS84_A * (1 - WGS84_E2) / w ** 3
            n = WGS84_A / w
            h = math.radians(self.heading)
            self.lat += math.degrees(step * math.cos(h) / m)
            self.lon += math.degrees(step * math.sin(h) / (n * math.cos(phi)))
            self.x += step


def add_gps(track: Track, part: Part, offset: int):
    headings = sorted(part.headings)
    if not headings:
        headings = [(0.0, track.heading)]
    points = []
    if part.gps_every:
        x = part.gps_every / 2
        while x < part.length:
            points.append(x)
            x += part.gps_every
    events = sorted([(h[0], "heading", h[1]) for h in headings] + [(p, "gps", 0) for p in points])
    for x, kind, value in events:
        track.walk_to(offset + x)
        if kind == "heading":
            track.heading = value
        else:
            lat = round(track.lat * UNITS_PER_DEGREE)
            lon = round(track.lon * UNITS_PER_DEGREE)
            part.sets["gps"].append(f"{number(x)}\t{lat}\t{lon}\t{number(round(track.heading))}\t0\t0")
    track.walk_to(offset + part.length)


def part_file(part: Part) -> str:
    out = [str(part.id)]
    for name in SETS:
        rows = part.sets[name]
        out.append(str(len(rows)))
        out += rows
    out.append(str(len(part.pickets)))
    out += [f"\t{number(b)}\t{number(e)}\t{pk}\t{km}" for b, e, km, pk, _ in part.pickets]
    out.append(f"0\t{number(part.length)}\t{part.begin[0]}\t{part.begin[1]}\t{part.end[0]}\t{part.end[1]}")
    return "\n".join(out) + "\n"


def table(rows) -> str:
    return "\n".join([str(len(rows))] + rows) + "\n"


def file_list(header, names, files) -> str:
    out = [str(header[0]), " ".join(str(h) for h in header[1:4]), str(len(names))]
    for name in names:
        out.append(f"{name.lower()}\t{crc16_register(files[name])}")
    return "\n".join(out) + "\n"


def database(line: Line) -> dict:
    """The files of the database, name to bytes."""
    routes = {route for route, _, _, _ in line.binds}
    if len(routes) > 1:
        raise DescriptionError(line.binds[-1][3], "the GPS track follows one route; describe one route per database")
    track = Track(line.origin)
    offset = 0
    for _, pid, _, _ in line.binds:
        part = line.parts[pid]
        add_gps(track, part, offset)
        offset += int(part.length)
    files = {f"cp{part.id}.dat": part_file(part) for part in line.parts.values()}
    files["cpdesrs.dat"] = table([f"{p.id}\t{number(p.length)}\t{p.begin[0]}\t{p.begin[1]}\t{p.end[0]}\t{p.end[1]}"
                                  for p in sorted(line.parts.values(), key=lambda p: p.id)])
    files["Routes.dat"] = table([f"{rid}\t{text(name)}" for rid, name, _ in line.routes.values()])
    files["Stations.dat"] = table([f"{sid}\t{code}\t{text(name)}" for sid, code, name, _ in line.stations.values()])
    files["wd.dat"] = table(["\t".join(str(v) for v in d[:4]) for d in line.divisions])
    files["bind.dat"] = table([f"{r}\t{p}\t{s}" for r, p, s, _ in line.binds])
    files["SchedBnd.dat"] = table([f"{sid}\t{train}\t{route}\t{dep}"
                                   for sid, train, route, dep, _, _ in line.schedules])
    files["Sched.dat"] = table([f"{sid}\t{st}\t{arr}\t{dep}\t{mark}"
                                for sid, _, _, _, rows, _ in line.schedules for st, arr, dep, mark in rows])
    files = {name: content.encode("cp1251") for name, content in files.items()}
    names = ["cpdesrs.dat", "Routes.dat", "bind.dat", "Stations.dat", "wd.dat"]
    names += [f"cp{pid}.dat" for pid in sorted(line.parts)]
    files["dbdescr.dat"] = file_list(line.header, names, files).encode("ascii")
    files["dbdescr2.dat"] = file_list(line.header, ["SchedBnd.dat", "Sched.dat"], files).encode("ascii")
    files["dbdescr3.dat"] = f"ver1.0 {line.version}\n".encode("ascii")
    return files


def cp1251_names(line: Line):
    """Every name must have a code page 1251 form."""
    named = [(at, name) for _, _, name, at in line.stations.values()] + [(at, name) for _, name, at in
                                                                          line.routes.values()]
    for at, name in named:
        try:
            name.encode("cp1251")
        except UnicodeEncodeError:
            raise DescriptionError(at, f"the name {name!r} has characters that code page 1251 lacks")


def write(files: dict, out: pathlib.Path):
    out.mkdir(parents=True, exist_ok=True)
    for name, content in files.items():
        (out / name).write_bytes(content)


def main() -> int:
    args = sys.argv[1:]
    if any(a in ("-h", "--help") for a in args):
        sys.stdout.write(help_text())
        return 0
    check_only = args[:1] == ["--check"]
    if check_only:
        args = args[1:]
    if len(args) != 2 or any(a.startswith("-") for a in args):
        print("usage: write_route_db.py [--check] DESCRIPTION OUTPUT_DIR (--help lists the statements)",
              file=sys.stderr)
        return 2
    source, out = pathlib.Path(args[0]), pathlib.Path(args[1])
    try:
        line = parse(source)
        cp1251_names(line)
        files = database(line)
    except DescriptionError as error:
        where = f"{source}:{error.line}" if error.line else f"{source}"
        print(f"{where}: {error}", file=sys.stderr)
        return 1
    if not check_only:
        write(files, out)
        return 0
    stale = sorted(name for name, content in files.items()
                   if not (out / name).is_file() or (out / name).read_bytes() != content)
    for name in stale:
        print(f"write_route_db: {out / name} differs from {args[0]}", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())

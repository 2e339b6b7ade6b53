#!/usr/bin/env python3
"""Writes an on-board route database from a readable description of a line.

    usage: write_route_db.py [--check] DESCRIPTION OUTPUT_DIR

With --check nothing is written: the exit status is 1 when a file of OUTPUT_DIR differs from what the description
gives, so that the files kept beside a description can be tested against it.

The description is UTF-8 text, one statement a line, "#" starting a comment. Names are written in code page 1251.
Coordinates inside a part are metres from the part's start; gradients are per mille, positive uphill; speeds km/h.

    database CHECK DAY MONTH YEAR2000   header of dbdescr.dat and dbdescr2.dat (CHECK 1: a changed file stops the load)
    version N                           number of dbdescr3.dat
    station ID CODE NAME                a row of Stations.dat (railway code, name)
    route ID NAME                       a row of Routes.dat
    division ID ROUTE FIRST LAST        a row of wd.dat: the stretch between two stations
    bind ROUTE PART...                  the parts of a route in order (bind.dat)
    schedule ID TRAIN ROUTE DEPARTURE   a row of SchedBnd.dat (DEPARTURE: seconds of the day)
      at STATION ARRIVAL DEPARTURE MARK   a row of Sched.dat (times: seconds; MARK "x" a control point, "-" none)
    origin LATITUDE LONGITUDE           the position of the route's start, degrees
    part ID LENGTH KM.PK KM.PK          a continuous part: its length and the positions of its first and last picket
      picket BEGIN END KM PK            a picket of non-standard length
      profile X GRADIENT                a gradient from X on
      straight X                        straight track from X on (the plan starts with one and ends with one)
      curve X LENGTH RADIUS             a curve of the plan, straight track after it
      limit BEGIN END SPEED             a permanent speed limit
      signals FROM TO EVERY             block signals (type 0) from FROM to TO
      signal X TYPE [NAME]              a signal of a type 0..12
      stop STATION X                    a station of the part
      neutral BEGIN END                 a neutral section
      danger BEGIN END                  a danger-of-break section
      fall BEGIN END                    a fall place
      brake_test BEGIN END SPEED        a brake-test place and the speed at which the test starts
      crossing X SPEED                  a level crossing and the speed of the train's head over it
      track_generator X TYPE            a SAUT track generator
      ponab|bridge|tunnel|dangerous|intersection|gas_pipeline|viaduct|alarm X
      heading X DEGREES                 the direction of the track from X on (0 north, 90 east)
      gps EVERY                         GPS correction points every EVERY metres, starting EVERY/2 into the part
    end

The part's route coordinates follow from the whole-metre lengths of the parts before it. The check values of
dbdescr.dat and dbdescr2.dat are the 32-bit registers of the CRC-16 (0x1021, from 0) over each file.
"""
import math
import pathlib
import shlex
import sys
import tempfile

UNITS_PER_DEGREE = 600000
WGS84_A = 6378137.0
WGS84_E2 = 0.00669437999014
NAMED_SIGNAL_MARK = 100
SIMPLE_SPOTS = ("ponab", "bridge", "tunnel", "dangerous", "intersection", "gas_pipeline", "viaduct", "alarm")
# The order of the sets in a part file.
SETS = ("profile", "plan", "limit", "neutral", "danger", "brake_test", "signal", "stop", "crossing", "ponab",
        "track_generator", "bridge", "tunnel", "dangerous", "intersection", "gas_pipeline", "viaduct", "alarm",
        "fall", "gps")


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


def km_pk(word: str):
    km, pk = word.split(".")
    return int(km), int(pk)


class Part:
    def __init__(self, pid, length, begin, end):
        self.id, self.length, self.begin, self.end = pid, length, begin, end
        self.sets = {name: [] for name in SETS}
        self.pickets = []
        self.headings = []
        self.gps_every = None


class Line:
    def __init__(self):
        self.header = [1, 1, 1, 0]
        self.version = 1
        self.stations, self.routes, self.divisions, self.binds = [], [], [], []
        self.schedules = []  # (id, train, route, departure, rows)
        self.parts = {}
        self.origin = (0.0, 0.0)


def parse(path: pathlib.Path) -> Line:
    line = Line()
    part = None
    for number_, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        words = shlex.split(raw, comments=True)
        if not words:
            continue
        word, args = words[0], words[1:]
        try:
            if part is not None:
                if word == "end":
                    part = None
                else:
                    part_statement(part, word, args)
                continue
            if word == "database":
                line.header = [int(a) for a in args]
            elif word == "version":
                line.version = int(args[0])
            elif word == "station":
                line.stations.append((int(args[0]), int(args[1]), " ".join(args[2:])))
            elif word == "route":
                line.routes.append((int(args[0]), " ".join(args[1:])))
            elif word == "division":
                line.divisions.append(tuple(int(a) for a in args))
            elif word == "bind":
                route = int(args[0])
                line.binds += [(route, int(p), seq) for seq, p in enumerate(args[1:], 1)]
            elif word == "schedule":
                line.schedules.append(tuple(int(a) for a in args) + ([],))
            elif word == "at":
                station, arrival, departure, mark = args
                line.schedules[-1][4].append((int(station), int(arrival), int(departure), mark))
            elif word == "origin":
                line.origin = (float(args[0]), float(args[1]))
            elif word == "part":
                part = Part(int(args[0]), float(args[1]), km_pk(args[2]), km_pk(args[3]))
                line.parts[part.id] = part
            else:
                raise ValueError(f"unknown statement {word!r}")
        except (ValueError, IndexError) as error:
            raise SystemExit(f"{path}:{number_}: {error}")
    return line


def part_statement(part: Part, word: str, args):
    s = part.sets

    class Numbers:
        def __getitem__(self, i):
            return float(args[i])

    f = Numbers()
    if word == "picket":
        part.pickets.append((f[0], f[1], int(args[2]), int(args[3])))
    elif word == "profile":
        s["profile"].append(f"{number(f[0])}\t{round(f[1] * 100)}")
    elif word == "straight":
        s["plan"].append(f"{number(f[0])}\t0")
    elif word == "curve":
        s["plan"].append(f"{number(f[0])}\t{number(f[2])}")
        s["plan"].append(f"{number(f[0] + f[1])}\t0")
    elif word == "limit":
        s["limit"].append(f"{number(f[0])}\t{number(f[1])}\t{number(f[2])}\t0")
    elif word == "signals":
        x = f[0]
        while x <= f[1]:
            s["signal"].append(f"{number(x)}\t0\t0")
            x += f[2]
    elif word == "signal":
        name = " ".join(args[2:])
        if name:
            s["signal"].append(f"{number(f[0])}\t0\t{NAMED_SIGNAL_MARK}\t{int(args[1])}\t{text(name)}")
        else:
            s["signal"].append(f"{number(f[0])}\t0\t{int(args[1])}")
    elif word == "stop":
        s["stop"].append(f"{int(args[0])}\t{number(float(args[1]))}")
    elif word in ("neutral", "danger", "fall"):
        s[word].append(f"{number(f[0])}\t{number(f[1])}")
    elif word == "brake_test":
        s["brake_test"].append(f"{number(f[0])}\t{number(f[1])}\t{number(f[2])}\t0\t0")
    elif word == "crossing":
        s["crossing"].append(f"{number(f[0])}\t{number(f[1])}")
    elif word == "track_generator":
        s["track_generator"].append(f"{number(f[0])}\t{int(args[1])}")
    elif word in SIMPLE_SPOTS:
        s[word].append(number(f[0]))
    elif word == "heading":
        part.headings.append((f[0], f[1]))
    elif word == "gps":
        part.gps_every = f[0]
    else:
        raise ValueError(f"unknown part statement {word!r}")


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


def add_gps(line: Line, track: Track, part: Part, offset: int):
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
    out += [f"\t{number(b)}\t{number(e)}\t{pk}\t{km}" for b, e, km, pk in part.pickets]
    out.append(f"0\t{number(part.length)}\t{part.begin[0]}\t{part.begin[1]}\t{part.end[0]}\t{part.end[1]}")
    return "\n".join(out) + "\n"


def table(rows) -> str:
    return "\n".join([str(len(rows))] + rows) + "\n"


def file_list(header, names, directory: pathlib.Path) -> str:
    out = [str(header[0]), " ".join(str(h) for h in header[1:4]), str(len(names))]
    for name in names:
        out.append(f"{name.lower()}\t{crc16_register((directory / name).read_bytes())}")
    return "\n".join(out) + "\n"


def write(line: Line, out: pathlib.Path):
    out.mkdir(parents=True, exist_ok=True)
    files = {}
    track = Track(line.origin)
    offset = 0
    routes = {route for route, _, _ in line.binds}
    if len(routes) > 1:
        raise SystemExit("write_route_db: the GPS track follows one route; describe one route per database")
    for _, pid, _ in line.binds:
        part = line.parts[pid]
        add_gps(line, track, part, offset)
        offset += int(part.length)
    for part in line.parts.values():
        files[f"cp{part.id}.dat"] = part_file(part)
    files["cpdesrs.dat"] = table([f"{p.id}\t{number(p.length)}\t{p.begin[0]}\t{p.begin[1]}\t{p.end[0]}\t{p.end[1]}"
                                  for p in sorted(line.parts.values(), key=lambda p: p.id)])
    files["Routes.dat"] = table([f"{rid}\t{text(name)}" for rid, name in line.routes])
    files["Stations.dat"] = table([f"{sid}\t{code}\t{text(name)}" for sid, code, name in line.stations])
    files["wd.dat"] = table(["\t".join(str(v) for v in d) for d in line.divisions])
    files["bind.dat"] = table([f"{r}\t{p}\t{s}" for r, p, s in line.binds])
    files["SchedBnd.dat"] = table([f"{sid}\t{train}\t{route}\t{dep}" for sid, train, route, dep, _ in line.schedules])
    files["Sched.dat"] = table([f"{sid}\t{st}\t{arr}\t{dep}\t{mark}"
                                for sid, _, _, _, rows in line.schedules for st, arr, dep, mark in rows])
    for name, content in files.items():
        (out / name).write_bytes(content.encode("cp1251"))
    names = ["cpdesrs.dat", "Routes.dat", "bind.dat", "Stations.dat", "wd.dat"]
    names += [f"cp{pid}.dat" for pid in sorted(line.parts)]
    (out / "dbdescr.dat").write_bytes(file_list(line.header, names, out).encode("ascii"))
    (out / "dbdescr2.dat").write_bytes(file_list(line.header, ["SchedBnd.dat", "Sched.dat"], out).encode("ascii"))
    (out / "dbdescr3.dat").write_bytes(f"ver1.0 {line.version}\n".encode("ascii"))


def main() -> int:
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    if len(args) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    line, out = parse(pathlib.Path(args[0])), pathlib.Path(args[1])
    if not check:
        write(line, out)
        return 0
    with tempfile.TemporaryDirectory() as scratch:
        fresh = pathlib.Path(scratch)
        write(line, fresh)
        stale = [p.name for p in sorted(fresh.iterdir())
                 if not (out / p.name).is_file() or (out / p.name).read_bytes() != p.read_bytes()]
    for name in stale:
        print(f"write_route_db: {out / name} differs from {args[0]}", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())

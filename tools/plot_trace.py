#!/usr/bin/env python3
"""Draws a trip of kelvo-sim from its trace: the speed against the coordinate with the limit in force, shaded where
automatic driving was off, and the gradient profile under it. Given the line's description, the stations stand by
name and the neutral sections are marked.

    kelvo-sim --trace demo.csv trips/demo.trip
    tools/plot_trace.py demo.csv demo.svg --line demo/route_line.txt

The picture starts at the route's first metre: the rows before the route was loaded (no limit and no gradient known
yet) are left out. The coordinate is the system's, in km, with the 3500 m that it adds in front of the route's first
part. The output's name chooses the format: .svg or .png. The motion records that tools/read_trip_records.py decodes
("02-motion.csv") draw as a trace does, without the gradient profile, which they do not carry.

usage: plot_trace.py TRACE.csv OUT.svg|OUT.png [--line DESCRIPTION]
"""
import argparse
import csv
import pathlib
import sys

ROUTE_OFFSET = 3500.0  # m, what the system adds in front of the route's first part
DEBIAN_PYTHON = "/usr/bin/python3"
FIGURE_SIZE = (12, 5.5)  # inches
SPEED, LIMIT, MANUAL, GRADE, STATION, NEUTRAL = "#1f4e8c", "#c0392b", "#e6e6e6", "#6d5a3a", "#555555", "#f2b134"


def read(path):
    with open(path, newline="", encoding="ascii") as f:
        rows = list(csv.DictReader(f))
    if not rows:
        raise ValueError(f"{path} holds no rows")
    missing = {"x_m", "v_kmh", "limit_kmh", "auto"} - set(rows[0])
    if missing:
        raise ValueError(f"{path} is no trace of kelvo-sim: no column {', '.join(sorted(missing))}")
    # The route is loaded from the first row that knows a limit or a gradient on.
    first = next((i for i, r in enumerate(rows) if r["limit_kmh"] or r.get("grade_permille")), None)
    if first is None:
        raise ValueError(f"{path}: no route was loaded on this trip (no row knows a limit or a gradient)")
    return rows[first:]


def optional(value):
    return float(value) if value else None


def line_objects(description):
    """Stations (name, m) and neutral sections (begin, end, m) on the system's coordinate, from a line description."""
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
    import write_route_db

    try:
        line = write_route_db.parse(pathlib.Path(description))
    except write_route_db.DescriptionError as error:
        raise ValueError(f"{description}:{error.line}: {error}")
    stations, neutrals = [], []
    offset = ROUTE_OFFSET
    for _, pid, _, _ in sorted(line.binds, key=lambda b: b[2]):
        part = line.parts[pid]
        stations += [(line.stations[station][2], offset + x) for station, x, _ in part.stops]
        neutrals += [(offset + float(b), offset + float(e))
                     for b, e in (row.split("\t") for row in part.sets["neutral"])]
        offset += int(part.length)
    return stations, neutrals


def steps(xs, ys):
    """The points of a step line where its value changes, with its first and last: the rest draw nothing new."""
    kept = [(x, y) for i, (x, y) in enumerate(zip(xs, ys)) if i == 0 or y != ys[i - 1] or i == len(xs) - 1]
    return [x for x, _ in kept], [y for _, y in kept]


def thinned(xs, ys, dx=0.01, dy=0.2):
    """The points of a line that lie at least dx (km) or dy (km/h) from the last one kept, with the last: closer ones
    make no difference in the picture."""
    kept = [0]
    for i in range(1, len(xs)):
        if abs(xs[i] - xs[kept[-1]]) >= dx or abs(ys[i] - ys[kept[-1]]) >= dy or i == len(xs) - 1:
            kept.append(i)
    return [xs[i] for i in kept], [ys[i] for i in kept]


def runs(xs, flags):
    """[first x, last x] of each run of rows whose flag is set."""
    spans, start = [], None
    for x, flag in zip(xs, flags):
        if flag and start is None:
            start = x
        elif not flag and start is not None:
            spans.append((start, x))
            start = None
    if start is not None:
        spans.append((start, xs[-1]))
    return spans


def plot(rows, out, stations, neutrals):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    # The same trace gives the same file: no date, fixed identifiers, texts kept as texts.
    matplotlib.rcParams.update({"svg.hashsalt": "kelvo", "svg.fonttype": "none", "font.size": 9})
    km = [float(r["x_m"]) / 1000.0 for r in rows]
    speed = [float(r["v_kmh"]) for r in rows]
    limit = [optional(r["limit_kmh"]) for r in rows]
    grade = [optional(r.get("grade_permille")) for r in rows]

    figure, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=FIGURE_SIZE,
                                         gridspec_kw={"height_ratios": [3, 1]})
    for begin, end in runs(km, [r["auto"] != "1" for r in rows]):
        top.axvspan(begin, end, color=MANUAL, lw=0, label="automatic driving off")
    for begin, end in neutrals:
        for axes in (top, bottom):
            axes.axvspan(begin / 1000.0, end / 1000.0, color=NEUTRAL, alpha=0.6, lw=0)
    if neutrals:
        top.plot([], [], color=NEUTRAL, lw=6, alpha=0.6, label="neutral section")
    top.plot(*steps(km, [v if v is not None else float("nan") for v in limit]), color=LIMIT, lw=1.2,
             drawstyle="steps-post", label="limit in force")
    top.plot(*thinned(km, speed), color=SPEED, lw=1.6, label="speed")
    ceiling = max(speed + [v for v in limit if v is not None] + [10.0]) * 1.15
    top.set_ylim(0, ceiling)
    top.set_ylabel("km/h")
    for name, x in stations:
        for axes in (top, bottom):
            axes.axvline(x / 1000.0, color=STATION, lw=0.7, ls=":")
        top.text(x / 1000.0, ceiling, f" {name}", rotation=30, va="bottom", ha="left", color=STATION,
                 clip_on=False)
    handles, labels = top.get_legend_handles_labels()
    unique = dict(zip(labels, handles))
    top.legend(unique.values(), unique.keys(), loc="lower center", ncol=len(unique), framealpha=0.9)

    known = [(x, g) for x, g in zip(km, grade) if g is not None]
    if known:
        xs, gs = steps(*zip(*known))
        bottom.fill_between(xs, gs, step="post", color=GRADE, alpha=0.35, lw=0)
        bottom.plot(xs, gs, color=GRADE, lw=1, drawstyle="steps-post")
    bottom.axhline(0, color="#999999", lw=0.6)
    bottom.set_ylabel("gradient, ‰")
    bottom.set_xlabel("coordinate, km (the route starts at 3.5 km)")
    # With the line known the picture starts at its first metre, where the system puts the route's start.
    bottom.set_xlim(min(km[0], ROUTE_OFFSET / 1000.0) if stations or neutrals else min(km), max(km))
    for axes in (top, bottom):
        axes.grid(True, color="#dddddd", lw=0.5)
        axes.set_axisbelow(True)
    figure.tight_layout(rect=(0, 0, 0.97, 1))  # room for the last station's name
    figure.savefig(out, metadata={"Date": None} if str(out).lower().endswith(".svg") else None)
    plt.close(figure)


def missing_matplotlib(python):
    """What to tell when this Python has no matplotlib: Debian's package serves Debian's own Python, which another
    one first on the path (a virtual environment, a Python of one's own) does not see."""
    debian = pathlib.Path(DEBIAN_PYTHON)
    if debian.exists() and pathlib.Path(python).resolve() != debian.resolve():
        return (f"matplotlib is missing for {python}; Debian's python3-matplotlib belongs to {DEBIAN_PYTHON}: "
                f"run {DEBIAN_PYTHON} {sys.argv[0]} ...")
    return "matplotlib is missing (Debian: python3-matplotlib)"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("trace", help="the CSV trace of kelvo-sim --trace")
    parser.add_argument("out", help="the picture to write: .svg or .png")
    parser.add_argument("--line", help="the line's description (tools/write_route_db.py): stations, neutral sections")
    args = parser.parse_args()
    if not args.out.lower().endswith((".svg", ".png")):
        parser.error(f"{args.out}: the picture is .svg or .png")
    try:
        rows = read(args.trace)
        stations, neutrals = line_objects(args.line) if args.line else ([], [])
        plot(rows, args.out, stations, neutrals)
    except ModuleNotFoundError as error:
        if error.name != "matplotlib":
            raise
        print(f"plot_trace: {missing_matplotlib(sys.executable)}", file=sys.stderr)
        return 1
    except (OSError, ValueError, KeyError) as error:
        print(f"plot_trace: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

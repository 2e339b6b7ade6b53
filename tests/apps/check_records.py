#!/usr/bin/env python3
"""Checks the decoded trip records of a trip (tools/read_trip_records.py) against the trace of kelvo-sim that the same
trip wrote: at every motion record (kind 2) the recorded speed and coordinate agree with the trace's within
MAX_DV km/h and MAX_DX m, and so do the position records (kind 13) and the identity records' coordinate (kind 1).

The records carry the time of day in whole seconds, the trace program seconds. The time of day is the program time
plus an offset that the start sets; it is found once for the whole trip from the moving train (the median over the
records of where the trace's coordinate reaches each record's). A record stamped T was made in the second [T, T + 1)
of the day; its coordinate and speed are the system's own, which follow the train (the trace's) by the step of their
sensor. It is compared with the trace at the moment of that second, widened by a sensor step on either side, where
the trace's coordinate comes nearest the record's (the trace is interpolated between its rows). A position record carries no time: it is the next step's after a motion record, and
takes that record's second and the next.

usage: check_records.py TRACE.csv RECORDS_DIR [MAX_DV MAX_DX]
"""
import bisect
import csv
import pathlib
import statistics
import sys

MOVING = 5.0  # km/h: the records of a moving train fix the offset
STEP = 0.02  # s between the moments tried within a record's second
# s: the recorder samples the system's own coordinate and speed, which follow the train at the steps of their
# sensor, while the trace samples the train: a record's values may be this much older or newer than its second.
SENSOR_LAG = 1.0 / 6.0


def rows_of(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


class Trace:
    def __init__(self, path):
        rows = [r for r in rows_of(path) if r["t_s"]]
        self.t = [float(r["t_s"]) for r in rows]
        self.x = [float(r["x_m"]) for r in rows]
        self.v = [float(r["v_kmh"]) for r in rows]

    def at(self, t):
        """(x, v) at program time t, linear between the rows; None outside the trace."""
        i = bisect.bisect_right(self.t, t)
        if i == 0 or i == len(self.t):
            return None
        t0, t1 = self.t[i - 1], self.t[i]
        f = (t - t0) / (t1 - t0)
        return self.x[i - 1] + f * (self.x[i] - self.x[i - 1]), self.v[i - 1] + f * (self.v[i] - self.v[i - 1])

    def when(self, x):
        """The first program time at which the coordinate reaches x, or None. The train of a trip only moves on."""
        i = bisect.bisect_left(self.x, x)
        if i == 0 or i == len(self.x):
            return None
        x0, x1 = self.x[i - 1], self.x[i]
        return self.t[i - 1] + (x - x0) / (x1 - x0) * (self.t[i] - self.t[i - 1])


def best_match(trace, begin, end, x, v, max_dx, max_dv):
    """(t, x, v) of the trace within [begin, end] that agrees best with a record's x and v (v None: x alone), each
    deviation weighed by its tolerance; None when no moment of it lies in the trace."""
    best, best_score = None, None
    for k in range(int(round((end - begin) / STEP)) + 1):
        t = begin + k * STEP
        found = trace.at(t)
        if found is None:
            continue
        score = abs(found[0] - x) / max_dx
        if v is not None:
            score = max(score, abs(found[1] - v) / max_dv)
        if best is None or score < best_score:
            best, best_score = (t, *found), score
    return best


def main():
    args = sys.argv[1:]
    if len(args) not in (2, 4):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    max_dv, max_dx = (float(args[2]), float(args[3])) if len(args) == 4 else (1.0, 10.0)
    trace = Trace(args[0])
    folder = pathlib.Path(args[1])
    motion = rows_of(folder / "02-motion.csv")
    if not motion:
        print("no motion record")
        return 1
    # The recorded coordinate is truncated to the metre: the train was half a metre further on, on the average.
    offsets = []
    for r in motion:
        if int(r["v_kmh"]) > MOVING:
            t = trace.when(int(r["x_m"]) + 0.5)
            if t is not None:
                offsets.append(int(r["day_s"]) + 0.5 - t)
    if not offsets:
        print("the records never show the train moving")
        return 1
    offset = statistics.median(offsets)
    print(f"time of day = program time + {offset:.2f} s (from {len(offsets)} records of the moving train)")

    faults, checked = [], {}
    worst = {"dv": (0.0, None), "dx": (0.0, None)}

    def check(kind, r, second, span, v=None):
        # The recorded numbers are truncated: the system's values lay within their whole unit, half a unit on.
        x = int(r["x_m"]) + 0.5
        v = None if v is None else v + 0.5
        begin = second - offset - SENSOR_LAG
        found = best_match(trace, begin, begin + span + 2 * SENSOR_LAG, x, v, max_dx, max_dv)
        if found is None:
            faults.append(f"kind {kind}, record {r['record']}: its time {second} s lies outside the trace")
            return
        t, tx, tv = found
        deviations = {"dx": tx - x}
        if v is not None:
            deviations["dv"] = tv - v
        for name, value in deviations.items():
            if abs(value) > abs(worst[name][0]):
                worst[name] = (value, f"kind {kind}, record {r['record']}, t {t:.2f} s")
        if abs(tx - x) > max_dx or (v is not None and abs(tv - v) > max_dv):
            faults.append(f"kind {kind}, record {r['record']} at {second} s of the day: x {r['x_m']} m, "
                          f"v {r.get('v_kmh')} km/h; the trace at {t:.2f} s: x {tx:.1f} m, v {tv:.2f} km/h")
        checked[kind] = checked.get(kind, 0) + 1

    seconds = {}
    for r in motion:
        check(2, r, int(r["day_s"]), 1.0, int(r["v_kmh"]))
        seconds[int(r["record"])] = int(r["day_s"])
    for r in rows_of(folder / "01-identity.csv"):
        check(1, r, int(r["day_s"]), 1.0)
    motion_records = sorted(seconds)
    for r in rows_of(folder / "13-position.csv"):
        i = bisect.bisect_left(motion_records, int(r["record"]))
        if i == 0:
            faults.append(f"kind 13, record {r['record']}: no motion record before it")
            continue
        check(13, r, seconds[motion_records[i - 1]], 2.0, int(r["v_kmh"]))

    for kind, count in sorted(checked.items()):
        print(f"kind {kind}: {count} records checked")
    for name, unit in (("dv", "km/h"), ("dx", "m")):
        value, where = worst[name]
        print(f"worst {name} {value:+.2f} {unit}" + (f" ({where})" if where else ""))
    for fault in faults[:20]:
        print(fault)
    if len(faults) > 20:
        print(f"... {len(faults) - 20} more")
    if 2 not in checked or 13 not in checked:
        faults.append("no motion or position record was checked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

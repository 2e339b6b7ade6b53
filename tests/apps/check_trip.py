#!/usr/bin/env python3
"""Checks a trace of kelvo-sim (--trace) for what a trip under automatic driving must show:

- the speed is never more than MAX_EXCESS km/h above the limit in force (where the limit is known);
- the train never stalls: from the moment it first runs faster than 5 km/h, it stands again only where the trip ends,
  or exactly STANDS times on the way when the trip brings it to a stop there (--stands);
- automatic driving, once on, is never switched off.

A stop on the way may be one that switches automatic driving off (braking to a stop before a red cab signal, which
lays a limit of 0 km/h under the running train; or a stop before a restrictive light, after which automatic driving
goes off at the stand): from the moment automatic driving goes off (or the stand begins) until the train runs again
after the stand (the driver's start), the speed must only fall until the train stands, and neither the limit nor
automatic driving off counts as a fault there. With --ends-off automatic driving may go off once the train stands at
its final place (a train that stops behind another at the end, or whose driver switches it off there).

Prints the worst excess and where it was, the speed at which each lower limit was entered, each stand on the way
(place, time and length, and the stretch without automatic driving around it) and each fault found; exits 1 when
there is one.

usage: check_trip.py TRACE.csv [MAX_EXCESS] [--stands STANDS] [--ends-off]
"""
import sys

from trip_faults import read_trace, report

RUNNING = 5.0     # km/h: the train has left
STANDING = 1.0    # km/h: below this the train stands
SAME_PLACE = 5.0  # m: a stand this near the trip's final place is the final stand
RISE = 0.5        # km/h: more than this gained between two rows is a rise of the speed


def stands_on_the_way(rows, left, final_x):
    """[first, last] row indexes of each stand after the train has left, away from its final place."""
    stands = []
    for i in range(left, len(rows)):
        r = rows[i]
        if r["v_kmh"] < STANDING and abs(r["x_m"] - final_x) > SAME_PLACE:
            if stands and stands[-1][1] == i - 1:
                stands[-1][1] = i
            else:
                stands.append([i, i])
    return stands


def off_around(rows, first, last):
    """The row indexes from the moment automatic driving went off before the stand [first, last], in which the train
    came to it (or from the stand's beginning when it went off during the stand), until the train runs again after
    it; an empty range when automatic driving stayed on there."""
    begin, end = first, last
    if rows[first]["auto"] == 1:
        if all(rows[i]["auto"] == 1 for i in range(first, last + 1)):
            return range(0)
    else:
        while begin > 0 and rows[begin - 1]["auto"] != 1:
            begin -= 1
    while end + 1 < len(rows) and rows[end + 1]["v_kmh"] <= RUNNING:
        end += 1
    return range(begin, end + 1)


def main() -> int:
    args = sys.argv[1:]
    ends_off = "--ends-off" in args
    args = [a for a in args if a != "--ends-off"]
    stands_expected = 0
    if len(args) >= 2 and args[-2] == "--stands":
        stands_expected = int(args[-1])
        args = args[:-2]
    if len(args) not in (1, 2):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    max_excess = float(args[1]) if len(args) == 2 else 2.5
    rows = read_trace(args[0])
    if not rows:
        print("empty trace")
        return 1
    faults = []

    final_x = rows[-1]["x_m"]
    left = next((i for i, r in enumerate(rows) if r["v_kmh"] > RUNNING), None)
    exempt = set()
    if ends_off:
        final = len(rows)
        while final > 0 and rows[final - 1]["v_kmh"] < STANDING and abs(rows[final - 1]["x_m"] - final_x) <= SAME_PLACE:
            final -= 1
        exempt.update(i for i in range(final, len(rows)) if rows[i]["auto"] != 1)
    if left is None:
        faults.append("the train never left")
    else:
        stands = stands_on_the_way(rows, left, final_x)
        for first, last in stands:
            a, b = rows[first], rows[last]
            print(f"stood at {a['x_m']:.0f} m from t {a['t_s']:.0f} s for {b['t_s'] - a['t_s']:.0f} s")
            off = off_around(rows, first, last) if stands_expected > 0 else range(0)
            if not off:
                continue
            s, e = rows[off.start], rows[off.stop - 1]
            print(f"  automatic driving off from {s['x_m']:.0f} m ({s['v_kmh']:.1f} km/h, t {s['t_s']:.0f} s) "
                  f"until the train runs again at t {e['t_s']:.0f} s")
            exempt.update(off)
            for i in range(off.start + 1, first + 1):
                if rows[i]["v_kmh"] > rows[i - 1]["v_kmh"] + RISE:
                    faults.append(f"the speed rose at {rows[i]['x_m']:.0f} m, t {rows[i]['t_s']:.0f} s on the way "
                                  f"to the stand at {a['x_m']:.0f} m")
                    break
        if len(stands) != stands_expected:
            first = rows[stands[0][0]] if stands else None
            where = f", first at {first['x_m']:.0f} m, t {first['t_s']:.0f} s" if first else ""
            faults.append(f"stood {len(stands)} times on the way, not {stands_expected}{where} "
                          f"({final_x:.0f} m is the end)")

    worst = None
    for i, r in enumerate(rows):
        if r["limit_kmh"] is not None and i not in exempt:
            excess = r["v_kmh"] - r["limit_kmh"]
            if worst is None or excess > worst[0]:
                worst = (excess, r)
    for before, r in zip(rows, rows[1:]):
        if before["limit_kmh"] is not None and r["limit_kmh"] is not None and r["limit_kmh"] < before["limit_kmh"]:
            print(f"limit {before['limit_kmh']:.0f} -> {r['limit_kmh']:.0f} km/h entered at {r['x_m']:.0f} m, "
                  f"{r['v_kmh']:.1f} km/h")
    if worst is not None:
        print(f"worst excess {worst[0]:+.1f} km/h at {worst[1]['x_m']:.0f} m, t {worst[1]['t_s']:.0f} s")
        if worst[0] > max_excess:
            faults.append(f"more than {max_excess} km/h above the limit")
    else:
        faults.append("no limit was known")

    on = next((i for i, r in enumerate(rows) if r["auto"] == 1), None)
    if on is None:
        faults.append("automatic driving was never on")
    else:
        off = next((r for i, r in enumerate(rows) if i >= on and r["auto"] != 1 and i not in exempt), None)
        if off is not None:
            faults.append(f"automatic driving went off at {off['x_m']:.0f} m, t {off['t_s']:.0f} s")

    return report(faults)


if __name__ == "__main__":
    sys.exit(main())

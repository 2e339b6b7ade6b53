#!/usr/bin/env python3
"""Checks a trace of kelvo-sim (--trace) for what a trip under automatic driving must show:

- the speed is never more than MAX_EXCESS km/h above the limit in force (where the limit is known);
- the train never stalls: from the moment it first runs faster than 5 km/h, it stands again only where the trip ends;
- automatic driving, once on, is never switched off.

Prints the worst excess and where it was, the speed at which each lower limit was entered, and each fault found;
exits 1 when there is one.

usage: check_trip.py TRACE.csv [MAX_EXCESS]
"""
import csv
import sys

RUNNING = 5.0     # km/h: the train has left
STANDING = 1.0    # km/h: below this the train stands
SAME_PLACE = 5.0  # m: a stand this near the trip's final place is the final stand


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    max_excess = float(sys.argv[2]) if len(sys.argv) == 3 else 2.5
    with open(sys.argv[1], newline="") as f:
        rows = [{k: (float(v) if v else None) for k, v in row.items()} for row in csv.DictReader(f)]
    if not rows:
        print("empty trace")
        return 1
    faults = []
    worst = None
    for r in rows:
        if r["limit_kmh"] is not None:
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

    final_x = rows[-1]["x_m"]
    left = next((i for i, r in enumerate(rows) if r["v_kmh"] > RUNNING), None)
    if left is None:
        faults.append("the train never left")
    else:
        for r in rows[left:]:
            if r["v_kmh"] < STANDING and abs(r["x_m"] - final_x) > SAME_PLACE:
                faults.append(f"stalled at {r['x_m']:.0f} m, t {r['t_s']:.0f} s ({final_x:.0f} m is the end)")
                break

    on = next((i for i, r in enumerate(rows) if r["auto"] == 1), None)
    if on is None:
        faults.append("automatic driving was never on")
    else:
        off = next((r for r in rows[on:] if r["auto"] != 1), None)
        if off is not None:
            faults.append(f"automatic driving went off at {off['x_m']:.0f} m, t {off['t_s']:.0f} s")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

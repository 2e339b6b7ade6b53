#!/usr/bin/env python3
"""Checks the distance that the follower of trips/coupled.trip kept to the leader, from the two traces:

- the gap from the follower's front to the leader's rear (the leader's coordinate less the length that the follower
  received with its make-up, "[virtrt] Remote train: ... len L ... loco sects S" in the follower's console: L plus
  S sections of 17.502 m, less the follower's coordinate) is never below 100 m once the follower has left;
- while the follower runs, the rule by which it would brake to a stop for the train ahead never holds:
  40 s x v + 100 m must not exceed the gap + 40 s x the leader's speed;
- the follower stood while the leader stood on the way (at the red signal), behind it;
- the follower's console shows no braking to a stop for the train ahead.

usage: check_coupled.py FOLDER LEADER FOLLOWER   (FOLDER/NAME.csv the traces, FOLDER/NAME/onboard/kelvo/bin the homes)
"""
import re
import sys

from trip_faults import read_trace, report

MIN_GAP = 100.0        # m: closer, the follower may not start and brakes to a stop
LOOK_AHEAD = 40.0      # s of both trains' travel in the rule for braking to a stop
SECTION = 17.502       # m: one locomotive section
RUNNING = 5.0          # km/h: the train has left
STANDING = 1.0         # km/h
END_PLACE = 150.0      # m: a stand this near the leader's final place is its final stand
SAME_TIME = 1.0        # s: rows of the two traces that belong together
MAKE_UP = re.compile(rb"\[virtrt\] Remote train: .* len (\d+) .* loco sects (\d+)")


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    folder, leader_name, follower_name = sys.argv[1:]
    with open(f"{folder}/{follower_name}/onboard/kelvo/bin/console.txt", "rb") as f:
        console = f.read().splitlines()
    faults = []
    make_up = next((m for m in map(MAKE_UP.search, console) if m), None)
    if make_up is None:
        print("the follower never received the leader's make-up")
        return 1
    length = int(make_up.group(1)) + int(make_up.group(2)) * SECTION
    print(f"the leader's length as the follower received it: {length:.1f} m")
    leader, follower = read_trace(f"{folder}/{leader_name}.csv"), read_trace(f"{folder}/{follower_name}.csv")
    if len(leader) != len(follower):
        faults.append(f"the traces have {len(leader)} and {len(follower)} rows")

    left = next((i for i, r in enumerate(follower) if r["v_kmh"] > RUNNING), None)
    if left is None:
        faults.append("the follower never left")
        left = len(follower)
    leader_end = leader[-1]["x_m"]
    closest = tightest = None
    stood_together = leader_stood = False
    for a, b in zip(leader[left:], follower[left:]):
        if abs(a["t_s"] - b["t_s"]) > SAME_TIME:
            faults.append(f"rows of t {a['t_s']} s and {b['t_s']} s side by side")
            break
        gap = a["x_m"] - length - b["x_m"]
        if closest is None or gap < closest[0]:
            closest = (gap, b)
        if gap < MIN_GAP and not any(f.startswith("closer") for f in faults):
            faults.append(f"closer than {MIN_GAP:.0f} m to the leader: {gap:.0f} m at t {b['t_s']:.0f} s, "
                          f"{b['x_m']:.0f} m")
        if b["v_kmh"] > STANDING:
            margin = gap + LOOK_AHEAD * a["v_kmh"] / 3.6 - LOOK_AHEAD * b["v_kmh"] / 3.6 - MIN_GAP
            if tightest is None or margin < tightest[0]:
                tightest = (margin, b, gap)
        if a["v_kmh"] < STANDING and leader_end - a["x_m"] > END_PLACE:
            leader_stood = True
            stood_together |= b["v_kmh"] < STANDING
    if closest is not None:
        print(f"closest gap {closest[0]:.0f} m at t {closest[1]['t_s']:.0f} s, {closest[1]['x_m']:.0f} m")
    if tightest is not None:
        margin, row, gap = tightest
        print(f"least margin to braking to a stop {margin:.0f} m at t {row['t_s']:.0f} s "
              f"({row['v_kmh']:.1f} km/h, gap {gap:.0f} m)")
        if margin < 0.0:
            faults.append(f"the follower came within its braking-to-a-stop distance at t {row['t_s']:.0f} s")
    if not leader_stood:
        faults.append("the leader never stood on the way")
    elif not stood_together:
        faults.append("the follower did not stand while the leader stood on the way")
    if any(b"extrim_braking " in line and b"forwardTrainDist" in line for line in console):
        faults.append("the follower braked to a stop for the train ahead")
    return report(faults)


if __name__ == "__main__":
    sys.exit(main())

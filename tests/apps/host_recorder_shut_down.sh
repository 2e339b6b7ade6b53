#!/bin/sh
# The trip records of a shut-down while the train runs: the registration log is on when the script ends, so the
# records made during the shut-down reach "cartrig.img" too. The train runs forward all the time, so no motion or
# position record may give a coordinate behind the one before it, and the last one lies no farther behind the
# trace's last coordinate than the train runs in a second.
# usage: host_recorder_shut_down.sh KELVO_SIM DEMO_ROOT WORKDIR SCRIPT DEBUG_INI
sim=$1 demo=$2 dir=$3 script=$4 debug=$5
here=$(dirname "$0")
root=$here/../..
. "$here/hold_workdir.sh"
sh "$here/host_home.sh" "$sim" "$demo" "$dir/home" --data "$debug" "$script" >"$dir.out" 2>&1 || {
    cat "$dir.out"
    exit 1
}
rm -rf "$dir/records"
python3 "$root/tools/read_trip_records.py" "$dir/home/root/onboard/kelvo/bin/cartrig.img" "$dir/records" || exit 1
python3 - "$dir/home/run1.csv" "$dir/records" <<'PY'
import csv, pathlib, sys

trace, records = sys.argv[1], pathlib.Path(sys.argv[2])
rows = [r for r in csv.DictReader(open(trace, newline="", encoding="utf-8")) if r["t_s"]]
last_x, last_v = float(rows[-1]["x_m"]), float(rows[-1]["v_kmh"])
found = []
for name in ("02-motion.csv", "13-position.csv"):
    for r in csv.DictReader(open(records / name, newline="", encoding="utf-8")):
        found.append((int(r["record"]), float(r["x_m"])))
found.sort()
failed = False
for (n0, x0), (n1, x1) in zip(found, found[1:]):
    if x1 < x0 - 1.0:
        print(f"record {n1}: coordinate {x1:.0f} m behind record {n0}'s {x0:.0f} m while the train runs forward")
        failed = True
n, x = found[-1]
print(f"trace ends at {last_x:.1f} m, {last_v:.1f} km/h; the last record ({n}) gives {x:.0f} m")
if x < last_x - last_v / 3.6 - 1.0:
    print("the last record lies behind the train's last coordinate")
    failed = True
sys.exit(1 if failed else 0)
PY

#!/bin/sh
# The trip records of a trip: plays the recorder trip twice, each in a fresh copy of the demo with "DEBUG.ini" in its
# data folder, and checks that both runs wrote the same trace and the same registration image byte for byte, that
# the trace is a good trip (check_trip.py), that tools/read_trip_records.py reads every record of the image and
# writes each kind the stand's trip makes, that the recorded speeds and coordinates are the trace's
# (check_records.py), and that tools/plot_trace.py draws the decoded motion records.
# usage: host_recorder.sh KELVO_SIM DEMO_ROOT WORKDIR SCRIPT DEBUG_INI
sim=$1 demo=$2 dir=$3 script=$4 debug=$5
here=$(dirname "$0")
root=$here/../..
. "$here/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
for run in 1 2; do
    sh "$here/host_home.sh" "$sim" "$demo" "$dir/run$run" --data "$debug" "$script" >"$dir/run$run.out" 2>&1 || {
        cat "$dir/run$run.out"
        exit 1
    }
done
cat "$dir/run1.out"
image() { echo "$dir/run$1/root/onboard/kelvo/bin/cartrig.img"; }
[ -s "$(image 1)" ] || { echo "the trip wrote no registration image"; exit 1; }
cmp "$dir/run1/run1.csv" "$dir/run2/run1.csv" || exit 1
cmp "$(image 1)" "$(image 2)" || exit 1
python3 "$here/check_trip.py" "$dir/run1/run1.csv" || exit 1
python3 "$root/tools/read_trip_records.py" "$(image 1)" "$dir/records" || exit 1
# The stand's trip: no tail unit, no ground link, no distributed traction or virtual coupling.
for kind in 01-identity 02-motion 04-coaches 05-dynamic-limits 07-ground-link 08-route-objects \
    10-station-name 11-station-passage 12-route-name 13-position 14-version 21-klub; do
    [ -s "$dir/records/$kind.csv" ] || { echo "no record of $kind"; exit 1; }
done
# The last station passed on the way (the train stops before Гремячий, which stays ahead of it).
grep -q "Ярцево" "$dir/records/10-station-name.csv" || { echo "no station name record of Ярцево"; exit 1; }
python3 "$here/check_records.py" "$dir/run1/run1.csv" "$dir/records" || exit 1
# Debian's matplotlib belongs to its own Python, which another one first on the path may lack.
python=python3
$python -c "import matplotlib" 2>/dev/null || python=/usr/bin/python3
$python "$root/tools/plot_trace.py" "$dir/records/02-motion.csv" "$dir/motion.svg" || exit 1
grep -q "limit in force" "$dir/motion.svg" || { echo "the picture of the motion records lacks its limit"; exit 1; }

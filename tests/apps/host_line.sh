#!/bin/sh
# Drives a line of the route format (tools/write_route_db.py) under automatic driving: writes its route database into
# a fresh copy of an installed demo in place of the demo line's, plays the trip there and checks the trace with
# check_trip.py. Options after SCRIPT go to kelvo-sim (a train file: --train FILE).
# usage: host_line.sh KELVO_SIM DEMO_ROOT WORKDIR LINE SCRIPT [KELVO_SIM_OPTION...]
sim=$1 demo=$2 dir=$3 line=$4 script=$5
shift 5
here=$(dirname "$0")
tools=$here/../../tools
. "$here/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" && cp -R "$demo" "$dir/root" || exit 1
data="$dir/root/onboard/kelvo/data"
# The demo line's database goes; its settings, switch files and "driver.ini" stay.
(cd "$data" && rm -f dbdescr*.dat wd.dat Routes.dat Stations.dat bind.dat Sched.dat SchedBnd.dat cp*.dat) || exit 1
python3 "$tools/write_route_db.py" "$line" "$data" || exit 1
"$sim" --home "$dir/root/onboard/kelvo" "$@" --trace "$dir/trace.csv" "$script" >"$dir/run.out" 2>&1
status=$?
cat "$dir/run.out"
[ "$status" -eq 0 ] || { echo "kelvo-sim ended with status $status"; exit 1; }
python3 "$here/check_trip.py" "$dir/trace.csv"

#!/bin/sh
# Plays a trip RUNS times (1 or 2) in fresh copies of the demo, checks the trace of the first run with check_trip.py
# and, with two runs, that both traces are the same byte for byte.
# usage: host_trip.sh RUNS KELVO_SIM WORKDIR SCRIPT [KELVO_SIM_OPTION...]
runs=$1 sim=$2 dir=$3 script=$4
shift 4
here=$(dirname "$0")
. "$here/hold_workdir.sh"
mkdir -p "$dir" || exit 1
run=1
while [ "$run" -le "$runs" ]; do
    "$sim" "$@" --trace "$dir/run$run.csv" "$script" >"$dir/run$run.out" 2>&1 || { cat "$dir/run$run.out"; exit 1; }
    run=$((run + 1))
done
cat "$dir/run1.out"
python3 "$here/check_trip.py" "$dir/run1.csv" || exit 1
[ "$runs" -lt 2 ] || cmp "$dir/run1.csv" "$dir/run2.csv" || exit 1

#!/bin/sh
# Plays a trip of two systems RUNS times (1 or 2), each run in two fresh copies of the demo, checks each system's trace
# of the first run with check_trip.py and its TRACE_OPTIONS ("-" for none), then runs CHECK on the first run's folder
# (CHECK FOLDER FIRST SECOND: there FOLDER/NAME.csv is a trace and FOLDER/NAME/onboard/kelvo/bin/console.txt a
# console) and, with two runs, checks that each system's trace is the same byte for byte.
# usage: host_pair_trip.sh RUNS KELVO_SIM DEMO_ROOT WORKDIR SCRIPT TRACE_OPTIONS CHECK FIRST SECOND [KELVO_SIM_OPTION...]
runs=$1 sim=$2 demo=$3 dir=$4 script=$5 trace_options=$6 check=$7 first=$8 second=$9
shift 9
[ "$trace_options" != "-" ] || trace_options=""
here=$(dirname "$0")
. "$here/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
run=1
while [ "$run" -le "$runs" ]; do
    out="$dir/run$run"
    mkdir -p "$out" || exit 1
    for system in "$first" "$second"; do cp -R "$demo" "$out/$system" || exit 1; done
    "$sim" --system "$first=$out/$first/onboard/kelvo" --system "$second=$out/$second/onboard/kelvo" "$@" \
        --trace "$out/trace.csv" "$script" >"$out/run.out" 2>&1 || { cat "$out/run.out"; exit 1; }
    run=$((run + 1))
done
cat "$dir/run1/run.out"
for system in "$first" "$second"; do
    mv "$dir/run1/trace.$system.csv" "$dir/run1/$system.csv" || exit 1
    echo "== the trace of $system"
    # TRACE_OPTIONS is split into its words here.
    python3 "$here/check_trip.py" "$dir/run1/$system.csv" $trace_options || exit 1
    [ "$runs" -lt 2 ] || cmp "$dir/run1/$system.csv" "$dir/run2/trace.$system.csv" || exit 1
done
python3 "$check" "$dir/run1" "$first" "$second"

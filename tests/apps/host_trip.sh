#!/bin/sh
# Plays a trip RUNS times (1 or 2) in fresh copies of the demo, checks the trace of the first run with check_trip.py
# and, with two runs, that both traces are the same byte for byte. With --demo DEMO_ROOT each run plays in a fresh
# copy of that installed demo made here (--home), with each --data FILE copied into its data folder first (a switch
# file); otherwise kelvo-sim makes its own copy.
# usage: host_trip.sh RUNS KELVO_SIM WORKDIR SCRIPT [--demo DEMO_ROOT [--data FILE]...] [KELVO_SIM_OPTION...]
runs=$1 sim=$2 dir=$3 script=$4
shift 4
demo= data=
if [ "$1" = "--demo" ]; then
    demo=$2
    shift 2
    while [ "$1" = "--data" ]; do
        data="$data $2"
        shift 2
    done
fi
here=$(dirname "$0")
. "$here/hold_workdir.sh"
mkdir -p "$dir" || exit 1
run=1
while [ "$run" -le "$runs" ]; do
    home=
    if [ -n "$demo" ]; then
        rm -rf "$dir/root$run" && cp -R "$demo" "$dir/root$run" || exit 1
        home="$dir/root$run/onboard/kelvo"
        for file in $data; do cp "$file" "$home/data/" || exit 1; done
    fi
    "$sim" ${home:+--home "$home"} "$@" --trace "$dir/run$run.csv" "$script" >"$dir/run$run.out" 2>&1 ||
        { cat "$dir/run$run.out"; exit 1; }
    run=$((run + 1))
done
cat "$dir/run1.out"
python3 "$here/check_trip.py" "$dir/run1.csv" || exit 1
[ "$runs" -lt 2 ] || cmp "$dir/run1.csv" "$dir/run2.csv" || exit 1

#!/bin/sh
# Plays a script twice on simulated time, each run in a fresh copy of the demo, and checks that the two traces are
# the same byte for byte and hold one row each program second.
# usage: host_same_trace.sh KELVO_SIM SCRIPT SECONDS WORKDIR
sim=$1 script=$2 seconds=$3 dir=$4
. "$(dirname "$0")/hold_workdir.sh"
mkdir -p "$dir" || exit 1
"$sim" --trace "$dir/first.csv" "$script" >"$dir/first.out" 2>&1 || { cat "$dir/first.out"; exit 1; }
"$sim" --trace "$dir/second.csv" "$script" >"$dir/second.out" 2>&1 || { cat "$dir/second.out"; exit 1; }
cmp "$dir/first.csv" "$dir/second.csv" || exit 1
rows=$(($(wc -l <"$dir/first.csv") - 1))
[ "$rows" -ge "$seconds" ] && [ "$rows" -le $((seconds + 1)) ] || { echo "$rows rows for $seconds s"; exit 1; }

#!/bin/sh
# One faulted trip twice from the same seed: the reports (the fault schedule, each run's faults and end, the verdict)
# and the traces must be the same bytes.
# usage: host_same_faults.sh KELVO_SIM SEED WORKDIR
sim=$1 seed=$2 dir=$3
. "$(dirname "$0")/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
for n in 1 2; do
    "$sim" --faults "$seed" --trace "$dir/trace$n.csv" >"$dir/report$n.txt" 2>&1
    echo "exit $?" >>"$dir/report$n.txt"
done
cmp "$dir/report1.txt" "$dir/report2.txt" || { diff "$dir/report1.txt" "$dir/report2.txt" | head -20; exit 1; }
cmp "$dir/trace1.csv" "$dir/trace2.csv" || { diff "$dir/trace1.csv" "$dir/trace2.csv" | head -20; exit 1; }
grep -q "^verdict: " "$dir/report1.txt" || { cat "$dir/report1.txt"; echo "no verdict"; exit 1; }
[ "$(wc -l <"$dir/trace1.csv")" -gt 600 ] || { echo "the trace is too short"; exit 1; }
cat "$dir/report1.txt"

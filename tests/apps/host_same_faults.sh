#!/bin/sh
# One faulted trip twice from the same seed with a trace and once without: the reports (the fault schedule, each
# run's faults and end, the verdict) must be the same bytes, so must the traces; writing a trace must not change the
# trip. The traces are named relative to the working folder, as a user names them.
# usage: host_same_faults.sh KELVO_SIM SEED WORKDIR
sim=$1 seed=$2 dir=$3
. "$(dirname "$0")/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
for n in 1 2; do
    "$sim" --faults "$seed" --trace "trace$n.csv" >"report$n.txt" 2>&1
    echo "exit $?" >>"report$n.txt"
done
"$sim" --faults "$seed" >"report3.txt" 2>&1
echo "exit $?" >>"report3.txt"
for n in 2 3; do
    cmp report1.txt "report$n.txt" || { diff report1.txt "report$n.txt" | head -20; exit 1; }
done
cmp trace1.csv trace2.csv || { diff trace1.csv trace2.csv | head -20; exit 1; }
grep -q "^verdict: " report1.txt || { cat report1.txt; echo "no verdict"; exit 1; }
[ "$(wc -l <trace1.csv)" -gt 600 ] || { echo "the trace is too short"; exit 1; }
cat report1.txt

#!/bin/sh
# One faulted trip twice from the same seed with a trace and once without: the reports (the fault schedule, each
# run's faults and end, the verdict) must be the same bytes, so must the traces; writing a trace must not change the
# trip. The traces are named relative to the working folder, as a user names them. Options after WORKDIR go to
# kelvo-sim (two systems write a trace each).
# usage: host_same_faults.sh KELVO_SIM SEED WORKDIR [OPTION...]
sim=$1 seed=$2 dir=$3
shift 3
. "$(dirname "$0")/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1
for n in 1 2; do
    "$sim" --faults "$seed" --trace "trace$n.csv" "$@" >"report$n.txt" 2>&1
    echo "exit $?" >>"report$n.txt"
done
"$sim" --faults "$seed" "$@" >"report3.txt" 2>&1
echo "exit $?" >>"report3.txt"
for n in 2 3; do
    cmp report1.txt "report$n.txt" || { diff report1.txt "report$n.txt" | head -20; exit 1; }
done
ls trace1*.csv >/dev/null 2>&1 || { cat report1.txt; echo "no trace"; exit 1; }
for first in trace1*.csv; do
    second="trace2${first#trace1}"
    cmp "$first" "$second" || { diff "$first" "$second" | head -20; exit 1; }
    [ "$(wc -l <"$first")" -gt 600 ] || { echo "the trace $first is too short"; exit 1; }
done
grep -q "^verdict: " report1.txt || { cat report1.txt; echo "no verdict"; exit 1; }
cat report1.txt

#!/bin/sh
# Plays a script that switches the regulators' journal on, in a fresh copy of an installed demo with "DEBUG.ini" in
# its data folder, and checks that the journal of the working directory holds lines of the traction regulator.
# usage: host_journal.sh KELVO_SIM DEMO_ROOT WORKDIR DEBUG_INI SCRIPT
sim=$1 demo=$2 dir=$3 debug=$4 script=$5
. "$(dirname "$0")/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" && cp -R "$demo" "$dir/root" || exit 1
home="$dir/root/onboard/kelvo"
cp "$debug" "$home/data/" || exit 1
"$sim" --home "$home" "$script" >"$dir/run.out" 2>&1
status=$?
cat "$dir/run.out"
[ "$status" -eq 0 ] || { echo "kelvo-sim ended with status $status"; exit 1; }
lines=$(cat "$home/bin/jou.txt" "$home"/bin/j[0-9]*.txt 2>/dev/null | grep -c " TR: Velocity ")
echo "$lines lines of the traction regulator's velocity mode in the journal"
[ "$lines" -gt 0 ]

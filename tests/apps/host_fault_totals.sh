#!/bin/sh
# Drives a few seeds of the fault campaign and checks its totals: the trips, and the faults injected by kind adding
# up to the faults injected.
# usage: host_fault_totals.sh KELVO_SIM COUNT
sim=$1 count=$2
output=$("$sim" --faults-from 1 --faults-count "$count" --jobs "$count" 2>&1) || { printf '%s\n' "$output"; exit 1; }
total=$(printf '%s\n' "$output" | sed -n "s/^$count trips, \([0-9]*\) faults injected, .*/\1/p")
[ -n "$total" ] && [ "$total" -gt 0 ] || { printf 'no totals for %s trips:\n%s\n' "$count" "$output"; exit 1; }
kinds=$(printf '%s\n' "$output" | sed -n 's/^faults injected by kind: //p' | tr ',' '\n' | awk '{ n += $NF } END { print n + 0 }')
[ "$kinds" -eq "$total" ] || { printf 'the kinds add up to %s of %s:\n%s\n' "$kinds" "$total" "$output"; exit 1; }
printf '%s\n' "$output"

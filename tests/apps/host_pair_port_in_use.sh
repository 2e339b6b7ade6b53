#!/bin/sh
# Two systems on one machine both take the master's side of the same link (the settings of trips/pair/master): the
# one that opens its port second finds the other listening there. Its start stops with that reason, and kelvo-sim
# ends both, exits 2 and names the reason and its likely cause.
# usage: host_pair_port_in_use.sh KELVO_SIM DEMO_ROOT WORKDIR MASTER_SETTINGS SCRIPT
sim=$1 demo=$2 dir=$3 settings=$4 script=$5
. "$(dirname "$0")/hold_workdir.sh"
. "$(dirname "$0")/demo_copies.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
demo_copies "$demo" "$dir" first="$settings" second="$settings" || exit 1
"$sim" --system "first=$dir/first/onboard/kelvo" --system "second=$dir/second/onboard/kelvo" "$script" \
    >"$dir/run.out" 2>&1
status=$?
[ "$status" -eq 2 ] || { cat "$dir/run.out"; echo "exit status $status, not 2"; exit 1; }
for text in "kelvo-sim: the system did not start; its console " \
            "EXCEPTION: CSysmProcess: UDP port 20002 is in use: another system listens there" \
            "likely cause: another system on this machine listens on the UDP port of the link"; do
    grep -qF -- "$text" "$dir/run.out" || { cat "$dir/run.out"; echo "the output lacks \"$text\""; exit 1; }
done
exit 0

#!/bin/sh
# Plays a trip once with the tasks as fibres and twice with the tasks as OS threads, in fresh copies of the demo,
# and checks that the three traces are the same byte for byte: the scheduler changes the speed, never the order.
# usage: host_schedulers.sh KELVO_SIM WORKDIR SCRIPT
sim=$1 dir=$2 script=$3
mkdir -p "$dir" || exit 1
for run in fibres threads-1 threads-2; do
    KELVO_SIM_SCHEDULER=${run%-*} "$sim" --trace "$dir/$run.csv" "$script" >"$dir/$run.out" 2>&1 ||
        { cat "$dir/$run.out"; exit 1; }
done
cmp "$dir/fibres.csv" "$dir/threads-1.csv" || exit 1
cmp "$dir/threads-1.csv" "$dir/threads-2.csv" || exit 1
wc -l <"$dir/fibres.csv"

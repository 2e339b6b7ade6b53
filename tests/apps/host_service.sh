#!/bin/sh
# Plays a service engineer's walk of the menus RUNS times (1 or 2), each run in fresh copies of the demo with SWITCH
# (the switch file that opens the service mode) in each data folder, for one system or two (named SYSTEM), and checks
# that every run ended well, that each system reported WALKS walks of its menus, and, with two runs, that their traces
# are the same byte for byte.
# usage: host_service.sh RUNS KELVO_SIM DEMO_ROOT WORKDIR SCRIPT SWITCH WALKS SYSTEM [SYSTEM] -- [KELVO_SIM_OPTION...]
runs=$1 sim=$2 demo=$3 dir=$4 script=$5 switch=$6 walks=$7
shift 7
first=$1 second=
shift
if [ "$1" != "--" ]; then
    second=$1
    shift
fi
[ "$1" = "--" ] || { echo "usage: host_service.sh ... SYSTEM [SYSTEM] -- [OPTION...]"; exit 2; }
shift
here=$(dirname "$0")
. "$here/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
run=1
while [ "$run" -le "$runs" ]; do
    out="$dir/run$run"
    mkdir -p "$out" || exit 1
    for system in $first $second; do
        cp -R "$demo" "$out/$system" && cp "$switch" "$out/$system/onboard/kelvo/data/" || exit 1
    done
    if [ -z "$second" ]; then
        "$sim" --home "$out/$first/onboard/kelvo" "$@" --trace "$out/trace.csv" "$script" >"$out/run.out" 2>&1
    else
        "$sim" --system "$first=$out/$first/onboard/kelvo" --system "$second=$out/$second/onboard/kelvo" "$@" \
            --trace "$out/trace.csv" "$script" >"$out/run.out" 2>&1
    fi || { cat "$out/run.out"; exit 1; }
    run=$((run + 1))
done
cat "$dir/run1/run.out"
systems=1
[ -z "$second" ] || systems=2
walked=$(grep -c '^walked [0-9][0-9]* screens in [0-9][0-9]* menus' "$dir/run1/run.out")
[ "$walked" -eq $((walks * systems)) ] || { echo "$walked walks reported, not $((walks * systems))"; exit 1; }
[ "$runs" -lt 2 ] && exit 0
for trace in "$dir"/run1/trace*.csv; do
    cmp "$trace" "$dir/run2/$(basename "$trace")" || exit 1
done

#!/bin/sh
# Plays a script of two systems twice, each run in two fresh copies of the demo with the pair's settings, the second
# run beside two busy processes, and checks that each system's trace and console are the same byte for byte.
# usage: host_pair_same.sh KELVO_SIM DEMO_ROOT PAIR_SETTINGS_DIR SCRIPT WORKDIR
sim=$1 demo=$2 settings=$3 script=$4 dir=$5
. "$(dirname "$0")/hold_workdir.sh"
. "$(dirname "$0")/demo_copies.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
run() {
    demo_copies "$demo" "$dir" "$1-master=$settings/master/_param.swp" "$1-slave=$settings/slave/_param.swp" || exit 1
    "$sim" --system "master=$dir/$1-master/onboard/kelvo" --system "slave=$dir/$1-slave/onboard/kelvo" \
        --trace "$dir/$1.csv" "$script" >"$dir/$1.out" 2>&1 || { cat "$dir/$1.out"; exit 1; }
}
run first
# A loaded machine changes nothing on simulated time. The busy processes do not hold the folder, and end with the
# script whether it fails or not.
load() { while :; do :; done; }
load 9>&- & busy1=$!
load 9>&- & busy2=$!
trap 'kill "$busy1" "$busy2" 2>/dev/null' EXIT
run second
kill "$busy1" "$busy2"
for system in master slave; do
    cmp "$dir/first.$system.csv" "$dir/second.$system.csv" || exit 1
    cmp "$dir/first-$system/onboard/kelvo/bin/console.txt" "$dir/second-$system/onboard/kelvo/bin/console.txt" || exit 1
    [ "$(wc -l <"$dir/first.$system.csv")" -gt 600 ] || { echo "a short trace of $system"; exit 1; }
done
grep -q "^== slave" "$dir/first.out" || { cat "$dir/first.out"; exit 1; }

#!/bin/sh
# Runs kelvo-sim in a fresh temporary copy of the demo made in WORKDIR, where the start or the route load fails:
# checks exit status 2, that the home it names as kept is there with the console that names the failure, and that
# the console it names is that one; then removes it.
# usage: host_kept.sh WORKDIR KELVO_SIM ARGUMENT...
dir=$1
shift
. "$(dirname "$0")/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
TMPDIR=$dir "$@" >"$dir.out" 2>&1
status=$?
cat "$dir.out"
[ "$status" -eq 2 ] || { echo "exit status $status, expected 2"; exit 1; }
home=$(sed -n 's/^kelvo-sim: the installation is kept for a look: //p' "$dir.out")
case $home in "$dir"/kelvo-sim-*) ;; *) echo "no kept home in $dir named"; exit 1 ;; esac
grep -qF "FATAL" "$home/bin/console.txt" || { echo "$home/bin/console.txt lacks the failure"; exit 1; }
console=$(sed -n 's/^kelvo-sim: the .* did not .*; its console \(.*\) says:$/\1/p' "$dir.out")
[ "$console" = "$home/bin/console.txt" ] || { echo "the console named, $console, is not the kept home's"; exit 1; }
rm -rf "$dir"

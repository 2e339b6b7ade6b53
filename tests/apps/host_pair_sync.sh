#!/bin/sh
# Plays a script of the pair that cuts its link and changes values on both sides meanwhile, in two fresh copies of
# the demo with the pair's settings and "DEBUG.ini" (the slave logs the debug lines of distributed traction, among
# them the time it receives), and checks the two consoles: no command went unrecognised, and the master's clock
# reached the slave again after the cut.
# usage: host_pair_sync.sh KELVO_SIM DEMO_ROOT WORKDIR PAIR_SETTINGS_DIR DEBUG_INI SCRIPT
sim=$1 demo=$2 dir=$3 settings=$4 debug=$5 script=$6
. "$(dirname "$0")/hold_workdir.sh"
. "$(dirname "$0")/demo_copies.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
demo_copies "$demo" "$dir" master="$debug" slave="$debug" || exit 1
cp "$settings/master/_param.swp" "$dir/master/onboard/kelvo/data/" || exit 1
sed 's/rt = info/rt = debug/' "$settings/slave/_param.swp" >"$dir/slave/onboard/kelvo/data/_param.swp" || exit 1
grep -q 'rt = debug' "$dir/slave/onboard/kelvo/data/_param.swp" || { echo "the slave's settings name no rt level"; exit 1; }
master="$dir/master/onboard/kelvo" slave="$dir/slave/onboard/kelvo"
"$sim" --system "master=$master" --system "slave=$slave" "$script" >"$dir/run.out" 2>&1 ||
    { cat "$dir/run.out"; echo "the run failed"; exit 1; }
for system in master slave; do
    if grep -a -F "[recv] Unknown command:" "$dir/$system/onboard/kelvo/bin/console.txt"; then
        echo "the $system did not know a command"
        exit 1
    fi
done
# The slave hears the time at the first synchronisation and again once the cut is over.
times=$(grep -a -c -F "[sync.time] Received date and time: " "$slave/bin/console.txt")
[ "$times" -ge 2 ] || { echo "the slave received the time $times times"; exit 1; }
exit 0

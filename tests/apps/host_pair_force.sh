#!/bin/sh
# Plays the script in which the master's driver gives the slave a force by hand and then lets the pair drive and
# switches automatic driving off, in two fresh copies of the demo with the pair's settings, and checks the force
# commands in order on both consoles: what the master sent is what the slave carried out, the two forces of the
# manual screen, its zero task, and the controller's reset at the switch-off.
# usage: host_pair_force.sh KELVO_SIM DEMO_ROOT WORKDIR PAIR_SETTINGS_DIR SCRIPT
sim=$1 demo=$2 dir=$3 settings=$4 script=$5
. "$(dirname "$0")/hold_workdir.sh"
. "$(dirname "$0")/demo_copies.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
demo_copies "$demo" "$dir" master="$settings/master/_param.swp" slave="$settings/slave/_param.swp" || exit 1
master="$dir/master/onboard/kelvo" slave="$dir/slave/onboard/kelvo"
"$sim" --system "master=$master" --system "slave=$slave" --trace "$dir/force.csv" "$script" >"$dir/run.out" 2>&1 ||
    { cat "$dir/run.out"; echo "the run failed"; exit 1; }
expected='f=  50 v=201.0
f= 100 v=201.0
f=   0 v= 0.0
f=   0 v= 0.0'
sent=$(grep -a -F "[rt] [command.force] " "$master/bin/console.txt" | sed 's/^\[rt\] \[command\.force\] //')
done=$(grep -a -F "[rt] [command.force.rt]f=" "$slave/bin/console.txt" | sed 's/^\[rt\] \[command\.force\.rt\]//')
[ "$sent" = "$expected" ] || { printf 'the master sent:\n%s\n' "$sent"; exit 1; }
[ "$done" = "$expected" ] || { printf 'the slave carried out:\n%s\n' "$done"; exit 1; }
exit 0

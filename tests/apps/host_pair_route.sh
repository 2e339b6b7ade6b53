#!/bin/sh
# A pair whose slave has another database than its master, made from the demo line's description by the route tool
# (tools/write_route_db.py): "date", the same route of another date, which the slave takes over the link, keeps over
# a restart and takes from its cache the next time; "name", a route of another name (and date), which the slave
# refuses.
# usage: host_pair_route.sh KELVO_SIM DEMO_ROOT WORKDIR PAIR_SETTINGS_DIR LINE SCRIPTS_DIR date|name
sim=$1 demo=$2 dir=$3 settings=$4 line=$5 scripts=$6 case=$7
here=$(dirname "$0")
. "$here/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
for system in master slave; do
    cp -R "$demo" "$dir/$system" && cp "$settings/$system/_param.swp" "$dir/$system/onboard/kelvo/data/" || exit 1
done
master="$dir/master/onboard/kelvo" slave="$dir/slave/onboard/kelvo"
# Routes of one date count as equal whatever their names: a route of another name is of another date too.
case $case in
    date) sed 's/^database 1 28 12 26$/database 1 27 12 26/' "$line" >"$dir/line.txt" || exit 1 ;;
    name) sed -e 's/^database 1 28 12 26$/database 1 27 12 26/' -e 's/^route 1 Озёрная - Гремячий$/route 1 Озёрная - Ярцево/' \
              "$line" >"$dir/line.txt" || exit 1 ;;
    *) echo "unknown case $case"; exit 2 ;;
esac
cmp -s "$line" "$dir/line.txt" && { echo "the description did not change"; exit 1; }
(cd "$slave/data" && rm -f dbdescr*.dat wd.dat Routes.dat Stations.dat bind.dat Sched.dat SchedBnd.dat cp*.dat) || exit 1
python3 "$here/../../tools/write_route_db.py" "$dir/line.txt" "$slave/data" >/dev/null || exit 1

fail() { echo "$1"; exit 1; }
# Plays a script on both; moves what each wrote into its console to RUN.master.txt and RUN.slave.txt, so that the
# next run begins a console of its own (the system appends to it, and "expect line" would find the lines of the last
# run).
play() {
    "$sim" --system "master=$master" --system "slave=$slave" "$scripts/$2" >"$dir/$1.out" 2>&1 ||
        { cat "$dir/$1.out"; fail "run $1 failed"; }
    mv "$master/bin/console.txt" "$dir/$1.master.txt" && mv "$slave/bin/console.txt" "$dir/$1.slave.txt" || exit 1
}
# count FILE TEXT: the lines of FILE that hold TEXT
count() { grep -a -c -F -- "$2" "$1"; }
tab=$(printf '\t')

if [ "$case" = name ]; then
    play names pair_route_names_differ.trip
    iconv -f CP1251 -t UTF-8 "$dir/names.slave.txt" |
        grep -q -F '[dbldr] Remote route name different: "Озёрная - Ярцево" and "Озёрная - Гремячий"' ||
        fail "no name difference logged"
    [ "$(count "$dir/names.slave.txt" "[dbldr] Switching to route")" -eq 0 ] || fail "the slave switched its route"
    [ ! -e "$slave/data/wd.swp" ] || fail "the slave wrote wd.swp"
    exit 0
fi

play transfer pair_route_transfer.trip
# The master sees the slave's route of the 27th, then, after the switch, its own of the 28th.
grep -a -F "remote route: " "$dir/transfer.master.txt" | sed 's/.*remote route: //' >"$dir/transfer.remote.txt"
printf 'data\t27\t12\t26\t1\t1\ndata\t28\t12\t26\t1\t1\n' | cmp -s - "$dir/transfer.remote.txt" ||
    { cat "$dir/transfer.remote.txt"; fail "the master did not see the slave's route change from the 27th to the 28th"; }
grep -a -q -F "[dbldr] Switching to route from remote loco: data${tab}28${tab}12${tab}26${tab}1${tab}1" \
    "$dir/transfer.slave.txt" || fail "no switch to the master's route logged"
# The switch keeps the coordinate: the last one set before it is the one set last when it is through.
x_at() { sed -n "1,/$2/p" "$1" | grep -a -F "sensors::dps::setX(x, bInform) x = " | tail -n 1 | sed 's/.* x = \([^ ]*\) .*/\1/'; }
before=$(x_at "$dir/transfer.slave.txt" "Switching to route from remote loco") after=$(x_at "$dir/transfer.slave.txt" "Route loaded successfully")
[ -n "$before" ] && [ "$before" = "$after" ] || fail "the coordinate $before m before the switch became $after m"
for part in 0 1 2; do
    [ "$(count "$dir/transfer.master.txt" "[RTDB] Sending part $part")" -ge 1 ] || fail "part $part was not sent"
done
[ -s "$slave/data/wd.swp" ] || fail "no wd.swp"
parts=$(ls "$slave/data/dbcache" | grep -c '^26_12_28_[123]\.dat$')
[ "$parts" -eq 3 ] || { ls -l "$slave/data/dbcache"; fail "not one cache file per part"; }
cp "$slave/data/wd.swp" "$dir/wd.swp.first"

play restored pair_route_restored.trip
[ "$(count "$dir/restored.master.txt" "[RTDB] Sending")" -eq 0 ] || fail "the restored route was sent again"
[ "$(count "$dir/restored.slave.txt" "[dbldr] Switching to route")" -eq 0 ] || fail "the restored slave switched"
grep -a -F "remote route: " "$dir/restored.master.txt" | grep -a -q -v -F "data${tab}28${tab}12" &&
    fail "the restored slave reported another route"
cmp -s "$slave/data/wd.swp" "$dir/wd.swp.first" || fail "wd.swp changed"

play cached pair_route_cached.trip
grep -a -q -F "[RTDB] Sending general info" "$dir/cached.master.txt" || fail "the second transfer asked nothing"
[ "$(count "$dir/cached.master.txt" "[RTDB] Sending part")" -eq 0 ] || fail "the second transfer asked for a part"
grep -a -q -F "[dbldr] Switching to route from remote loco: " "$dir/cached.slave.txt" || fail "no second switch"
exit 0

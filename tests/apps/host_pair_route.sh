#!/bin/sh
# A pair whose slave has another database than its master, made from the demo line's description by the route tool
# (tools/write_route_db.py): "date", the same route of another date, which the slave takes over the link, keeps over
# a restart and takes from its cache the next time; "name", a route of another name (and date), which the slave
# refuses; "drive", trips/route-transfer.trip twice in fresh homes: the slave takes the master's route of the other
# date standing, the pair drives on, both traces pass check_trip.py and the two runs give the same traces; "moving",
# the slave takes it while the pair runs (the master's "DEBUG.ini" opens its checks, where its route check goes off).
# usage: host_pair_route.sh KELVO_SIM DEMO_ROOT WORKDIR PAIR_SETTINGS_DIR LINE SCRIPTS_DIR date|name|moving
#        host_pair_route.sh KELVO_SIM DEMO_ROOT WORKDIR PAIR_SETTINGS_DIR LINE SCRIPTS_DIR drive TRIP
#        host_pair_route.sh KELVO_SIM DEMO_ROOT WORKDIR PAIR_SETTINGS_DIR LINE SCRIPTS_DIR moving DEBUG_INI
sim=$1 demo=$2 dir=$3 settings=$4 line=$5 scripts=$6 case=$7 extra=$8
here=$(dirname "$0")
. "$here/hold_workdir.sh"
. "$here/demo_copies.sh"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
# Routes of one date count as equal whatever their names: a route of another name is of another date too.
case $case in
    date | drive | moving) sed 's/^database 1 28 12 26$/database 1 27 12 26/' "$line" >"$dir/line.txt" || exit 1 ;;
    name) sed -e 's/^database 1 28 12 26$/database 1 27 12 26/' -e 's/^route 1 Озёрная - Гремячий$/route 1 Озёрная - Ярцево/' \
              "$line" >"$dir/line.txt" || exit 1 ;;
    *) echo "unknown case $case"; exit 2 ;;
esac
cmp -s "$line" "$dir/line.txt" && { echo "the description did not change"; exit 1; }
# homes FOLDER: fresh copies of the demo for both in FOLDER, with the pair's settings and the slave's own database.
homes() {
    demo_copies "$demo" "$1" master="$settings/master/_param.swp" slave="$settings/slave/_param.swp" || exit 1
    master="$1/master/onboard/kelvo" slave="$1/slave/onboard/kelvo"
    (cd "$slave/data" && rm -f dbdescr*.dat wd.dat Routes.dat Stations.dat bind.dat Sched.dat SchedBnd.dat cp*.dat) ||
        exit 1
    python3 "$here/../../tools/write_route_db.py" "$dir/line.txt" "$slave/data" >/dev/null || exit 1
}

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
# switched CONSOLE: the slave logged its switch to the master's route of the 28th
switched() {
    grep -a -q -F "[dbldr] Switching to route from remote loco: data${tab}28${tab}12${tab}26${tab}1${tab}1" "$1" ||
        fail "no switch to the master's route logged"
}
# kept_files: the slave keeps the route it took in "wd.swp" and each part in a cache file of its own
kept_files() {
    [ -s "$slave/data/wd.swp" ] || fail "no wd.swp"
    parts=$(ls "$slave/data/dbcache" | grep -c '^26_12_28_[123]\.dat$')
    [ "$parts" -eq 3 ] || { ls -l "$slave/data/dbcache"; fail "not one cache file per part"; }
}

if [ "$case" = drive ]; then
    for run in first second; do
        mkdir "$dir/$run" && homes "$dir/$run" || exit 1
        "$sim" --system "master=$master" --system "slave=$slave" --trace "$dir/$run.csv" "$extra" >"$dir/$run.out" 2>&1 ||
            { cat "$dir/$run.out"; fail "run $run failed"; }
    done
    cat "$dir/first.out"
    switched "$slave/bin/console.txt"
    for system in master slave; do
        echo "$system:"
        python3 "$here/check_trip.py" "$dir/first.$system.csv" || fail "the trace of the $system"
        cmp "$dir/first.$system.csv" "$dir/second.$system.csv" || fail "another trace of the $system the second time"
        cmp "$dir/first/$system/onboard/kelvo/bin/console.txt" "$dir/second/$system/onboard/kelvo/bin/console.txt" ||
            fail "another console of the $system the second time"
    done
    exit 0
fi
homes "$dir"

if [ "$case" = moving ]; then
    cp "$extra" "$master/data/" || exit 1
    "$sim" --system "master=$master" --system "slave=$slave" --trace "$dir/moving.csv" \
        "$scripts/pair_route_switch_moving.trip" >"$dir/moving.out" 2>&1 || { cat "$dir/moving.out"; fail "the run failed"; }
    cat "$dir/moving.out"
    switched "$slave/bin/console.txt"
    kept_files
    # The coordinate kept: the one set back after the switch lies between the two rows of the slave's running trace
    # around it, no further apart than the train runs in the second between them; and the train did not accelerate
    # by more than 0.04 m/s^2 there.
    x=$(sed -n '/Switching to route from remote loco/,/Route loaded successfully/p' "$slave/bin/console.txt" |
        grep -a -F "sensors::dps::setX(x, bInform) x = " | tail -n 1 | sed 's/.* x = \([^ ]*\) .*/\1/')
    [ -n "$x" ] || fail "no coordinate set back at the switch"
    awk -F, -v x="$x" 'NR > 2 && pv > 1 && px <= x && x <= $2 {
            found = 1; printf "the switch at %s m, between %s m and %s m at %s km/h\n", x, px, $2, $3
            if ($2 - px > $3 / 3.6 * ($1 - pt) + 0.5) exit 1
            dv = $3 - pv
            if (dv < 0) dv = -dv
            if (dv > 0.04 * 3.6 * ($1 - pt) + 0.01) { print "accelerating"; exit 1 }
            exit 0
        }
        { px = $2; pt = $1; pv = $3 } END { if (!found) exit 1 }' "$dir/moving.slave.csv" ||
        fail "the slave did not switch at $x m where its trace ran, or accelerated there"
    for system in master slave; do
        echo "$system:"
        python3 "$here/check_trip.py" "$dir/moving.$system.csv" || fail "the trace of the $system"
    done
    exit 0
fi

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
switched "$dir/transfer.slave.txt"
# The switch keeps the coordinate: the last one set before it is the one set last when it is through.
x_at() { sed -n "1,/$2/p" "$1" | grep -a -F "sensors::dps::setX(x, bInform) x = " | tail -n 1 | sed 's/.* x = \([^ ]*\) .*/\1/'; }
before=$(x_at "$dir/transfer.slave.txt" "Switching to route from remote loco") after=$(x_at "$dir/transfer.slave.txt" "Route loaded successfully")
[ -n "$before" ] && [ "$before" = "$after" ] || fail "the coordinate $before m before the switch became $after m"
for part in 0 1 2; do
    [ "$(count "$dir/transfer.master.txt" "[RTDB] Sending part $part")" -ge 1 ] || fail "part $part was not sent"
done
kept_files
cp "$slave/data/wd.swp" "$dir/wd.swp.first"

play restored pair_route_restored.trip
[ "$(count "$dir/restored.master.txt" "[RTDB] Sending")" -eq 0 ] || fail "the restored route was sent again"
[ "$(count "$dir/restored.slave.txt" "[dbldr] Switching to route")" -eq 0 ] || fail "the restored slave switched"
grep -a -F "remote route: " "$dir/restored.master.txt" | grep -a -q -v -F "data${tab}28${tab}12" &&
    fail "the restored slave reported another route"
cmp -s "$slave/data/wd.swp" "$dir/wd.swp.first" || fail "wd.swp changed"

# The slave logs the state words it reports (debug lines of distributed traction).
sed -i 's/rt = info/rt = debug/' "$slave/data/_param.swp" && grep -q 'rt = debug' "$slave/data/_param.swp" ||
    fail "the slave's settings name no rt level"
play cached pair_route_cached.trip
grep -a -q -F "[RTDB] Sending general info" "$dir/cached.master.txt" || fail "the second transfer asked nothing"
[ "$(count "$dir/cached.master.txt" "[RTDB] Sending part")" -eq 0 ] || fail "the second transfer asked for a part"
grep -a -q -F "[dbldr] Switching to route from remote loco: " "$dir/cached.slave.txt" || fail "no second switch"
# Every part from the cache: the progress the slave reports goes from the general info's 5 % to the end at once.
progress=$(grep -a -F "[sent.rtdb.st] RT Command Info cmd=tek st.bazi params={3," "$dir/cached.slave.txt" |
    sed 's/.*params={3,\([0-9]*\),.*/\1/' | tr '\n' ' ')
case "$progress" in *100\ *) ;; *) fail "the slave reported no end of its transfer: $progress" ;; esac
for percent in $progress; do
    case $percent in 0 | 5 | 100) ;; *) fail "the slave reported a transfer at $percent %: $progress" ;; esac
done
exit 0

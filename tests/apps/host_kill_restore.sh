#!/bin/sh
# Kills the simulated host with SIGKILL while the train runs on the way, starts it again on the same home and
# restores the trip there: the restart record must bring back the same route and put the train at the last metre it
# recorded before the kill. The record ("antizavis" beside the program, one byte of its 20-byte image a line) is
# rewritten every program second, so the restored place trails the train by at most one second of travel.
# usage: host_kill_restore.sh KELVO_SIM DEMO_ROOT WORKDIR DRIVE_SCRIPT RESTORE_SCRIPT
sim=$1 demo=$2 dir=$3 drive=$4 restore=$5
min_x=30000  # m: well past the first station, so that the kill falls on the way
. "$(dirname "$0")/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" && cp -R "$demo" "$dir/root" || exit 1
home="$dir/root/onboard/kelvo"
record="$home/bin/antizavis"

# The record's fields: route and section numbers, speed (km/h), coordinate (m), flags (bit 3: automatic driving).
read_record() {
    [ -f "$record" ] || return 1
    # shellcheck disable=SC2046
    set -- $(cat "$record")
    [ $# -eq 20 ] || return 1
    wid=$(($1 + 256 * $2)) rid=$(($3 + 256 * $4)) v=$5 x=$(($6 + 256 * $7 + 65536 * $8)) flags=${12}
}

"$sim" --home "$home" --trace "$dir/run1.csv" "$drive" >"$dir/run1.out" 2>&1 &
pid=$!
while :; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        cat "$dir/run1.out"
        echo "the first run ended before the train was on its way past $min_x m"
        exit 1
    fi
    if read_record && [ "$x" -gt "$min_x" ] && [ "$v" -gt 0 ] && [ $((flags & 8)) -ne 0 ]; then
        kill -KILL "$pid"
        break
    fi
    sleep 0.05
done
wait "$pid"
status=$?
[ "$status" -eq 137 ] || { cat "$dir/run1.out"; echo "the killed run ended with status $status"; exit 1; }
read_record || { echo "no readable restart record after the kill"; exit 1; }
killed_rid=$rid killed_wid=$wid killed_x=$x killed_v=$v
echo "killed at the recorded $killed_x m, $killed_v km/h, route $killed_rid/$killed_wid"

"$sim" --home "$home" --trace "$dir/run2.csv" "$restore" >"$dir/run2.out" 2>&1
status=$?
cat "$dir/run2.out"
[ "$status" -eq 0 ] || { echo "the restarted run ended with status $status"; exit 1; }

# Where the restarted train stood before it left: the last row of the trace before the speed rose.
start_x=$(awk -F, 'NR > 1 && $3 > 0 { print x; exit } NR > 1 { x = $2 }' "$dir/run2.csv")
awk -v a="$start_x" -v b="$killed_x" 'BEGIN { d = a - b; exit !(d >= -0.5 && d <= 0.5) }' ||
    { echo "the restored train stood at ${start_x:-nothing} m, the record said $killed_x m"; exit 1; }
read_record || { echo "no readable restart record after the restarted run"; exit 1; }
[ "$rid" -eq "$killed_rid" ] && [ "$wid" -eq "$killed_wid" ] ||
    { echo "the restarted run drove route $rid/$wid, the record said $killed_rid/$killed_wid"; exit 1; }
echo "restored at $start_x m on route $rid/$wid; the kill came at most $(awk -v v="$killed_v" 'BEGIN { printf "%.1f", v / 3.6 + 0.5 }') m further on"

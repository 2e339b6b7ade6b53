#!/bin/sh
# Breaks a fresh copy of an installed demo in one way and checks that kelvo-sim, playing the demo trip there, exits 2
# and names the failure in English and in the system's own words.
# usage: host_broken.sh KELVO_SIM DEMO_ROOT WORKDIR CASE ENGLISH SYSTEM_TEXT [CAUSE_TEXT]
#   CASE: schedule-of-another-train, unknown-station, cut-cp1, cut-stations, cut-wd, cut-dbdescr,
#         no-dictionaries, empty-database, no-timetable, tcp-without-channel, no-languages
sim=$1 demo=$2 dir=$3 case=$4 english=$5 system=$6
here=$(dirname "$0")
tools=$here/../../tools
. "$here/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" && cp -R "$demo" "$dir/root" || exit 1
data="$dir/root/onboard/kelvo/data"
rewrite() {  # the demo line's database written again from its description, changed by the sed expression
    (cd "$data" && rm -f dbdescr*.dat wd.dat Routes.dat Stations.dat bind.dat Sched*.dat cp*.dat) &&
        sed "$1" "$here/../../demo/route_line.txt" >"$dir/line.txt" &&
        python3 "$tools/write_route_db.py" "$dir/line.txt" "$data"
}
cut() { head -c "$2" "$data/$1" >"$dir/cut" && mv "$dir/cut" "$data/$1"; }
# After a change by hand, a file's check value written anew in the list of the database that holds it.
recheck() {
    python3 - "$tools" "$data" "$1" "$2" <<'END'
import pathlib, sys
sys.path.insert(0, sys.argv[1])
import write_route_db
data, name = pathlib.Path(sys.argv[2]), sys.argv[3].lower()
listing = data / sys.argv[4]
crc = write_route_db.crc16_register((data / sys.argv[3]).read_bytes())
rows = [f"{name}\t{crc}" if row.startswith(name + "\t") else row for row in listing.read_text().splitlines()]
listing.write_text("\n".join(rows) + "\n")
END
}
case $case in
    # The route tool refuses a route without its default run: the timetable's train changed by hand.
    schedule-of-another-train) rewrite '' && sed -i 's/^1\t10001\t1\t/1\t20001\t1\t/' "$data/SchedBnd.dat" &&
        recheck SchedBnd.dat dbdescr2.dat ;;
    # A stop changed by hand to a station that Stations.dat lacks.
    unknown-station) rewrite '' && sed -i 's/^101\t1000$/108\t1000/' "$data/cp1.dat" && recheck cp1.dat dbdescr.dat ;;
    cut-cp1) cut cp1.dat 300 ;;
    cut-stations) cut Stations.dat 40 ;;
    cut-wd) cut wd.dat 3 ;;
    cut-dbdescr) cut dbdescr.dat 20 ;;
    no-dictionaries) rm -rf "$dir/root/tovuicts" ;;
    no-languages) rm -f "$dir/root/onboard/kelvo/langs/"* ;;
    empty-database) (cd "$data" && rm -f dbdescr*.dat wd.dat Routes.dat Stations.dat bind.dat Sched*.dat cp*.dat) ;;
    # The timetables emptied by hand, and their list of check values with them.
    no-timetable) : >"$data/SchedBnd.dat" && : >"$data/Sched.dat" && rm -f "$data/dbdescr2.dat" ;;
    # A CAN gateway on this machine, but no interface of it named.
    tcp-without-channel) printf 'adapter TCP\nsyncsrv enable\nemulatebr enable\n' >"$data/driver.ini" ;;
    *) echo "no such case: $case"; exit 1 ;;
esac || exit 1
"$sim" --home "$dir/root/onboard/kelvo" "$here/../../trips/demo.trip" >"$dir/run.out" 2>"$dir/run.err"
status=$?
cat "$dir/run.err"
[ "$status" -eq 2 ] || { echo "kelvo-sim ended with status $status, not 2"; exit 1; }
for text in "kelvo-sim: $english; its console " "$system" "likely cause: "; do
    grep -qF -- "$text" "$dir/run.err" || { echo "the standard error lacks \"$text\""; exit 1; }
done
# The likely cause names what to mend: an optional seventh argument gives a text of it.
[ -z "${7-}" ] || grep -F -- "likely cause: " "$dir/run.err" | grep -qF -- "$7" ||
    { echo "the likely cause does not say \"$7\""; exit 1; }

#!/bin/sh
# Plays scripts one after the other in one fresh copy of an installed demo, as successive starts of one installation:
# each run finds what the runs before it wrote (settings, the restart record). Every script must hold. Each
# --data FILE is copied into the home's data folder first, under its own name (a settings file, a switch file); each
# --remove PATH (relative to the home) is taken out of the copy.
# With --check STANDS the first run's trace is checked with check_trip.py, the train standing STANDS times on the way.
# Among the scripts, --data FILE copies the file into the data folder before the next run (as a service engineer
# puts it between two starts), and --locomotive plays the next script on the simulated locomotive.
# usage: host_home.sh KELVO_SIM DEMO_ROOT WORKDIR [--data FILE]... [--remove PATH]... [--check STANDS]
#        [--data FILE | --locomotive | SCRIPT]...
sim=$1 demo=$2 dir=$3
shift 3
here=$(dirname "$0")
. "$here/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" && cp -R "$demo" "$dir/root" || exit 1
home="$dir/root/onboard/kelvo"
while [ "$1" = "--data" ]; do
    cp "$2" "$home/data/" || exit 1
    shift 2
done
while [ "$1" = "--remove" ]; do
    rm "$home/$2" || exit 1
    shift 2
done
stands=
if [ "$1" = "--check" ]; then
    stands=$2
    shift 2
fi
run=1
locomotive=
while [ $# -gt 0 ]; do
    case $1 in
    --data)
        cp "$2" "$home/data/" || exit 1
        shift 2
        continue
        ;;
    --locomotive)
        locomotive=--locomotive
        shift
        continue
        ;;
    esac
    script=$1
    shift
    "$sim" --home "$home" $locomotive --trace "$dir/run$run.csv" "$script" >"$dir/run$run.out" 2>&1
    status=$?
    cat "$dir/run$run.out"
    [ "$status" -eq 0 ] || { echo "run $run ($script) ended with status $status"; exit 1; }
    run=$((run + 1))
    locomotive=
done
[ -z "$stands" ] || python3 "$here/check_trip.py" "$dir/run1.csv" --stands "$stands" || exit 1

#!/bin/sh
# The cab on a broken installation, in a terminal of 80 x 24: it names the failed start, the system's line and the
# likely cause, the cause whole, broken between words over the rows it needs; after q it exits 2 and names the failure
# on the standard error.
# usage: cab_broken.sh KELVO_CAB DEMO_ROOT WORKDIR CASE SYSTEM_TEXT CAUSE
#   CASE: no-dictionaries, cut-cp1
cab=$1 demo=$2 dir=$3 case=$4 system=$5 cause=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/hold_workdir.sh"
work=$dir
. "$here/cab_terminal.sh"
trap cab_stop_all EXIT
rm -rf "$dir" && mkdir -p "$dir" && cp -R "$demo" "$dir/root" || exit 1
home="$dir/root/onboard/kelvo"
case $case in
    no-dictionaries) rm -rf "$dir/root/tovuicts" ;;
    cut-cp1) head -c 300 "$home/data/cp1.dat" >"$dir/cut" && mv "$dir/cut" "$home/data/cp1.dat" ;;
    *) echo "no such case: $case"; exit 1 ;;
esac || exit 1

cab_start cab "'$cab' --home '$home' 2>'$dir/cab.err'"
cab_wait_for cab "likely cause:" || { cab_screen cab; echo "the cab never showed the likely cause"; exit 1; }
screen=$(cab_screen cab)
cab_key cab q
status=$(cab_status cab)
printf '%s\n' "$screen"
# The cause's row and the indented rows that go on with it, joined again.
shown=$(printf '%s\n' "$screen" | awk '/^  likely cause: / { on = 1; sub(/^  /, ""); text = $0; next }
    on && /^    [^ ]/ { sub(/^ +/, ""); text = text " " $0; next }
    { on = 0 }
    END { print text }')
[ "$shown" = "likely cause: $cause" ] || { printf 'the screen shows\n  %s\nnot\n  likely cause: %s\n' "$shown" "$cause"; exit 1; }
printf '%s\n' "$screen" | grep -qF -- "$system" || { echo "the screen lacks the system's \"$system\""; exit 1; }
[ "$status" = 2 ] || { echo "the cab ended with status $status, not 2"; exit 1; }
cat "$dir/cab.err"
grep -qF "kelvo-cab: the system did not start; its console " "$dir/cab.err" ||
    { echo "the standard error does not name the failure"; exit 1; }

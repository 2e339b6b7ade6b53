#!/bin/sh
# A tree that its user cannot write: the hosts, the library and the demo of a build folder copied, and the copy
# mounted read-only in a mount namespace of the test's own. The cab, in a terminal of 80 x 24, cannot make its copy of
# the demo there: it exits 2 and its message names --home. Skipped (77) where no mount namespace can be had.
# usage: cab_read_only.sh BUILD_DIR WORKDIR
build=$(cd "$1" && pwd) || exit 1
dir=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "$3" != inside ]; then
    . "$here/hold_workdir.sh"
    rm -rf "$dir" && mkdir -p "$dir/tree" || exit 1
    cp -R "$build/kelvo-cab" "$build/libkelvo.so" "$build/demo" "$dir/tree/" || exit 1
    unshare -m true 2>/dev/null || { echo "no mount namespace here"; exit 77; }
    exec unshare -m sh -c "mount --bind -o ro '$dir/tree' '$dir/tree' || exit 77; exec '$0' '$build' '$dir' inside"
fi
# From here on in the namespace, where the tree is read-only.
touch "$dir/tree/written" 2>/dev/null && { echo "the tree is writable"; exit 1; }
work=$dir/run
mkdir -p "$work" || exit 1
. "$here/cab_terminal.sh"
trap cab_stop_all EXIT
cab_start cab "'$dir/tree/kelvo-cab' 2>'$work/cab.err'"
status=$(cab_status cab)
cat "$work/cab.err"
[ "$status" = 2 ] || { echo "the cab ended with status $status, not 2"; exit 1; }
grep -qF "kelvo-cab: cannot copy the demo $dir/tree/demo" "$work/cab.err" || { echo "no word of the copy"; exit 1; }
grep -qF "then kelvo-cab --home DIR/onboard/kelvo" "$work/cab.err" || { echo "no word of --home"; exit 1; }

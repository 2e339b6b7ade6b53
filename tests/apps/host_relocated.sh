#!/bin/sh
# A build that moves: the hosts, the library and the demo of a build folder copied elsewhere, and the tree that
# `cmake --install` makes from it, each run while the build folder is out of reach (renamed, and back at the end).
# In each the demo trip plays to its last station and the cab starts in a terminal, makes its home in the tree (the
# copy's own demo, changed after the copy) and quits with status 0. Run from the source tree.
# usage: host_relocated.sh BUILD_DIR
build=$(cd "$1" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-relocated-XXXXXX") || exit 1
away="$build.out-of-reach"
. "$here/cab_terminal.sh"
finish() {
    cab_stop_all
    [ -d "$away" ] && mv "$away" "$build"
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP
fail() {
    echo "host_relocated: $*"
    exit 1
}

copy=$work/copy prefix=$work/prefix
mkdir "$copy" && cp -R "$build/kelvo-cab" "$build/kelvo-sim" "$build/libkelvo.so" "$build/demo" "$copy/" ||
    fail "cannot copy $build"
cmake --install "$build" --prefix "$prefix" >"$work/install.out" || fail "cmake --install $build failed"
echo "moved" >"$copy/demo/onboard/kelvo/data/moved.txt"
[ ! -e "$away" ] || fail "$away is in the way"
mv "$build" "$away" || fail "cannot move $build out of reach"
cd "$work" || exit 1

# TREE  KELVO_SIM KELVO_CAB TRIP DEMO_PARENT
check() {
    tree=$1 sim=$2 cab=$3 trip=$4 share=$5
    ldd "$cab" | grep -qF "libkelvo.so => $tree/" || { ldd "$cab"; fail "$cab does not take the library of its tree"; }
    "$sim" "$trip" >"$work/sim.out" 2>&1 || { tail -20 "$work/sim.out"; fail "$sim $trip failed"; }
    grep -q "Гремячий *arrived" "$work/sim.out" || { tail -20 "$work/sim.out"; fail "$sim did not reach the last station"; }
    echo "$sim: the demo trip played to the last station"
    cab_start cab "'$cab'"
    cab_wait_for cab "система автоведения" || { cab_screen cab; fail "$cab did not show the system's start screen"; }
    cab_key cab q
    status=$(cab_status cab)
    [ "$status" = 0 ] || fail "$cab quit with status $status"
    [ -f "$share/cab-demo/onboard/kelvo/bin/console.txt" ] || fail "$cab made no home in $share/cab-demo"
    echo "$cab: started in $share/cab-demo and quit"
}
check "$copy" "$copy/kelvo-sim" "$copy/kelvo-cab" "$source/trips/demo.trip" "$copy"
[ -f "$copy/cab-demo/onboard/kelvo/data/moved.txt" ] || fail "the cab's home was not copied from the copy's demo"
check "$prefix" "$prefix/bin/kelvo-sim" "$prefix/bin/kelvo-cab" "$prefix/share/kelvo/trips/demo.trip" "$prefix/share/kelvo"

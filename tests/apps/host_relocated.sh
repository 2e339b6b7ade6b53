#!/bin/sh
# A build that moves: the hosts, the library and the demo of a build folder copied elsewhere, and the tree that
# `cmake --install` makes from it, each run while the build folder is out of reach (renamed, and back at the end).
# In each the demo trip plays to its last station and the cab starts in a terminal, makes its home in the tree (the
# copy's own demo, changed after the copy) and quits with status 0. Then the README's host is built against the
# installed tree alone and started in a copy of its demo. Run from the source tree.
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

# The README's host, built against the installed tree alone (its headers and its library, the build folder and the
# source tree out of the compiler's way) and run in a copy of the installed demo, from a folder of its own.
readme_host() {
    awk '/^## Embedding the library/ { section = 1; next } /^## / { section = 0 }
         section && /^```cpp/ { code = 1; next } code && /^```/ { exit } code { print }' "$source/README.md"
}
readme_host >"$work/host.cpp"
[ -s "$work/host.cpp" ] || fail "no host in the README's embedding section"
sed -n '/^## Embedding the library/,/^## Describing/p' "$source/README.md" | grep -o '`[a-z_/]*\.h`' | tr -d '`' |
    while read -r header; do
        [ -f "$prefix/include/$header" ] || fail "$header, which the README names, is not installed"
    done || exit 1
[ -f "$prefix/include/storage/records/sets.h" ] || fail "the route records' headers are not installed"
(cd "$work" && ${CXX:-g++} -std=c++20 host.cpp -I "$prefix/include" -L "$prefix/lib" -lkelvo \
    -Wl,-rpath,"$prefix/lib" -o host) >"$work/host-build.out" 2>&1 ||
    { cat "$work/host-build.out"; fail "the README's host does not build against $prefix"; }
home=$work/host-home
cp -R "$prefix/share/kelvo/demo" "$home" || fail "cannot copy the installed demo"
(cd "$home/onboard/kelvo/bin" && "$work/host") >"$work/host.out" 2>"$work/host.screen" ||
    { tail -20 "$work/host.out" "$work/host.screen"; fail "the README's host failed"; }
iconv -f CP1251 -t UTF-8 "$work/host.screen" | grep -q "система автоведения" ||
    { iconv -f CP1251 -t UTF-8 "$work/host.screen"; fail "the README's host did not show the start screen"; }
echo "the README's host: built against $prefix alone and started the system in a copy of its demo"

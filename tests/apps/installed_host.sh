#!/bin/sh
# A host built as its author builds one: the build is installed into a prefix of its own, and the host, which includes
# none of the project's headers, is compiled and linked against the installed library alone, under AddressSanitizer and
# UndefinedBehaviorSanitizer, then run. A layout that differs from the one the host declares shows as a sanitizer
# report, a link error or a wrong value.
# usage: installed_host.sh BUILD_DIR HOST_SOURCE CXX GTEST_LIBS...
build=$1 source=$2 cxx=$3
shift 3
# The host reads the demo line's database from the demo folder beside the sources.
demo=$(cd "$(dirname "$0")/../../demo" && pwd) || exit 1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT

cmake --install "$build" --prefix "$dir/prefix" >"$dir/install.log" 2>&1 || { cat "$dir/install.log"; exit 1; }
lib=$(dirname "$(find "$dir/prefix" -name libkelvo.so | head -n 1)")
[ -f "$lib/libkelvo.so" ] || { echo "no libkelvo.so in the installed tree"; exit 1; }

"$cxx" -std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
    -DKELVO_DEMO_DIR="\"$demo\"" -o "$dir/host" "$source" -L"$lib" -Wl,-rpath,"$lib" -lkelvo "$@" -pthread || exit 1

# The host runs from a folder of its own, where the library's files for the host go.
mkdir -p "$dir/run/bin" && cd "$dir/run/bin" || exit 1
ASAN_OPTIONS=new_delete_type_mismatch=1 UBSAN_OPTIONS=print_stacktrace=1 "$dir/host"

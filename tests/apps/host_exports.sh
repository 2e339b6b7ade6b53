#!/bin/sh
# Every function that the host interface declares with KELVO_API is a defined function in the shared library's
# dynamic symbol table (a declaration without a visible definition would leave a host unable to link); the plain
# exports have C names, which nm prints without their arguments.
# usage: host_exports.sh LIBKELVO.SO KELVO.H
lib=$1 header=$2
symbols=$(nm -DC --defined-only "$lib") || exit 1
names=$(sed -n 's/^KELVO_API [^(]*[ *&]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header")
[ -n "$names" ] || { echo "no KELVO_API function found in $header"; exit 1; }
missing=0
for name in $names; do
    echo "$symbols" | grep -q " T \(\(.*::\)\?$name(.*\|$name\)$" || { echo "not exported: $name"; missing=1; }
done
exit $missing

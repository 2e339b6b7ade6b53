#!/bin/sh
# The shared library exports the host interface of kelvo.h and exactly the symbols of the list beside it, which the
# parts of the system export for hosts: each of them is there, and nothing else of the system is. The standard
# library's instantiations, the type information of function types and AddressSanitizer's markers of exported
# variables, which the compiler exports on its own, are not the system's and are left out.
# usage: library_exports.sh LIBKELVO.SO KELVO.H EXPORTS.TXT
lib=$1 header=$2 list=$3
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT

nm -DC --defined-only "$lib" >"$dir/nm" || exit 1
sed 's/^[0-9a-f]* [A-Za-z] //' "$dir/nm" | sort -u >"$dir/all"

# The standard library's own: a name in std:: or __gnu_cxx::, after the return type of a template instantiation or
# after "typeinfo for" and the like; and the type information of a function or function-pointer type.
toolchain='^\(\(typeinfo\|typeinfo name\|vtable\|guard variable\) for \)\?\([^ (]* \)\?\(std\|__gnu_cxx\)::'
function_type='^typeinfo \(name \)\?for [^(]* (\(\*)(\)\?'
sanitizer='^__odr_asan\.'
grep -v -e "$toolchain" -e "$function_type" -e "$sanitizer" "$dir/all" >"$dir/own"

# The host interface: namespace kelvo (with the main object's type) and every function kelvo.h marks KELVO_API,
# which it declares in namespace kelvo, in namespace controller or in none (the plain exports, with C names).
names=$(sed -n 's/^KELVO_API [^(]*[ *&]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header")
[ -n "$names" ] || { echo "no KELVO_API function found in $header"; exit 1; }
host='^\(\(typeinfo\|typeinfo name\|vtable\) for \)\?kelvo::'
for name in $names; do host="$host\\|^\\(controller::\\)\\?$name(\\|^$name\$"; done
grep -v -e "$host" "$dir/own" >"$dir/exported"

grep -v -e '^#' -e '^$' "$list" | sort -u >"$dir/listed"
status=0
comm -13 "$dir/exported" "$dir/listed" | sed 's/^/not exported: /' | grep . && status=1
comm -23 "$dir/exported" "$dir/listed" | sed 's/^/exported but not on the list: /' | grep . && status=1
[ $status = 0 ] && echo "$(wc -l <"$dir/listed") exports beside the host interface, as listed"
exit $status

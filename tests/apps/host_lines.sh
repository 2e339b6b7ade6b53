#!/bin/sh
# Runs a host and checks its exit status and the lines of its output (standard output and error together): for each
# COUNT:PATTERN, at least COUNT lines match the extended regular expression PATTERN.
# usage: host_lines.sh STATUS COUNT:PATTERN... -- COMMAND...
expected=$1
shift
patterns=
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    patterns="$patterns$1
"
    shift
done
[ "$1" = -- ] || { echo "usage: host_lines.sh STATUS COUNT:PATTERN... -- COMMAND..."; exit 2; }
shift
output=$("$@" 2>&1)
status=$?
failed=0
if [ "$status" -ne "$expected" ]; then
    echo "exit status $status, expected $expected"
    failed=1
fi
printf '%s' "$patterns" | {
    while IFS= read -r check; do
        count=${check%%:*} pattern=${check#*:}
        found=$(printf '%s\n' "$output" | grep -c -E -- "$pattern")
        if [ "$found" -lt "$count" ]; then
            echo "$found lines match \"$pattern\", expected at least $count"
            failed=1
        fi
    done
    if [ "$failed" -ne 0 ]; then
        printf 'output:\n%s\n' "$output"
        exit 1
    fi
    printf '%s\n' "$output" | grep -v -E '^[|+]'
    exit 0
}

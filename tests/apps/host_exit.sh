#!/bin/sh
# Runs a host and checks its exit status and that its output (standard output and error together) holds a text.
# usage: host_exit.sh STATUS TEXT COMMAND...
expected=$1 text=$2
shift 2
output=$("$@" 2>&1)
status=$?
if [ "$status" -ne "$expected" ]; then
    printf 'exit status %s, expected %s; output:\n%s\n' "$status" "$expected" "$output"
    exit 1
fi
if ! printf '%s' "$output" | grep -qF -- "$text"; then
    printf 'the output lacks "%s":\n%s\n' "$text" "$output"
    exit 1
fi

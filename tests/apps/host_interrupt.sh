#!/bin/sh
# Starts a host, interrupts it as Ctrl-C would after a second of wall time, and checks its exit status and that
# its output holds a text.
# usage: host_interrupt.sh STATUS TEXT COMMAND...
expected=$1 text=$2
shift 2
output=$(mktemp) || exit 1
"$@" >"$output" 2>&1 &
pid=$!
sleep 1
kill -INT "$pid"
wait "$pid"
status=$?
if [ "$status" -ne "$expected" ] || ! grep -qF -- "$text" "$output"; then
    printf 'exit status %s, expected %s, and "%s" in:\n' "$status" "$expected" "$text"
    cat "$output"
    rm -f "$output"
    exit 1
fi
rm -f "$output"

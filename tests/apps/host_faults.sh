#!/bin/sh
# Runs one faulted trip of kelvo-sim and checks its exit status and that its report holds each text, in any order,
# and none of the texts that start with "!".
# usage: host_faults.sh STATUS KELVO_SIM SEED BREAK TEXT...   (BREAK "-": the system as it is; SEED may carry
# kelvo-sim's options for the trip after it, in one word: "1 --tail-unit 1234")
expected=$1 sim=$2 seed=$3 breakage=$4
shift 4
if [ "$breakage" = - ]; then
    # shellcheck disable=SC2086 # the seed's options are words of their own
    output=$("$sim" --faults $seed 2>&1)
else
    # shellcheck disable=SC2086
    output=$("$sim" --faults $seed --break "$breakage" 2>&1)
fi
status=$?
if [ "$status" -ne "$expected" ]; then
    printf 'exit status %s, expected %s; report:\n%s\n' "$status" "$expected" "$output"
    exit 1
fi
for text in "$@"; do
    case $text in
    !*)
        if printf '%s' "$output" | grep -qF -- "${text#!}"; then
            printf 'the report holds "%s":\n%s\n' "${text#!}" "$output"
            exit 1
        fi
        continue
        ;;
    esac
    if ! printf '%s' "$output" | grep -qF -- "$text"; then
        printf 'the report lacks "%s":\n%s\n' "$text" "$output"
        exit 1
    fi
done

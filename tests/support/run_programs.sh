#!/bin/sh
# Runs every test program of a build directly, as a user runs it: all its tests in one process (those that need a
# process of their own in children of it), then once more in an order shuffled with a fixed seed, so that a test that
# depends on what another left behind fails here and its order can be replayed. The programs run side by side.
# usage: run_programs.sh BUILD_TESTS_DIR [JOBS [SEED]]
dir=$1 jobs=${2:-4} seed=${3:-1}
logs=$(mktemp -d) || exit 1
trap 'rm -rf "$logs"' EXIT
ls "$dir"/test_* >/dev/null 2>&1 || { echo "no test programs in $dir"; exit 1; }
for t in "$dir"/test_*; do [ -x "$t" ] && echo "$t"; done |
    xargs -P "$jobs" -I{} sh -c '
        t=$1 log=$2/$(basename "$1")
        if ! "$t" >"$log.out" 2>&1; then
            echo "$t in its order" >"$log.failed"
        elif ! "$t" --gtest_shuffle --gtest_random_seed="$3" >"$log.out" 2>&1; then
            echo "$t --gtest_shuffle --gtest_random_seed=$3" >"$log.failed"
        fi
        [ -e "$log.failed" ] && echo "FAILED: $(basename "$t")" || echo "passed: $(basename "$t")"' sh {} "$logs" "$seed"
status=0
for failed in "$logs"/*.failed; do
    [ -e "$failed" ] || continue
    status=1
    echo
    echo "=== $(cat "$failed")"
    grep -E '^\[  FAILED  \]|Failure$' "${failed%.failed}.out" | head -40
    tail -20 "${failed%.failed}.out"
done
[ "$status" -eq 0 ] && echo "every test program passed, in its order and shuffled with seed $seed"
exit $status

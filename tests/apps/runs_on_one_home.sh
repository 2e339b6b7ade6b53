#!/bin/sh
# Runs a test program once for each gtest filter, in order, on one fresh copy of an installed demo, as successive
# starts of one installation: each run finds what the runs before it wrote. The program finds the home in
# KELVO_TEST_HOME. Every run must pass.
# usage: runs_on_one_home.sh TEST_PROGRAM DEMO_ROOT WORKDIR FILTER...
program=$1 demo=$2 dir=$3
shift 3
. "$(dirname "$0")/hold_workdir.sh"
rm -rf "$dir" && mkdir -p "$dir" && cp -R "$demo" "$dir/root" || exit 1
KELVO_TEST_HOME="$dir/root/onboard/kelvo"
export KELVO_TEST_HOME
run=1
for filter in "$@"; do
    "$program" --gtest_filter="$filter" >"$dir/run$run.out" 2>&1
    status=$?
    cat "$dir/run$run.out"
    [ "$status" -eq 0 ] || { echo "run $run ($filter) ended with status $status"; exit 1; }
    grep -q '^\[  PASSED  \] 1 test' "$dir/run$run.out" || { echo "run $run ($filter) ran no test"; exit 1; }
    run=$((run + 1))
done

#!/bin/sh
# The campaign's results files: seeds driven in two parts, each with its results file, merge into the totals of one
# run of them all; a broken invariant is named in its seed's line and fails the merge; a line that is no result is
# refused.
# usage: host_fault_results.sh KELVO_SIM FOLDER
sim=$1 folder=$2
rm -rf "$folder" && mkdir -p "$folder" || exit 1
fail() { printf '%s\n' "$1"; exit 1; }
totals() { grep -E '^[0-9]+ trips, |^faults injected by kind: ' "$1"; }

"$sim" --faults-from 1 --faults-count 6 --jobs 3 --results "$folder/all.jsonl" > "$folder/all.txt" || fail "the run of 6 failed"
"$sim" --faults-from 1 --faults-count 2 --jobs 2 --results "$folder/a.jsonl" > /dev/null || fail "the first part failed"
"$sim" --faults-from 3 --faults-count 4 --jobs 2 --results "$folder/b.jsonl" > /dev/null || fail "the second part failed"
[ "$(wc -l < "$folder/all.jsonl")" -eq 6 ] || fail "$(cat "$folder/all.jsonl")"
"$sim" --merge "$folder/b.jsonl" "$folder/a.jsonl" > "$folder/merged.txt" || fail "$(cat "$folder/merged.txt")"
totals "$folder/all.txt" > "$folder/all-totals.txt"
totals "$folder/merged.txt" > "$folder/merged-totals.txt"
grep -q '^6 trips, [1-9]' "$folder/all-totals.txt" || fail "no totals: $(cat "$folder/all.txt")"
cmp -s "$folder/all-totals.txt" "$folder/merged-totals.txt" ||
    fail "one run: $(cat "$folder/all-totals.txt"); merged: $(cat "$folder/merged-totals.txt")"
# Each line names its seed and its faults by kind.
for seed in 1 2 3 4 5 6; do
    grep -q "^{\"seed\":$seed,\"faults\":{\"" "$folder/all.jsonl" || fail "no line for seed $seed: $(cat "$folder/all.jsonl")"
done

"$sim" --faults 110 --break overspeed --results "$folder/broken.jsonl" > /dev/null && fail "the broken trip passed"
grep -q '"verdict":"failed","endedEarly":false,"endedByFault":false,"invariant":"overspeed","reason":"overspeed: ' "$folder/broken.jsonl" ||
    fail "$(cat "$folder/broken.jsonl")"
"$sim" --merge "$folder/a.jsonl" "$folder/broken.jsonl" > "$folder/merged-broken.txt"
[ $? -eq 1 ] || fail "the merge with a failed seed did not fail: $(cat "$folder/merged-broken.txt")"
grep -q '^seed 110: overspeed: ' "$folder/merged-broken.txt" || fail "$(cat "$folder/merged-broken.txt")"
grep -q '^3 trips, .* 1 failed, ' "$folder/merged-broken.txt" || fail "$(cat "$folder/merged-broken.txt")"

# A trip that a damaged start file left with nothing to drive, the driver told, passes but is counted and named;
# a line of an older campaign, without the field, reads as a trip that was driven.
"$sim" --faults 40 --results "$folder/fault.jsonl" > "$folder/fault.txt" || fail "$(cat "$folder/fault.txt")"
grep -q '^verdict: passed, .*, ended by a fault the driver was told of$' "$folder/fault.txt" || fail "$(cat "$folder/fault.txt")"
grep -q '"endedEarly":false,"endedByFault":true,.*"reason":"ended by the fault: ' "$folder/fault.jsonl" ||
    fail "$(cat "$folder/fault.jsonl")"
printf '{"seed":9,"faults":{"key":1},"verdict":"passed","endedEarly":false,"invariant":null,"reason":"","programHours":0.5,"runs":1,"injected":1}\n' > "$folder/old.jsonl"
"$sim" --merge "$folder/fault.jsonl" "$folder/old.jsonl" > "$folder/merged-fault.txt" || fail "$(cat "$folder/merged-fault.txt")"
grep -q '^seed 40: passed, ended by the fault: ' "$folder/merged-fault.txt" || fail "$(cat "$folder/merged-fault.txt")"
grep -q '^2 trips, .* 0 failed, 0 ended early, 1 ended by a fault the driver was told of$' "$folder/merged-fault.txt" ||
    fail "$(cat "$folder/merged-fault.txt")"

printf '{"seed":7,"faults":{"key":1},"verdict":"maybe"}\n' > "$folder/bad.jsonl"
"$sim" --merge "$folder/a.jsonl" "$folder/bad.jsonl" > /dev/null 2> "$folder/bad.txt"
[ $? -eq 2 ] && grep -q 'bad.jsonl:1: not a seed' "$folder/bad.txt" || fail "a bad line was taken: $(cat "$folder/bad.txt")"
cat "$folder/merged.txt"

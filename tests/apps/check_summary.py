#!/usr/bin/env python3
"""Runs a host and checks the summary it prints at the end of a trip: its exit status, whether an excess over the
limit is reported, and the braking to each limit that came into force under the moving train.

usage: check_summary.py [--status N] (--no-excess | --excess) [--braked-to KMH]... [--not-braked-to KMH]... -- COMMAND...

--no-excess: every summary is "closest to the limit"; --excess: one reports a "worst excess over the limit +";
--braked-to KMH: a "braked from ... to KMH km/h" line; --not-braked-to KMH: a "did not brake from ... to KMH km/h" line.
"""
import argparse
import re
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--status", type=int, default=0)
    excess = parser.add_mutually_exclusive_group(required=True)
    excess.add_argument("--no-excess", action="store_true")
    excess.add_argument("--excess", action="store_true")
    parser.add_argument("--braked-to", type=int, action="append", default=[])
    parser.add_argument("--not-braked-to", type=int, action="append", default=[])
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    run = subprocess.run(args.command, capture_output=True, text=True)
    output = run.stdout + run.stderr
    faults = []
    if run.returncode != args.status:
        faults.append(f"exit status {run.returncode}, expected {args.status}")
    summaries = re.findall(r"^distance [0-9.]+ km, time [0-9:]+, (.*)$", output, re.M)
    excesses = [s for s in summaries if s.startswith("worst excess over the limit +")]
    if not summaries:
        faults.append("no summary")
    elif args.no_excess and excesses:
        faults.append(f"an excess is reported: {excesses[0]}")
    elif args.excess and not excesses:
        faults.append("no excess is reported")
    for kmh in args.braked_to:
        if not re.search(rf"^braked from [0-9.]+ to {kmh} km/h in [0-9]+ m after ", output, re.M):
            faults.append(f"no braking to {kmh} km/h is reported")
    for kmh in args.not_braked_to:
        if not re.search(rf"^did not brake from [0-9.]+ to {kmh} km/h: ", output, re.M):
            faults.append(f"no failed braking to {kmh} km/h is reported")
    if faults:
        print(output)
        print("\n".join(faults))
        return 1
    print("\n".join(line for line in output.splitlines()
                    if line.startswith(("distance ", "braked from ", "did not brake from ", "== "))))
    return 0


if __name__ == "__main__":
    sys.exit(main())

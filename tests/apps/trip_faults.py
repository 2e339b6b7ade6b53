"""What the trip checks share: reading a trace of kelvo-sim and reporting the faults found."""
import csv


def read_trace(path):
    """The rows of a trace, each a dict of its columns; an empty field (an unknown value) is None."""
    with open(path, newline="") as f:
        return [{k: (float(v) if v else None) for k, v in row.items()} for row in csv.DictReader(f)]


def report(faults):
    """Prints each fault; the exit status: 1 when there is one."""
    for fault in faults:
        print(fault)
    return 1 if faults else 0

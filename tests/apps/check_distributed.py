#!/usr/bin/env python3
"""Checks what the two locomotives of trips/distributed.trip did together, from their traces and consoles:

- at the departure the slave takes up its traction first, on the master's command, which comes only with the master's
  own traction task once its brakes are released; the master's own traction follows within its start wait (until the
  slave reports 50 kN, at most START_WAIT s) and the cycles that carry it (CYCLES). The master may pull first only on
  a train already moving at MOVING km/h, where its start does not wait (nor does it before a change of gradient,
  which the traces do not show: the check keeps to the speed);
- the slave pulls and brakes with the master: both pulled at once and braked at once somewhere on the way, and never
  does one pull while the other brakes for more than LAG rows (seconds) in a row;
- every brake step that the master sent reached the slave, in order and with its pressure, and the slave applied
  each one (at once or delayed until its traction was free);
- the master released its own brake only right after the slave had confirmed its release;
- each locomotive alarmed the lost link exactly once: for the long cut, not for the 30 s one under the green light;
- kelvo-sim's summary (FOLDER/run.out) names the slave's train as its part taken from the master, and gives no
  deviation from the timetable for the slave, which never starts the timetable.

usage: check_distributed.py FOLDER MASTER SLAVE   (FOLDER/NAME.csv the traces, FOLDER/NAME/onboard/kelvo/bin the homes)
"""
import re
import sys

from trip_faults import read_trace, report

LAG = 3            # rows (s): a change of regime reaches the other locomotive within this
RUNNING = 5.0      # km/h: the train has left
MOVING = 1.0       # km/h
SAME_TIME = 1.0    # s: rows of the two traces that belong together
START_WAIT = 10.0  # s: at a start from a stand the master's traction waits at most this long for the slave's
CYCLES = 4.0       # s: on top of it, the traction process, the device's passive and stab cycles and a trace row

SENT_STEP = re.compile(rb"\[command\.brakes\.rt\] Sent RT Command Info cmd=pt stupen\s+params=\{(\d+),")
RECEIVED_STEP = re.compile(rb"\[command\.brakes\.rt\] Received RT Command Info cmd=pt stupen\s+params=\{(\d+),")
APPLIED_STEP = re.compile(rb"\[command\.brakes\.rt\]( exec delayed )?Stupen ")
RELEASED = b"[command.brakes.rt]Otpusk"
CONFIRMED = b"[command.brakes.rt] Received release "
LOST = b"remote connection lost"


def console(folder, name):
    with open(f"{folder}/{name}/onboard/kelvo/bin/console.txt", "rb") as f:
        return f.read().splitlines()


def regime(row):
    if row["traction_kN"] > 0.0 and row["brake_kN"] == 0.0:
        return "pulls"
    if row["brake_kN"] > 0.0 and row["traction_kN"] == 0.0:
        return "brakes"
    return None


def first_pull(trace):
    return next((r for r in trace if r["traction_kN"] > 0.0), None)


def check_departure(master, slave, faults):
    m, s = first_pull(master), first_pull(slave)
    if m is None or s is None:
        faults.append("the master or the slave never pulled")
        return
    braked = [r for r in master if r["t_s"] < m["t_s"] and r["brake_kN"] > 0.0]
    released = next((r["t_s"] for r in master if braked and r["t_s"] > braked[-1]["t_s"]), master[0]["t_s"])
    print(f"departure: the master's brakes released at {released:.0f} s, the slave pulled at {s['t_s']:.0f} s, "
          f"the master at {m['t_s']:.0f} s")
    if s["t_s"] < released:
        faults.append(f"the slave pulled at {s['t_s']:.0f} s, before the master's brakes were released at "
                      f"{released:.0f} s")
    if m["t_s"] < s["t_s"] and m["v_kmh"] < MOVING:
        faults.append(f"the master pulled at {m['t_s']:.0f} s from a stand ({m['v_kmh']:.1f} km/h), before the slave "
                      f"at {s['t_s']:.0f} s: its start did not wait for the slave")
    if m["t_s"] - released > START_WAIT + CYCLES:
        faults.append(f"the master pulled {m['t_s'] - released:.0f} s after its brakes' release, later than its "
                      f"start waits for the slave")


def check_together(master, slave, faults):
    if len(master) != len(slave):
        faults.append(f"the traces have {len(master)} and {len(slave)} rows")
    left = next((i for i, r in enumerate(master) if r["v_kmh"] > RUNNING), len(master))
    pulled = braked = False
    against = 0
    for m, s in zip(master[left:], slave[left:]):
        if abs(m["t_s"] - s["t_s"]) > SAME_TIME:
            faults.append(f"rows of t {m['t_s']} s and {s['t_s']} s side by side")
            return
        if m["v_kmh"] < MOVING:
            against = 0
            continue
        a, b = regime(m), regime(s)
        pulled |= a == b == "pulls"
        braked |= a == b == "brakes"
        against = against + 1 if a and b and a != b else 0
        if against == LAG + 1:
            faults.append(f"at t {m['t_s']:.0f} s, {m['x_m']:.0f} m the master {a} and the slave {b} "
                          f"for more than {LAG} s")
    if not pulled:
        faults.append("the slave never pulled with the master")
    if not braked:
        faults.append("the slave never braked with the master")


def check_brakes(master, slave, faults):
    sent = [int(m.group(1)) for m in map(SENT_STEP.search, master) if m]
    received = [int(m.group(1)) for m in map(RECEIVED_STEP.search, slave) if m]
    applied = sum(1 for line in slave if APPLIED_STEP.search(line))
    print(f"brake steps: the master sent {len(sent)}, the slave received {len(received)} and applied {applied}")
    if not sent:
        faults.append("the master sent no brake step")
    if received != sent:
        faults.append(f"the slave received the steps {received}, not {sent}")
    if applied != len(received):
        faults.append(f"the slave applied {applied} of {len(received)} brake steps")
    brake_lines = [line for line in master if b"[command.brakes.rt]" in line]
    releases = [i for i, line in enumerate(brake_lines) if line.endswith(RELEASED) or RELEASED + b" " in line]
    print(f"releases: the master released {len(releases)} times")
    if not releases:
        faults.append("the master never released")
    for i in releases:
        if i == 0 or CONFIRMED not in brake_lines[i - 1]:
            faults.append(f"the master released without the slave's confirmation: {brake_lines[i].decode('cp1251')}")


def summaries(folder):
    """Each system's lines of kelvo-sim's summary, from its "== NAME" line on."""
    sections, name = {}, None
    with open(f"{folder}/run.out", encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("== "):
                name = line[3:].strip()
                sections[name] = []
            elif name is not None:
                sections[name].append(line.rstrip("\n"))
    return sections


def check_slave_summary(lines, faults):
    train = next((line for line in lines if line.startswith(("train ", "train:"))), None)
    print(f"the slave's summary: {train}")
    if train is None or "(taken from the master" not in train:
        faults.append(f"the slave's summary does not name its train as taken from the master: {train}")
    deviations = [line for line in lines if line.startswith("  ") and re.search(r"\([+-]\d+:\d\d\)", line)]
    if deviations:
        faults.append(f"the slave's summary gives deviations from a timetable it never started: {deviations[0]}")


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    folder, master, slave = sys.argv[1:]
    faults = []
    traces = read_trace(f"{folder}/{master}.csv"), read_trace(f"{folder}/{slave}.csv")
    check_departure(*traces, faults)
    check_together(*traces, faults)
    consoles = {name: console(folder, name) for name in (master, slave)}
    check_brakes(consoles[master], consoles[slave], faults)
    for name, lines in consoles.items():
        lost = sum(1 for line in lines if LOST in line)
        print(f"the {name} alarmed the lost link {lost} times")
        if lost != 1:
            faults.append(f"the {name} alarmed the lost link {lost} times, not once")
    check_slave_summary(summaries(folder).get(slave, []), faults)
    return report(faults)


if __name__ == "__main__":
    sys.exit(main())

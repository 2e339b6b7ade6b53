#!/usr/bin/env python3
"""Walks every menu of the driver's and of the extended mode on the single locomotive, on both locomotives of a pair
and on both trains of a virtual coupling, plays the README's way from a cold start to a moving train, the menus that
the glossary explains beside it and the trips of its Trips table with kelvo-sim, and a few trips with faults, and
collects every Cyrillic word that they show: each row that a screen of a walk or of a trip shows (kelvo-sim --rows
prints every row the first time it shows), their messages and summaries, and of a trip with faults its report (the
texts that told the driver of each fault, as the screens and the cab unit showed them). It fails for each word that
the glossary of docs/hosts.md (the first column of its table under "## Glossary") does not hold. A text that a trip
expects on the screen passes without being printed: each phrase of it (Cyrillic words joined by a blank, a dot or a
hyphen, as "ВЕД.НЕ В АВ") must stand in that column whole, of every trip under trips/, played here or not. The last
word of an expected text may be cut ("Меню вед" stands for both menus' titles): it must begin a word there.

usage: check_glossary.py KELVO_SIM DEMO_ROOT SOURCE_DIR WORKDIR [PAGE [RUN...]]
  PAGE: the page whose glossary counts (default SOURCE_DIR/docs/hosts.md); RUN: only the runs of these names
"""
import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

WORD = re.compile(r"[\u0400-\u04FF]+")
# A phrase: Cyrillic words joined by one blank (a mark before it allowed), a dot or a hyphen.
PHRASE = re.compile(r"[\u0400-\u04FF]+(?:(?:[.,!]? |[.\-])[\u0400-\u04FF]+)*")
# A script's line that expects a text on the screen (or its going), for one system or both.
EXPECTED = re.compile(r'^\s*(?:[\w-]+:\s*)?expect\s+(?:gone\s+)?"([^"]*)"')
# The driving screen's state marks, "[А.р..Д]" at the start of its fifth row (a dot for each mark at rest): one
# letter each, side by side.
MARKS = re.compile(r"^\|\[(?=[^\]]*\.)([^\]]{4,9})\]")


# A row of the screen as kelvo-sim prints it ("screen", --rows): its 20 columns between bars.
ROW = re.compile(r"^\s*\|(.{20})\|\s*$")


def words_of(line):
    """The Cyrillic words of a printed line, with whether each is cut by the end of its screen row (a word that
    reaches the row's last column may go on beyond it, as "ПРОЙД. ТЕ" does)."""
    line = line.strip()
    row = ROW.match(line)
    marks = MARKS.match(line)
    start = marks.end() if marks else 0
    words = [(word, False) for word in WORD.findall(" ".join(marks.group(1)))] if marks else []
    for found in WORD.finditer(line, start):
        words.append((found.group(), row is not None and found.end() == row.end(1)))
    return words

sim, demo, source, work = sys.argv[1:5]
page = sys.argv[5] if len(sys.argv) > 5 else os.path.join(source, "docs", "hosts.md")
only = set(sys.argv[6:])
trips = os.path.join(source, "trips")
scripts = os.path.join(source, "tests", "apps", "scripts")
debug_ini = os.path.join(trips, "switches", "DEBUG.ini")


def home_with_debug(name):
    """A fresh copy of the demo whose data folder holds DEBUG.ini, for the trips that open the service menus."""
    root = os.path.join(work, name)
    shutil.rmtree(root, ignore_errors=True)
    shutil.copytree(demo, root, symlinks=True)
    home = os.path.join(root, "onboard", "kelvo")
    shutil.copy(debug_ini, os.path.join(home, "data"))
    return ["--home", home]


# Trips with faults whose reports show what the driver was told: the restore's notice after a power cut, the start
# files named damaged on the start screen (107), the start stopped on the route
# database's error and the control circuits' loss (40), and the cab unit's warnings of the cartridge, the speed
# sensor and the moving off (80). A seed gives the same report every time.
FAULT_SEEDS = (40, 80, 107)


def pair(role_a, dir_a, role_b, dir_b, *extra):
    return ["--system", role_a, "--add", f"{role_a}={trips}/{dir_a}/_param.swp", *extra[0],
            "--system", role_b, "--add", f"{role_b}={trips}/{dir_b}/_param.swp", *extra[1]]


def shown_rows_sim():
    """kelvo-sim with --rows, as a program of its own for the scripts that run it themselves."""
    wrapper = os.path.join(work, "kelvo-sim-rows")
    with open(wrapper, "w", encoding="utf-8") as out:
        out.write(f'#!/bin/sh\nexec "{os.path.abspath(sim)}" --rows "$@"\n')
    os.chmod(wrapper, 0o755)
    return wrapper


def runs():
    virtual = f"{trips}/virtual/virtrt.ini"
    leaders = ["--add", f"leader={virtual}"], ["--add", f"follower={virtual}"]
    rows = [sim, "--rows"]
    yield "walk", [*rows, f"{scripts}/glossary_walk.trip"]
    yield "walk-pair", [*rows, *pair("master", "pair/master", "slave", "pair/slave", [], []),
                        f"{scripts}/glossary_walk_pair.trip"]
    yield "walk-coupled", [*rows, *pair("leader", "virtual/leader", "follower", "virtual/follower", *leaders),
                           f"{scripts}/glossary_walk_coupled.trip"]
    yield "readme-way", [*rows, f"{scripts}/readme_way.trip"]
    yield "menus", [*rows, f"{scripts}/glossary_menus.trip"]
    yield "demo", [*rows, f"{trips}/demo.trip"]
    yield "route-file", [*rows, "--route", f"{trips}/demo_line.wd", f"{trips}/route-file.trip"]
    for name in ("limit", "temp-limit", "takeover", "schedule", "ground-link"):
        yield name, [*rows, f"{trips}/{name}.trip"]
    yield "red-signal", [*rows, *home_with_debug("red-signal"), f"{trips}/red-signal.trip"]
    yield "recorder", [*rows, *home_with_debug("recorder"), f"{trips}/recorder.trip"]
    yield "service", [*rows, *home_with_debug("service"), f"{trips}/service.trip"]
    yield "tail-unit", [*rows, *home_with_debug("tail-unit"), "--locomotive", "--tail-unit", "1234",
                        f"{trips}/tail-unit.trip"]
    masters = pair("master", "pair/master", "slave", "pair/slave", [], [])
    yield "pair", [*rows, *masters, f"{trips}/pair.trip"]
    yield "pair-drive", [*rows, *masters, f"{trips}/pair-drive.trip"]
    yield "distributed", [*rows, *pair("master", "pair/master", "slave", "pair/slave",
                                     ["--add", f"master={trips}/distributed/TrainRT.dat"], []),
                          "--train", f"{trips}/trains/6000t.dat", f"{trips}/distributed.trip"]
    yield "virtual-pair", [*rows, *pair("leader", "virtual/leader", "follower", "virtual/follower", *leaders),
                           f"{trips}/virtual-pair.trip"]
    yield "coupled", [*rows, *pair("leader", "virtual/leader", "follower", "virtual/follower",
                                 leaders[0] + ["--add", f"leader={debug_ini}"], leaders[1]),
                      f"{trips}/coupled.trip"]
    for seed in FAULT_SEEDS:
        yield f"faults-{seed}", [sim, "--faults", str(seed)]
    yield "route-transfer", [os.path.join(source, "tests", "apps", "host_pair_route.sh"), shown_rows_sim(), demo,
                             os.path.join(work, "route-transfer"), f"{trips}/pair", f"{source}/demo/route_line.txt",
                             scripts, "drive", f"{trips}/route-transfer.trip"]


def play(run):
    name, command = run
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=work)
    return name, done.returncode, done.stdout.decode("utf-8", "replace")


def glossary_column():
    """The first column of the glossary's table, a cell a line."""
    with open(page, encoding="utf-8") as lines:
        text = lines.read()
    section = text.split("\n## Glossary\n", 1)
    if len(section) < 2:
        sys.exit(f"{page} has no section \"## Glossary\"")
    return "\n".join(line.split("|")[1] for line in section[1].split("\n## ", 1)[0].splitlines()
                     if line.startswith("|"))


def trip_scripts():
    """Every trip under trips/, those that the runs here do not play as well."""
    for folder, _, names in sorted(os.walk(trips)):
        yield from (os.path.join(folder, name) for name in sorted(names) if name.endswith(".trip"))


def expected_phrases():
    """Each phrase of the texts that the trips expect on the screen, with whether its text ends there (the text may
    cut its last word), the script and its line."""
    for script in trip_scripts():
        with open(script, encoding="utf-8") as lines:
            for line in lines:
                expected = EXPECTED.match(line)
                if expected:
                    text = expected.group(1)
                    for found in PHRASE.finditer(text):
                        yield (found.group(), found.end() == len(text.rstrip()),
                               f"{os.path.relpath(script, source)}: {line.strip()}")


def holds_phrase(column, phrase, cut):
    after = "" if cut else r"(?![\u0400-\u04FF])"
    return re.search(rf"(?<![\u0400-\u04FF]){re.escape(phrase)}{after}", column) is not None


def main():
    os.makedirs(work, exist_ok=True)
    with ThreadPoolExecutor(max_workers=3) as pool:
        played = list(pool.map(play, [run for run in runs() if not only or run[0] in only]))
    for name, _, output in played:
        with open(os.path.join(work, name + ".out"), "w", encoding="utf-8") as out:
            out.write(output)
    column = glossary_column()
    known = set(WORD.findall(column))
    missing = {}
    failed = False
    for name, status, output in played:
        if status != 0:
            print(f"{name}: exit status {status}\n{output}")
            failed = True
        for line in output.splitlines():
            for word, cut in words_of(line):
                if word not in known and not (cut and any(k.startswith(word) for k in known)):
                    missing.setdefault(word, (name, line.strip()))
    unglossed = {}
    for phrase, cut, where in (expected_phrases() if not only else ()):
        if not holds_phrase(column, phrase, cut):
            unglossed.setdefault(phrase, where)
    for word, (name, line) in sorted(missing.items()):
        print(f"not in the glossary: \"{word}\" ({name}: {line})")
    for phrase, where in sorted(unglossed.items()):
        print(f"expected and not in the glossary: \"{phrase}\" ({where})")
    print(f"{len(played)} runs, {len(missing)} words and {len(unglossed)} expected texts missing from the glossary")
    return 1 if failed or missing or unglossed else 0


sys.exit(main())

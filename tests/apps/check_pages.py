#!/usr/bin/env python3
"""Runs each example of the pages whose output is the same at every run, and compares the output with what the page
shows, so that the pages stay true.

An example is marked by an HTML comment, which a reader of the page does not see, right before its block (an
indented or a fenced one; blank lines between them allowed):

    <!-- output: COMMAND -->            the block is what COMMAND prints (standard output and error together)
    <!-- output: COMMAND => FILE -->    the block is what FILE holds once COMMAND has run

COMMAND is a shell command line as the page's reader types it from the repository: `kelvo-sim` and
`build/release/kelvo-sim` are the kelvo-sim under test, `build/release/demo` its installed demo, and the rest of the
repository's paths lead to the source tree. Each example runs in a folder of its own, where what it writes stays.
Each line of the block must stand in the output, in the block's order (other lines may come between them), blanks at
the ends aside; a temporary home ("/tmp/kelvo-sim-9Bk5pN", in whatever folder the machine keeps its temporary files)
matches any other. The exit status of COMMAND does not count: a failed start is an example too.

usage: check_pages.py KELVO_SIM SOURCE_DIR WORKDIR [PAGE...]   (the pages: README.md and docs/*.md)
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys

MARK = re.compile(r"^<!--\s*output:\s*(.*?)\s*(?:=>\s*(\S+)\s*)?-->\s*$")
# A temporary home of kelvo-sim: "kelvo-sim-", the process id while it runs, six letters or digits.
TEMPORARY_HOME = re.compile(r"(?:/[^\s/]+)*/kelvo-sim-(?:\d+-)?[A-Za-z0-9]{6}(?![A-Za-z0-9])")
TIMEOUT = 600  # s of wall time for one example


class Example:
    def __init__(self, page, line, command, file, block):
        self.page, self.line, self.command, self.file, self.block = page, line, command, file, block

    def where(self):
        return f"{self.page}:{self.line}"


def block_after(lines, start):
    """The block that begins at the first line from `start` that is not blank: its lines without their indent."""
    i = start
    while i < len(lines) and not lines[i].strip():
        i += 1
    if i == len(lines):
        return None
    if lines[i].startswith("```"):
        end = i + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        return lines[i + 1:end]
    if not lines[i].startswith("    "):
        return None
    block = []
    while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
        block.append(lines[i][4:])
        i += 1
    while block and not block[-1].strip():
        block.pop()
    return block


def examples(source, page):
    text = (source / page).read_text(encoding="utf-8").splitlines()
    for number, line in enumerate(text, 1):
        mark = MARK.match(line)
        if mark:
            yield Example(page, number, mark.group(1), mark.group(2), block_after(text, number))


def normal(line):
    return TEMPORARY_HOME.sub("TEMPORARY/kelvo-sim-XXXXXX", line.strip())


def workplace(folder, sim, source):
    """A folder that reads as the repository with the build under test as build/release."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for entry in source.iterdir():
        if entry.name not in ("build", ".git"):
            (folder / entry.name).symlink_to(entry)
    (folder / "build").mkdir()
    (folder / "build" / "release").symlink_to(sim.parent)
    (folder / ".bin").mkdir()
    (folder / ".bin" / "kelvo-sim").symlink_to(sim)


def run(example, sim, source, folder):
    workplace(folder, sim, source)
    environment = dict(os.environ, PATH=f"{folder / '.bin'}{os.pathsep}{os.environ.get('PATH', '')}")
    done = subprocess.run(["sh", "-c", example.command], cwd=folder, env=environment, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=TIMEOUT)
    if example.file is None:
        return done.stdout.decode("utf-8", "replace")
    try:
        return (folder / example.file).read_text(encoding="utf-8", errors="replace")
    except OSError as error:
        return f"(cannot read {example.file}: {error.strerror})\n" + done.stdout.decode("utf-8", "replace")


def compare(block, output):
    """The first line of the block that does not stand in the output after the lines before it, or None."""
    shown = [normal(line) for line in output.splitlines()]
    at = 0
    for line in block:
        wanted = normal(line)
        if not wanted:
            continue
        while at < len(shown) and shown[at] != wanted:
            at += 1
        if at == len(shown):
            return line
        at += 1
    return None


def main():
    sim, source, work = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve(), \
        pathlib.Path(sys.argv[3]).resolve()
    pages = sys.argv[4:] or ["README.md"] + sorted(str(p.relative_to(source)) for p in (source / "docs").glob("*.md"))
    failed = 0
    count = 0
    for page in pages:
        for example in examples(source, page):
            count += 1
            if not example.block:
                print(f"{example.where()}: the mark is followed by no block")
                failed += 1
                continue
            output = run(example, sim, source, work / f"example-{count}")
            missing = compare(example.block, output)
            if missing is not None:
                failed += 1
                print(f"{example.where()}: {example.command}\n  the page shows: {missing.strip()}\n"
                      f"  not in what it {'wrote' if example.file else 'printed'}:")
                print("".join(f"    {line}\n" for line in output.splitlines()[:40]))
    print(f"{count} examples of {len(pages)} pages, {failed} not as shown")
    return 1 if failed or count == 0 else 0


sys.exit(main())

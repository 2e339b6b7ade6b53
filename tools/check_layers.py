#!/usr/bin/env python3
"""Keeps the layering of src/: a folder includes only the folders listed before it (or its own level), calls upwards
go through facades/, the include graph between folders has no cycle, and only platform/ touches the operating system.

The kernel's own calls upwards (the coordinate jump, the banner's language texts) also go through facades/: a kernel
source file may include a facade, a kernel header may not, so no header of the kernel ever reaches above it.

An `absent.cpp` held the answers of a subsystem that was not built yet; every subsystem is built now, and none may
come back."""
import re
import subprocess
import sys
from pathlib import Path

# Lowest first; folders on one line share a level.
LEVELS = [
    ["platform"],
    ["kernel"],
    ["facades"],
    ["canopen"],
    ["storage"],
    ["integrator"],
    ["sensors"],
    ["drivers"],
    ["condevs"],
    ["brake"],
    ["controller"],
    ["rt", "virtrt", "links"],
    ["groundlink", "recorder"],
    ["ui"],
    ["system"],
]
LEVEL = {folder: i for i, group in enumerate(LEVELS) for folder in group}

# The folders of src/ that may keep an absent.cpp: none, and none is ever added.
ABSENT_ALLOWED = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# What only the platform layer may use.
FORBIDDEN = [
    (re.compile(r"\bstd::(thread|jthread|mutex|recursive_mutex|timed_mutex|shared_mutex|condition_variable\w*)\b"),
     "a standard thread or lock"),
    (re.compile(r"\bstd::chrono::(steady_clock|system_clock|high_resolution_clock)\b"), "a standard clock"),
    (re.compile(r"\bstd::this_thread\b"), "std::this_thread"),
    (re.compile(r"(?<![\w:.])(sleep|usleep|nanosleep|rand|srand|clock_gettime|gettimeofday)\s*\("), "a C library clock, sleep or rand"),
    (re.compile(r"#\s*include\s*<(pthread\.h|unistd\.h|fcntl\.h|termios\.h|dlfcn\.h|sys/[^>]+|netinet/[^>]+|arpa/[^>]+|alsa/[^>]+|thread|mutex|shared_mutex|condition_variable|future)>"),
     "an operating-system or threading header"),
]


def tracked_sources():
    out = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "src"], capture_output=True, text=True,
                         check=True).stdout.split()
    return [Path(p) for p in out if p.endswith((".cpp", ".h"))]


def main():
    errors = []
    edges = {}
    for path in tracked_sources():
        if not path.exists():
            continue
        folder = path.parts[1]
        text = path.read_text(encoding="utf-8")
        if path.name == "absent.cpp" and (len(path.parts) != 3 or folder not in ABSENT_ALLOWED):
            errors.append(f"{path}: an absent.cpp is back; every subsystem is built, and none may have one")
        if folder not in LEVEL:
            errors.append(f"{path}: folder '{folder}' has no place in the layer list of tools/check_layers.py")
            continue
        for m in INCLUDE.finditer(text):
            target = m.group(1).split("/")[0]
            if target not in LEVEL or target == folder:
                continue
            line = text.count("\n", 0, m.start()) + 1
            if folder == "facades" and target not in ("kernel", "platform"):
                errors.append(f"{path}:{line}: a facade depends on kernel/ alone, not on {target}/")
            elif folder == "kernel" and target == "facades":
                if path.suffix == ".h":
                    errors.append(f"{path}:{line}: a kernel header includes facades/; only kernel sources may")
                continue  # declarations only: no edge of the folder graph
            elif LEVEL[target] > LEVEL[folder]:
                errors.append(f"{path}:{line}: {folder}/ includes {target}/ above it; call upwards through facades/")
            edges.setdefault(folder, set()).add(target)
        if folder != "platform":
            code = re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)
            code = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', code)
            for pattern, what in FORBIDDEN:
                for m in pattern.finditer(code):
                    line = code.count("\n", 0, m.start()) + 1
                    errors.append(f"{path}:{line}: {what} outside platform/: {m.group(0).strip()}")

    # No cycle between folders (folders of one level may include each other, but not in a circle).
    state = {}

    def visit(node, stack):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                errors.append("include cycle between folders: " + " -> ".join(stack[stack.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, stack + [nxt])
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])

    for e in errors:
        print(e)
    if errors:
        print(f"layering: {len(errors)} problem(s)")
        return 1
    print("layering: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

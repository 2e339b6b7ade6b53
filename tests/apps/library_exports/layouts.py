#!/usr/bin/env python3
"""Holds the classes a host meets to one table: their size, each field's offset and size, their virtual slots in order.

The table (layouts.txt) is the host author's; the library's layouts come from its own debug information (read by gdb)
and its virtual tables (the vtable symbols' relocations), the host's from an object compiled from its declarations.
Every class the table names must be found in both; a class not found is an error, never a match.

    layouts.py check TABLE OTHERWISE LIBRARY HOST_OBJECT      (run in the library's build folder)
"""
import json
import os
import re
import subprocess
import sys
import tempfile

# --- The table -------------------------------------------------------------------------------------------------------


def read_table(path):
    """class NAME SIZE, then `field NAME OFFSET SIZE` and `slots A; B; ...` lines (`|` starts a secondary table).

    A size of `?` leaves the size and the fields after those listed to the library (the host never makes one); a slot
    `= 0*N` is N pure slots that have no name a host knows."""
    classes, current = {}, None
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            word, _, rest = line.partition(" ")
            if word == "class":
                name, size = rest.rsplit(" ", 1)
                current = classes.setdefault(name, {"size": None if size == "?" else int(size), "fields": [],
                                                    "slots": []})
            elif current is None:
                raise SystemExit(f"{path}:{number}: a row before its class")
            elif word == "field":
                name, offset, size = rest.split()
                current["fields"].append([name, int(offset), int(size)])
            elif word == "slots":
                current["slots"] = [group_slots(group) for group in rest.split("|")]
            else:
                raise SystemExit(f"{path}:{number}: unknown row {word!r}")
    return classes


def group_slots(text):
    slots = []
    for slot in (s.strip() for s in text.split(";")):
        if slot.startswith("= 0*"):
            slots += ["= 0"] * int(slot[4:])
        elif slot:
            slots.append(normal_slot(slot))
    return slots


STRING = "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >"


def normal_slot(text):
    """A slot as `name(parameters)[ const]`, its class left out; a destructor is `~`; a pure slot ends in ` = 0`."""
    text = " ".join(text.replace(STRING, "std::string").split())
    for stream in ("ostream", "istream"):
        text = text.replace(f"std::basic_{stream}<char, std::char_traits<char> >", "std::" + stream)
    text = text.replace("non-virtual thunk to ", "").replace("virtual thunk to ", "")
    pure = text.endswith("= 0")
    text = text[:-3].strip() if pure else text
    depth, cut = 0, len(text)
    for i in range(len(text) - 1, -1, -1):  # the class is what precedes the name's last "::" outside brackets
        c = text[i]
        if c in ")>":
            depth += 1
        elif c in "(<":
            depth -= 1
        elif depth == 0 and text.startswith("::", i - 1) and i > 0:
            cut = i + 1
            break
    else:
        cut = 0
    text = text[cut:] if cut < len(text) else text
    if text.startswith("~"):
        text = "~"
    return text + (" = 0" if pure else "")


def read_otherwise(path):
    listed = {}
    with open(path, encoding="utf-8") as listing:
        for raw in listing:
            line = raw.split("#", 1)[0].strip()
            if line:
                name, _, reason = line.partition(" ")
                listed[name] = reason.strip()
    return listed


# --- Fields and sizes through gdb ------------------------------------------------------------------------------------

GDB_READER = r"""
import gdb, json
def flatten(t, base, out):
    for f in t.fields():
        if not hasattr(f, "bitpos"):
            continue
        at = base + f.bitpos // 8
        if f.is_base_class:
            flatten(f.type.strip_typedefs(), at, out)
        elif f.name and f.name.startswith("_vptr"):
            out.append(["_vptr", at, 8])
        else:
            out.append([f.name or "?", at, f.type.sizeof])
result = {}
for name in NAMES:
    try:
        t = gdb.lookup_type(name).strip_typedefs()
        if t.sizeof == 0 and not t.fields():
            raise gdb.error("incomplete")
        fields = []
        flatten(t, 0, fields)
        fields.sort(key=lambda f: f[1])
        result[name] = {"size": t.sizeof, "fields": fields}
    except (gdb.error, RuntimeError) as error:
        result[name] = {"error": str(error)}
print("LAYOUTS " + json.dumps(result))
"""


def gdb_layouts(binary, names, cwd):
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as script:
        script.write("NAMES = " + json.dumps(sorted(names)) + "\n" + GDB_READER)
    try:
        binary = os.path.abspath(binary)
        run = subprocess.run(["gdb", "-batch", "-nx", "-ex", "set debuginfod enabled off",
                              "-ex", "source " + script.name, binary],
                             cwd=cwd, capture_output=True, text=True, check=False)
    finally:
        os.unlink(script.name)
    missing = [line for line in (run.stdout + run.stderr).splitlines() if "DWO" in line or ".dwo" in line]
    if missing:
        raise SystemExit(f"gdb did not find the split debug information of {binary}:\n" + "\n".join(missing[:10]))
    for line in run.stdout.splitlines():
        if line.startswith("LAYOUTS "):
            return json.loads(line[len("LAYOUTS "):])
    raise SystemExit(f"gdb read nothing from {binary}:\n{run.stdout}\n{run.stderr}")


def with_this_builds_dwo(library, copy):
    """A copy of the library whose compile folders are "." (padded with slashes to keep every length).

    An object taken from the compiler cache records the folder that first compiled it; gdb would read that folder's
    split debug files, stale or missing. Run in this build's folder, the copy leads gdb to this build's files."""
    info = subprocess.run(["readelf", "--debug-dump=info", library], capture_output=True, text=True, check=True).stdout
    folders = set(re.findall(r"DW_AT_comp_dir\s*:.*?: (/\S*)$", info, re.M))
    split_files = set(re.findall(r"DW_AT_(?:GNU_)?dwo_name\s*:.*?: (\S+)$", info, re.M))
    missing = sorted(f for f in split_files if not os.path.exists(f))  # relative to this build's folder
    if missing:
        raise SystemExit(f"{len(missing)} of the library's {len(split_files)} split debug files are not in this build: "
                         + ", ".join(missing[:5]))
    subprocess.run(["objcopy", "--decompress-debug-sections", library, copy], check=True)  # the strings in place
    data = bytearray(open(copy, "rb").read())
    sections = subprocess.run(["readelf", "-SW", copy], capture_output=True, text=True, check=True).stdout
    spans = []
    for m in re.finditer(r"\]\s+(\.debug_str|\.debug_line_str)\s+\S+\s+\S+\s+([0-9a-f]+)\s+([0-9a-f]+)", sections):
        spans.append((int(m.group(2), 16), int(m.group(2), 16) + int(m.group(3), 16)))
    rewritten = 0
    for folder in folders:
        old = b"\0" + folder.encode() + b"\0"
        new = b"\0" + (b"." + b"/" * (len(folder) - 1)) + b"\0"
        for begin, end in spans:
            at = data.find(old, begin - 1, end)
            while at != -1:
                data[at:at + len(old)] = new
                rewritten += 1
                at = data.find(old, at + 1, end)
    if split_files and not rewritten:
        raise SystemExit(f"the compile folders of {library} were not found to point them at this build")
    with open(copy, "wb") as out:
        out.write(data)
    return len(folders)


# --- Virtual slots: the library's vtables ----------------------------------------------------------------------------


def demangle(symbols):
    run = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True, check=True)
    return run.stdout.splitlines()


def library_slots(library, names):
    symbols = subprocess.run(["readelf", "-sW", library], capture_output=True, text=True, check=True).stdout
    by_name, by_address = {}, {}
    for m in re.finditer(r"^\s*\d+:\s+([0-9a-f]+)\s+(\d+)\s+(\w+)\s+\w+\s+\w+\s+\S+\s+(\S+)$", symbols, re.M):
        address, size, kind, symbol = int(m.group(1), 16), int(m.group(2)), m.group(3), m.group(4)
        if kind == "OBJECT" and symbol.startswith("_ZTV"):
            by_name[symbol] = (address, size)
        elif kind in ("FUNC", "NOTYPE", "OBJECT") and "@" not in symbol:
            by_address.setdefault(address, symbol)
    relocations = {}
    text = subprocess.run(["readelf", "-rW", library], capture_output=True, text=True, check=True).stdout
    for m in re.finditer(r"^([0-9a-f]+)\s+[0-9a-f]+\s+(R_X86_64_\w+)\s+(.*)$", text, re.M):
        offset, kind, rest = int(m.group(1), 16), m.group(2), m.group(3).split()
        if kind == "R_X86_64_RELATIVE":
            relocations[offset] = by_address.get(int(rest[0], 16), "?")
        elif kind == "R_X86_64_64" and len(rest) >= 2:
            relocations[offset] = rest[1].split("@")[0]
    tables = dict(zip((d.removeprefix("vtable for ") for d in demangle(list(by_name))), by_name.values()))
    result = {}
    for name in names:
        if name not in tables:
            result[name] = None
            continue
        address, size = tables[name]
        entries = [relocations.get(address + i) for i in range(0, size, 8)]
        groups, current = [], None
        for i, entry in enumerate(entries):
            if entry and entry.startswith("_ZTI"):
                current = []
                groups.append(current)
            elif current is not None and entry is not None:
                current.append(entry)
            elif current is not None and i + 1 < len(entries) and not (entries[i + 1] or "").startswith("_ZTI"):
                current.append("?")
        flat = demangle([e for g in groups for e in g])
        slots, at = [], 0
        for group in groups:
            named = []
            for raw in flat[at:at + len(group)]:
                # an abstract class's table leaves its two destructor entries empty
                slot = "= 0" if raw == "__cxa_pure_virtual" else "~" if raw == "?" else normal_slot(raw)
                if not (slot == "~" and named and named[-1] == "~"):  # the complete and the deleting destructor
                    named.append(slot)
            at += len(group)
            slots.append(named)
        result[name] = slots
    return result


def deleting_destructors(library, names):
    """The classes of `names` whose deleting destructor is a defined dynamic symbol of the library. A pure destructor
    leaves its two entries of the class's own virtual table as empty as any two pure slots: only this symbol, which a
    class with a virtual destructor defines and one without it does not, tells the destructor from them."""
    nm = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True, check=True).stdout
    defined = {line.split()[-1] for line in nm.splitlines() if len(line.split()) >= 3}
    tables = [symbol for symbol in defined if symbol.startswith("_ZTV")]
    found = set()
    for symbol, name in zip(tables, demangle(tables)):
        mangled = symbol[len("_ZTV"):]
        nested = mangled[1:-1] if mangled.startswith("N") and mangled.endswith("E") else mangled
        name = name.removeprefix("vtable for ")
        if name in names and f"_ZN{nested}D0Ev" in defined:
            found.add(name)
    return found


# --- Virtual slots: the host's declarations --------------------------------------------------------------------------


def pure_declarations(obj):
    """(file index, line) of each declaration ending in `= 0` in the object's own sources: the compiler marks no
    virtual operation of its debug information as one without a body."""
    lines = subprocess.run(["readelf", "--debug-dump=line", obj], capture_output=True, text=True, check=True).stdout
    here = os.path.dirname(os.path.abspath(__file__))
    found = set()
    for index, name in re.findall(r"^\s+(\d+)\s+\d+\s+\(.*?\):\s+(\S+)$", lines, re.M):
        source = os.path.join(here, os.path.basename(name))
        if os.path.basename(name) != "declarations.h" or not os.path.exists(source):
            continue
        text = open(source, encoding="utf-8").read().splitlines()
        for number in range(1, len(text) + 1):
            declaration = " ".join(text[number - 1:number + 3]).split(";", 1)[0]
            if text[number - 1].lstrip().startswith("virtual") and re.search(r"=\s*0\s*$", declaration):
                found.add((index, str(number)))
    return found


def host_slots(obj, names):
    """Each class's virtual tables, from the debug information of an object compiled with -femit-class-debug-always:
    the primary one (its primary base's slots, then its own at the indices the compiler gave them), then those of its
    further bases in order, each with the slots the class overrides; a slot without a body ends in ` = 0`."""
    classes, by_offset = host_classes(debug_entries(obj), pure_declarations(obj))
    return {name: class_tables(classes[name], by_offset)[0] for name in names if name in classes}


def debug_entries(obj):
    """The object's debug entries in order: depth, offset, tag and attributes."""
    dump = subprocess.run(["readelf", "--debug-dump=info", "--wide", obj], capture_output=True, text=True,
                          check=True).stdout
    entry = re.compile(r"^\s*<(\d+)><([0-9a-f]+)>: Abbrev Number: \d+ \((\w+)\)")
    attribute = re.compile(r"^\s*<[0-9a-f]+>\s+(DW_AT_\w+)\s*:\s*(.*)$")
    dies = []
    for line in dump.splitlines():
        m = entry.match(line)
        if m:
            dies.append({"depth": int(m.group(1)), "at": int(m.group(2), 16), "tag": m.group(3)})
            continue
        m = attribute.match(line)
        if m and dies:
            value = re.sub(r"^\((\w+)\) ", "", m.group(2))  # readelf names the form first
            if value.startswith("(offset") or value.startswith("(indirect"):
                value = value.split("): ", 1)[1]
            dies[-1][m.group(1)] = value.strip()
    return dies


def host_classes(dies, pure_at):
    """Each class by its qualified name: its own slots by index, its bases with their offsets, the slots it
    declares (whether each has no body) and whether its destructor is virtual; and the classes by entry offset."""
    classes, by_offset, scopes = {}, {}, []
    for die in dies:
        while scopes and scopes[-1][0] >= die["depth"]:
            scopes.pop()
        if die["tag"] in ("DW_TAG_namespace", "DW_TAG_class_type", "DW_TAG_structure_type"):
            scope = "::".join([s[1] for s in scopes if s[1]] + [die.get("DW_AT_name", "")])
            scopes.append((die["depth"], die.get("DW_AT_name", ""), scope))
            if die["tag"] != "DW_TAG_namespace" and "DW_AT_declaration" not in die:
                record = classes.setdefault(scope, {"own": {}, "bases": [], "overrides": {}})
                by_offset[die["at"]] = record
            continue
        if not scopes or scopes[-1][2] not in classes:
            continue
        record = classes[scopes[-1][2]]
        if die["tag"] == "DW_TAG_inheritance":
            where = int(die.get("DW_AT_data_member_location", "0").split()[0], 0)
            record["bases"].append((where, int(re.search(r"0x([0-9a-f]+)", die["DW_AT_type"]).group(1), 16)))
        elif die["tag"] == "DW_TAG_subprogram" and die.get("DW_AT_name", "").startswith("~"):
            record["destructor"] = "DW_AT_virtuality" in die
        elif die["tag"] == "DW_TAG_subprogram" and "DW_AT_virtuality" in die:
            name = die.get("DW_AT_linkage_name")
            slot = normal_slot(demangle([name])[0] if name else die.get("DW_AT_name", "?") + "()")
            pure = ("pure" in die["DW_AT_virtuality"]
                    or (die.get("DW_AT_decl_file"), die.get("DW_AT_decl_line")) in pure_at)
            record["overrides"][slot] = pure
            if "DW_AT_vtable_elem_location" in die:
                index = int(re.search(r"DW_OP_constu: (\d+)", die["DW_AT_vtable_elem_location"]).group(1))
                record["own"][index] = slot + (" = 0" if pure else "")
    return classes, by_offset


def overridden(groups, record):
    """A base's tables as the class leaves them: each slot it declares takes its own body or none."""
    said = record["overrides"]

    def left(slot):
        name = slot.removesuffix(" = 0")
        return slot if name not in said else name + " = 0" if said[name] else name

    return [[left(slot) for slot in group] for group in groups]


def class_tables(record, by_offset, depth=0):
    """The class's tables as lists of slots, whether its destructor is virtual, and its primary slots by index."""
    bases = [(at, by_offset.get(base)) for at, base in record["bases"]] if depth < 20 else []
    dynamic = [(at, base, class_tables(base, by_offset, depth + 1)) for at, base in bases if base]
    dynamic = [(at, base, found) for at, base, found in dynamic if found[0] or found[1]]
    primary = next((d for d in dynamic if d[0] == 0), None)
    by_index, groups, virtual_destructor = {}, [], record.get("destructor", False)
    if primary:
        base_groups, base_destructor, base_index = primary[2]
        by_index = dict(base_index)
        groups = overridden(base_groups[1:], record)
        virtual_destructor = virtual_destructor or base_destructor
    by_index.update(record["own"])
    listed = [by_index.get(i, "?") for i in range(max(by_index) + 1)] if by_index else []
    if virtual_destructor:  # the compiler gives the destructor's two entries no index: they are the gap
        gap = next((i for i in range(len(listed)) if listed[i:i + 2] == ["?", "?"]), len(listed))
        listed[gap:gap + 2] = ["~"]
    for at, base, (base_groups, _, _) in dynamic:
        if primary is None or base is not primary[1]:
            groups += overridden(base_groups, record)
    return ([listed] + groups) if listed else groups, virtual_destructor, by_index


# --- The comparison --------------------------------------------------------------------------------------------------


def differences(name, want, layout, slots, exact=False):
    if layout is None or "error" in layout:
        return None
    said = []
    if want["size"] is not None and layout["size"] != want["size"]:
        said.append(f"{layout['size']} bytes, not {want['size']}")
    theirs = {(f[1], f[2]) for f in layout["fields"]}
    for field, offset, size in want["fields"]:
        if (offset, size) not in theirs:
            near = [f for f in layout["fields"] if f[0] == field]
            at = f" (at {near[0][1]}, {near[0][2]} bytes)" if near else ""
            said.append(f"no field of {size} bytes at {offset} for {field}{at}")
            break
    ours = {(f[1], f[2]) for f in want["fields"]}
    extra = [f for f in layout["fields"] if (f[1], f[2]) not in ours and want["size"] is not None]
    if extra and not any(s.startswith("no field") for s in said):
        said.append(f"a field {extra[0][0]} at {extra[0][1]} ({extra[0][2]} bytes) the table does not have")
    if want["slots"]:
        if slots is None:
            said.append("no virtual table")
        elif not same_slots(want["slots"], slots, exact):
            said.append(f"slots {show(slots)}, not {show(want['slots'])}")
    elif slots:
        said.append(f"slots {show(slots)} where the table has none")
    return said


def same_slots(want, have, exact=False):
    """The same tables; `exact` (a host's, whose slots are all named) also holds which slots have no body."""
    if exact:
        return want == have
    if len(want) != len(have) or any(len(a) != len(b) for a, b in zip(want, have)):
        return False
    for group_want, group_have in zip(want, have):
        for a, b in zip(group_want, group_have):
            if b == "= 0":  # a pure slot has no name in a virtual table: only that it is pure is seen
                if not a.endswith("= 0"):
                    return False
            elif a.removesuffix(" = 0") != b.removesuffix(" = 0"):
                return False
    return True


def show(slots):
    return " | ".join("; ".join(group) for group in slots)


def check(table_path, otherwise_path, library, host_object):
    table = read_table(table_path)
    listed = read_otherwise(otherwise_path)
    failures = [f"{name} is listed as laid out otherwise but is not in the table" for name in listed if name not in table]
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, os.path.basename(library))
        if with_this_builds_dwo(library, copy) == 0:
            raise SystemExit(f"{library} records no compile folder: it has no split debug information to read")
        library_layouts = gdb_layouts(copy, table, os.getcwd())  # the folder the library was built in
    host_layouts = gdb_layouts(host_object, table, os.path.dirname(os.path.abspath(host_object)))
    vtables = library_slots(library, table)
    deleting = deleting_destructors(library, table)
    declared = host_slots(host_object, table)
    for name, want in sorted(table.items()):
        layout = host_layouts.get(name)
        if layout is None or "error" in layout:
            failures.append(f"{name}: the host's debug information has no such class "
                            f"({(layout or {}).get('error', 'not read')})")
        # The host declares every table; nameless pure slots are not the host's to declare.
        # A pure destructor is the host's plain `~`: its purity is the library's way of making a class abstract.
        named = [["~" if slot == "~ = 0" else slot for slot in group if slot != "= 0"] for group in want["slots"]]
        host_said = differences(name, {**want, "slots": [g for g in named if g]}, host_layouts.get(name),
                                declared.get(name) or None, exact=True)
        if host_said:
            failures.append(f"{name}: the host declares it otherwise than the table: " + "; ".join(host_said))
        # In the library's own table a pure destructor is its two entries left empty, as any two pure slots.
        unnamed = [[e for slot in group for e in (["= 0", "= 0"] if slot == "~ = 0" else [slot])]
                   for group in want["slots"]]
        said = differences(name, {**want, "slots": unnamed}, library_layouts.get(name), vtables.get(name))
        if said is None:  # a class the library does not have under this name differs, and is never a match
            said = [f"the library has no class of this name ({library_layouts.get(name, {}).get('error', 'not read')})"]
        elif any("~ = 0" in group for group in want["slots"]) and name not in deleting:
            said.append("a pure destructor slot, but the library defines no deleting destructor of the class")
        if said and name not in listed:
            failures.append(f"{name}: the library lays it out otherwise: " + "; ".join(said))
        elif not said and name in listed:
            failures.append(f"{name}: the library now lays it out as the table does; its line must go")
        elif said:
            print(f"still otherwise: {name}: " + "; ".join(said))
    print(f"{len(table)} classes in the table, {len(listed)} listed as laid out otherwise")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "check":
        sys.exit(check(*sys.argv[2:]))
    sys.exit(__doc__)

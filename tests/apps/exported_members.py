#!/usr/bin/env python3
"""Every member of an exported class that a host can call links: the build is installed into a prefix of its own, the
installed headers are read by clang as one translation unit, and each member that a host may call of every class they
mark for export is looked up by its mangled name among the installed library's dynamic symbols. The member functions
and static data of the exported classes count (public and protected, nested classes included), the members of the
explicit instantiations of an exported class template (but those whose requires-clause the instantiation's arguments
do not satisfy: they are never instantiated), and the plain functions the headers mark for export. Not counted: what
the host's compiler makes itself (implicit members, copy and move operations, comparisons and non-virtual destructors
defaulted where they are declared, which a host declaring the class anew gets the same way), deleted and pure virtual
functions, templates, constexpr and inline data. Beside them the test counts the other functions that the installed
headers declare outside the library's exports and that the library does not export: a host cannot call those.

usage: exported_members.py BUILD_DIR CLANGXX [--counts]
       exported_members.py --installed INCLUDE_DIR LIBRARY CLANGXX     (a tree installed already)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

FILE_LINE = re.compile(r'^\s*"file": "(.*)",?$')
FUNCTIONS = {"CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl", "FunctionDecl"}
EXPRESSION = re.compile(r"(Expr|Literal|Operator)$")


def install(build, prefix):
    log = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
    if log.returncode != 0:
        sys.exit(log.stdout + log.stderr)
    for root, _, files in os.walk(prefix):
        if "libkelvo.so" in files:
            return os.path.join(root, "libkelvo.so")
    sys.exit("no libkelvo.so in the installed tree")


def all_headers(include):
    """A translation unit of every installed header."""
    headers = sorted(os.path.relpath(os.path.join(root, name), include)
                     for root, _, files in os.walk(include) for name in files if name.endswith(".h"))
    if not headers:
        sys.exit("no header in the installed tree")
    # The dump tells an attribute's kind, not its visibility: KELVO_LOCAL, the one hidden mark, is read as an
    # annotation of its own.
    return ('#include "kelvo/api.h"\n#undef KELVO_LOCAL\n#define KELVO_LOCAL __attribute__((annotate("local")))\n'
            + "".join(f'#include "{header}"\n' for header in headers)), len(headers)


def dump_ast(clangxx, include, folder):
    text, headers = all_headers(include)
    unit = os.path.join(folder, "all_headers.cpp")
    with open(unit, "w") as out:
        out.write(text)
    dump = os.path.join(folder, "ast.json")
    with open(dump, "w") as out:
        run = subprocess.run([clangxx, "-std=c++20", "-I", include, "-Xclang", "-ast-dump=json", "-fsyntax-only",
                              unit], stdout=out, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.exit("clang cannot read the installed headers:\n" + run.stderr)
    return dump, headers


def own_top_level_decls(dump, include):
    """The top-level declarations of the dump that come from the installed headers. The dump is too large to read
    whole (the standard library's declarations make nearly all of it); it is cut at the translation unit's items,
    whose lines begin with four blanks, and a location names its file only where the file changes, so the file in
    force is followed through every item, read or not."""
    current, previous = None, ""
    chunk, own = [], False
    with open(dump) as lines:
        for line in lines:
            if line.rstrip() == "    {":
                chunk, own = [line], None
                previous = line
                continue
            if chunk:
                if own is not False:
                    chunk.append(line)
                match = FILE_LINE.match(line)
                if match and '"includedFrom"' not in previous:
                    if own is None:
                        own = match.group(1).startswith(include)
                    current = match.group(1)
                elif own is None and line.strip().startswith('"range"'):
                    own = current is not None and current.startswith(include)
                if line.rstrip() in ("    }", "    },"):
                    if own:
                        yield json.loads("".join(chunk).rstrip().rstrip(","))
                    chunk = []
            previous = line


def exported(node):
    return any(a.get("kind") == "VisibilityAttr" for a in node.get("inner", []))


def hidden(node):
    return any(a.get("kind") == "AnnotateAttr" for a in node.get("inner", []))


def host_made(node):
    """Made by the host's compiler where it is used, so nothing for the library to export."""
    if node.get("isImplicit") or node.get("explicitlyDeleted") or node.get("pure"):
        return True
    if node.get("explicitlyDefaulted") == "default":
        kind = node["kind"]
        if kind == "CXXMethodDecl" or (kind == "CXXDestructorDecl" and not node.get("virtual")):
            return True  # copy and move assignment, a destructor without a slot
        if kind == "FunctionDecl":
            return True  # a defaulted comparison, which the declaration alone defines
        if kind == "CXXConstructorDecl" and re.search(r"\(const [^,]*&\)|\([^,]*&&\)", node["type"]["qualType"]):
            return True  # copy and move construction
    return False


class Record:
    """A class of the installed headers: whether it is marked for export, the classes nested in it, and the members a
    host may reach (public and protected)."""

    def __init__(self, name, marked):
        self.name, self.marked = name, marked
        self.functions, self.data, self.nested = [], [], []
        self.constrained = []  # members with a requires-clause, instantiated only where it is satisfied


def walk(node, scope, records, functions, templates):
    """Collects the classes (by qualified name) and the functions outside classes of a declaration; `templates` tells
    of each class template (by qualified name) whether it is marked for export."""
    kind = node.get("kind")
    if kind == "NamespaceDecl":
        for child in node.get("inner", []):
            walk(child, scope + [node.get("name", "(anonymous)")], records, functions, templates)
    elif kind == "LinkageSpecDecl":
        for child in node.get("inner", []):
            walk(child, scope, records, functions, templates)
    elif kind == "CXXRecordDecl" and node.get("completeDefinition") and not node.get("isImplicit"):
        record_members(node, scope, records)
    elif kind == "ClassTemplateDecl":
        pattern = [c for c in node.get("inner", []) if c.get("kind") == "CXXRecordDecl"]
        templates["::".join(scope + [node["name"]])] = any(exported(p) for p in pattern)
    elif kind == "ClassTemplateSpecializationDecl" and node.get("completeDefinition"):
        # At namespace scope, an explicit instantiation (or specialization): exported with its template or by its own
        # mark. Implicit instantiations are listed under their template alone.
        name = "::".join(scope + [node["name"]])
        record = record_members(node, scope, records, node["name"] + template_arguments(node))
        records[record].marked = records[record].marked or templates.get(name, False)
    elif kind == "FunctionDecl" and "mangledName" in node and node.get("storageClass") != "static":
        functions.append(("::".join(scope + [node["name"]]), node))


def template_arguments(node):
    """The arguments of a specialization as C++ writes them, e.g. `<storage::CSvetofor>`."""
    arguments = []
    for child in node.get("inner", []):
        if child.get("kind") == "TemplateArgument":
            if "type" not in child and "value" not in child:
                sys.exit(f"a template argument of {node['name']} that is neither a type nor a value: {child}")
            arguments.append(child["type"]["qualType"] if "type" in child else str(child["value"]))
    return "<" + ", ".join(arguments) + ">"


def constrained(node):
    """Whether a member has a requires-clause: an expression beside its parameters and body."""
    return any(EXPRESSION.search(child.get("kind", "")) for child in node.get("inner", []))


def record_members(node, scope, records, own_name=None):
    own_name = own_name or node.get("name", "(anonymous)")
    name = "::".join(scope + [own_name])
    record = records.setdefault(name, Record(name, exported(node)))
    access = "public" if node.get("tagUsed") in ("struct", "union") else "private"
    for child in node.get("inner", []):
        kind = child.get("kind")
        if kind == "AccessSpecDecl":
            access = child["access"]
        elif kind == "FriendDecl":  # a friend function is the class's interface whatever section declares it
            record.functions += [f for f in child.get("inner", []) if f.get("kind") == "FunctionDecl"
                                 and "mangledName" in f and not host_made(f)]
        elif access == "private" or child.get("isImplicit"):
            continue
        elif kind == "CXXRecordDecl" and child.get("completeDefinition"):
            record.nested.append(record_members(child, scope + [own_name], records))
        elif kind in FUNCTIONS and "mangledName" in child and not host_made(child):
            if constrained(child) and access != "public":
                sys.exit(f"{name}::{child['name']} is not public: cannot tell whether its requires-clause holds")
            (record.constrained if constrained(child) else record.functions).append(child)
        elif kind == "VarDecl" and child.get("storageClass") == "static" and "mangledName" in child:
            if not child.get("constexpr") and not child.get("inline"):
                record.data.append(child)
    return name


RECORD_IN_TYPE = re.compile(r"[A-Za-z_][A-Za-z0-9_:]*")


def records_crossing(function, records):
    """The classes that an exported function takes or returns (by value, reference or pointer)."""
    return {word for word in RECORD_IN_TYPE.findall(function["type"]["qualType"]) if word in records}


def host_reachable(records, functions):
    """The mangled names of (the members a host may call of the exported classes, the exported functions outside
    classes, the other functions), and the number of exported classes."""
    exported_functions = [node for _, node in functions if exported(node) and not hidden(node)]
    chosen = {name for name, record in records.items() if record.marked}
    for node in exported_functions:
        chosen |= records_crossing(node, records)
    pending = list(chosen)
    while pending:  # a class nested in an exported one is exported with it
        for nested in records[pending.pop()].nested:
            if nested not in chosen:
                chosen.add(nested)
                pending.append(nested)
    plain, must, others = {node["mangledName"] for node in exported_functions}, [], []
    for name, record in records.items():
        for node in record.functions:
            if hidden(node):
                others.append(node["mangledName"])  # kept inside the library on purpose
            elif name in chosen or exported(node):
                # A body in the header does not make it the host's own: a host that declares the class from its
                # documentation calls the member in the library.
                must.append(node["mangledName"])
            elif not node.get("inline") and not node.get("constexpr"):
                others.append(node["mangledName"])
        if name in chosen:
            must += [node["mangledName"] for node in record.data]
    for _, node in functions:
        if not exported(node) and not node.get("inline") and not node.get("constexpr") and not host_made(node):
            others.append(node["mangledName"])
    return set(must), plain, set(others), len(chosen)


def member_pointer(function_type, owner, static):
    """`void (C::*)(int) const` of `void (int) const`: the pointer's mark goes before the last top-level parameter
    list."""
    depth, end = 0, None
    for at in range(len(function_type) - 1, -1, -1):
        if function_type[at] == ")":
            end = at if end is None and depth == 0 else end
            depth += 1
        elif function_type[at] == "(":
            depth -= 1
            if depth == 0 and end is not None:
                return function_type[:at] + ("(*)" if static else f"({owner}::*)") + function_type[at:]
    sys.exit(f"no parameter list in the type {function_type!r}")


def keep_satisfied(clangxx, include, folder, records):
    """Moves each member with a requires-clause that its class satisfies among the class's functions; the others are
    never instantiated. The compiler decides: a probe takes each one's address with its exact type, which it can only
    where the clause holds, and a probe that can is told by its failed assertion. The pointer's type is also named
    outside the probe, so that a type the probe could not read stops the test instead of passing for a clause that
    does not hold."""
    asks = [(record, node) for record in records.values() for node in record.constrained]
    if not asks:
        return
    text, _ = all_headers(include)
    for number, (record, node) in enumerate(asks):
        if node["kind"] not in ("CXXMethodDecl", "CXXConversionDecl"):
            sys.exit(f"no address to take of {record.name}::{node['name']}: cannot tell whether its clause holds")
        static = node.get("storageClass") == "static"
        pointer = member_pointer(node["type"]["qualType"], "C", static)
        text += (f"using pointer_{number} = {member_pointer(node['type']['qualType'], record.name, static)};\n"
                 f"template <class C> constexpr bool satisfied_{number} = "
                 f"requires {{ static_cast<{pointer}>(&C::{node['name']}); }};\n"
                 f'static_assert(!satisfied_{number}<{record.name}>, "satisfied {number}");\n')
    unit = os.path.join(folder, "constraints.cpp")
    with open(unit, "w") as out:
        out.write(text)
    run = subprocess.run([clangxx, "-std=c++20", "-I", include, "-fsyntax-only", "-ferror-limit=0", unit],
                         capture_output=True, text=True)
    errors = [line for line in run.stderr.splitlines() if "error:" in line]
    told = [re.search(r"static assertion failed.*: satisfied (\d+)$", line) for line in errors]
    held = {int(m.group(1)) for m in told if m}
    if len(held) != len(errors):
        sys.exit("the requires-clauses could not be weighed:\n" + run.stderr)
    for number, (record, node) in enumerate(asks):
        if number in held:
            record.functions.append(node)


def dynamic_symbols(library):
    nm = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True, check=True)
    return {line.split()[-1] for line in nm.stdout.splitlines() if len(line.split()) >= 3}


def demangled(names):
    run = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
    return run.stdout.splitlines()


def main():
    installed = sys.argv[1:2] == ["--installed"]
    counts_only = not installed and sys.argv[3:] == ["--counts"]
    if len(sys.argv) != (5 if installed else 3 + counts_only):
        sys.exit(__doc__)
    clangxx = sys.argv[4] if installed else sys.argv[2]
    if not shutil.which(clangxx):
        print(f"skipped: no clang++ to read the installed headers ({clangxx or 'none found'})")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        if installed:
            include, library = os.path.abspath(sys.argv[2]), sys.argv[3]
        else:
            prefix = os.path.join(folder, "prefix")
            library = install(sys.argv[1], prefix)
            include = os.path.join(prefix, "include")
        dump, headers = dump_ast(clangxx, include, folder)
        records, functions, templates = {}, [], {}
        for decl in own_top_level_decls(dump, include):
            walk(decl, [], records, functions, templates)
        keep_satisfied(clangxx, include, folder, records)
        symbols = dynamic_symbols(library)
    members, plain, others, classes = host_reachable(records, functions)
    missing = sorted(demangled([mangled for mangled in members | plain if mangled not in symbols]))
    unlinked_others = sorted(demangled([mangled for mangled in others if mangled not in symbols]))
    linked = sum(mangled in symbols for mangled in members)
    print(f"{headers} installed headers: {len(members)} members of {classes} exported classes, {linked} of them link; "
          f"{len(plain)} exported functions outside classes, {sum(m in symbols for m in plain)} of them link; "
          f"{len(unlinked_others)} other functions declared there are not exported")
    if counts_only:
        for name in unlinked_others:
            print("not exported:", name)
    for name in missing:
        print("does not link:", name)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The two checks of what a host meets, each run on a small library built here whose fault it must find.

    checker_cases.py pure-destructor CXX      the layout table test: a pure destructor slot the library lacks
    checker_cases.py instantiations CXX CLANGXX
                                              the member test: the members of an exported explicit instantiation
                                              that do not link, one of them constrained by a requires-clause that
                                              holds, beside one whose clause is not satisfied, which it leaves out
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "checker_fixtures")


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    print(done.stdout + done.stderr, end="")
    return done


def build(command, cwd):
    if run(command, cwd).returncode != 0:
        sys.exit("the fixture does not build: " + " ".join(command))


def expect(done, status, lines, prefix):
    """The check's status and exactly the given lines of those beginning with `prefix`."""
    said = sorted(line for line in done.stdout.splitlines() if line.startswith(prefix))
    if done.returncode != status or said != sorted(lines):
        print(f"expected status {status} and {lines}, got status {done.returncode} and {said}")
        return 1
    return 0


def pure_destructor(cxx):
    with tempfile.TemporaryDirectory() as folder:
        # Compiled in the folder, so that the split debug file is found from it as from a build folder.
        shutil.copy(os.path.join(FIXTURES, "pure_destructor_library.cpp"), folder)
        build([cxx, "-std=c++20", "-fPIC", "-g", "-gsplit-dwarf", "-c", "pure_destructor_library.cpp", "-o",
               "library.o"], folder)
        build([cxx, "-shared", "library.o", "-o", "libfixture.so"], folder)
        build([cxx, "-std=c++20", "-g", "-gno-split-dwarf", "-femit-class-debug-always",
               "-fno-eliminate-unused-debug-types", "-c", os.path.join(FIXTURES, "pure_destructor_host.cpp"), "-o",
               "host.o"], folder)
        open(os.path.join(folder, "otherwise.txt"), "w").close()
        done = run([sys.executable, os.path.join(HERE, "layouts.py"), "check",
                    os.path.join(FIXTURES, "pure_destructor.txt"), "otherwise.txt", "libfixture.so", "host.o"], folder)
    return expect(done, 1, ["FAIL TwoPureOperations: the library lays it out otherwise: a pure destructor slot, but "
                            "the library defines no deleting destructor of the class"], "FAIL ")


def instantiations(cxx, clangxx):
    headers = os.path.join(FIXTURES, "member_headers")
    with tempfile.TemporaryDirectory() as folder:
        build([cxx, "-std=c++20", "-fPIC", "-shared", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-I",
               headers, os.path.join(FIXTURES, "member_library.cpp"), "-o", "libkelvo.so"], folder)
        done = run([sys.executable, os.path.join(os.path.dirname(HERE), "exported_members.py"), "--installed",
                    headers, os.path.join(folder, "libkelvo.so"), clangxx], folder)
    if done.returncode == 77:
        return 77
    return expect(done, 1, ["does not link: storage::CSpotSet<storage::CPlain>::size() const",
                            "does not link: storage::CSpotSet<storage::CSpecial>::special() const"], "does not link:")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "pure-destructor":
        sys.exit(pure_destructor(sys.argv[2]))
    if len(sys.argv) == 4 and sys.argv[1] == "instantiations":
        sys.exit(instantiations(sys.argv[2], sys.argv[3]))
    sys.exit(__doc__)

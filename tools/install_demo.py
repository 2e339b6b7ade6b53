#!/usr/bin/env python3
"""Installs the demo of demo/ into a build tree, in the form the system's relative paths expect.

    ROOT/onboard/kelvo/bin      the working directory: logs, journals, the restart record
    ROOT/onboard/kelvo/data     settings, switch files, route database (every other folder of demo/ goes beside it)
    ROOT/onboard/kelvo/langs    language tables, converted from UTF-8 (as kept in the repository) to code page 1251
    ROOT/onboard/kelvo/data/sound  the voice of the sound messages, spoken by espeak-ng from tools/sound_phrases.txt
                                (without espeak-ng there is none, and the messages are silent)
    ROOT/tovuicts               object dictionaries of the CAN units, three levels above bin

Files already in ROOT that demo/ does not hold (what the system wrote) stay.

usage: install_demo.py DEMO_DIR ROOT
"""
import pathlib
import shutil
import subprocess
import sys

HOME = pathlib.Path("onboard") / "kelvo"
DICTIONARIES = "tovuicts"


def install(source: pathlib.Path, target: pathlib.Path) -> None:
    if target.suffix.lower() == ".txt" and target.parent.name == "langs":
        text = source.read_text(encoding="utf-8")
        target.write_bytes(text.encode("cp1251"))
    else:
        shutil.copyfile(source, target)


PHRASES = pathlib.Path(__file__).with_name("sound_phrases.txt")


def speak_sounds(folder: pathlib.Path) -> None:
    """Speaks each phrase into <code>.wav once; a file newer than the phrase table stays."""
    espeak = shutil.which("espeak-ng")
    if espeak is None:
        print("install_demo: no espeak-ng, the sound messages stay silent", file=sys.stderr)
        return
    folder.mkdir(parents=True, exist_ok=True)
    table_time = PHRASES.stat().st_mtime
    for line in PHRASES.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        code, phrase = line.split("\t", 1)
        target = folder / f"{int(code)}.wav"
        if target.exists() and target.stat().st_mtime >= table_time:
            continue
        subprocess.run([espeak, "-v", "ru", "-w", str(target), phrase], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    demo, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    home = root / HOME
    for folder in ("bin", "data", "langs"):
        (home / folder).mkdir(parents=True, exist_ok=True)
    (root / DICTIONARIES).mkdir(parents=True, exist_ok=True)
    if demo.is_dir():
        for source in sorted(demo.rglob("*")):
            relative = source.relative_to(demo)
            base = root if relative.parts[0] == DICTIONARIES else home
            target = base / relative
            if source.is_dir():
                target.mkdir(parents=True, exist_ok=True)
            else:
                target.parent.mkdir(parents=True, exist_ok=True)
                try:
                    install(source, target)
                except UnicodeError as error:
                    print(f"install_demo: {source}: {error}", file=sys.stderr)
                    return 1
    speak_sounds(home / "data" / "sound")
    return 0


if __name__ == "__main__":
    sys.exit(main())

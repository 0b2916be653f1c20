#!/usr/bin/env python3
"""Checks that every include in src/ follows the layers: a file includes only
from its own folder and from the folders below it, below session/ nothing
includes Qt, and session/ uses Qt Core only. Prints each breach and exits 1
if there is one."""
import pathlib
import re
import sys

# Lower rank first; folders of one rank may use each other.
RANK = {"base": 0, "playlist": 1, "media": 1, "lyrics": 1, "storage": 1, "player": 2, "session": 3, "ui": 4, "app": 5}
# What session/ may take from Qt: objects, timers, threads and byte strings.
QT_CORE = {"QObject", "QTimer", "QThreadPool", "QByteArray", "QString", "QMetaObject", "QPointer"}
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]*)(?:/[^>]*)?>")

src = pathlib.Path(__file__).resolve().parent.parent / "src"
breaches = []
for path in sorted(src.rglob("*")):
    if path.suffix not in {".h", ".cpp"}:
        continue
    folder = path.relative_to(src).parts[0]
    if folder not in RANK:
        breaches.append(f"{path.relative_to(src)}: folder {folder}/ is not a layer")
        continue
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        where = f"{path.relative_to(src)}:{number}"
        if m := PROJECT_INCLUDE.match(line):
            target = m.group(1).split("/")[0]
            if target not in RANK:
                breaches.append(f"{where}: includes {m.group(1)} from outside the layers")
            elif target != folder and RANK[target] >= RANK[folder]:
                if not (RANK[target] == RANK[folder] == 1):
                    breaches.append(f"{where}: {folder}/ includes {m.group(1)} from a layer above or beside it")
        elif (m := SYSTEM_INCLUDE.match(line)) and RANK[folder] < RANK["session"]:
            breaches.append(f"{where}: {folder}/ includes Qt ({m.group(1)})")
        elif m and folder == "session" and m.group(1) not in QT_CORE:
            breaches.append(f"{where}: session/ includes Qt beyond Qt Core ({m.group(1)})")

for breach in breaches:
    print(breach)
sys.exit(1 if breaches else 0)

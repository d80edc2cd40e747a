#!/usr/bin/python3
"""Processor time of compiling test programs' sources batched and one by one.

    scripts/unity-compile-time.py BUILD_DIR TARGET...

BUILD_DIR is a unity build configured with -DKOVA_CCACHE=OFF
-DCMAKE_EXPORT_COMPILE_COMMANDS=ON (docs/ci.md), its precompiled test
headers built. For each unity file of the TARGETs, the exported compile
command is run once for the unity file and once for each source it
includes, output to /dev/null; the user + system time of the finished
compilers is printed for both ways, ROUNDS times (default 2), alternately."""
import json
import os
import re
import resource
import shlex
import subprocess
import sys


def commands(build, targets):
    unity, single = [], []
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    for entry in entries:
        target = re.search(r"-o (\S+)\.dir/", entry["command"]).group(1)
        if "Unity" not in entry["file"] or not any(target.endswith("/" + t) for t in targets):
            continue
        args = shlex.split(entry["command"])
        args[args.index("-o") + 1] = "/dev/null"
        unity.append((entry["directory"], args))
        with open(entry["file"]) as f:
            for source in re.findall(r'#include "([^"]+)"', f.read()):
                single.append((entry["directory"], args[:-1] + [source]))
    return unity, single


def processor_seconds(compiles):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    for directory, args in compiles:
        subprocess.run(args, cwd=directory, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime


def main():
    unity, single = commands(sys.argv[1], sys.argv[2:])
    for _ in range(int(os.environ.get("ROUNDS", "2"))):
        one_by_one = processor_seconds(single)
        batched = processor_seconds(unity)
        print(f"one by one {one_by_one:.1f} s ({len(single)} files), "
              f"unity {batched:.1f} s ({len(unity)} files)", flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Fails if a lower layer of the kit includes a file of a higher one.

The compiled-model records stand on nothing of the kit but themselves and
common/; the compiler includes nothing from src/ or runtime/; the cluster
program includes nothing from runtime/ or compiler/ but the records.
   check_include_layers.py SOURCE_DIR
"""
import os
import re
import sys

RECORDS = 'compiler/backends/records/'
# (files under, folders they may include from, folders they may not)
RULES = [
    (RECORDS, [RECORDS, 'common/'], None),
    ('compiler/', None, ['src/', 'runtime/']),
    ('src/cluster_arm/', None, ['runtime/', 'compiler/']),
]
SOURCES = ('.h', '.hpp', '.cpp', '.cc')
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def kit_files(root):
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith(('build', '.'))]
        for name in names:
            if name.endswith(SOURCES):
                yield os.path.relpath(os.path.join(folder, name), root)


def rule_of(path):
    for under, only, never in RULES:
        if path.startswith(under):
            return only, never
    return None


def allowed(target, only, never):
    if only is not None:
        return target.startswith(tuple(only))
    return target.startswith(RECORDS) or not target.startswith(tuple(never))


def main(root):
    files = sorted(kit_files(root))
    by_suffix = {}
    for path in files:
        parts = path.split('/')
        for i in range(len(parts)):
            by_suffix.setdefault('/'.join(parts[i:]), []).append(path)
    checked = 0
    faults = []
    for path in files:
        rule = rule_of(path)
        if rule is None:
            continue
        with open(os.path.join(root, path), errors='replace') as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
                # Beside the including file first, then any kit file the name
                # ends; none: the standard library or a package.
                targets = [beside] if beside in files else by_suffix.get(name, [])
                if not targets:
                    continue
                checked += 1
                if not any(allowed(t, *rule) for t in targets):
                    faults.append(f'{path}:{number}: includes {name} ({", ".join(targets)})')
    for fault in faults:
        print(fault)
    print(f'{checked} includes of kit files checked, {len(faults)} from a lower layer up')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))

#!/usr/bin/python3
"""Fails if a Markdown file of the kit names a file or folder that is not there.

Checked: relative link targets, and every word in inline backticks that looks
like a path (it holds a '/' or ends in a suffix of the kit's files). A word
is found beside the Markdown file, from the top of the kit, or (for include
paths and bare file names such as `kova/rpc.h` or `work_split.h`) as the end
of some path of the kit. A word that starts with a folder standing beside
the Markdown file, or with a folder at the top of the kit, is read from
there only, so `src/board_types.cpp` in runtime/api/README.md is not taken
for common/src/board_types.cpp. Globs (`src/qb5590_*.cpp`) and
braces (`board_types.{h,cpp}`) must match at least one path. Left out: build
outputs (`build/...`), absolute paths, placeholders (`convert_<kind>.cpp`),
assignments (`LD_LIBRARY_PATH=...`) and fenced or indented code.
   check_doc_paths.py SOURCE_DIR
"""
import fnmatch
import os
import re
import sys

SUFFIXES = ('.h', '.hpp', '.c', '.cpp', '.cc', '.py', '.sh', '.md', '.txt', '.cmake', '.json',
            '.map', '.mjs', '.onnx', '.cfg', '.xml', '.ui', '.qrc', '.yml', '.in')
# Inline code may run on to the next line, never past a blank one.
INLINE_CODE = re.compile(r'(?<!`)`((?:[^`\n]|\n(?!\s*\n))+)`(?!`)')
LINK = re.compile(r'\]\(([^)\s]+)\)')


def kit_paths(root):
    """Every file and folder of the kit, relative to root."""
    files, folders = set(), set()
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [s for s in subfolders if not s.startswith('build') and s != '.git']
        relative = os.path.relpath(folder, root)
        if relative != '.':
            folders.add(relative)
        for name in names:
            files.add(os.path.normpath(os.path.join(relative, name)))
    return files, folders


def markdown_text(path):
    """The file's text with fenced and indented code blocks blanked out,
    its lines where they were."""
    kept, fenced, after_blank = [], False, True
    with open(path, encoding='utf-8') as markdown:
        for line in markdown:
            fence = line.lstrip().startswith('```')
            indented = line.startswith(('    ', '\t')) and after_blank and not kept_is_list(kept)
            code = fence or fenced or indented
            kept.append('\n' if code else line)
            if fence:
                fenced = not fenced
            after_blank = line.strip() == '' or (indented and after_blank)
    return ''.join(kept)


def kept_is_list(kept):
    """An indented line continues a list item rather than opening a code block."""
    for line in reversed(kept):
        if line.strip():
            return bool(re.match(r'\s*([-*+]|\d+\.)\s', line))
    return False


def expand_braces(word):
    match = re.search(r'\{([^{}]*)\}', word)
    if not match:
        return [word]
    return [expanded for choice in match.group(1).split(',')
            for expanded in expand_braces(word[:match.start()] + choice + word[match.end():])]


def looks_like_path(word):
    source_glob = re.fullmatch(r'[a-z0-9_]+\.\*', word)  # `pooling.*`, not `Suite.*`
    if '/' not in word and not word.endswith(SUFFIXES) and not source_glob:
        return False
    if word.startswith(('/', '~', '-')) or '://' in word:
        return False
    if '/' not in word and word.startswith('.'):
        return False  # a suffix alone: `.xml`, `.weights`
    if any(c in word for c in '<>=$@:') or re.match(r'build(-[^/]*)?/', word):
        return False
    # Alternatives and ratios such as `Add/Sub`, `N/A`, `H/W`: no part of
    # them is a file name or a lower-case folder.
    parts = [p for p in word.split('/') if p]
    return bool(parts) and (word.endswith(SUFFIXES) or source_glob or word.endswith('/') or
                            any(p.islower() or '_' in p or p.startswith('.') for p in parts))


class Kit:
    def __init__(self, root):
        self.files, self.folders = kit_paths(root)
        self.paths = self.files | self.folders

    def matches(self, pattern):
        pattern = os.path.normpath(pattern)
        if any(c in pattern for c in '*?['):
            return any(fnmatch.fnmatchcase(p, pattern) for p in self.paths)
        return pattern in self.paths

    def ends_some_path(self, word):
        word = word.rstrip('/')
        if any(c in word for c in '*?['):
            return any(fnmatch.fnmatchcase(p, word) or fnmatch.fnmatchcase(p, '*/' + word)
                       for p in self.paths)
        return any(p == word or p.endswith('/' + word) for p in self.paths)

    def finds(self, word, beside):
        if self.matches(os.path.join(beside, word)) or self.matches(word):
            return True
        if '/' in word.rstrip('/'):
            first = word.split('/')[0]
            if os.path.normpath(os.path.join(beside, first)) in self.folders or first in self.folders:
                return False
        return self.ends_some_path(word)


def main(root):
    kit = Kit(root)
    faults = []
    checked = 0
    for markdown in sorted(p for p in kit.files if p.endswith('.md')):
        beside = os.path.dirname(markdown) or '.'
        text = markdown_text(os.path.join(root, markdown))
        named = [(match.start(), match.group(1).split('#')[0], True)
                 for match in LINK.finditer(text) if ':' not in match.group(1)]
        named += [(match.start(), word, False) for match in INLINE_CODE.finditer(text)
                  for word in match.group(1).split() if looks_like_path(word)]
        for start, word, link in sorted(named):
            if not word:
                continue  # a link to a heading of the same file
            checked += 1
            if link:
                found = kit.matches(os.path.join(beside, word))
            else:
                found = all(kit.finds(w, beside) for w in expand_braces(word))
            if not found:
                faults.append(f'{markdown}:{text.count(chr(10), 0, start) + 1}: {word}')
    for fault in faults:
        print(f'{fault}: no such file or folder')
    print(f'{checked} paths named in Markdown files checked, {len(faults)} not found')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))

#!/usr/bin/env python3
"""Checks that the folders of a library form a stack: computes, from the
#include "..." lines, which folder's files include headers of which other
folder, and fails on every pair of folders that include each other, printing
the pair and the include lines of both directions.

Usage: check_include_graph.py [--graph] <library> [<library>...]

A library is a folder with src/ and (optionally) include/. Its folders are the
folders directly under src/; a file directly in src/ belongs to the folder
"src". A public header in include/<folder>/ counts as that folder. A public
header elsewhere in include/ counts as the one folder of src/ that holds a
source file of the same name (include/x.h and src/os/x.cpp: os); a header
that no source names that way counts as no folder.

An include is looked up as the compiler looks up a quoted one: beside the
including file first, then among the library's files by its path (a file of
the includer's own folder first; where several other folders hold a file of
that path, the include counts for each). An include the library does not hold
(a system header, another library's) is no edge.

The files read are the library's own sources (project_sources.py: the files
git tracks, or the tree without its build trees and hidden folders; symbolic
links are not followed).

--graph prints the whole folder graph as well. Exit status: 0 when no pair of
folders includes each other, 1 when one does, 2 for a bad argument."""
import collections
import pathlib
import re
import sys

from project_sources import project_files

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = {'.c', '.cc', '.cpp', '.cxx'}
SUFFIXES = SOURCE_SUFFIXES | {'.h', '.hh', '.hpp', '.inc', '.in'}




class Library:
    def __init__(self, root):
        self.root = root
        self.src = root / 'src'
        self.include = root / 'include'
        self.folders = sorted(p.name for p in self.src.iterdir() if p.is_dir())
        self.files = [path for path in project_files(root, SUFFIXES)
                      if path.is_relative_to(self.src) or path.is_relative_to(self.include)]
        self.by_name = collections.defaultdict(list)
        for path in self.files:
            self.by_name[path.name].append(path)
        self.owner = {path: self.folder_of(path) for path in self.files}

    def source_folder(self, path):
        relative = path.relative_to(self.src).parts
        return relative[0] if len(relative) > 1 else 'src'

    def folder_of(self, path):
        if path.is_relative_to(self.src):
            return self.source_folder(path)
        relative = path.relative_to(self.include).parts
        if len(relative) > 1 and relative[0] in self.folders:
            return relative[0]
        # A shared public folder: the folder whose source carries the header's name.
        stem = path.name.split('.')[0]
        owners = {self.source_folder(candidate)
                  for name, candidates in self.by_name.items() if name.split('.')[0] == stem
                  for candidate in candidates
                  if candidate.suffix in SOURCE_SUFFIXES and candidate.is_relative_to(self.src)}
        return owners.pop() if len(owners) == 1 else None

    def resolve(self, includer, name):
        """The files an include may name: the one beside the includer, else
        those of the includer's folder with that path, else all of them."""
        beside = (includer.parent / name).resolve()
        if beside in self.owner:
            return [beside]
        parts = pathlib.PurePath(name).parts
        candidates = [p for p in self.by_name.get(parts[-1], []) if p.parts[-len(parts):] == parts]
        own = [p for p in candidates if self.owner[p] == self.owner[includer]]
        return own or candidates

    def edges(self):
        """{(from folder, to folder): [include lines]} between different folders."""
        found = collections.defaultdict(list)
        for path in self.files:
            here = self.owner[path]
            if here is None:
                continue
            with open(path, encoding='utf-8', errors='replace') as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    for there in {self.owner[target] for target in self.resolve(path, match.group(1))}:
                        if there is not None and there != here:
                            where = path.relative_to(self.root)
                            found[(here, there)].append(f'{where}:{number}: {line.strip()}')
        return found


def check(root, show_graph):
    library = Library(root.resolve())
    edges = library.edges()
    if show_graph:
        targets = collections.defaultdict(set)
        for here, there in edges:
            targets[here].add(there)
        for folder in sorted(set(library.owner.values()) - {None}):
            print(f'{root.name}: {folder} -> {", ".join(sorted(targets[folder])) or "(none)"}')
    pairs = sorted((a, b) for a, b in edges if a < b and (b, a) in edges)
    for a, b in pairs:
        print(f'{root.name}: folders {a} and {b} include each other')
        for here, there in ((a, b), (b, a)):
            print(f'  {here} -> {there}:')
            for line in edges[(here, there)]:
                print(f'    {line}')
    if not pairs:
        folders = len(set(library.owner.values()) - {None})
        print(f'{root.name}: {folders} folder{"" if folders == 1 else "s"}, no pair of them includes each other')
    return not pairs


def main(arguments):
    show_graph = '--graph' in arguments
    roots = [pathlib.Path(a) for a in arguments if a != '--graph']
    if not roots or any(not (root / 'src').is_dir() for root in roots):
        print(__doc__.split('\n\n')[1], file=sys.stderr)
        return 2
    results = [check(root, show_graph) for root in roots]
    return 0 if all(results) else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

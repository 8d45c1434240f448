#!/usr/bin/env python3
"""The folder include graph check against small library trees written into a
scratch folder: which include counts as an edge between which folders, and the
report of every pair of folders that include each other.

Usage: include_graph_test.py <check_include_graph.py> <scratch folder>"""
import os
import subprocess
import sys
import unittest

from tree_check_cases import assert_bad_arguments, main, run_check, write_tree

CHECK = None
SCRATCH = None

# name, {file: text}, extra arguments, exit status, whole output
CASES = [
    ('a stack passes; other libraries, system headers and a folder\'s own files are no edges',
     {'src/low/low.cpp': '#include "low.h"\n#include "low_api.h"\n',
      'src/low/low.h': '',
      'include/low/low_api.h': '#include <cstdint>\n',
      'src/high/high.cpp': '#include "high_api.h"\n#include "low_api.h"\n#include <vector>\n'
                           '#include "device_record.h"\n',
      'include/high/high_api.h': '#include "low_api.h"\n'},
     ['--graph'], 0,
     'lib: high -> low\n'
     'lib: low -> (none)\n'
     'lib: 2 folders, no pair of them includes each other\n'),
    ('two folders whose private headers include each other',
     {'src/a/a.cpp': '#include "a.h"\n#include "b.h"\n',
      'src/a/a.h': '',
      'src/b/b.h': '',
      'src/b/b.cpp': '// b\n#include "b.h"\n  #  include "a.h"  // the other way\n'},
     [], 1,
     'lib: folders a and b include each other\n'
     '  a -> b:\n'
     '    src/a/a.cpp:2: #include "b.h"\n'
     '  b -> a:\n'
     '    src/b/b.cpp:3: #  include "a.h"  // the other way\n'),
    ('a public header in include/<folder>/ counts as that folder',
     {'src/a/a.cpp': '#include "b_api.h"\n',
      'include/a/a_api.h': '',
      'include/b/b_api.h': '#pragma once\n#include "a_api.h"\n',
      'src/b/b.cpp': '#include "b_api.h"\n'},
     [], 1,
     'lib: folders a and b include each other\n'
     '  a -> b:\n'
     '    src/a/a.cpp:1: #include "b_api.h"\n'
     '  b -> a:\n'
     '    include/b/b_api.h:2: #include "a_api.h"\n'),
    ('a header of a shared public folder counts as the folder of its source; one no source names, as none',
     {'include/common_public/x.h': '#include "shared.h"\n',
      'include/common_public/shared.h': '#include "y.h"\n',
      'src/x/x.cpp': '#include "x.h"\n#include "y.h"\n',
      'src/y/y.h': '',
      'src/y/y.cpp': '#include "shared.h"\n#include "x.h"\n'},
     [], 1,
     'lib: folders x and y include each other\n'
     '  x -> y:\n'
     '    src/x/x.cpp:2: #include "y.h"\n'
     '  y -> x:\n'
     '    src/y/y.cpp:2: #include "x.h"\n'),
    ('an include is found beside its file first, then by its path; one of several folders counts for each',
     {'src/a/util.h': '',
      'src/a/a.cpp': '#include "util.h"\n#include "../b/util.h"\n#include "c/deep.h"\n',
      'src/b/util.h': '',
      'src/b/b.cpp': '#include "util.h"\n',
      'src/b/inner/b2.cpp': '#include "util.h"\n',
      'src/c/c/deep.h': '',
      'src/c/deep.h': '',
      'src/d/d.cpp': '#include "util.h"\n'},
     ['--graph'], 0,
     'lib: a -> b, c\n'
     'lib: b -> (none)\n'
     'lib: c -> (none)\n'
     'lib: d -> a, b\n'
     'lib: 4 folders, no pair of them includes each other\n'),
    ('a shared public header that no source or the sources of two folders name counts as none',
     {'include/common_public/z.h': '#include "w.h"\n',
      'src/x/z.cpp': '#include "z.h"\n',
      'src/y/z.cpp': '#include "z.h"\n',
      'include/common_public/v.h': '#include "w.h"\n',
      'src/q/v.inc': '',
      'src/w/w.h': '#include "z.h"\n#include "v.h"\n',
      'src/w/w.cpp': '#include "w.h"\n'},
     ['--graph'], 0,
     'lib: q -> (none)\n'
     'lib: w -> (none)\n'
     'lib: x -> (none)\n'
     'lib: y -> (none)\n'
     'lib: 4 folders, no pair of them includes each other\n'),
    ('an include with a folder in its path names only the file at that path',
     {'src/a/util.h': '',
      'src/b/util.h': '',
      'src/e/e.cpp': '#include "b/util.h"\n'},
     ['--graph'], 0,
     'lib: a -> (none)\n'
     'lib: b -> (none)\n'
     'lib: e -> b\n'
     'lib: 3 folders, no pair of them includes each other\n'),
    ('a flat library is one folder',
     {'src/one.cpp': '#include "two.h"\n#include "api.h"\n',
      'src/two.h': '',
      'include/api.h': '#include "two.h"\n'},
     [], 0,
     'lib: 1 folder, no pair of them includes each other\n'),
]


class IncludeGraph(unittest.TestCase):
    def test_cases(self):
        for name, files, arguments, status, output in CASES:
            with self.subTest(name):
                root = SCRATCH / 'lib'
                write_tree(root, files)
                run = run_check(CHECK, *arguments, str(root))
                self.assertEqual(run.stdout, output)
                self.assertEqual(run.returncode, status)

    def test_links_and_untracked_files_are_not_read(self):
        """A link loop and a link to a source elsewhere in src/ are not
        followed; in a tree git tracks, an untracked file is not read."""
        files = {'src/a/a.cpp': '#include "b.h"\n', 'src/a/a.h': '', 'src/b/b.h': ''}
        for tracked in (False, True):
            with self.subTest(tracked=tracked):
                root = SCRATCH / 'lib'
                elsewhere = SCRATCH / 'elsewhere'
                write_tree(elsewhere, {'b.cpp': '#include "a.h"\n'})
                write_tree(root, files)
                os.symlink('..', root / 'src/a/loop')
                os.symlink('../../../elsewhere/b.cpp', root / 'src/b/b.cpp')
                if tracked:
                    subprocess.run(['git', 'init', '-q', str(root)], check=True)
                    subprocess.run(['git', '-C', str(root), 'add', *files], check=True)
                    (root / 'src/b/untracked.cpp').write_text('#include "a.h"\n')
                run = run_check(CHECK, str(root))
                self.assertEqual(run.stdout, 'lib: 2 folders, no pair of them includes each other\n')
                self.assertEqual(run.returncode, 0)

    def test_bad_arguments(self):
        assert_bad_arguments(self, CHECK, SCRATCH, 'Usage: check_include_graph.py')


if __name__ == '__main__':
    main(sys.modules[__name__])

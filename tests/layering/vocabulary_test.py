#!/usr/bin/env python3
"""The vocabulary check against small source trees written into a scratch
folder: which local constants name a code, which are lengths, aliases,
answers or markers, and the report of what it found.

Usage: vocabulary_test.py <check_vocabulary.py> <scratch folder>"""
import os
import subprocess
import sys
import unittest

from tree_check_cases import assert_bad_arguments, main, run_check, write_tree

CHECK = None
SCRATCH = None

VOCABULARY = 'subprojects/tessaly-transport/include/vocabulary/codes.h'
ENTRIES = ('#pragma once\n'
           'enum eCodes : uint8_t\n{\n'
           '    ATA_READ_LOG_EXT = 0x2F,\n'
           '    ATA_STATISTICS_ZONED_DEVICE = 0x08,\n'
           '    SCSI_INQUIRY = 0x12,\n'
           '};\n'
           'constexpr uint8_t ATA_LOG_DIRECTORY = 0x00;\n')
CLEAN = 'no local code constant outside the vocabulary headers\n'


def found(*lines):
    count = len(lines)
    return (''.join(line + '\n' for line in lines) +
            f'{count} local code constant{"" if count == 1 else "s"}: name the entry of the vocabulary headers '
            '(subprojects/tessaly-transport/include/vocabulary) instead\n')


# name, {file: text}, exit status, whole output
CASES = [
    ('the vocabulary itself, aliases of its entries and commented-out constants are no finding',
     {'src/a.cpp': 'constexpr uint8_t LOG_DIR = ATA_LOG_DIRECTORY;\n'
                   '// constexpr uint8_t LOG_DIRECTORY = 0x00;\n'
                   '/* constexpr uint8_t MODE_PAGE = 0x3F; */\n'},
     0, CLEAN),
    ('a narrow constant with a word of a code, as constexpr, const, #define and enumerator',
     {'src/a.cpp': 'namespace\n{\nconstexpr uint8_t LOG_DIRECTORY = 0x00;\n'
                   'static const uint16_t FEATURE_X = 0x1F;\n}\n',
      'src/b.h': '#define SCSI_LOG_SENSE_OPCODE 0x4D\n'
                 'enum eLocal : uint8_t\n{\n    VENDOR_PAGE = 0x3F,\n    OTHER = 1,\n};\n'},
     1, found('src/a.cpp:3: LOG_DIRECTORY = 0x0', 'src/a.cpp:4: FEATURE_X = 0x1f',
              'src/b.h:1: SCSI_LOG_SENSE_OPCODE = 0x4d', 'src/b.h:4: VENDOR_PAGE = 0x3f')),
    ('a wide constant or a measure names no code by its words; a #define past 16 bits is wide',
     {'src/a.cpp': 'constexpr uint32_t LOG_PAGE = 0x30;\n'
                   'constexpr uint8_t LOG_PAGE_LENGTH = 0x20;\n'
                   'constexpr uint8_t PARAMETERS_PER_LOG = 0x20;\n'
                   '#define LOG_BASE 0x10000\n'
                   'enum eWide : uint32_t\n{\n    WIDE_PAGE = 0x3F,\n};\n'},
     0, CLEAN),
    ('a #define of 16 bits is narrow',
     {'src/a.cpp': '#define LOG_BASE 0xFFFF\n'},
     1, found('src/a.cpp:1: LOG_BASE = 0xffff')),
    ('a constant of any width that repeats an entry: its value and two words of its name at least, '
     'or one that is all the entry\'s own',
     {'src/a.cpp': 'constexpr int READ_LOG_EXT = 0x2F;\n'
                   'constexpr int ZONED_DEVICE = 8;\n'
                   'constexpr int STATISTICS = 8;\n'
                   'constexpr int SCSI_STATISTICS = 8;\n'
                   'constexpr int ZONED_DEVICE_COUNT = 8;\n'
                   'constexpr int READ_LOG_EXT_OTHER = 0x2F;\n'
                   'constexpr int DEVICE_ZONED = 9;\n'
                   'constexpr int INQUIRY = 0x12;\n'
                   'constexpr int INQUIRY_DATA = 0x12;\n'
                   'constexpr int ATA_INQUIRY = 0x13;\n'},
     1, found('src/a.cpp:1: READ_LOG_EXT = 0x2f', 'src/a.cpp:2: ZONED_DEVICE = 0x8',
              'src/a.cpp:8: INQUIRY = 0x12')),
    ('the answers of an enumeration named for a status or a result, and markers for none',
     {'src/a.h': 'enum eCommandStatus : uint16_t\n{\n    CMD_SUCCESS = 0,\n    CMD_ABORTED = 8,\n};\n'
                 'enum eCommandResult : uint8_t\n{\n    CMD_DONE = 0,\n};\n'
                 'constexpr uint16_t NO_SERVICE_ACTION = 0xFF;\n'},
     0, CLEAN),
    ('without the marker the same constant names a code',
     {'src/a.h': 'enum eCommandCodes : uint16_t\n{\n    CMD_SUCCESS = 0,\n};\n'
                 'constexpr uint16_t SERVICE_ACTION = 0xFF;\n'},
     1, found('src/a.h:3: CMD_SUCCESS = 0x0', 'src/a.h:5: SERVICE_ACTION = 0xff')),
    ('constants inside a block comment of several lines are no finding',
     {'src/a.cpp': '/*\nconstexpr uint8_t LOG_DIRECTORY = 0x00;\n'
                   'enum eOld : uint8_t\n{\n    OLD_PAGE = 0x3F,\n};\n*/\n'},
     0, CLEAN),
    ('an octal literal is read as octal',
     {'src/a.cpp': 'constexpr uint8_t LOG_OCTAL = 010;\n'},
     1, found('src/a.cpp:1: LOG_OCTAL = 0x8')),
    ('the command set\'s and the maker\'s words are left out when a constant repeats an entry',
     {'src/a.cpp': 'constexpr int KORVANE_READ_LOG_EXT = 0x2F;\n'
                   'constexpr int NVME_INQUIRY = 0x12;\n'},
     1, found('src/a.cpp:1: KORVANE_READ_LOG_EXT = 0x2f', 'src/a.cpp:2: NVME_INQUIRY = 0x12')),
    ('build trees and hidden folders are not looked into',
     {'build/normal/a.cpp': 'constexpr uint8_t LOG_DIRECTORY = 0x00;\n',
      '.git/a.h': 'constexpr uint8_t LOG_DIRECTORY = 0x00;\n',
      'src/a.txt': 'constexpr uint8_t LOG_DIRECTORY = 0x00;\n'},
     0, CLEAN),
]


class Vocabulary(unittest.TestCase):
    def test_cases(self):
        for name, files, status, output in CASES:
            with self.subTest(name):
                root = SCRATCH / 'tree'
                write_tree(root, {VOCABULARY: ENTRIES, **files})
                run = run_check(CHECK, str(root))
                self.assertEqual(run.stdout, output)
                self.assertEqual(run.returncode, status)

    def test_build_folder_of_any_name_and_links(self):
        """A build tree called out inside the tree, with the fixture host's
        kind of link loop in it, and links to sources elsewhere: none is read,
        in a tree git tracks (its tracked files only) and in a plain copy."""
        finding = 'constexpr uint8_t LOG_DIRECTORY = 0x00;\n'
        for tracked in (False, True):
            with self.subTest(tracked=tracked):
                root = SCRATCH / 'checkout'
                elsewhere = SCRATCH / 'elsewhere'
                write_tree(elsewhere, {'a.cpp': finding})
                write_tree(root, {VOCABULARY: ENTRIES, 'src/ok.cpp': 'constexpr int SIZE = 4;\n',
                                  'out/CMakeCache.txt': '', 'out/generated.cpp': finding,
                                  'out/host/sys/block/sda/device/x.h': finding})
                os.symlink('../../..', root / 'out/host/sys/block/sda/device/loop')
                os.symlink('../elsewhere', root / 'src/linked')
                os.symlink('../../elsewhere/a.cpp', root / 'src/linked.cpp')
                if tracked:
                    subprocess.run(['git', 'init', '-q', str(root)], check=True)
                    subprocess.run(['git', '-C', str(root), 'add', VOCABULARY, 'src/ok.cpp'], check=True)
                    # An untracked folder that is no build tree by its look is not read either.
                    (root / 'out/CMakeCache.txt').unlink()
                run = run_check(CHECK, str(root))
                self.assertEqual(run.stdout, CLEAN)
                self.assertEqual(run.returncode, 0)
                # The same finding in a source of the project is found.
                (root / 'src/ok.cpp').write_text(finding)
                run = run_check(CHECK, str(root))
                self.assertEqual(run.stdout, found('src/ok.cpp:1: LOG_DIRECTORY = 0x0'))
                self.assertEqual(run.returncode, 1)

    def test_bad_arguments(self):
        assert_bad_arguments(self, CHECK, SCRATCH, 'Usage: check_vocabulary.py')


if __name__ == '__main__':
    main(sys.modules[__name__])

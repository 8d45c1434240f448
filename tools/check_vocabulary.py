#!/usr/bin/env python3
"""Checks that the codes of commands, logs and pages have one home: the
vocabulary headers. Finds, in every source file outside them, the local
constants that name such a code and fails listing them.

Usage: check_vocabulary.py <source tree>

A local constant is a constexpr or const integer, a #define or an enumerator
whose value is an integer literal. It names a code when
  - it is 8 or 16 bits wide (a #define: its value fits 16 bits; an
    enumerator: its enumeration's type) and its name holds a word of a code
    (OPCODE, OP, CMD, LOG, PAGE, SUBPAGE, VPD, SERVICE, SA, ACTION, FEATURE,
    SUBCOMMAND, SF) and no word of a measure (LENGTH, SIZE, BYTES, MASK, ...),
    or
  - it repeats a vocabulary entry: the same value, and every word of its name
    but the command set's and the maker's (ATA, SCSI, NVME, SAT, KORVANE) is a
    word of the entry's name, and there are two such words at least or they
    are all the entry's own words (one word alone, like STATISTICS, says too
    little to name a code; INQUIRY is SCSI_INQUIRY).
A constant whose value is another name (an alias of a vocabulary entry) is no
finding, nor an enumerator of an enumeration named for a status or a result
(the answers of a command, not the codes that ask), nor a constant whose name
says NO (a marker for none).

The vocabulary headers are the files under VOCABULARY; every other source
file of the project in the tree is checked (project_sources.py: the files git
tracks, or the tree without its build trees and hidden folders; symbolic links
are not followed).
Exit status: 0 when no local constant names a code, 1 when one does, 2 for a
bad argument."""
import re
import sys

from project_sources import check_tree_main, project_files, report

# The vocabulary: every header under these folders (paths from the tree's root).
VOCABULARY = (
    'subprojects/tessaly-transport/include/vocabulary',
)

SUFFIXES = {'.c', '.cc', '.cpp', '.cxx', '.h', '.hh', '.hpp', '.inc', '.in'}

CODE_WORDS = {'OPCODE', 'OPCODES', 'OP', 'CMD', 'LOG', 'LOGS', 'PAGE', 'SUBPAGE', 'VPD', 'SERVICE', 'SA',
              'ACTION', 'FEATURE', 'SUBCOMMAND', 'SF'}
MEASURE_WORDS = {'LENGTH', 'LEN', 'SIZE', 'BYTES', 'COUNT', 'ENTRY', 'ENTRIES', 'HEADER', 'CHUNK', 'TRANSFER',
                 'OFFSET', 'MAX', 'MAXIMUM', 'MIN', 'MINIMUM', 'LIMIT', 'TIMEOUT', 'SECONDS', 'INTERVAL', 'PAGES',
                 'SECTORS', 'BLOCKS', 'BIT', 'BITS', 'MASK', 'SHIFT', 'VERSION', 'SIGNATURE', 'INDEX', 'PER', 'NO'}
# Words of an enumeration's name that make its enumerators answers, no codes.
ANSWER_WORDS = {'STATUS', 'RESULT'}
FAMILY_WORDS = {'ATA', 'SCSI', 'NVME', 'SAT', 'KORVANE'}

LITERAL = r"(0[xX][0-9a-fA-F']+|\d[\d']*)[uUlL]*"
NARROW = r'(?:std::)?u?int(?:8|16)_t|(?:unsigned\s+|signed\s+)?(?:char|short)|uint8|uint16|BYTE|WORD'
TYPE = (r'(?:(?:std::)?u?int(?:8|16|32|64)_t|(?:unsigned\s+|signed\s+)?(?:char|short|int|long(?:\s+long)?)'
        r'|unsigned|(?:std::)?size_t|auto)')
CONSTANT = re.compile(r'^\s*(?:(?:static|inline|const|constexpr|extern)\s+)*(?:constexpr|const)\s+(' + TYPE +
                      r')\s+(\w+)\s*(?:=\s*|\{\s*)\(?' + LITERAL + r'\)?\s*\}?\s*;')
DEFINE = re.compile(r'^\s*#\s*define\s+(\w+)\s+\(?' + LITERAL + r'\)?\s*(?:(?://|/\*).*)?$')
ENUM = re.compile(r'\benum\b(?:\s+(?:class|struct))?(?:\s+(\w+))?\s*(?::\s*([\w:\s]+?))?\s*\{([^{}]*)\}', re.S)
ENUMERATOR = re.compile(r'^\s*(\w+)\s*=\s*\(?' + LITERAL + r'\)?\s*$', re.S)
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)


def words(name):
    """The words of a name: its underscore-separated parts, camel case split."""
    spaced = re.sub(r'([a-z0-9])([A-Z])', r'\1_\2', name)
    return [w for w in spaced.upper().split('_') if w]


def value_of(literal):
    digits = literal.replace("'", '')
    return int(digits, 8) if re.fullmatch(r'0\d+', digits) else int(digits, 0)


def is_narrow(type_name):
    return type_name is not None and re.fullmatch(NARROW, ' '.join(type_name.split())) is not None


def constants(text):
    """(line, name, value, narrow) of every constant that holds a literal;
    narrow: 8 or 16 bits wide."""
    found = []
    plain = COMMENT.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)
    for number, line in enumerate(plain.splitlines(), 1):
        match = CONSTANT.match(line)
        if match:
            found.append((number, match.group(2), value_of(match.group(3)), is_narrow(match.group(1))))
        match = DEFINE.match(line)
        if match:
            value = value_of(match.group(2))
            found.append((number, match.group(1), value, value <= 0xFFFF))
    for enum in ENUM.finditer(plain):
        if enum.group(1) and set(words(enum.group(1))) & ANSWER_WORDS:
            continue
        narrow = is_narrow(enum.group(2))
        at = enum.start(3)
        for item in enum.group(3).split(','):
            match = ENUMERATOR.match(item)
            if match:
                line = plain.count('\n', 0, at + match.start(1)) + 1
                found.append((line, match.group(1), value_of(match.group(2)), narrow))
            at += len(item) + 1
    return sorted(found)


def names_a_code(name, value, narrow, vocabulary):
    name_words = set(words(name))
    if narrow and name_words & CODE_WORDS and not name_words & MEASURE_WORDS:
        return True
    own = name_words - FAMILY_WORDS
    return bool(own) and any(own <= entry_words and (len(own) >= 2 or own == entry_words - FAMILY_WORDS)
                             for entry_words in vocabulary.get(value, ()))


def check(root):
    vocabulary_folders = [root / folder for folder in VOCABULARY]
    vocabulary = {}
    local = []
    for path in project_files(root, SUFFIXES):
        text = path.read_text(encoding='utf-8', errors='replace')
        if any(path.is_relative_to(folder) for folder in vocabulary_folders):
            for _, name, value, _ in constants(text):
                vocabulary.setdefault(value, []).append(set(words(name)))
        else:
            local.append((path, text))
    findings = [f'{path.relative_to(root)}:{line}: {name} = {value:#x}'
                for path, text in sorted(local)
                for line, name, value, narrow in constants(text)
                if names_a_code(name, value, narrow, vocabulary)]
    return report(findings,
                  lambda count: f'{count} local code constant{"" if count == 1 else "s"}: '
                                f'name the entry of the vocabulary headers ({", ".join(VOCABULARY)}) instead',
                  'no local code constant outside the vocabulary headers')


def main(arguments):
    return check_tree_main(__doc__, check, arguments)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Checks that the product meets the clock and chance only through the host
seam (host_Services(), subprojects/tessaly-common/include/host_seams.h), which
tests replace: a run under a fixed clock is the same run every time. Finds,
in every product source outside the seam's own file, a read of a clock, a
sleep or a source of random numbers and fails listing them.

Usage: check_host_seam.py <source tree>

The built objects are checked by check_host_seam_objects.py, which no
spelling of a call escapes. This check reads what only the sources show: a
process id handed to a seed, the standard engines, and code in headers that
no object of the product compiles.

A finding is a call or a use of
  - a clock: time(nullptr | NULL | 0 | &t) and std::time / ::time, clock(),
    clock_gettime, gettimeofday, timespec_get, ftime, the time stamp counter
    (rdtsc), and every std::chrono clock or its now();
  - a sleep: sleep, usleep, nanosleep, clock_nanosleep, sleep_for,
    sleep_until;
  - chance: rand, srand, random, srandom, the *rand48 family, arc4random,
    getrandom, getentropy, std::random_device and the standard engines
    (mt19937, minstd_rand, ranlux, knuth_b, default_random_engine),
    std::random_shuffle, the names /dev/random and /dev/urandom, and a
    process or thread id handed to a seed (srand, init_Random_Generator_*).
Comments, and the text of string and character literals, are no finding
(save the random devices' names, which are found in strings), nor a member
or a function of another namespace of the same name (x.time(2),
Log::sleep(), sntl::times(a, b)), nor a name that only holds one of them
(timeout, timestamp, time_t, sleep_Nanoseconds).

Product sources are the files under PRODUCT (project_sources.py: the files
git tracks, or the tree without its build trees and hidden folders); the seam
itself, SEAM, is the one place that reads the host's clock and sleeps.
Exit status: 0 when nothing outside the seam reads a clock, sleeps or draws
chance, 1 when something does, 2 for a bad argument."""
import re
import sys

from project_sources import check_tree_main, project_files, report

PRODUCT = ('subprojects', 'src', 'older_utility', 'appswitch', 'json')
SEAM = 'subprojects/tessaly-common/src/host_seams.cpp'

SUFFIXES = {'.c', '.cc', '.cpp', '.cxx', '.h', '.hh', '.hpp', '.inc', '.in'}

# Not a member, nor a name of another namespace: no name, member access or
# scope right before it, save "std::" and a bare "::" (the C library's own).
FREE = r'(?:(?<!->)(?<![\w.:])|(?<=\bstd::)|(?<=[^\w:]::))'
CALL = r'\s*\('

# (what it is, pattern) on the text without comments and literals.
FINDINGS = [
    ('the wall clock', FREE + r'time\s*\(\s*(?:nullptr|NULL|0|&\s*[\w.\->\[\]]+)\s*\)'),
    ('the processor clock', FREE + r'clock\s*\(\s*\)'),
    ('a clock', FREE + r'(?:clock_gettime|gettimeofday|timespec_get|ftime)' + CALL),
    ('the time stamp counter', r'\b(?:__rdtsc|__rdtscp|__builtin_ia32_rdtscp?|rdtsc)\b'),
    ('a std::chrono clock', r'\b(?:steady_clock|system_clock|high_resolution_clock|utc_clock|tai_clock|'
                            r'gps_clock|file_clock)\b'),
    ('a clock', r'\bclock\s*::\s*now' + CALL),
    ('a sleep', FREE + r'(?:sleep|usleep|nanosleep|clock_nanosleep)' + CALL),
    ('a sleep', r'\b(?:sleep_for|sleep_until)\b'),
    ('chance', FREE + r'(?:rand|random|drand48|lrand48|mrand48)\s*\(\s*\)'),
    ('chance', FREE + r'(?:srand|rand_r|srandom|initstate|setstate|erand48|nrand48|jrand48|srand48|seed48|lcong48|'
               r'arc4random\w*|getrandom|getentropy)' + CALL),
    ('chance', r'\b(?:random_device|mt19937(?:_64)?|minstd_rand0?|ranlux\w+|knuth_b|default_random_engine|'
               r'random_shuffle|mersenne_twister_engine|linear_congruential_engine|subtract_with_carry_engine)\b'),
    ('a process id as a seed', r'\b(?:srand\w*|init_Random_Generator_\w+|seed\w*)\s*\([^;{}]*'
                               r'\b(?:getpid|gettid|getppid|pthread_self|SYS_gettid)\b'),
]
# Found in the text of string literals.
DEVICE_NAMES = ('a random device', r'/dev/u?random\b')

# A comment, a string literal (raw or plain, with its prefix) or a character
# literal; a quote after a digit of a number is a digit separator.
TOKEN = re.compile(r'//[^\n]*'
                   r'|/\*.*?\*/'
                   r'|(?:\b(?:u8|u|U|L))?R"([^ ()\\\t\n]{0,16})\(.*?\)\1"'
                   r'|(?:\b(?:u8|u|U|L))?"(?:\\.|[^"\\\n])*"'
                   r"|(?<![0-9A-Fa-f_])(?:\b(?:u8|u|U|L))?'(?:\\.|[^'\\\n])+'", re.S)


def blanked(text):
    """(code, strings): the text with comments and the insides of literals
    replaced by spaces (lines kept), and with everything but the insides of
    string literals replaced so."""
    code = []
    strings = []
    last = 0
    for token in TOKEN.finditer(text):
        kept = text[last:token.start()]
        code.append(kept)
        strings.append(re.sub(r'[^\n]', ' ', kept))
        whole = token.group(0)
        spaces = re.sub(r'[^\n]', ' ', whole)
        code.append(spaces)
        strings.append(whole if whole.endswith('"') else spaces)
        last = token.end()
    code.append(text[last:])
    strings.append(re.sub(r'[^\n]', ' ', text[last:]))
    return ''.join(code), ''.join(strings)


# A type before the name: the name is declared (a function or an object of
# its own), not called. A pointer or a reference before it is read as a
# product (seed * time(nullptr)), so such a declaration is found too. On a
# macro's line the name before is the macro's: only "#define sleep(x)" itself
# declares.
DECLARED = re.compile(r'(?<!\w)(?!(?:return|else|do|case|throw|co_return|co_yield|co_await|and|or|not|'
                      r'sizeof|new|delete)\b)([A-Za-z_]\w*)\s+$')
MACRO_LINE = re.compile(r'[ \t]*#[ \t]*define\b')


def declared(code, start):
    """Whether the name at start is declared rather than used."""
    before = DECLARED.search(code, max(0, start - 64), start)
    if before is None:
        return False
    line = code.rfind('\n', 0, start) + 1
    return before.group(1) == 'define' or not MACRO_LINE.match(code, line)


def findings_in(text):
    """(line, what, the text found) of every clock, sleep or chance in text."""
    code, strings = blanked(text)
    found = []
    for what, pattern in FINDINGS:
        for match in re.finditer(pattern, code):
            if declared(code, match.start()):
                continue
            found.append((code.count('\n', 0, match.start()) + 1, what, ' '.join(match.group(0).split())))
    what, pattern = DEVICE_NAMES
    for match in re.finditer(pattern, strings):
        found.append((strings.count('\n', 0, match.start()) + 1, what, match.group(0)))
    return sorted(set(found))


def check(root):
    seam = root / SEAM
    findings = []
    for path in project_files(root, SUFFIXES):
        relative = path.relative_to(root)
        if path == seam or relative.parts[0] not in PRODUCT:
            continue
        text = path.read_text(encoding='utf-8', errors='replace')
        findings += [f'{relative}:{line}: {what}: {found}' for line, what, found in findings_in(text)]
    return report(findings,
                  lambda count: f'{count} read{"" if count == 1 else "s"} of a clock, a sleep or chance outside '
                                f'the host seam: go through host_Services() ({SEAM})',
                  'no clock, sleep or chance outside the host seam')


def main(arguments):
    return check_tree_main(__doc__, check, arguments)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

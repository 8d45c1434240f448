#!/usr/bin/env python3
"""Checks the built product, not its spelling: the product meets the clock and
chance only through the host seam (host_Services(),
subprojects/tessaly-common/include/host_seams.h), which tests replace, so a
run under a fixed clock is the same run every time. Reads every object file
it is given but the seam's own and fails listing what, in the machine code
the compiler made, reads a clock, sleeps or draws chance.

Usage: check_host_seam_objects.py [--root <source tree>] [--build <build tree>] [--seam <object>]
       [--target <target>]... <object | @list>...

An @list is a file naming one object a line; a line "# <target>" names the
target whose objects the lines below it name (the build writes the list of
the product's objects so, a heading for every target). --seam names the
seam's object, which is not read; it must be one of the objects. --target
names a target an @list must name. --root and --build shorten the names of
the files under them, and name an object's source by the build tree's layout.

A check that reads nothing passes nothing: at least one object besides the
seam's is read, every target a list names has an object of its own besides
the seam's (a target whose objects the list lost is no clean target), and
every --target is among them (the product's programs: a list that lost a
folder of targets is no clean product).

A finding is
  - an undefined symbol (nm -u; a C++ name demangled) the object calls or
    takes the address of:
      a clock: time, clock, clock_gettime, gettimeofday, timespec_get, ftime,
        times, getrusage, sysinfo (the uptime), getitimer, ntp_gettime, and
        the now() of every std::chrono clock;
      the auxiliary vector: getauxval, whatever it is asked (the product
        has no use for it; it hands out the kernel's 16 random bytes,
        AT_RANDOM, and the vDSO, AT_SYSINFO_EHDR, through which the clocks
        are read without a system call);
      a sleep or a wait with a timeout: sleep, usleep, nanosleep,
        clock_nanosleep, select, pselect, poll, ppoll, epoll_wait, alarm,
        setitimer, the POSIX and timerfd timers, sigtimedwait, the timed and
        clocked waits of semaphores, condition variables, mutexes, read-write
        locks, joins and message queues, the C11 timed waits, and
        std::this_thread's sleeps and the futures' timed waits;
      chance: getrandom, getentropy, rand, srand, random, srandom, rand_r,
        the *rand48 family, arc4random, initstate, setstate (and their _r
        forms), uuid_generate, std::random_device, and which processor runs
        the process (sched_getcpu, getcpu, and __rseq_offset, which finds
        the processor's number in the thread's restartable-sequence area);
      syscall, which reaches all of these by number, and dlsym, which finds
        a function by its name where no symbol shows it;
    the C library's own aliases count as the name (__poll_chk as poll,
    __clock_gettime64 as clock_gettime);
  - an instruction that reads a counter or draws chance without a call
    (objdump -d): rdtsc, rdtscp, rdpmc, rdrand, rdseed, rdpid (the
    processor's number), a system call made inline (syscall, sysenter,
    int $0x80), and on AArch64 a read of the counter registers or of RNDR;
  - in the read-only and initialised data of the object (a literal however
    its pieces were written, the compiler joins them; in narrow or wide
    characters), or laid down by its code from immediates (an array of
    characters filled on the stack), alone or inside a longer name (a file
    of the folder): the clock files "/proc/uptime", "/proc/stat" (the boot
    time and the processors' jiffies), "/proc/self/stat" (the process's
    start in jiffies), "/dev/rtc" and "/sys/class/rtc"; the random devices
    "/dev/random", "/dev/urandom", "/dev/hwrng" and
    "/proc/sys/kernel/random/"; and "/proc/self/auxv" (the auxiliary
    vector read as a file).
Only what the object takes from elsewhere counts: its own functions and
members (timeout(), x.time(), sleep_Nanoseconds()) are no finding.
Each finding names the object, its source file (by the build tree's layout
or the debug information), the symbol, instruction or literal, and where the
debug information tells it, the line that uses it.

Exit status: 0 when no object reads a clock, sleeps or draws chance, 1 when
one does, 2 for a bad argument, objects too few to stand for the product
(above), an object that is not there (build first) or a tool that is
missing (nm, objdump, c++filt and readelf of binutils)."""
import argparse
import bisect
import concurrent.futures
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys

SEAM = 'subprojects/tessaly-common/src/host_seams.cpp'
TOOLS = ('nm', 'objdump', 'c++filt', 'readelf')

CLOCK = 'a clock'
WAIT = 'a sleep or a timed wait'
CHANCE = 'chance'
BY_NUMBER = 'a system call by number'
BY_NAME = 'a function found by name'
AUXILIARY = 'the auxiliary vector (chance, the vDSO\'s clocks)'

# The C library's functions (and the one variable) by their linkage names.
C_FUNCTIONS = {
    CLOCK: '''time clock clock_gettime gettimeofday timespec_get ftime times getrusage sysinfo getitimer
              ntp_gettime ntp_gettimex timerfd_gettime timer_gettime''',
    WAIT: '''sleep usleep nanosleep clock_nanosleep select pselect poll ppoll epoll_wait epoll_pwait
             epoll_pwait2 alarm ualarm setitimer timer_create timer_settime timerfd_create timerfd_settime
             sigtimedwait sem_timedwait sem_clockwait pthread_cond_timedwait pthread_cond_clockwait
             pthread_mutex_timedlock pthread_mutex_clocklock pthread_rwlock_timedrdlock
             pthread_rwlock_timedwrlock pthread_rwlock_clockrdlock pthread_rwlock_clockwrlock
             pthread_timedjoin_np pthread_clockjoin_np mq_timedreceive mq_timedsend thrd_sleep
             cnd_timedwait mtx_timedlock''',
    CHANCE: '''getrandom getentropy rand srand random srandom rand_r random_r srandom_r initstate setstate
               initstate_r setstate_r drand48 erand48 lrand48 nrand48 mrand48 jrand48 srand48 seed48 lcong48
               drand48_r erand48_r lrand48_r nrand48_r mrand48_r jrand48_r srand48_r seed48_r lcong48_r
               arc4random arc4random_buf arc4random_uniform uuid_generate uuid_generate_random
               uuid_generate_time uuid_generate_time_safe sched_getcpu getcpu __rseq_offset''',
    AUXILIARY: 'getauxval',
    BY_NUMBER: 'syscall',
    BY_NAME: 'dlsym dlvsym',
}
FUNCTION_KIND = {name: what for what, names in C_FUNCTIONS.items() for name in names.split()}

# The C library's aliases of them: the fortified (__poll_chk) and 64-bit time
# (__clock_gettime64, __clock_nanosleep_time64) entries.
ALIAS = re.compile(r'__(\w+?)(?:_time64|64)?(?:_chk)?')

# The C++ library's, by their demangled names.
CXX_FUNCTIONS = [
    (CLOCK, re.compile(r'std::chrono::(?:\w+::)*\w+::now\(\)')),
    (CLOCK, re.compile(r'std::filesystem::(?:\w+::)*__file_clock::now\(\)')),
    (WAIT, re.compile(r'std::this_thread::(?:__)?sleep_(?:for|until)\b')),
    (WAIT, re.compile(r'std::__atomic_futex_unsigned_base::_M_futex_wait_until')),
    (WAIT, re.compile(r'std::(?:\w+::)*condition_variable(?:_any)?::(?:wait_for|wait_until|__wait_until_impl)\b')),
    (CHANCE, re.compile(r'std::random_device::')),
]

# Instructions, as objdump names them.
INSTRUCTIONS = [
    ('a counter read without a call', re.compile(r'(?:rdtscp?|rdpmc)\b|mrs\s+\w+,\s*(?:cntvct|cntpct)\w*')),
    ('chance drawn without a call', re.compile(r'(?:rdrand|rdseed|rdpid)\b|mrs\s+\w+,\s*rndr\w*')),
    ('a system call made inline', re.compile(r'(?:syscall|sysenter)\b|int\s+\$0x80\b|svc\s')),
]
# objdump's lines: an object's header, an instruction (of INSTRUCTIONS in
# a whole listing) and a source line (-l).
FILE_HEADERS = re.compile(r'^(.+):\s+file format \S+$', re.M)
INSTRUCTION_LINE = re.compile(r'\s*[0-9a-f]+:\s+(.*)')
# An immediate of two bytes or more, each a printable character or zero.
TEXT_IMMEDIATE = re.compile(r'\$0x((?:[2-7][0-9a-f]|00){2,8})\b')
ANY_INSTRUCTION = re.compile(r'^\s*[0-9a-f]+:\s+(?:' + '|'.join(pattern.pattern for _, pattern in INSTRUCTIONS) + ')',
                             re.M)
# A source line: an absolute path (spaces and all) or a file name, and the line.
LOCATION_LINE = re.compile(r'(/.*?|\S+\.\w+):(\d+)(?: \(discriminator \d+\))?$')

LITERALS = [
    ('a clock file', '/proc/uptime'),
    ('a clock file', '/proc/stat'),
    ('a clock file', '/proc/self/stat'),
    ('a clock file', '/dev/rtc'),
    ('a clock file', '/sys/class/rtc'),
    ('a random device', '/dev/random'),
    ('a random device', '/dev/urandom'),
    ('a random device', '/dev/hwrng'),
    ('a random device', '/proc/sys/kernel/random/'),
    (AUXILIARY, '/proc/self/auxv'),
]
ENCODINGS = ('ascii', 'utf-16-le', 'utf-32-le', 'utf-16-be', 'utf-32-be')


class Unusable(Exception):
    """An argument, an object or a tool the check cannot work with."""


def run(tool, arguments, text_in=None):
    try:
        done = subprocess.run([tool, *arguments], input=text_in, capture_output=True, text=True, check=False)
    except OSError as error:
        raise Unusable(f'{tool}: {error.strerror}') from error
    if done.returncode != 0:
        raise Unusable(f'{tool} {" ".join(arguments[:3])}...: {done.stderr.strip()}')
    return done.stdout


def in_batches(objects, size=200):
    for start in range(0, len(objects), size):
        yield objects[start:start + size]


def demangled(names):
    """{mangled name: its C++ name} of the names that are mangled."""
    mangled = sorted({name for name in names if name.startswith('_Z')})
    if not mangled:
        return {}
    lines = run('c++filt', [], '\n'.join(mangled) + '\n').split('\n')
    return dict(zip(mangled, lines))


def symbol_kind(name, cxx_name):
    """What the undefined symbol name (C++ name cxx_name, or None) is, or None."""
    if cxx_name is not None:
        return next((what for what, pattern in CXX_FUNCTIONS if pattern.match(cxx_name)), None)
    bare = name.split('@', 1)[0]
    if bare in FUNCTION_KIND:
        return FUNCTION_KIND[bare]
    alias = ALIAS.fullmatch(bare)
    return FUNCTION_KIND.get(alias.group(1)) if alias else None


def undefined_symbols(objects):
    """{object: [undefined symbol names]} (nm -u, many objects a run)."""
    found = {obj: [] for obj in objects}
    for batch in in_batches(objects):
        for line in run('nm', ['-u', '-A', '-P', *batch]).splitlines():
            # "<object>: <name> U" (the object's name may hold ": ").
            head, _, rest = line.rpartition(': ')
            fields = rest.split()
            if head in found and fields:
                found[head].append(fields[0])
    return found


def symbol_findings(objects):
    """[(object, what, name, symbol)] of the undefined symbols found."""
    symbols = undefined_symbols(objects)
    names = demangled({name for listed in symbols.values() for name in listed})
    findings = []
    for obj, listed in symbols.items():
        for name in sorted(set(listed)):
            what = symbol_kind(name, names.get(name))
            if what is not None:
                findings.append((obj, what, names.get(name, name.split('@', 1)[0]), name))
    return findings


def symbol_lines(obj):
    """{undefined symbol: 'file:line' of a use of it} (nm -l reads the debug
    information of the relocation that names it)."""
    lines = {}
    # "U name<TAB>file:line": the file's path may hold spaces.
    for line in run('nm', ['-u', '-l', obj]).splitlines():
        symbol, tab, location = line.partition('\t')
        fields = symbol.split()
        if tab and len(fields) == 2 and fields[0] == 'U':
            match = LOCATION_LINE.fullmatch(location)
            if match:
                lines[fields[1]] = f'{match.group(1)}:{match.group(2)}'
    return lines


def scanned_code(objects):
    """({objects whose machine code holds one of INSTRUCTIONS}, {object:
    the pieces of text its instructions hold as immediates}) (objdump -d,
    many objects a run, the runs side by side)."""
    def scan(batch):
        text = run('objdump', ['-d', '--no-show-raw-insn', *batch])
        headers = [(match.start(), match.group(1)) for match in FILE_HEADERS.finditer(text)]
        starts = [start for start, _ in headers]

        def object_at(position):
            return headers[bisect.bisect(starts, position) - 1][1]

        pieces = {}
        for match in TEXT_IMMEDIATE.finditer(text):
            pieces.setdefault(object_at(match.start()), set()).add(text_piece(match.group(1)))
        return {object_at(match.start()) for match in ANY_INSTRUCTION.finditer(text)}, pieces

    holding = set()
    pieces = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        for found, held in pool.map(scan, in_batches(objects, 25)):
            holding |= found
            pieces.update(held)
    return sorted(holding), pieces


def text_piece(digits):
    """The bytes an immediate of hex digits puts in memory (little-endian)."""
    return bytes.fromhex(digits)[::-1]


def assembled(literal, pieces):
    """Whether the pieces (stores of immediates) lay down every byte of the
    literal, each piece where 2 bytes or more of it agree with the literal
    (a piece may reach past either end: the literal inside a longer text)."""
    text = literal.encode('ascii')
    covered = [False] * len(text)
    for piece in pieces:
        for start in range(2 - len(piece), len(text) - 1):
            first, last = max(start, 0), min(start + len(piece), len(text))
            if last - first >= 2 and text[first:last] == piece[first - start:last - start]:
                covered[first:last] = [True] * (last - first)
    return all(covered)


def instruction_findings(holding):
    """[(object, what, instruction, 'file:line' or None)]: the instructions
    of the objects holding one, with the lines of the debug information
    (objdump -d -l, slow: only over those)."""
    findings = []
    for obj in holding:
        where = None
        for line in run('objdump', ['-d', '-l', '--no-show-raw-insn', obj]).splitlines():
            location = LOCATION_LINE.match(line)
            if location:
                where = f'{location.group(1)}:{location.group(2)}'
                continue
            instruction = INSTRUCTION_LINE.fullmatch(line)
            if not instruction:
                continue
            text = instruction.group(1).strip()
            for what, pattern in INSTRUCTIONS:
                if pattern.match(text):
                    findings.append((obj, what, text.split()[0], where))
    return sorted(set(findings), key=lambda finding: (finding[0], finding[3] or '', finding[2]))


def elf_sections(data):
    """[(name, type, flags, contents)] of the sections of an ELF object."""
    if data[:4] != b'\x7fELF' or data[4] not in (1, 2) or data[5] not in (1, 2):
        raise ValueError('not an ELF object')
    wide = data[4] == 2
    order = '<' if data[5] == 1 else '>'
    if wide:
        shoff, = struct.unpack_from(order + 'Q', data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from(order + 'HHH', data, 0x3A)
        layout = order + 'IIQQQQIIQQ'
    else:
        shoff, = struct.unpack_from(order + 'I', data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from(order + 'HHH', data, 0x2E)
        layout = order + 'IIIIIIIIII'
    if shoff == 0:
        return []

    def header(index):
        fields = struct.unpack_from(layout, data, shoff + index * shentsize)
        # name, type, flags, offset, size, link
        return fields[0], fields[1], fields[2], fields[4], fields[5], fields[6]

    first = header(0)
    count = shnum if shnum != 0 else first[4]        # past 0xFF00 sections the count is in section 0
    names_index = shstrndx if shstrndx != 0xFFFF else first[5]
    headers = [header(index) for index in range(count)]
    names = headers[names_index]
    names_data = data[names[3]:names[3] + names[4]]
    sections = []
    for name, kind, flags, offset, size, _ in headers:
        end = names_data.find(b'\0', name)
        sections.append((names_data[name:end].decode('ascii', 'replace'), kind, flags,
                         data[offset:offset + size] if kind != 8 else b''))
    return sections


SHT_PROGBITS = 1
SHF_ALLOC = 0x2
SHF_EXECINSTR = 0x4


def literal_findings(obj, pieces):
    """[(what, literal)] of the names found in the object's data, or laid
    down by its code a piece at a time (an array of characters on the stack
    filled from immediates)."""
    try:
        sections = elf_sections(pathlib.Path(obj).read_bytes())
    except (OSError, ValueError, struct.error) as error:
        raise Unusable(f'{obj}: {error}') from error
    data = [contents for _, kind, flags, contents in sections
            if kind == SHT_PROGBITS and flags & SHF_ALLOC and not flags & SHF_EXECINSTR]
    return [(what, literal) for what, literal in LITERALS
            if any(literal.encode(encoding) in contents for contents in data for encoding in ENCODINGS)
            or assembled(literal, pieces)]


def compiled_source(obj):
    """The source file the object was compiled from, by its debug
    information, or None."""
    try:
        info = run('readelf', ['--debug-dump=info', '--dwarf-depth=1', obj])
    except Unusable:
        return None
    name = re.search(r'DW_AT_name\s*:\s*(?:\([^)]*\):\s*)?(.+)', info)
    folder = re.search(r'DW_AT_comp_dir\s*:\s*(?:\([^)]*\):\s*)?(.+)', info)
    if not name:
        return None
    return os.path.normpath(os.path.join(folder.group(1).strip() if folder else '', name.group(1).strip()))


# CMake's object of a source: <folder>/CMakeFiles/<target>.dir/<source>.o,
# the source named from the folder's source (or build) folder, ".." as "__".
CMAKE_OBJECT = re.compile(r'(?:(.*)/)?CMakeFiles/[^/]+\.dir/(.+)\.o')


class Names:
    """How a finding names its object, source file and lines: relative to
    the build tree (--build) and the source tree (--root) where they lie in
    them. An object compiled in another copy of the tree (a compiler cache
    shared between copies) keeps that copy's paths in its debug
    information: they are named as the same file of this tree."""

    def __init__(self, root, build):
        self.root = os.path.realpath(root) if root else None
        self.build = os.path.realpath(build) if build else None

    @staticmethod
    def under(path, folder):
        if folder is None:
            return None
        relative = os.path.relpath(path, folder)
        return None if relative == '..' or relative.startswith('../') else relative

    def shortened(self, path):
        path = os.path.normpath(path)
        return self.under(path, self.root) or path

    def cmake_source(self, obj):
        """The source the build tree's layout names for obj, or None."""
        relative = self.under(os.path.realpath(obj), self.build)
        match = CMAKE_OBJECT.fullmatch(relative) if relative else None
        if not match or self.root is None:
            return None
        name = '/'.join('..' if part == '__' else part for part in match.group(2).split('/'))
        for base in (self.root, self.build):
            candidate = os.path.normpath(os.path.join(base, match.group(1) or '', name))
            if os.path.isfile(candidate):
                return candidate
        return None

    def described(self, obj):
        """(how the object is named, a function naming a 'file:line' of its
        debug information)."""
        named = self.under(os.path.realpath(obj), self.build) or obj
        compiled = compiled_source(obj)
        source = self.cmake_source(obj)
        other_root = None
        if source and compiled and self.under(source, self.root):
            suffix = '/' + self.under(source, self.root)
            if compiled.endswith(suffix) and compiled != source:
                other_root = compiled[:-len(suffix)]

        def line(where):
            where = os.path.normpath(where)
            if other_root and self.under(where, other_root):
                where = os.path.join(self.root, self.under(where, other_root))
            return self.shortened(where)

        source = source or compiled
        return (f'{named} ({self.shortened(source)})' if source else named), line


def listed_objects(arguments):
    """(the objects, once each, {target: its objects} of the headings of the
    @lists)."""
    objects = []
    targets = {}
    for argument in arguments:
        if not argument.startswith('@'):
            objects.append(os.path.normpath(argument))
            continue
        try:
            text = pathlib.Path(argument[1:]).read_text()
        except OSError as error:
            raise Unusable(f'{argument[1:]}: {error.strerror}') from error
        target = None
        for line in filter(None, map(str.strip, text.splitlines())):
            if line.startswith('#'):
                target = line[1:].strip()
                targets.setdefault(target, [])
                continue
            objects.append(os.path.normpath(line))
            if target is not None:
                targets[target].append(objects[-1])
    return list(dict.fromkeys(objects)), targets


def read_objects(objects, targets, seam, required):
    """The objects to read (all but seam), or Unusable where they are too
    few to stand for the product: none, a target of the lists with none of
    its own, or a required target the lists do not name."""
    read = [obj for obj in objects if obj != seam]
    if not read:
        raise Unusable('no object to read but the seam\'s' if objects else 'no objects to read')
    empty = [target for target, listed in targets.items() if not any(obj != seam for obj in listed)]
    if empty:
        many = len(empty) > 1
        raise Unusable(f'no object to read in the target{"s" if many else ""} {", ".join(empty)} '
                       f'(the list lost {"their" if many else "its"} objects)')
    absent = [target for target in required if target not in targets]
    if absent:
        raise Unusable('the lists name no target ' + ', '.join(absent))
    return read


def check(checked, names):
    """The lines of the findings in the objects checked."""
    missing = [obj for obj in checked if not os.path.isfile(obj)]
    if missing:
        raise Unusable('not built (build the tree first): ' + ' '.join(missing))
    per_object = {obj: [] for obj in checked}
    symbols = symbol_findings(checked)
    with_symbols = {obj for obj, *_ in symbols}
    lines = {obj: symbol_lines(obj) for obj in sorted(with_symbols)}
    for obj, what, name, symbol in symbols:
        per_object[obj].append((what, name, lines[obj].get(symbol)))
    holding, pieces = scanned_code(checked)
    for obj, what, instruction, where in instruction_findings(holding):
        per_object[obj].append((what, instruction, where))
    for obj in checked:
        per_object[obj] += [(what, f'"{literal}"', None)
                            for what, literal in literal_findings(obj, pieces.get(obj, set()))]
    found = []
    for obj in sorted(obj for obj, findings in per_object.items() if findings):
        named, line = names.described(obj)
        for what, name, where in per_object[obj]:
            found.append(f'{named}: {what}: {name}' + (f' at {line(where)}' if where else ''))
    return found


def main(arguments):
    usage = __doc__.split('\n\n')[1]
    parser = argparse.ArgumentParser(add_help=False, usage=usage)
    parser.add_argument('--root')
    parser.add_argument('--build')
    parser.add_argument('--seam')
    parser.add_argument('--target', action='append', default=[])
    parser.add_argument('objects', nargs='*')
    try:
        options = parser.parse_args(arguments)
    except SystemExit:
        print(usage, file=sys.stderr)
        return 2
    try:
        missing_tools = [tool for tool in TOOLS if shutil.which(tool) is None]
        if missing_tools:
            raise Unusable('missing ' + ', '.join(missing_tools) + ' (binutils)')
        objects, targets = listed_objects(options.objects)
        seam = os.path.normpath(options.seam) if options.seam is not None else None
        if seam is not None and objects and seam not in objects:
            raise Unusable(f'the seam\'s object "{options.seam}" is not among the objects')
        checked = read_objects(objects, targets, seam, options.target)
        found = check(checked, Names(options.root, options.build))
    except Unusable as error:
        print(usage, file=sys.stderr)
        print(f'check_host_seam_objects.py: {error}', file=sys.stderr)
        return 2
    for line in found:
        print(line)
    if found:
        print(f'{len(found)} read{"" if len(found) == 1 else "s"} of a clock, a sleep or chance in the objects '
              f'outside the host seam: go through host_Services() ({SEAM})')
        return 1
    count = len(checked)
    print(f'no clock, sleep or chance outside the host seam in {count} object{"" if count == 1 else "s"}')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

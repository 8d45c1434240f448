#!/usr/bin/env python3
"""The host seam check against small source trees written into a scratch
folder: which reads of a clock, sleeps and sources of chance it finds in the
product, which look-alikes it leaves, and the report of what it found.

Usage: host_seam_test.py <check_host_seam.py> <scratch folder>"""
import sys
import unittest

from tree_check_cases import assert_bad_arguments, main, run_check, write_tree

CHECK = None
SCRATCH = None

SEAM = 'subprojects/tessaly-common/src/host_seams.cpp'
CLEAN = 'no clock, sleep or chance outside the host seam\n'


def found(*lines):
    count = len(lines)
    return (''.join(line + '\n' for line in lines) +
            f'{count} read{"" if count == 1 else "s"} of a clock, a sleep or chance outside the host seam: '
            f'go through host_Services() ({SEAM})\n')


# name, {file: text}, exit status, whole output
CASES = [
    ('the seam itself reads the clocks and sleeps; the product through it reads none',
     {SEAM: 'time_t real_Wall_Clock()\n{\n    return time(nullptr);\n}\n'
            'void wait() { nanosleep(&a, &b); clock_gettime(CLOCK_MONOTONIC, &now); }\n',
      'src/a.cpp': 'const time_t now = host_Services().wallClock();\n'
                   'init_Random_Generator_64_From_Host_Clock();\n'},
     0, CLEAN),
    ('the wall clock as the C library reads it, in every form of its argument and name',
     {'subprojects/tessaly-operations/src/power/p.cpp':
          'init_Random_Generator_64(static_cast<uint64_t>(time(nullptr)));\n'
          'a = time(NULL); b = time( 0 ); c = std::time(&now); d = ::time(&out->when);\n'
          'return time(nullptr);\n'},
     1, found('subprojects/tessaly-operations/src/power/p.cpp:1: the wall clock: time(nullptr)',
              'subprojects/tessaly-operations/src/power/p.cpp:2: the wall clock: time( 0 )',
              'subprojects/tessaly-operations/src/power/p.cpp:2: the wall clock: time(&now)',
              'subprojects/tessaly-operations/src/power/p.cpp:2: the wall clock: time(&out->when)',
              'subprojects/tessaly-operations/src/power/p.cpp:2: the wall clock: time(NULL)',
              'subprojects/tessaly-operations/src/power/p.cpp:3: the wall clock: time(nullptr)')),
    ('the other clocks: processor time, the POSIX clocks, the counter and std::chrono',
     {'src/a.cpp': 'x = clock();\nclock_gettime(CLOCK_REALTIME, &t);\ngettimeofday(&tv, nullptr);\n'
                   'timespec_get(&t, TIME_UTC);\nc = __rdtsc();\n'
                   'auto s = std::chrono::steady_clock::now();\nauto f = fs::file_time_type::clock::now();\n',
      'json/b.h': 'using clk = std::chrono::system_clock;\n'},
     1, found('json/b.h:1: a std::chrono clock: system_clock',
              'src/a.cpp:1: the processor clock: clock()',
              'src/a.cpp:2: a clock: clock_gettime(',
              'src/a.cpp:3: a clock: gettimeofday(',
              'src/a.cpp:4: a clock: timespec_get(',
              'src/a.cpp:5: the time stamp counter: __rdtsc',
              'src/a.cpp:6: a std::chrono clock: steady_clock',
              'src/a.cpp:7: a clock: clock::now(')),
    ('sleeps',
     {'older_utility/a.cpp': 'sleep(1);\nusleep(100);\n(void)nanosleep(&a, nullptr);\n'
                             'std::this_thread::sleep_for(std::chrono::milliseconds(5));\n'},
     1, found('older_utility/a.cpp:1: a sleep: sleep(', 'older_utility/a.cpp:2: a sleep: usleep(',
              'older_utility/a.cpp:3: a sleep: nanosleep(', 'older_utility/a.cpp:4: a sleep: sleep_for')),
    ('chance: the C generators, the standard engines and devices, and a process id as a seed',
     {'appswitch/a.cpp': 'srand(42);\nint r = rand();\nlong q = random();\n'
                         'std::random_device device;\nstd::mt19937_64 engine(device());\n'
                         'int fd = open("/dev/urandom", O_RDONLY);\n'
                         'init_Random_Generator_64(static_cast<uint64_t>(getpid()));\n'
                         'getrandom(buffer, 16, 0);\n'},
     1, found('appswitch/a.cpp:1: chance: srand(', 'appswitch/a.cpp:2: chance: rand()',
              'appswitch/a.cpp:3: chance: random()', 'appswitch/a.cpp:4: chance: random_device',
              'appswitch/a.cpp:5: chance: mt19937_64', 'appswitch/a.cpp:6: a random device: /dev/urandom',
              'appswitch/a.cpp:7: a process id as a seed: '
              'init_Random_Generator_64(static_cast<uint64_t>(getpid',
              'appswitch/a.cpp:8: chance: getrandom(')),
    ('a read inside a product or a macro is no declaration; a macro of the same name is',
     {'src/a.cpp': 'seed = base * time(nullptr);\nmask = bits & rand();\n#define NOW time(nullptr)\n'
                   '# define SEED(x) \\\n    ((x) ^ rand())\n#define sleep(x) wait_For(x)\n'
                   'return value & rand();\n'},
     1, found('src/a.cpp:1: the wall clock: time(nullptr)', 'src/a.cpp:2: chance: rand()',
              'src/a.cpp:3: the wall clock: time(nullptr)', 'src/a.cpp:5: chance: rand()',
              'src/a.cpp:7: chance: rand()')),
    ('comments, strings and character literals are no finding, nor digit separators before them',
     {'src/a.cpp': '// init_Random_Generator_64(time(nullptr));\n'
                   '/* sleep(1);\n   rand(); */\n'
                   'printf("time(nullptr) and clock() and sleep(2)\\n");\n'
                   'const char* raw = R"x(steady_clock "rand()" )x";\n'
                   "const char q = '\\''; const int big = 1'000'000; const char* s = \"sleep(3)\";\n"},
     0, CLEAN),
    ('names that hold a clock word, members, other namespaces and declarations',
     {'src/a.cpp': 'uint32_t timeout(3);\nstatic time_t timestamp = 0;\nsleep_Nanoseconds(5);\n'
                   'x = status.time(2); y = record->clock(); z = sntl::times(value, 60);\n'
                   'const auto time = [&](int word) { return word; };\nm = time(2);\n'
                   'void sleep(uint64_t nanoseconds);\nrandom_In_Range_64(0, last);\n'
                   'uint64_t lifetime(nullptr);\nLog::sleep(4);\nrandomize(3);\n'},
     0, CLEAN),
    ('a process id that names a file is no seed',
     {'older_utility/a.cpp': 'path += "." + std::to_string(getpid()) + ".part";\n'},
     0, CLEAN),
    ('tests, tools and sources outside the product folders are not read; build trees neither',
     {'tests/a.cpp': 'srand(time(nullptr));\n', 'tools/b.cpp': 'sleep(1);\n',
      'build/normal/src/c.cpp': 'rand();\n', 'src/d.txt': 'rand();\n'},
     0, CLEAN),
]


class HostSeam(unittest.TestCase):
    def test_cases(self):
        for name, files, status, output in CASES:
            with self.subTest(name):
                root = SCRATCH / 'tree'
                write_tree(root, files)
                run = run_check(CHECK, str(root))
                self.assertEqual(run.stdout, output)
                self.assertEqual(run.returncode, status)

    def test_bad_arguments(self):
        assert_bad_arguments(self, CHECK, SCRATCH, 'Usage: check_host_seam.py')


if __name__ == '__main__':
    main(sys.modules[__name__])

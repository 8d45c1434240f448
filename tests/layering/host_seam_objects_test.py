#!/usr/bin/env python3
"""The object check of the host seam against small C and C++ files compiled
into a scratch folder with the build's compilers and flags: each file plants
one way of reading a clock, sleeping or drawing chance, however it is spelt,
and the check finds it in the object; a file of look-alikes gives nothing;
the seam's own object is not read; a missing object or tool stops the check,
and so do objects too few to stand for the product (none but the seam's, a
target of the list without objects, a program the list does not name).

Usage: host_seam_objects_test.py <check_host_seam_objects.py> <scratch folder>
           <C compiler> <C++ compiler> [compile flag...]"""
import concurrent.futures
import os
import pathlib
import platform
import subprocess
import sys
import unittest

from tree_check_cases import assert_bad_arguments, main, run_check

CHECK = None
SCRATCH = None
C_COMPILER = None
CXX_COMPILER = None
FLAGS = []

SEAM = 'subprojects/tessaly-common/src/host_seams.cpp'
X86 = platform.machine() in ('x86_64', 'AMD64', 'i386', 'i686')


def summary(count):
    return (f'{count} read{"" if count == 1 else "s"} of a clock, a sleep or chance in the objects outside the '
            f'host seam: go through host_Services() ({SEAM})\n')


def clean(count):
    return f'no clock, sleep or chance outside the host seam in {count} object{"" if count == 1 else "s"}\n'


C_HEADERS = '''#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <sys/epoll.h>
#include <sys/random.h>
#include <sys/rseq.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/timeb.h>
#include <sys/times.h>
#include <time.h>
#include <unistd.h>
'''
CXX_HEADERS = '''#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <thread>
'''
RDRAND = '__attribute__((target("rdrnd")))'
RDSEED = '__attribute__((target("rdseed")))'
AUXILIARY = "the auxiliary vector (chance, the vDSO's clocks)"

# name, language, code of the file (after its headers), the finding it must
# give ("what: name"), whether it needs an x86 processor.
PLANTED = [
    # The clock.
    ('time_null', 'c', 'long f(void) { return (long)time(NULL); }', 'a clock: time', False),
    ('std_time', 'cpp', 'long f() { return std::time(nullptr); }', 'a clock: time', False),
    ('time_address', 'c', 'long f(void) { time_t t; time(&t); return (long)t; }', 'a clock: time', False),
    ('time_pointer_variable', 'c', 'long f(time_t *p) { return (long)time(p); }', 'a clock: time', False),
    ('time_cast_null', 'c', 'long f(void) { return (long)time((time_t *)0); }', 'a clock: time', False),
    ('time_through_a_pointer', 'c', 'time_t (*f(void))(time_t *) { return &time; }', 'a clock: time', False),
    ('clock', 'c', 'long f(void) { return (long)clock(); }', 'a clock: clock', False),
    ('clock_gettime_64_bit_time', 'c', 'int __clock_gettime64(clockid_t clock, struct timespec *t);\n'
                                       'long f(void) { struct timespec t; __clock_gettime64(CLOCK_MONOTONIC, &t); '
                                       'return t.tv_sec; }', 'a clock: __clock_gettime64', False),
    ('clock_gettime', 'c', 'long f(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); '
                           'return t.tv_sec; }', 'a clock: clock_gettime', False),
    ('syscall_clock_gettime', 'c', 'long f(void) { struct timespec t; syscall(SYS_clock_gettime, CLOCK_REALTIME, '
                                   '&t); return t.tv_sec; }', 'a system call by number: syscall', False),
    ('gettimeofday', 'c', 'long f(void) { struct timeval t; gettimeofday(&t, NULL); return t.tv_sec; }',
     'a clock: gettimeofday', False),
    ('timespec_get', 'c', 'long f(void) { struct timespec t; timespec_get(&t, TIME_UTC); return t.tv_sec; }',
     'a clock: timespec_get', False),
    ('ftime', 'c', 'long f(void) { struct timeb t; ftime(&t); return t.time; }', 'a clock: ftime', False),
    ('times', 'c', 'long f(void) { struct tms t; return (long)times(&t); }', 'a clock: times', False),
    ('system_clock', 'cpp', 'long f() { return std::chrono::system_clock::now().time_since_epoch().count(); }',
     'a clock: std::chrono::_V2::system_clock::now()', False),
    ('steady_clock', 'cpp', 'long f() { return std::chrono::steady_clock::now().time_since_epoch().count(); }',
     'a clock: std::chrono::_V2::steady_clock::now()', False),
    ('high_resolution_clock', 'cpp',
     'long f() { return std::chrono::high_resolution_clock::now().time_since_epoch().count(); }',
     'a clock: std::chrono::_V2::system_clock::now()', False),
    ('file_clock', 'cpp',
     'long f() { return std::filesystem::file_time_type::clock::now().time_since_epoch().count(); }',
     'a clock: std::chrono::_V2::system_clock::now()', False),
    ('rdtsc_intrinsic', 'c', '#include <x86intrin.h>\nunsigned long long f(void) { return __rdtsc(); }',
     'a counter read without a call: rdtsc', True),
    ('rdtscp_intrinsic', 'c', '#include <x86intrin.h>\n'
                              'unsigned long long f(void) { unsigned aux; return __rdtscp(&aux); }',
     'a counter read without a call: rdtscp', True),
    ('rdtsc_assembly', 'c', 'unsigned long f(void) { unsigned lo, hi; __asm__ volatile("rdtsc" : "=a"(lo), '
                            '"=d"(hi)); return ((unsigned long)hi << 32) | lo; }',
     'a counter read without a call: rdtsc', True),
    ('proc_uptime', 'c', 'FILE *f(void) { return fopen("/proc/uptime", "r"); }',
     'a clock file: "/proc/uptime"', False),
    ('proc_uptime_split', 'c', 'FILE *f(void) { return fopen("/proc/" "up" "time", "r"); }',
     'a clock file: "/proc/uptime"', False),
    ('proc_stat', 'c', 'FILE *f(void) { return fopen("/proc/stat", "r"); }', 'a clock file: "/proc/stat"', False),
    ('proc_stat_split', 'c', 'FILE *f(void) { return fopen("/proc/" "st" "at", "r"); }',
     'a clock file: "/proc/stat"', False),
    ('proc_stat_wide', 'cpp', 'const wchar_t* f() { return L"/proc/" L"stat"; }', 'a clock file: "/proc/stat"',
     False),
    ('proc_stat_local_array', 'c', 'FILE *f(void) { char path[] = "/proc/stat"; return fopen(path, "r"); }',
     'a clock file: "/proc/stat"', False),
    ('proc_self_stat', 'c', 'FILE *f(void) { return fopen("/proc/self/stat", "r"); }',
     'a clock file: "/proc/self/stat"', False),
    ('proc_self_stat_split', 'cpp', 'FILE* f() { return std::fopen("/proc/" "self" "/stat", "r"); }',
     'a clock file: "/proc/self/stat"', False),
    ('proc_self_stat_wide', 'cpp', 'const char32_t* f() { return U"/proc/self/" U"stat"; }',
     'a clock file: "/proc/self/stat"', False),
    ('proc_self_stat_local_array', 'c', 'FILE *f(void) { char path[] = "/proc/self/" "stat"; '
                                        'return fopen(path, "r"); }', 'a clock file: "/proc/self/stat"', False),
    ('sys_class_rtc', 'c', 'const char *f(void) { return "/sys/class/rtc"; }', 'a clock file: "/sys/class/rtc"',
     False),
    ('sys_class_rtc_device', 'c', 'FILE *f(void) { return fopen("/sys/class/rtc/rtc0/since_epoch", "r"); }',
     'a clock file: "/sys/class/rtc"', False),
    ('sys_class_rtc_split', 'c', 'const char *f(void) { return "/sys/" "class" "/rtc"; }',
     'a clock file: "/sys/class/rtc"', False),
    ('sys_class_rtc_wide', 'cpp', 'const wchar_t* f() { return L"/sys/class/" L"rtc"; }',
     'a clock file: "/sys/class/rtc"', False),
    ('sys_class_rtc_local_array', 'c', 'FILE *f(void) { char folder[] = "/sys/class/rtc"; return fopen(folder, "r"); }',
     'a clock file: "/sys/class/rtc"', False),
    # The auxiliary vector: the kernel's random bytes, the vDSO, and any
    # other entry (no use of the product asks it anything).
    ('getauxval_random_bytes', 'c', 'unsigned char f(void) { return *(const unsigned char *)getauxval(AT_RANDOM); }',
     f'{AUXILIARY}: getauxval', False),
    ('getauxval_vdso', 'c', 'const void *f(void) { return (const void *)getauxval(AT_SYSINFO_EHDR); }',
     f'{AUXILIARY}: getauxval', False),
    ('getauxval_any_entry', 'c', 'unsigned long f(void) { return getauxval(AT_HWCAP); }',
     f'{AUXILIARY}: getauxval', False),
    ('getauxval_through_a_pointer', 'c', 'unsigned long (*f(void))(unsigned long) { return &getauxval; }',
     f'{AUXILIARY}: getauxval', False),
    ('proc_self_auxv', 'c', 'FILE *f(void) { return fopen("/proc/self/auxv", "rb"); }',
     f'{AUXILIARY}: "/proc/self/auxv"', False),
    ('proc_self_auxv_split', 'c', 'FILE *f(void) { return fopen("/proc/self/" "au" "xv", "rb"); }',
     f'{AUXILIARY}: "/proc/self/auxv"', False),
    # Sleeps and waits with a timeout.
    ('sleep', 'c', 'unsigned f(void) { return sleep(1); }', 'a sleep or a timed wait: sleep', False),
    ('usleep', 'c', 'int f(void) { return usleep(100); }', 'a sleep or a timed wait: usleep', False),
    ('nanosleep', 'c', 'int f(void) { struct timespec t = {0, 5}; return nanosleep(&t, NULL); }',
     'a sleep or a timed wait: nanosleep', False),
    ('clock_nanosleep', 'c', 'int f(void) { struct timespec t = {0, 5}; '
                             'return clock_nanosleep(CLOCK_MONOTONIC, 0, &t, NULL); }',
     'a sleep or a timed wait: clock_nanosleep', False),
    ('select_as_a_sleep', 'c', 'int f(void) { struct timeval t = {0, 1000}; '
                               'return select(0, NULL, NULL, NULL, &t); }', 'a sleep or a timed wait: select', False),
    ('pselect_as_a_sleep', 'c', 'int f(void) { struct timespec t = {0, 1000}; '
                                'return pselect(0, NULL, NULL, NULL, &t, NULL); }',
     'a sleep or a timed wait: pselect', False),
    ('poll_as_a_sleep', 'c', 'int f(void) { return poll(NULL, 0, 10); }', 'a sleep or a timed wait: poll', False),
    ('poll_checked_entry', 'c', 'int __poll_chk(struct pollfd *fds, nfds_t n, int timeout, unsigned long size);\n'
                                'int f(struct pollfd *p, int n) { return __poll_chk(p, n, 10, 2 * sizeof *p); }',
     'a sleep or a timed wait: __poll_chk', False),
    ('ppoll_as_a_sleep', 'c', 'int f(void) { struct timespec t = {0, 1000}; return ppoll(NULL, 0, &t, NULL); }',
     'a sleep or a timed wait: ppoll', False),
    ('epoll_wait', 'c', 'int f(int fd) { struct epoll_event e; return epoll_wait(fd, &e, 1, 10); }',
     'a sleep or a timed wait: epoll_wait', False),
    ('alarm', 'c', 'unsigned f(void) { return alarm(2); }', 'a sleep or a timed wait: alarm', False),
    ('setitimer', 'c', 'int f(void) { struct itimerval t = {{0, 0}, {1, 0}}; '
                       'return setitimer(ITIMER_REAL, &t, NULL); }', 'a sleep or a timed wait: setitimer', False),
    ('timer_create', 'c', 'int f(void) { timer_t t; return timer_create(CLOCK_MONOTONIC, NULL, &t); }',
     'a sleep or a timed wait: timer_create', False),
    ('sem_timedwait', 'c', 'int f(sem_t *s, const struct timespec *t) { return sem_timedwait(s, t); }',
     'a sleep or a timed wait: sem_timedwait', False),
    ('pthread_cond_timedwait', 'c', 'int f(pthread_cond_t *c, pthread_mutex_t *m, const struct timespec *t) '
                                    '{ return pthread_cond_timedwait(c, m, t); }',
     'a sleep or a timed wait: pthread_cond_timedwait', False),
    ('sleep_for', 'cpp', 'void f() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }',
     'a sleep or a timed wait: nanosleep', False),
    ('sleep_until', 'cpp', 'void f() { std::this_thread::sleep_until(std::chrono::steady_clock::now() + '
                           'std::chrono::seconds(1)); }', 'a sleep or a timed wait: nanosleep', False),
    ('condition_variable_wait_for', 'cpp',
     'bool f(std::condition_variable& c, std::unique_lock<std::mutex>& l) '
     '{ return c.wait_for(l, std::chrono::seconds(1)) == std::cv_status::timeout; }',
     'a sleep or a timed wait: pthread_cond_clockwait', False),
    ('timed_mutex', 'cpp', 'bool f(std::timed_mutex& m) { return m.try_lock_for(std::chrono::seconds(1)); }',
     'a sleep or a timed wait: pthread_mutex_clocklock', False),
    ('future_wait_for', 'cpp', 'bool f(std::future<int>& v) { return v.wait_for(std::chrono::seconds(1)) == '
                               'std::future_status::ready; }',
     'a sleep or a timed wait: std::__atomic_futex_unsigned_base::_M_futex_wait_until_steady(', False),
    # Chance.
    ('rand', 'c', 'int f(void) { return rand(); }', 'chance: rand', False),
    ('srand', 'c', 'void f(void) { srand(42); }', 'chance: srand', False),
    ('random', 'c', 'long f(void) { return random(); }', 'chance: random', False),
    ('srandom', 'c', 'void f(void) { srandom(42); }', 'chance: srandom', False),
    ('rand_r', 'c', 'int f(unsigned *seed) { return rand_r(seed); }', 'chance: rand_r', False),
    ('drand48', 'c', 'double f(void) { return drand48(); }', 'chance: drand48', False),
    ('erand48', 'c', 'double f(unsigned short x[3]) { return erand48(x); }', 'chance: erand48', False),
    ('arc4random', 'c', 'unsigned f(void) { return arc4random(); }', 'chance: arc4random', False),
    ('initstate', 'c', 'static char state[64];\nchar *f(void) { return initstate(1, state, sizeof state); }',
     'chance: initstate', False),
    ('setstate', 'c', 'char *f(char *state) { return setstate(state); }', 'chance: setstate', False),
    ('getrandom', 'c', 'long f(void *b) { return getrandom(b, 16, 0); }', 'chance: getrandom', False),
    ('getentropy', 'c', 'int f(void *b) { return getentropy(b, 16); }', 'chance: getentropy', False),
    ('syscall_getrandom', 'c', 'long f(void *b) { return syscall(SYS_getrandom, b, 16, 0); }',
     'a system call by number: syscall', False),
    ('sched_getcpu_seed', 'c', 'unsigned f(void) { return (unsigned)sched_getcpu() * 2654435761u; }',
     'chance: sched_getcpu', False),
    ('getcpu', 'c', 'unsigned f(void) { unsigned cpu = 0, node = 0; getcpu(&cpu, &node); return cpu ^ node; }',
     'chance: getcpu', False),
    ('rseq_cpu_id', 'c', 'unsigned f(void) { const struct rseq *area = (const struct rseq *)'
                         '((char *)__builtin_thread_pointer() + __rseq_offset); return area->cpu_id; }',
     'chance: __rseq_offset', False),
    ('rdpid_assembly', 'c', 'unsigned long f(void) { unsigned long cpu; __asm__ volatile("rdpid %0" : "=r"(cpu)); '
                            'return cpu; }', 'chance drawn without a call: rdpid', True),
    ('random_device', 'cpp', 'unsigned f() { std::random_device device; return device(); }',
     'chance: std::random_device::_M_getval()', False),
    ('dev_urandom', 'c', 'FILE *f(void) { return fopen("/dev/urandom", "rb"); }',
     'a random device: "/dev/urandom"', False),
    ('dev_random', 'c', 'FILE *f(void) { return fopen("/dev/random", "rb"); }',
     'a random device: "/dev/random"', False),
    ('dev_urandom_split', 'c', 'FILE *f(void) { return fopen("/dev/" "urandom", "rb"); }',
     'a random device: "/dev/urandom"', False),
    ('dev_urandom_wide', 'cpp', 'const wchar_t* f() { return L"/dev/urandom"; }',
     'a random device: "/dev/urandom"', False),
    ('dev_urandom_array', 'c', 'const char path[] = "/dev/" "urandom";\n'
                               'FILE *f(void) { return fopen(path, "rb"); }',
     'a random device: "/dev/urandom"', False),
    ('dev_urandom_local_array', 'c', 'FILE *f(void) { char path[] = "/dev/urandom"; return fopen(path, "rb"); }',
     'a random device: "/dev/urandom"', False),
    ('dev_random_local_array', 'c', 'FILE *f(void) { char path[] = "/dev/random"; return fopen(path, "rb"); }',
     'a random device: "/dev/random"', False),
    ('proc_uptime_local_array', 'cpp', 'FILE* f() { char path[] = "/proc/" "uptime"; return std::fopen(path, "r"); }',
     'a clock file: "/proc/uptime"', False),
    ('proc_uptime_writable_array', 'c', 'char path[] = "/proc/uptime";\nFILE *f(void) { return fopen(path, "r"); }',
     'a clock file: "/proc/uptime"', False),
    ('rdrand_intrinsic', 'c', '#include <immintrin.h>\n'
                              f'{RDRAND} unsigned f(void) {{ unsigned v = 0; _rdrand32_step(&v); return v; }}',
     'chance drawn without a call: rdrand', True),
    ('rdseed_intrinsic', 'c', '#include <immintrin.h>\n'
                              f'{RDSEED} unsigned long long f(void) {{ unsigned long long v = 0; '
                              '_rdseed64_step(&v); return v; }',
     'chance drawn without a call: rdseed', True),
    # Every other way in.
    ('syscall_instruction', 'c', 'long f(void) { long r; __asm__ volatile("syscall" : "=a"(r) : "a"(201L), '
                                 '"D"(0L) : "rcx", "r11", "memory"); return r; }',
     'a system call made inline: syscall', True),
    ('dlsym', 'c', 'void *f(void) { return dlsym(RTLD_DEFAULT, "time"); }', 'a function found by name: dlsym',
     False),
]

# Names that only look like one: the product's own functions and members,
# a clock word in a name, durations without a clock, and device names that
# are none of the host's clocks or random devices.
LOOK_ALIKES_CPP = CXX_HEADERS + '''#include <cstdint>
#include <cstdio>
struct Record
{
    long time() const;
    long clock() const;
    long random() const;
    unsigned long getauxval(unsigned long type) const;
};
namespace sntl { int times(int a, int b); }
namespace cpu { int sched_getcpu(); }
namespace Log { void sleep(int seconds); }
struct Services { long (*wallClock)(); void (*sleepNanoseconds)(uint64_t); };
const Services& host_Services();
int timeout(int seconds);
long time(int value);
void sleep_Nanoseconds(uint64_t nanoseconds);
uint64_t random_In_Range_64(uint64_t first, uint64_t last);
static int poll_Drive(int value) { return value * 2; }
long f(const Record& record)
{
    std::chrono::milliseconds wait(5);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait + std::chrono::minutes(2));
    std::printf("timeout %s %s %s %s %s\\n", "/dev/sg0", "/proc/partitions", "random pattern", "/proc/self/mountinfo",
                "/sys/class/block/");
    sleep_Nanoseconds(5);
    Log::sleep(1);
    host_Services().sleepNanoseconds(20);
    return record.time() + record.clock() + record.random() + sntl::times(1, 2) + timeout(3) + time(4) +
           static_cast<long>(random_In_Range_64(0, 9)) + host_Services().wallClock() + seconds.count() +
           poll_Drive(2) + static_cast<long>(record.getauxval(25)) + cpu::sched_getcpu();
}
'''
LOOK_ALIKES_C = '''#include <stdint.h>
#include <string.h>
int timeout(int seconds) { return seconds * 1000; }
void sleep_Nanoseconds(uint64_t nanoseconds);
static uint64_t clock_Ticks(uint64_t ticks) { return ticks + 1; }
struct record { long time; long clock; };
long g(const struct record *r, const char *name)
{
    char disk[] = "/dev/sda";
    char numbered[] = "/dev/rand0";
    char mounts[] = "/proc/self/mountinfo";
    char blocks[] = "/sys/class/block/";
    sleep_Nanoseconds(7);
    return r->time + r->clock + timeout(2) + (long)clock_Ticks(3) + (strcmp(name, disk) == 0) +
           (strcmp(name, numbered) == 0) + (strcmp(name, "uptime") == 0) + (strcmp(name, mounts) == 0) +
           (strcmp(name, blocks) == 0);
}
'''


def compile_object(source, suffix, obj):
    """Compiles source (text) into the object obj with the build's compiler
    for its language; the source file lies beside it."""
    path = obj.with_suffix(suffix)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(source)
    compiler = C_COMPILER if suffix == '.c' else CXX_COMPILER
    language = ['-std=gnu11'] if suffix == '.c' else ['-std=c++20']
    run = subprocess.run([compiler, *FLAGS, *language, '-g', '-w', '-c', str(path), '-o', str(obj)],
                         capture_output=True, text=True, check=False)
    if run.returncode != 0:
        raise AssertionError(f'{path} does not compile:\n{run.stderr}')
    return obj


def planted_source(language, code):
    return (C_HEADERS if language == 'c' else CXX_HEADERS) + code + '\n'


class HostSeamObjects(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.planted = [(name, expected, SCRATCH / 'planted' / f'{name}.o')
                       for name, _, _, expected, x86 in PLANTED if X86 or not x86]
        jobs = [(planted_source(language, code), '.' + language, SCRATCH / 'planted' / f'{name}.o')
                for name, language, code, _, x86 in PLANTED if X86 or not x86]
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
            list(pool.map(lambda job: compile_object(*job), jobs))
        cls.look_alikes = [compile_object(LOOK_ALIKES_CPP, '.cpp', SCRATCH / 'clean' / 'look_alikes.o'),
                           compile_object(LOOK_ALIKES_C, '.c', SCRATCH / 'clean' / 'look_alikes_c.o')]

    def test_every_planted_form_is_found(self):
        listed = SCRATCH / 'planted.txt'
        listed.write_text(''.join(f'{obj}\n' for *_, obj in self.planted))
        run = run_check(CHECK, '@' + str(listed))
        self.assertEqual(run.returncode, 1, run.stderr)
        findings = run.stdout.splitlines()
        self.assertEqual(findings[-1] + '\n', summary(len(findings) - 1))
        for name, expected, obj in self.planted:
            with self.subTest(name):
                mine = [line for line in findings if line.startswith(f'{obj} (')]
                self.assertTrue(any(f'): {expected}' in line for line in mine),
                                f'{expected} not found in {obj}:\n' + '\n'.join(mine))

    def test_look_alikes_are_no_finding(self):
        run = run_check(CHECK, *map(str, self.look_alikes))
        self.assertEqual(run.stdout, clean(2))
        self.assertEqual(run.returncode, 0, run.stderr)

    def test_a_finding_names_the_object_its_source_and_the_line(self):
        obj = compile_object('#include <time.h>\n\n'
                             'time_t when(time_t *p)\n{\n    return time(p);\n}\n'
                             'const char *device(void)\n{\n    return "/dev/" "random";\n}\n',
                             '.c', SCRATCH / 'a named folder' / 'when.o')
        # A folder with spaces in its name is a folder like any other.
        run = run_check(CHECK, '--root', str(SCRATCH / 'a named folder'), str(obj))
        self.assertEqual(run.stdout, f'{obj} (when.c): a clock: time at when.c:5\n'
                                     f'{obj} (when.c): a random device: "/dev/random"\n' + summary(2))
        self.assertEqual(run.returncode, 1)

    def test_an_object_of_the_build_tree_is_named_by_its_source_in_the_tree(self):
        # The object was compiled in another copy of the tree (as a compiler
        # cache shared between copies gives it): named as this tree's file.
        code = '#include <stdlib.h>\n\nint draw(void)\n{\n    return rand();\n}\n'
        tree = SCRATCH / 'layout' / 'tree'
        (tree / 'src').mkdir(parents=True)
        (tree / 'src' / 'draw.c').write_text(code)
        build = SCRATCH / 'layout' / 'tree' / 'build'
        obj = build / 'src' / 'CMakeFiles' / 'app.dir' / 'draw.c.o'
        copied = compile_object(code, '.c', SCRATCH / 'layout' / 'copy' / 'src' / 'draw.o')
        obj.parent.mkdir(parents=True)
        obj.write_bytes(copied.read_bytes())
        run = run_check(CHECK, '--root', str(tree), '--build', str(build), str(obj))
        self.assertEqual(run.stdout, 'src/CMakeFiles/app.dir/draw.c.o (src/draw.c): chance: rand at src/draw.c:5\n' +
                         summary(1))
        self.assertEqual(run.returncode, 1)

    def test_the_seam_is_not_read(self):
        seam = compile_object(planted_source('c', 'long f(void) { return (long)time(NULL); }'), '.c',
                              SCRATCH / 'seam' / 'host_seams.o')
        run = run_check(CHECK, '--seam', str(seam), str(seam), str(self.look_alikes[0]))
        self.assertEqual(run.stdout, clean(1))
        self.assertEqual(run.returncode, 0, run.stderr)
        # A seam that is not among the objects (renamed, moved) is no skip.
        run = run_check(CHECK, '--seam', str(SCRATCH / 'seam' / 'gone.o'), str(seam))
        self.assertEqual(run.returncode, 2)
        self.assertIn('is not among the objects', run.stderr)

    def test_an_object_not_built_stops_the_check(self):
        missing = SCRATCH / 'not_built' / 'a.cpp.o'
        run = run_check(CHECK, str(self.look_alikes[0]), str(missing))
        self.assertEqual(run.returncode, 2)
        self.assertIn(f'not built (build the tree first): {missing}', run.stderr)
        self.assertEqual(run.stdout, '')

    def test_objects_too_few_for_the_product_stop_the_check(self):
        seam = str(compile_object(planted_source('c', 'long f(void) { return (long)time(NULL); }'), '.c',
                                  SCRATCH / 'floor' / 'host_seams.o'))
        other = str(self.look_alikes[0])
        # (case, the list's text, other arguments, what the check says)
        cases = [
            ('an empty list', '', [], 'no objects to read'),
            ('an empty list and the seam', '', ['--seam', seam], 'no objects to read'),
            ('a list of only the seam', f'# common\n{seam}\n', ['--seam', seam],
             "no object to read but the seam's"),
            ('a list of headings only', '# common\n# app\n', [], 'no objects to read'),
            ('a target without objects', f'# common\n{seam}\n{other}\n# app\n', ['--seam', seam],
             'no object to read in the target app (the list lost its objects)'),
            ('a target of only the seam', f'# common\n{seam}\n# app\n{other}\n', ['--seam', seam],
             'no object to read in the target common (the list lost its objects)'),
            ('two targets without objects', f'# app\n# tool\n# common\n{other}\n', [],
             'no object to read in the targets app, tool (the list lost their objects)'),
            ('a program the list lost', f'# common\n{seam}\n{other}\n', ['--seam', seam, '--target', 'app'],
             'the lists name no target app'),
        ]
        for case, text, arguments, message in cases:
            with self.subTest(case):
                listed = SCRATCH / 'floor' / 'list.txt'
                listed.write_text(text)
                run = run_check(CHECK, *arguments, '@' + str(listed))
                self.assertEqual(run.stdout, '')
                self.assertIn(f'check_host_seam_objects.py: {message}\n', run.stderr)
                self.assertEqual(run.returncode, 2)
        # Only the seam on the command line is no read either.
        run = run_check(CHECK, '--seam', seam, seam)
        self.assertIn("check_host_seam_objects.py: no object to read but the seam's\n", run.stderr)
        self.assertEqual(run.returncode, 2)

    def test_a_list_of_targets_is_read_whole(self):
        seam = str(compile_object(planted_source('c', 'long f(void) { return (long)time(NULL); }'), '.c',
                                  SCRATCH / 'targets' / 'host_seams.o'))
        planted = {name: str(obj) for name, _, obj in self.planted}
        listed = SCRATCH / 'targets' / 'list.txt'
        listed.write_text(f'# common\n{seam}\n{self.look_alikes[1]}\n\n# app\n{self.look_alikes[0]}\n')
        run = run_check(CHECK, '--seam', seam, '--target', 'app', '--target', 'common', '@' + str(listed))
        self.assertEqual(run.stdout, clean(2))
        self.assertEqual(run.returncode, 0, run.stderr)
        # The objects under every heading are read, the seam's alone is not.
        listed.write_text(f'# common\n{seam}\n{planted["rand"]}\n# app\n{planted["sleep"]}\n')
        run = run_check(CHECK, '--root', str(SCRATCH / 'planted'), '--seam', seam, '--target', 'app',
                        '@' + str(listed))
        # The planted code is the line after the 20 lines of C_HEADERS.
        self.assertEqual(run.stdout, f'{planted["rand"]} (rand.c): chance: rand at rand.c:21\n'
                                     f'{planted["sleep"]} (sleep.c): a sleep or a timed wait: sleep at sleep.c:21\n' +
                         summary(2))
        self.assertEqual(run.returncode, 1)

    def test_a_missing_tool_stops_the_check(self):
        run = subprocess.run([sys.executable, CHECK, str(self.look_alikes[0])], capture_output=True, text=True,
                             check=False, env={**os.environ, 'PATH': str(SCRATCH / 'no tools')})
        self.assertEqual(run.returncode, 2)
        self.assertIn('missing nm, objdump, c++filt, readelf (binutils)', run.stderr)

    def test_bad_arguments(self):
        assert_bad_arguments(self, CHECK, SCRATCH, 'Usage: check_host_seam_objects.py')


if __name__ == '__main__':
    C_COMPILER, CXX_COMPILER, *FLAGS = sys.argv[3:]
    main(sys.modules[__name__])

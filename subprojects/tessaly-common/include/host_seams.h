// The few places where the utilities meet the host: the clock, sleeps, user
// ids, environment and the root under which /etc, /sys, /dev and /proc are
// read. The product uses the real system; tests swap in their own services
// and point the root at a fixture tree.
#pragma once

#include <sys/types.h>
#include <sys/utsname.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

struct tHostServices
{
    uint64_t (*monotonicNanoseconds)();   // CLOCK_MONOTONIC
    void (*sleepNanoseconds)(uint64_t);   // nanosleep, restarted on EINTR
    time_t (*wallClock)();                // time(nullptr)
    uid_t (*getUid)();                    // getuid
    uid_t (*getEuid)();                   // geteuid
    const char* (*getEnv)(const char*);   // secure_getenv
    int (*getUname)(struct utsname*);     // uname: 0, or -1 with errno
    uint64_t (*realTimeNanoseconds)();    // CLOCK_REALTIME since the epoch; 0 when unreadable
};

// Services in use; never null. Tests copy real_Host_Services() and replace
// the members they need.
const tHostServices& host_Services();

// Replaces the services (tests); null restores the real ones.
void set_Host_Services(const tHostServices* services);

// The real services, for tests that replace only some of them.
const tHostServices& real_Host_Services();

// Root prefix for host files ("" is the real root).
void set_Host_Root_Prefix(std::string_view prefix);
const std::string& host_Root_Prefix();

// An absolute host path ("/etc/os-release") under the root prefix.
std::string host_Path(std::string_view absolutePath);

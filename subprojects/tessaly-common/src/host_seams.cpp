/*
 * Routes clock, sleep, user id, environment and system-name calls through a replaceable table of
 * functions, and host paths through a replaceable root prefix. Callers fetch the table from
 * host_Services on use, so a swap takes effect at their next call. Until something is set, the
 * table holds the real system calls and the prefix is empty.
 */
#include "host_seams.h"

#include <cerrno>
#include <cstdlib>
#include <sys/select.h>
#include <unistd.h>

namespace
{
// Nanoseconds of a clock, or 0 when it cannot be read.
uint64_t clock_Nanoseconds(clockid_t clock)
{
    timespec now{};
    // Negative seconds would become a huge number in the unsigned conversion below.
    if (clock_gettime(clock, &now) != 0 || now.tv_sec < 0)
    {
        return 0;
    }
    return static_cast<uint64_t>(now.tv_sec) * UINT64_C(1000000000) + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t real_Monotonic_Nanoseconds()
{
    return clock_Nanoseconds(CLOCK_MONOTONIC);
}

uint64_t real_Real_Time_Nanoseconds()
{
    return clock_Nanoseconds(CLOCK_REALTIME);
}

// Sleeps the whole span: a signal restarts the wait with the time left, and a
// system without nanosleep waits with select instead.
void real_Sleep_Nanoseconds(uint64_t nanoseconds)
{
    // nanosleep needs the nanosecond part below one second: 1500000000 becomes 1 s and 500000000
    // ns.
    timespec wait{static_cast<time_t>(nanoseconds / UINT64_C(1000000000)),
                  static_cast<long>(nanoseconds % UINT64_C(1000000000))};
    timespec left = wait;
    while (nanosleep(&wait, &left) == -1)
    {
        if (errno == EINTR)
        {
            wait = left;
            continue;
        }
        if (errno == ENOSYS)
        {
            // select counts in microseconds, so a remainder under 1000 ns is dropped.
            timeval timeout{wait.tv_sec, static_cast<suseconds_t>(wait.tv_nsec / 1000)};
            select(0, nullptr, nullptr, nullptr, &timeout);
        }
        return;
    }
}

time_t real_Wall_Clock()
{
    return time(nullptr);
}

uid_t real_Get_Uid()
{
    return getuid();
}

uid_t real_Get_Euid()
{
    return geteuid();
}

const char* real_Get_Env(const char* name)
{
    // Unlike getenv, gives null when the process runs with raised privileges, such as set-user-ID.
    return secure_getenv(name);
}

// Filled by position, so the order must follow the members of tHostServices.
const tHostServices realServices = {real_Monotonic_Nanoseconds, real_Sleep_Nanoseconds, real_Wall_Clock,
                                    real_Get_Uid,               real_Get_Euid,          real_Get_Env,
                                    uname,                      real_Real_Time_Nanoseconds};
const tHostServices* currentServices = &realServices;
std::string rootPrefix;
} // namespace

const tHostServices& host_Services()
{
    return *currentServices;
}

// Only the pointer is kept: the table must outlive its use here. Null brings back the real
// services.
void set_Host_Services(const tHostServices* services)
{
    currentServices = services != nullptr ? services : &realServices;
}

const tHostServices& real_Host_Services()
{
    return realServices;
}

void set_Host_Root_Prefix(std::string_view prefix)
{
    rootPrefix.assign(prefix);
    // Paths bring their own leading '/': "/tmp/root/" is stored as "/tmp/root", and "/" becomes
    // empty, which means no prefix.
    while (!rootPrefix.empty() && rootPrefix.back() == '/')
    {
        rootPrefix.pop_back();
    }
}

const std::string& host_Root_Prefix()
{
    return rootPrefix;
}

// Plain joining without a separator: with prefix "/tmp/root", "/etc" gives "/tmp/root/etc".
std::string host_Path(std::string_view absolutePath)
{
    std::string path = rootPrefix;
    path.append(absolutePath);
    return path;
}

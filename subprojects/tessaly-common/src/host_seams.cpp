#include "host_seams.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace
{
uint64_t real_Monotonic_Nanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * UINT64_C(1000000000) + static_cast<uint64_t>(now.tv_nsec);
}

void real_Sleep_Nanoseconds(uint64_t nanoseconds)
{
    timespec wait{static_cast<time_t>(nanoseconds / UINT64_C(1000000000)),
                  static_cast<long>(nanoseconds % UINT64_C(1000000000))};
    timespec left{};
    while (nanosleep(&wait, &left) == -1 && errno == EINTR)
    {
        wait = left;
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
    return secure_getenv(name);
}

const tHostServices realServices = {real_Monotonic_Nanoseconds, real_Sleep_Nanoseconds, real_Wall_Clock,
                                    real_Get_Uid,               real_Get_Euid,          real_Get_Env};
const tHostServices* currentServices = &realServices;
std::string rootPrefix;
} // namespace

const tHostServices& host_Services()
{
    return *currentServices;
}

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
    while (!rootPrefix.empty() && rootPrefix.back() == '/')
    {
        rootPrefix.pop_back();
    }
}

const std::string& host_Root_Prefix()
{
    return rootPrefix;
}

std::string host_Path(std::string_view absolutePath)
{
    std::string path = rootPrefix;
    path.append(absolutePath);
    return path;
}

// No exception leaves libvostrel: work that allocates runs through here, and
// running out of memory becomes -ENOMEM.
#pragma once

#include <cerrno>
#include <new>

template <typename Work>
int vostrel_No_Throw(Work&& work)
{
    try
    {
        return work();
    }
    catch (const std::bad_alloc&)
    {
        return -ENOMEM;
    }
}

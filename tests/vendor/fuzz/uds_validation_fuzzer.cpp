// libFuzzer target over the UDS dump validator: the input is the dump, given
// to the validator as a file of exactly those bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "uds_validation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("uds", 0);
    if (fd < 0)
    {
        return 0;
    }
    FILE* stream = fdopen(fd, "w+b");
    if (stream == nullptr)
    {
        close(fd);
        return 0;
    }
    if (size != 0)
    {
        std::fwrite(data, 1, size, stream);
    }
    std::fflush(stream);
    std::rewind(stream);
    volatile int result = CheckUDSDump(stream);
    (void)result;
    std::fclose(stream);
    return 0;
}

// The seams a scripted-driver fixture installs: the device seam with the
// fixture's ioctl in place of the kernel's, and host services whose clock is a
// counter of the fixture's that sleeps advance. remove() puts the real ones back.
#pragma once

#include <cstdint>

#include "host_seams.h"
#include "os_device_seam.h"

class ScriptedHost
{
  public:
    void install(int (*ioctl)(int, unsigned long, void*), uint64_t& clockNs)
    {
        clock = &clockNs;
        seam = real_Os_Device_Seam();
        seam.ioctlNode = ioctl;
        set_Os_Device_Seam(&seam);
        services = real_Host_Services();
        services.monotonicNanoseconds = [] { return *clock; };
        services.sleepNanoseconds = [](uint64_t ns) { *clock += ns; };
        set_Host_Services(&services);
    }

    void remove()
    {
        set_Os_Device_Seam(nullptr);
        set_Host_Services(nullptr);
        clock = nullptr;
    }

  private:
    static inline uint64_t* clock = nullptr;
    tOsDeviceSeam seam{};
    tHostServices services{};
};

// The frame of every destructive command (erase, sanitize, format, sector
// size change, depopulation): the descriptor in blocking mode and the
// device's file systems unmounted (whole-name match) for the time of the
// command; non-blocking mode comes back on every way out.
#pragma once

#include "os_device_services.h"
#include "time_utils.h"

#include <cstdio>

class DestructiveCommandScope
{
public:
    explicit DestructiveCommandScope(tDevice* device) : device_(device)
    {
        (void)os_Clear_Nonblocking_Mode(device_);
        unmountStatus_ = os_Unmount_File_Systems_On_Device(device_);
    }
    ~DestructiveCommandScope() { (void)os_Set_Nonblocking_Mode(device_); }
    DestructiveCommandScope(const DestructiveCommandScope&) = delete;
    DestructiveCommandScope& operator=(const DestructiveCommandScope&) = delete;
    opStatus unmount_Status() const { return unmountStatus_; }

private:
    tDevice* device_;
    opStatus unmountStatus_ = STATUS_SUCCESS;
};

// The timeout of a command that may run for hours.
inline uint32_t longest_Command_Timeout()
{
    return os_Supports_Infinite_Timeout() ? UINT32_MAX : 4294967;
}

// "Progress will be updated every ..." before a poll starts.
inline void print_Progress_Interval(uint32_t seconds)
{
    uint16_t days = 0;
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t secs = 0;
    split_Seconds_Into_Time_Parts(seconds, nullptr, &days, &hours, &minutes, &secs);
    std::printf("Progress will be updated every ");
    print_Time_Parts(nullptr, nullptr, &hours, &minutes, &secs);
    std::printf("\n");
}

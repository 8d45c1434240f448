// The frame of every destructive command (erase, sanitize, format, sector
// size change, depopulation, the maker's quick format): the descriptor in
// blocking mode and the device's file systems unmounted (whole-name match)
// for the time of the command; non-blocking mode comes back on every way out.
// A file system that stays mounted stops the operation: the caller returns
// status() before it sends anything once off_Line() is false; each mount
// point that stays mounted is named (verbosity above 0).
#pragma once

#include "host_seams.h"
#include "os_device_services.h"
#include "time_utils.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

class DestructiveCommandScope
{
public:
    explicit DestructiveCommandScope(tDevice* device) : device_(device)
    {
        (void)os_Clear_Nonblocking_Mode(device_);
        std::vector<std::string> stillMounted;
        status_ = os_Unmount_File_Systems_Reporting(device_, &stillMounted);
        if (status_ == STATUS_SUCCESS || device_->verbosityLevel == 0)
        {
            return;
        }
        for (const std::string& mountPoint : stillMounted)
        {
            std::printf("ERROR: Unable to unmount %s; the operation was stopped.\n", mountPoint.c_str());
        }
        if (stillMounted.empty())
        {
            std::printf("ERROR: Unable to unmount the file systems of the drive; the operation was stopped.\n");
        }
    }
    ~DestructiveCommandScope() { (void)os_Set_Nonblocking_Mode(device_); }
    DestructiveCommandScope(const DestructiveCommandScope&) = delete;
    DestructiveCommandScope& operator=(const DestructiveCommandScope&) = delete;

    // Every file system of the device is off line.
    bool off_Line() const { return status_ == STATUS_SUCCESS; }
    // What the unmount answered: the result of an operation stopped by it.
    opStatus status() const { return status_; }

private:
    tDevice* device_;
    opStatus status_ = STATUS_SUCCESS;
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

// The wait of a poll on the host's clock against the longest the drive may
// legitimately take: once that has passed and the drive still reports the
// operation running, the poll ends (the drive is still busy).
class PollDeadline
{
public:
    explicit PollDeadline(uint64_t limitSeconds)
        : startNs_(host_Services().monotonicNanoseconds()), limitSeconds_(limitSeconds)
    {
    }
    // A longer limit (the drive's own estimate); never a shorter one.
    void extend_To(uint64_t seconds) { limitSeconds_ = std::max(limitSeconds_, seconds); }
    bool passed() const { return waited_Seconds() >= limitSeconds_; }
    uint64_t waited_Seconds() const
    {
        return (host_Services().monotonicNanoseconds() - startNs_) / UINT64_C(1000000000);
    }
    // "The drive is still busy: the <what> is still in progress after 3 days 2 hours of waiting."
    void print_Still_Busy(const char* what) const
    {
        uint16_t days = 0;
        uint8_t hours = 0;
        uint8_t minutes = 0;
        uint8_t seconds = 0;
        split_Seconds_Into_Time_Parts(waited_Seconds(), nullptr, &days, &hours, &minutes, &seconds);
        std::printf("The drive is still busy: the %s is still in progress after", what);
        print_Time_Parts(nullptr, &days, &hours, &minutes, &seconds);
        std::printf("of waiting.");
    }

private:
    uint64_t startNs_;
    uint64_t limitSeconds_;
};

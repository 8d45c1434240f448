// A simulated Linux host for the device layer: a fixture tree (/dev, /sys,
// /etc/mtab) under a scratch folder, the OS-access seam answered by simulated
// drives, a clock that only moves when commands run or code sleeps, and a
// wall clock that stands still.
//
//   sim::SimHost host(make_Test_Scratch_Dir());
//   sim::SimDrive& disk = host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
//   disk.add_Fault(sim::sense_Fault(0x03, 0x11, 0x00).on_Ata(0x2F));
//   tDevice device{};  ... get_Lin_Device("/dev/sg0", &device) ...
//
// While a SimHost lives it owns the process-wide seam, host root prefix and
// host services; its destructor restores them. One SimHost at a time.
//
// The programs expect root's rights for device work. A SimHost run by another
// user acts as if started through sudo by that user: the host services give
// user and effective user 0 and SUDO_UID the real user's id, so the privilege
// test passes and the secure-path rule takes the real user's folders as sudo
// would. Run by root, the services stay the real ones.
#pragma once

#include "sim_drive.h"

#include "host_seams.h"
#include "device_record.h"
#include "os_device_seam.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim
{
// The simulated host's wall clock unless a test sets another: Friday 15
// March 2024, 12:00:00 UTC.
inline constexpr time_t SIM_WALL_CLOCK = 1710504000;

// Something on a node that answers ioctls of its own (a RAID controller's
// management and pass-through ioctls); the drive of the node, if it has one,
// answers the rest.
class SimIoctlAnswerer
{
public:
    virtual ~SimIoctlAnswerer() = default;
    // True when it took the request: *result is what the ioctl returns (with errno set for -1).
    virtual bool answer_Ioctl(unsigned long request, void* argument, int* result) = 0;
};

class SimHost
{
public:
    explicit SimHost(std::string rootFolder);
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Adds a drive and its nodes: sgN (+ sdX) for SCSI-side drives, nvmeNn1 (+ nvmeN) for NVMe.
    SimDrive& add_Drive(SimDriveSpec spec);

    // A line of /etc/mtab (a successful unmount takes it out again).
    void add_Mount(const std::string& device, const std::string& mountPoint);

    // Opening this node fails with errno (EACCES for a user without rights).
    void deny_Open(const std::string& node, int error);

    // Writes a file of the fixture tree (a path below the root, "/sys/...").
    void write_File(const std::string& path, const std::string& contents) const;
    void make_Link(const std::string& path, const std::string& target) const;
    void remove_Path(const std::string& path) const;

    // The real user's own rights from now on (a run without elevated privileges).
    void use_Real_Privileges();
    bool simulates_Root() const { return simulatedRoot; }

    // Puts a controller on a node ("/dev/csmi0", or the node of a drive added
    // before); the caller keeps it alive while the host lives.
    void attach_Controller(const std::string& node, SimIoctlAnswerer* controller);

    SimDrive* drive_For_Node(const std::string& node);
    const std::string& root() const { return rootFolder; }
    std::vector<std::unique_ptr<SimDrive>>& drives() { return simDrives; }

    // The SG driver version SG_GET_VERSION_NUM answers; -1 makes the ioctl fail.
    int sgVersion = 30536;
    // Nanoseconds every command takes.
    uint64_t commandTimeNs = 1000000;

    // The wall clock (and the real-time clock, in whole seconds) stands at
    // this instant while the host lives: every run draws the same
    // pseudo-random LBAs and names the same date, whenever it runs.
    time_t wallClock = SIM_WALL_CLOCK;

    // What happened, for tests to look at.
    uint64_t nowNs = UINT64_C(1000000000);
    uint64_t sleptNs = 0;
    std::vector<uint64_t> sleeps;                   // every sleep, in order (nanoseconds)
    std::vector<std::string> unmounted;             // umount2 targets
    std::vector<int> unmountFlags;
    std::map<std::string, int> unmountErrors;       // mount point -> errno
    unsigned partitionRereads = 0;
    std::vector<std::string> openedNodes;           // every open, in order
    std::vector<int> resetRequests;                 // SG_SCSI_RESET values and -1 / -2 for NVMe resets
    size_t open_Descriptors() const { return descriptors.size(); }

    // Seam entry points (public for the C-style seam table).
    int open_Node(const char* path, int flags);
    int close_Node(int fileDescriptor);
    int ioctl_Node(int fileDescriptor, unsigned long request, void* argument);
    int fcntl_Node(int fileDescriptor, int command, int argument);
    int unmount(const char* target, int flags);
    void sleep(uint64_t nanoseconds);

private:
    struct tOpenNode
    {
        SimDrive* drive;   // null on a node that has only a controller
        std::string node;
        bool controller;   // /dev/nvmeN
        int flags;
    };

    void place_Scsi_Drive(SimDrive& drive, size_t index);
    void place_Nvme_Drive(SimDrive& drive, size_t index);
    int sg_Io(tOpenNode& open, void* argument);
    int nvme_Command(tOpenNode& open, unsigned long request, void* argument);
    void rewrite_Mtab() const;
    static const char* simulated_Env(const char* name);

    std::string rootFolder;
    std::string previousRoot;
    tOsDeviceSeam seam{};
    tHostServices services{};
    bool simulatedRoot = false;
    std::string sudoUid;   // SUDO_UID of the simulated sudo: the real user's id
    std::vector<std::unique_ptr<SimDrive>> simDrives;
    std::map<std::string, SimDrive*> nodes;      // "/dev/sg0" -> drive
    std::map<std::string, int> deniedNodes;
    std::map<std::string, SimIoctlAnswerer*> controllers;
    std::map<int, tOpenNode> descriptors;
    int nextDescriptor = 100;
    unsigned scsiHosts = 0;
    unsigned genericNodes = 0;
    unsigned blockNodes = 0;
    unsigned nvmeControllers = 0;
    std::vector<std::pair<std::string, std::string>> mounts;
};

// A zeroed device record stamped with this library's version block.
std::unique_ptr<tDevice> new_Device_Record(uint32_t verbosity = 0, uint64_t deviceFlags = 0);

// The block node name for an index: sda ... sdz, sdaa ...
std::string block_Node_Name(unsigned index);
} // namespace sim

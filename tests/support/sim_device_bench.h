// A simulated host with one device record open on it at a time: for tests that
// send commands to simulated drives and look at what each drive received.
#pragma once

#include "sim_host.h"

#include <memory>
#include <string>
#include <vector>

namespace sim
{
class DeviceBench
{
public:
    explicit DeviceBench(std::string rootFolder) : host(std::move(rootFolder)) {}
    ~DeviceBench() { close(); }
    DeviceBench(const DeviceBench&) = delete;
    DeviceBench& operator=(const DeviceBench&) = delete;

    // Opens the node of a drive added before (closing the record open so
    // far); the drive's command log starts after the open.
    tDevice& open(const std::string& handle);
    // Adds the drive, then opens the node it gets.
    tDevice& open(SimDriveSpec spec, const std::string& handle);
    void close();

    SimHost host;
    SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};

// The commands a drive received, one line each, for comparing whole:
//   "ata B4h 0014h 426B4572h"    ATA command, 16-bit feature, 48-bit LBA
//                                (the SAT CDB that carried it is left out)
//   "scsi 04h" / "scsi A3h/0Ch"  SCSI opcode (with the service action of
//                                A3h, 9Eh and 48h)
//   "admin 02h 007F0081h"        NVMe admin opcode and CDW10 ("io" for I/O)
std::vector<std::string> sent_Commands(const SimDrive& drive);
} // namespace sim

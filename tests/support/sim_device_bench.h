// A simulated host with one device record open on it at a time: for tests that
// send commands to simulated drives and look at what each drive received.
#pragma once

#include "sim_host.h"

#include <memory>
#include <string>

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
} // namespace sim

// A simulated SATA drive opened for the SCSI-to-ATA translation tests: SCSI
// CDBs go through translate_SCSI_Command to the device record, whose ATA
// commands reach the drive through the ATA command set, and the tests look
// at the data, the sense and the ATA commands the drive received.
#pragma once

#include "sat_translation.h"
#include "scsi_target_bench.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace sat_test
{
using target_test::Bytes;
using target_test::field;
using target_test::no_Specific;
using target_test::Reply;
using target_test::TransferCase;

// One ATA command as the drive received it.
struct AtaSent
{
    uint8_t command = 0;
    uint16_t feature = 0;
    uint16_t count = 0;
    uint64_t lba = 0;
    uint8_t device = 0;

    bool operator==(const AtaSent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const AtaSent& sent)
{
    return out << std::hex << "{cmd " << int(sent.command) << " feat " << sent.feature << " count " << sent.count
               << " lba " << sent.lba << " dev " << int(sent.device) << "}";
}

// A drive's sector geometry: its logical and physical sector lengths. The
// translation tables run on each: 512-byte sectors, 512-byte sectors on
// 4096-byte physical sectors (512e) and 4096-byte sectors.
struct Geometry
{
    const char* name;
    uint32_t logical;
    uint32_t physical;
};

inline const Geometry SECTOR_GEOMETRIES[] = {
    {"Native512", 512, 512},
    {"Emulated512", 512, 4096},
    {"Native4096", 4096, 4096},
};

inline std::ostream& operator<<(std::ostream& out, const Geometry& geometry)
{
    return out << geometry.name;
}

inline std::string geometry_Name(const testing::TestParamInfo<Geometry>& param)
{
    return param.param.name;
}

// The drive's IDENTIFY data is built again for the geometry.
inline void set_Geometry(sim::SimDriveSpec& spec, const Geometry& geometry)
{
    spec.logicalBlockSize = geometry.logical;
    spec.physicalBlockSize = geometry.physical;
    spec.identify = {};
    sim::complete_Images(spec);
}

class SatBench : public target_test::TargetBench
{
protected:
    SatBench() : TargetBench(translate_SCSI_Command) {}

    static sim::SimDriveSpec sata_Spec()
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.maxLba = 0x3FFFF;   // 262144 blocks of 512 bytes
        sim::complete_Images(spec);
        return spec;
    }

    static void set_Word(sim::SimDriveSpec& spec, unsigned index, uint16_t value)
    {
        spec.identify[index * 2] = static_cast<uint8_t>(value);
        spec.identify[index * 2 + 1] = static_cast<uint8_t>(value >> 8);
        uint8_t sum = 0;
        for (size_t byte = 0; byte < 511; ++byte)
        {
            sum = static_cast<uint8_t>(sum + spec.identify[byte]);
        }
        spec.identify[511] = static_cast<uint8_t>(0x100 - sum);
    }

    tDevice& open_Sata(const std::function<void(sim::SimDriveSpec&)>& change = {})
    {
        sim::SimDriveSpec spec = sata_Spec();
        if (change)
        {
            change(spec);
        }
        return open(spec, "/dev/sg" + std::to_string(host.drives().size()));
    }

    // The ATA commands the drive received since the open (or the last clear).
    std::vector<AtaSent> ata_Sent() const
    {
        std::vector<AtaSent> sent;
        for (const sim::CommandRecord& record : drive->log)
        {
            if (record.protocol != sim::Protocol::Ata)
            {
                continue;
            }
            const Bytes& b = record.bytes;
            AtaSent one;
            one.command = b[0];
            one.feature = static_cast<uint16_t>(b[7] << 8 | b[1]);
            one.count = static_cast<uint16_t>(b[8] << 8 | b[2]);
            one.lba = static_cast<uint64_t>(b[11]) << 40 | static_cast<uint64_t>(b[10]) << 32 |
                      static_cast<uint64_t>(b[9]) << 24 | static_cast<uint64_t>(b[5]) << 16 |
                      static_cast<uint64_t>(b[4]) << 8 | b[3];
            one.device = b[6];
            sent.push_back(one);
        }
        return sent;
    }

    void clear_Log() { drive->log.clear(); }
};

// Fixed sense; the VALID bit may be set.
inline void expect_Sense(const Reply& reply, uint8_t key, uint8_t asc, uint8_t ascq, const Bytes& specific)
{
    target_test::expect_Fixed_Sense(reply, 0x7F, key, asc, ascq, specific);
}

inline Bytes pattern(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t index = 0; index < length; ++index)
    {
        bytes[index] = static_cast<uint8_t>(seed + index * 7);
    }
    return bytes;
}
} // namespace sat_test

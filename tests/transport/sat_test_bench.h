// A simulated SATA drive opened for the SCSI-to-ATA translation tests: SCSI
// CDBs go through translate_SCSI_Command to the device record, whose ATA
// commands reach the drive through the ATA command set, and the tests look
// at the data, the sense and the ATA commands the drive received.
#pragma once

#include "device_record.h"
#include "sat_translation.h"
#include "scratch_dir.h"
#include "scsi_io_context.h"
#include "sim_device_bench.h"
#include "sim_drive.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace sat_test
{
using Bytes = std::vector<uint8_t>;

struct Reply
{
    opStatus status = STATUS_SUCCESS;
    Bytes data;
    Bytes sense;

    uint8_t key() const { return sense[2] & 0x0F; }
    uint8_t asc() const { return sense[12]; }
    uint8_t ascq() const { return sense[13]; }
    Bytes specific() const { return Bytes(sense.begin() + 15, sense.begin() + 18); }
};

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

// The sense-key-specific bytes of an invalid field.
inline Bytes field(uint16_t fieldPointer, uint8_t bitPointer, bool cdb = true)
{
    return {static_cast<uint8_t>(0x80 | (cdb ? 0x40 : 0) | 0x08 | bitPointer), static_cast<uint8_t>(fieldPointer >> 8),
            static_cast<uint8_t>(fieldPointer)};
}

inline Bytes no_Specific()
{
    return {0, 0, 0};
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

class SatBench : public testing::Test, public sim::DeviceBench
{
protected:
    SatBench() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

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

    // Sends a CDB through the translator: dataLength bytes of data-in, or the
    // given data-out bytes.
    Reply run(std::initializer_list<uint8_t> cdb, uint32_t dataLength = 0, const Bytes& out = {})
    {
        return run(Bytes(cdb), dataLength, out);
    }

    Reply run(const Bytes& cdb, uint32_t dataLength = 0, const Bytes& out = {})
    {
        Reply reply;
        reply.sense.assign(SPC3_SENSE_LEN, 0xEE);
        Bytes buffer = out.empty() ? Bytes(dataLength, 0) : out;
        ScsiIoCtx ctx{};
        ctx.device = device.get();
        std::copy(cdb.begin(), cdb.end(), ctx.cdb);
        ctx.cdbLength = static_cast<uint8_t>(cdb.size());
        ctx.direction = out.empty() ? (dataLength != 0 ? XFER_DATA_IN : XFER_NO_DATA) : XFER_DATA_OUT;
        ctx.pdata = buffer.empty() ? nullptr : buffer.data();
        ctx.dataLength = static_cast<uint32_t>(buffer.size());
        ctx.psense = reply.sense.data();
        ctx.senseDataSize = static_cast<uint32_t>(reply.sense.size());
        ctx.timeout = 15;
        reply.status = translate_SCSI_Command(device.get(), &ctx);
        reply.data = buffer;
        return reply;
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

inline void expect_Sense(const Reply& reply, uint8_t key, uint8_t asc, uint8_t ascq, const Bytes& specific)
{
    EXPECT_EQ(reply.sense[0] & 0x7F, 0x70);
    EXPECT_EQ(reply.sense[7], 0x0A);
    EXPECT_EQ(reply.key(), key);
    EXPECT_EQ(reply.asc(), asc);
    EXPECT_EQ(reply.ascq(), ascq);
    EXPECT_EQ(reply.specific(), specific);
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

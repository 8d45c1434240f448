// A simulated NVMe drive opened for the SCSI-to-NVMe translation tests: SCSI
// commands go through send_IO as the upper layers send them, and the tests
// look at the data, the sense and the NVMe commands the drive received.
#pragma once

#include "byte_order.h"
#include "command_route.h"
#include "device_record.h"
#include "nvme_opcodes.h"
#include "scratch_dir.h"
#include "scsi_io_context.h"
#include "sim_device_bench.h"
#include "sim_drive.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace sntl_test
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
    // Sense-key-specific bytes 15-17 of fixed sense.
    Bytes specific() const { return Bytes(sense.begin() + 15, sense.begin() + 18); }
};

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

class SntlBench : public testing::Test, public sim::DeviceBench
{
protected:
    SntlBench() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    // The drive's description with its images built, for a test to change.
    static sim::SimDriveSpec nvme_Spec()
    {
        sim::SimDriveSpec spec = sim::nvme_Drive("KRV NVMe 2TB SSD ZP2000NM", "NV0000000001", "NV01");
        sim::complete_Images(spec);
        return spec;
    }

    tDevice& open_Nvme(const std::function<void(sim::SimDriveSpec&)>& change = {})
    {
        sim::SimDriveSpec spec = nvme_Spec();
        if (change)
        {
            change(spec);
        }
        return open(spec, "/dev/nvme" + std::to_string(host.drives().size()) + "n1");
    }

    // Sends a CDB through the device layer. dataLength bytes of data-in, or
    // the given data-out bytes.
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
        reply.status = send_IO(&ctx);
        reply.data = buffer;
        return reply;
    }

    // The NVMe commands the drive received since the open (or the last clear).
    std::vector<sim::CommandRecord> nvme_Sent() const
    {
        std::vector<sim::CommandRecord> sent;
        for (const sim::CommandRecord& record : drive->log)
        {
            if (record.protocol == sim::Protocol::NvmeAdmin || record.protocol == sim::Protocol::NvmeIo)
            {
                sent.push_back(record);
            }
        }
        return sent;
    }

    static uint32_t cdw(const sim::CommandRecord& record, unsigned index)
    {
        return le32_At(record.bytes, index * 4);
    }
};

inline void expect_Sense(const Reply& reply, uint8_t key, uint8_t asc, uint8_t ascq, const Bytes& specific)
{
    EXPECT_EQ(reply.sense[0], 0x70);
    EXPECT_EQ(reply.sense[7], 0x0A);
    EXPECT_EQ(reply.key(), key);
    EXPECT_EQ(reply.asc(), asc);
    EXPECT_EQ(reply.ascq(), ascq);
    EXPECT_EQ(reply.specific(), specific);
}
} // namespace sntl_test

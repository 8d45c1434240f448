// A simulated NVMe drive opened for the SCSI-to-NVMe translation tests: SCSI
// commands go through send_IO as the upper layers send them, and the tests
// look at the data, the sense and the NVMe commands the drive received.
#pragma once

#include "byte_order.h"
#include "command_route.h"
#include "nvme_opcodes.h"
#include "scsi_target_bench.h"

#include <functional>
#include <string>

namespace sntl_test
{
using target_test::Bytes;
using target_test::field;
using target_test::ListCase;
using target_test::TransferCase;
using target_test::no_Specific;
using target_test::Reply;

class SntlBench : public target_test::TargetBench
{
protected:
    // CDBs go through send_IO, as the upper layers send them.
    SntlBench() : TargetBench([](tDevice*, ScsiIoCtx* ctx) { return send_IO(ctx); }) {}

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

// Fixed sense with the VALID bit clear.
inline void expect_Sense(const Reply& reply, uint8_t key, uint8_t asc, uint8_t ascq, const Bytes& specific)
{
    target_test::expect_Fixed_Sense(reply, 0xFF, key, asc, ascq, specific);
}
} // namespace sntl_test

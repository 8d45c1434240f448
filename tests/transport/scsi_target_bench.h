// The bench of the translator tests: a simulated drive opened behind one of
// the software SCSI targets, CDBs sent to it with the host's data buffer and
// a sense buffer, and the data, status and sense that come back.
#pragma once

#include "device_record.h"
#include "scratch_dir.h"
#include "scsi_io_context.h"
#include "sim_device_bench.h"
#include "sim_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace target_test
{
using Bytes = std::vector<uint8_t>;

struct Reply
{
    opStatus status = STATUS_SUCCESS;
    Bytes data;
    Bytes sense;
    uint32_t residual = 0;   // what the answer left of the host's buffer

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

// Fixed sense (response code 70h under responseMask, additional length 0Ah)
// with the key, the codes and the sense-key-specific bytes.
inline void expect_Fixed_Sense(const Reply& reply, uint8_t responseMask, uint8_t key, uint8_t asc, uint8_t ascq,
                               const Bytes& specific)
{
    EXPECT_EQ(reply.sense[0] & responseMask, 0x70);
    EXPECT_EQ(reply.sense[7], 0x0A);
    EXPECT_EQ(reply.key(), key);
    EXPECT_EQ(reply.asc(), asc);
    EXPECT_EQ(reply.ascq(), ascq);
    EXPECT_EQ(reply.specific(), specific);
}

// A CDB with the parameter list it carries, and the answer it must get.
struct ListCase
{
    const char* name;
    std::initializer_list<uint8_t> cdb;
    Bytes list;
    opStatus status;
    uint8_t asc;
    Bytes specific;
};

// A CDB with the data it moves (dataIn bytes into the host's buffer, or
// dataOut bytes from it) and the status it must end with; a table adds what
// else it checks.
struct TransferCase
{
    const char* name;
    Bytes cdb;
    uint32_t dataIn;
    uint32_t dataOut;
    opStatus status;
};

class TargetBench : public testing::Test, public sim::DeviceBench
{
protected:
    // How a CDB reaches the target: the translator's entry or the device layer.
    using tSend = opStatus (*)(tDevice*, ScsiIoCtx*);

    explicit TargetBench(tSend sender) : sim::DeviceBench(make_Test_Scratch_Dir()), send(sender) {}

    // Sends a CDB: dataLength bytes of data-in, or the given data-out bytes.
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
        reply.status = send(device.get(), &ctx);
        reply.data = buffer;
        reply.residual = ctx.residual;
        return reply;
    }

private:
    tSend send;
};
} // namespace target_test

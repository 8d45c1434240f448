// The entry of the software SCSI targets without a drive behind it: which
// target answers a command that arrives while another is being answered,
// and the sense format of each.
#include "scsi_target.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using scsi_target::tScsiTarget;
using scsi_target::tTargetRow;

opStatus ready(tDevice*, ScsiIoCtx*)
{
    return STATUS_SUCCESS;
}

bool descriptor(const tDevice*)
{
    return true;
}

bool fixed(const tDevice*)
{
    return false;
}

// TEST UNIT READY with its reserved byte 1 bit 0 set, as a target would refuse it.
opStatus refuse_Byte_1(tDevice*, ScsiIoCtx* ctx)
{
    return scsi_target::invalid_Cdb_Field(ctx, 1, 0);
}

struct tNested
{
    opStatus status = STATUS_SUCCESS;
    Bytes sense = Bytes(SPC3_SENSE_LEN, 0xEE);
};

tNested sameTarget;
tNested otherTarget;

opStatus send_Nested(const tScsiTarget& target, tDevice* device, tNested& nested)
{
    ScsiIoCtx ctx{};
    ctx.cdbLength = 6;
    ctx.psense = nested.sense.data();
    ctx.senseDataSize = static_cast<uint32_t>(nested.sense.size());
    return scsi_target::answer_Command(target, device, &ctx);
}

opStatus nest_In_Descriptor_Target(tDevice* device, ScsiIoCtx* ctx);
opStatus nest_In_Fixed_Target(tDevice* device, ScsiIoCtx* ctx);

const tTargetRow descriptorRows[] = {{{0x00}, nest_In_Descriptor_Target}};
const tTargetRow fixedRows[] = {{{0x00}, refuse_Byte_1}, {{0x01}, nest_In_Fixed_Target}};
const tScsiTarget descriptorTarget{descriptorRows, descriptor, ready, true};
const tScsiTarget fixedTarget{fixedRows, fixed, ready, false};

// Sends a command to itself and one to the other target, then refuses its own.
opStatus nest_In_Descriptor_Target(tDevice* device, ScsiIoCtx* ctx)
{
    sameTarget.status = send_Nested(descriptorTarget, device, sameTarget);
    otherTarget.status = send_Nested(fixedTarget, device, otherTarget);
    return scsi_target::invalid_Cdb_Field(ctx, 1, 0);
}

opStatus nest_In_Fixed_Target(tDevice* device, ScsiIoCtx*)
{
    return send_Nested(fixedTarget, device, sameTarget);
}

TEST(ScsiTargetEntry, ANestedCommandIsAnsweredByItsOwnTargetInItsOwnFormat)
{
    tDevice device{};
    Bytes sense(SPC3_SENSE_LEN, 0xEE);
    ScsiIoCtx ctx{};
    ctx.cdbLength = 6;
    ctx.psense = sense.data();
    ctx.senseDataSize = static_cast<uint32_t>(sense.size());
    sameTarget = {};
    otherTarget = {};
    EXPECT_EQ(scsi_target::answer_Command(descriptorTarget, &device, &ctx), STATUS_NOT_SUPPORTED);
    // The target that refuses to be nested in itself is not entered again.
    EXPECT_EQ(sameTarget.status, STATUS_BAD_PARAMETER);
    // The other target answers in fixed format...
    EXPECT_EQ(otherTarget.status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(Bytes(otherTarget.sense.begin(), otherTarget.sense.begin() + 18),
              (Bytes{0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0x00, 0, 0xC8, 0x00, 0x01}));
    // ...and the outer command, answered after it, in descriptor format.
    EXPECT_EQ(Bytes(sense.begin(), sense.begin() + 16),
              (Bytes{0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0x08, 0x02, 0x06, 0, 0, 0xC8, 0x00, 0x01, 0x00}));

    // A target that allows it answers a command nested in itself.
    sameTarget = {};
    ctx.cdb[0] = 0x01;
    EXPECT_EQ(scsi_target::answer_Command(fixedTarget, &device, &ctx), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(sameTarget.sense[0], 0x70);
    EXPECT_EQ(sameTarget.sense[12], 0x24);
}
} // namespace

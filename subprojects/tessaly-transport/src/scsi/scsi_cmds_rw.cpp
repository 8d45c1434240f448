// Read, write and verify builders. The 10-, 12-, 16- and 32-byte block
// commands share their field layouts; one row per command names its operation
// code (or 32-byte service action) and texts, and one routine lays it out.
#include "scsi_cmds.h"

#include "scsi_cmd_builder.h"
#include "scsi_opcodes.h"

using namespace scsi_builder;

namespace
{
// block_Cdb picks the byte layout from cdbLength and reads serviceAction only in its last branch.
// A length other than 10, 12 or 16 gets the 32-byte layout, so a new row must use one of the four
// lengths.
struct tBlockForm
{
    tCommandText text;
    uint8_t operationCode;   // 7Fh for the 32-byte forms
    uint8_t cdbLength;       // 10, 12, 16 or 32
    uint16_t serviceAction;  // 32-byte forms only
};

// Fields of the 32-byte forms beyond the common ones.
struct tProtectionTags
{
    // Callers fill this struct by position, as {reference tag, application tag, mask}. The last
    // two have the same type, so swapping them or reordering the fields would still compile and
    // put the wrong values in the command.
    uint32_t referenceTag;
    uint16_t applicationTag;
    uint16_t applicationTagMask;
};

// Rows with a 10-, 12- or 16-byte length are told apart by operation code alone. Their service
// action is 0 and never reaches the command block.
constexpr tBlockForm READ_10{{"Sending SCSI Read 10", "Read 10"}, SCSI_READ_10, 10, 0};
constexpr tBlockForm READ_12{{"Sending SCSI Read 12", "Read 12"}, SCSI_READ_12, 12, 0};
constexpr tBlockForm READ_16{{"Sending SCSI Read 16", "Read 16"}, SCSI_READ_16, 16, 0};
// The 32-byte rows all carry the same operation code, so the service action is the only thing that
// tells the device which command it got. Here 0x0009 goes into bytes 8 and 9.
constexpr tBlockForm READ_32{{"Sending SCSI Read 32", "Read 32"}, SCSI_VARIABLE_LENGTH, 32, 0x0009};
constexpr tBlockForm WRITE_10{{"Write 10", "Write 10"}, SCSI_WRITE_10, 10, 0};
constexpr tBlockForm WRITE_12{{"Write 12", "Write 12"}, SCSI_WRITE_12, 12, 0};
constexpr tBlockForm WRITE_16{{"Write 16", "Write 16"}, SCSI_WRITE_16, 16, 0};
constexpr tBlockForm WRITE_32{{"Sending Write 32", "Write 32"}, SCSI_VARIABLE_LENGTH, 32, 0x000B};
constexpr tBlockForm VERIFY_10{{"Sending Verify 10", "Verify 10"}, SCSI_VERIFY_10, 10, 0};
constexpr tBlockForm VERIFY_12{{"Sending Verify 12", "Verify 12"}, SCSI_VERIFY_12, 12, 0};
constexpr tBlockForm VERIFY_16{{"Sending Verify 16", "Verify 16"}, SCSI_VERIFY_16, 16, 0};
constexpr tBlockForm VERIFY_32{{"Sending Verify 32", "Verify 32"}, SCSI_VARIABLE_LENGTH, 32, 0x000A};
constexpr tBlockForm WRITE_VERIFY_10{{"Write and Verify 10", "Write and Verify 10"}, SCSI_WRITE_AND_VERIFY_10, 10, 0};
constexpr tBlockForm WRITE_VERIFY_12{{"Write and Verify 12", "Write and Verify 12"}, SCSI_WRITE_AND_VERIFY_12, 12, 0};
constexpr tBlockForm WRITE_VERIFY_16{{"Write and Verify 16", "Write and Verify 16"}, SCSI_WRITE_AND_VERIFY_16, 16, 0};
constexpr tBlockForm WRITE_VERIFY_32{{"Sending Write and Verify 32", "Write and Verify 32"}, SCSI_VARIABLE_LENGTH, 32,
                                     0x000C};
constexpr tBlockForm WRITE_SAME_10{{"Sending SCSI Write Same 10", "Write Same 10"}, SCSI_WRITE_SAME_10, 10, 0};
constexpr tBlockForm WRITE_SAME_16{{"Sending SCSI Write Same 16", "Write Same 16"}, SCSI_WRITE_SAME_16, 16, 0};
constexpr tBlockForm WRITE_SAME_32{{"Sending SCSI Write Same 32", "Write Same 32"}, SCSI_VARIABLE_LENGTH, 32, 0x000D};
constexpr tBlockForm XPWRITE_10{{"Sending SCSI XP Write 10", "Write XD Write 10"}, SCSI_XPWRITE_10, 10, 0};
constexpr tBlockForm XPWRITE_32{{"Sending SCSI XP Write 32", "XP Write 32"}, SCSI_VARIABLE_LENGTH, 32, 0x0006};
constexpr tBlockForm ORWRITE_16{{"Sending SCSI ORWrite 16", "ORWrite 16"}, SCSI_ORWRITE_16, 16, 0};
constexpr tBlockForm ORWRITE_32{{"Sending SCSI ORWrite 32", "ORWrite 32"}, SCSI_VARIABLE_LENGTH, 32, 0x000E};
constexpr tBlockForm PRE_FETCH_10{{"Sending SCSI Pre-Fetch 10", "Pre-Fetch 10"}, SCSI_PRE_FETCH_10, 10, 0};
constexpr tBlockForm PRE_FETCH_16{{"Sending SCSI Pre-Fetch 16", "Pre-Fetch 16"}, SCSI_PRE_FETCH_16, 16, 0};
constexpr tBlockForm SYNC_CACHE_10{{"Sending SCSI Synchronize Cache 10", "Synchronize Cache 10"},
                                   SCSI_SYNCHRONIZE_CACHE_10, 10, 0};
constexpr tBlockForm SYNC_CACHE_16{{"Sending SCSI Synchronize Cache 16", "Synchronize Cache 16"},
                                   SCSI_SYNCHRONIZE_CACHE_16, 16, 0};

// Lays out a block command: flags byte, LBA, group number and transfer length
// where its form puts them.
tCdb block_Cdb(const tBlockForm& form, uint8_t flags, uint64_t lba, uint8_t group, uint32_t length,
               const tProtectionTags& tags = {})
{
    // The row fixes both the length and the operation code. The branches below fill in the
    // remaining fields and leave byte 0 alone.
    tCdb cdb(form.cdbLength, form.operationCode);
    // The group number field is five bits wide. Masking here covers all four layouts, so 0x25 goes
    // out as 0x05 and cannot spill into the neighbouring bits of its byte.
    group &= 0x1F;
    switch (form.cdbLength)
    {
    // LBA in bytes 2-5, group in 6, length in 7-8. Only two bytes hold the length, which is why
    // the 10-byte builders take a uint16_t count.
    case 10:
        cdb.set(1, flags).put(2, lba, 4).set(6, group).put(7, length, 2);
        break;
    // The length grows to four bytes at 6-9, which pushes the group number to byte 10. The LBA
    // stays at four bytes, so this form reaches no further than the 10-byte one.
    case 12:
        cdb.set(1, flags).put(2, lba, 4).put(6, length, 4).set(10, group);
        break;
    // The LBA widens to eight bytes at 2-9, so the length moves to 10-13 and the group number to
    // 14.
    case 16:
        cdb.set(1, flags).put(2, lba, 8).put(10, length, 4).set(14, group);
        break;
    // The 32-byte layout. Byte 7 holds 0x18, which is 24, the number of bytes that follow the
    // first eight (32 - 8). The flags move from byte 1 to byte 10, and the tags are written only
    // here; in the shorter forms they are ignored.
    default:
        cdb.set(6, group)
            .set(7, 0x18)
            .put(8, form.serviceAction, 2)
            .set(10, flags)
            .put(12, lba, 8)
            .put(20, tags.referenceTag, 4)
            .put(24, tags.applicationTag, 2)
            .put(26, tags.applicationTagMask, 2)
            .put(28, length, 4);
        break;
    }
    return cdb;
}

// The shift leaves the three-bit protection field in bits 7-5. The cast drops whatever is higher,
// so 1 gives 0x20 and 9 gives 0x20 as well.
uint8_t protect_Bits(uint8_t protect)
{
    return static_cast<uint8_t>(protect << 5);
}

// Also serves the write, ORWrite, compare-and-write and XP write builders, which pass false for
// rarc and so keep bit 2 clear. Protect 1 with dpo and fua set gives 0x20 | 0x10 | 0x08 = 0x38.
uint8_t read_Flags(uint8_t protect, bool dpo, bool fua, bool rarc)
{
    return static_cast<uint8_t>(protect_Bits(protect) | bit(dpo, 4) | bit(fua, 3) | bit(rarc, 2));
}

// Differs from read_Flags below bit 4: bits 2-1 hold the two-bit byte check value instead of
// separate flags. Protect 1, dpo set and byteCheck 1 give 0x20 | 0x10 | 0x02 = 0x32.
uint8_t verify_Flags(uint8_t protect, bool dpo, uint8_t byteCheck)
{
    return static_cast<uint8_t>(protect_Bits(protect) | bit(dpo, 4) | ((byteCheck & 0x03) << 1));
}

// For callers that have already built the command block, either to patch it after block_Cdb or to
// use another timeout. Only the texts are taken from form here, so it must be the same row the
// block was built from.
[[nodiscard]]
opStatus send_Block(tDevice* device, const tBlockForm& form, const tCdb& cdb, const tDataPhase& phase,
                    uint32_t timeoutSeconds = TIMEOUT_DEFAULT)
{
    return send_Command(device, form.text, cdb, phase, timeoutSeconds);
}

// Lays out a block command of the given form and sends it.
[[nodiscard]]
opStatus send_Block_Command(tDevice* device, const tBlockForm& form, uint8_t flags, uint64_t lba, uint8_t group,
                            uint32_t length, const tDataPhase& phase, const tProtectionTags& tags = {})
{
    // No timeout is passed on, so commands sent through here run with TIMEOUT_DEFAULT. Those that
    // need longer call send_Block themselves.
    return send_Block(device, form, block_Cdb(form, flags, lba, group, length, tags), phase);
}

// VERIFY: data out only with BYTCHK bit 0 and a non-zero length; otherwise no
// direction, with the buffer and its length still handed on.
tDataPhase verify_Phase(uint8_t byteCheck, uint32_t verificationLength, uint8_t* data, uint32_t dataLength)
{
    // Byte check values 1 and 3 have bit 0 set and send data; 0 and 2 do not. A verification
    // length of 0 turns the transfer off for all of them.
    const bool out = (byteCheck & 0x01) != 0 && verificationLength != 0;
    return {out ? XFER_DATA_OUT : XFER_NO_DATA, data, dataLength};
}

// The block count that goes into the command decides the direction, not dataLength. With a count
// of 0 the buffer and its length are dropped, so the transfer set up on the host agrees with a
// command that moves no blocks.
tDataPhase in_When_Blocks(uint32_t transferLength, uint8_t* buffer, uint32_t dataLength)
{
    return transferLength != 0 ? tDataPhase{XFER_DATA_IN, buffer, dataLength} : NO_DATA;
}

// The write-side twin of in_When_Blocks, with the same rule: a count of 0 sends no data even if
// the caller supplied a buffer and a length.
tDataPhase out_When_Blocks(uint32_t transferLength, uint8_t* data, uint32_t dataLength)
{
    return transferLength != 0 ? tDataPhase{XFER_DATA_OUT, data, dataLength} : NO_DATA;
}

// The 6-byte form has only 21 bits for the LBA: the top five go into byte 1 and the low sixteen
// into bytes 2-3. LBA 0x123456 becomes 0x12 and 0x3456. Callers must stay at or below 0x1FFFFF,
// because higher bits are lost. There is no room for protection, cache or group fields.
tCdb six_Byte_Cdb(uint8_t operationCode, uint32_t lba, uint8_t transferLength)
{
    tCdb cdb(6, operationCode);
    cdb.set(1, static_cast<uint8_t>((lba >> 16) & 0x1F)).put(2, lba, 2).set(4, transferLength);
    return cdb;
}

// WRITE SAME: no data phase with NDOB; otherwise data is required.
[[nodiscard]]
opStatus send_Write_Same(tDevice* device, const tBlockForm& form, const tCdb& cdb, bool noDataOutBuffer,
                         uint8_t* data, uint32_t dataLength)
{
    // The device repeats the data it is given over the whole range, so the running time depends on
    // the block count and not on the bytes sent. The default timeout could expire in the middle of
    // a large range.
    const uint32_t timeout = timeout_Without_Limit();
    if (noDataOutBuffer)
    {
        // Any data pointer the caller passed is ignored on this path, so null is fine here.
        return send_Block(device, form, cdb, NO_DATA, timeout);
    }
    // The command block announces a data-out transfer at this point, so a missing buffer is
    // refused before anything is sent.
    if (data == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    return send_Block(device, form, cdb, {XFER_DATA_OUT, data, dataLength}, timeout);
}

// Bits 4 and 3 carry anchor and unmap here, where read_Flags has dpo and fua, so the two helpers
// are not interchangeable. Unmap with no data-out buffer and protect 0 gives 0x08 | 0x01 = 0x09.
uint8_t write_Same_Flags(uint8_t protect, bool anchor, bool unmap, bool noDataOutBuffer)
{
    return static_cast<uint8_t>(protect_Bits(protect) | bit(anchor, 4) | bit(unmap, 3) | bit(noDataOutBuffer, 0));
}

// The XP write builders take no data length, so it is worked out here from the block count and the
// device's block size. The data buffer must hold that many bytes.
[[nodiscard]]
opStatus send_XPWrite(tDevice* device, const tBlockForm& form, uint8_t flags, uint64_t lba, uint8_t group,
                      uint32_t transferLength, uint8_t* data)
{
    // The device pointer has to be checked before the next step, which reads the block size
    // through it.
    if (data == nullptr || device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The product is formed in 64 bits so that it cannot wrap. 0x100000 blocks of 4096 bytes make
    // 0x100000000, which is refused below; in 32 bits it would come out as 0 and the command would
    // go out with an empty transfer.
    const uint64_t bytes = static_cast<uint64_t>(transferLength) * device->drive_info.deviceBlockSize;
    if (bytes > UINT32_MAX)
    {
        return STATUS_BAD_PARAMETER;
    }
    return send_Block_Command(device, form, flags, lba, group, transferLength,
                              {XFER_DATA_OUT, data, static_cast<uint32_t>(bytes)});
}
} // namespace

[[nodiscard]]
opStatus scsi_Read_6(tDevice* device, uint32_t lba, uint8_t transferLength, uint8_t* buffer, uint32_t dataLength)
{
    if (buffer == nullptr && transferLength == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The direction stays data-in even for a count of 0, unlike in the longer reads, because the
    // 6-byte commands take 0 to mean 256 blocks. Using in_When_Blocks here would break that case.
    return send_Command(device, {"Sending SCSI Read 6", "Read 6"}, six_Byte_Cdb(0x08, lba, transferLength),
                        {XFER_DATA_IN, buffer, dataLength});
}

// The 16-bit count is widened for the shared path and always fits the two-byte length field.
// dataLength is passed on as given and is not compared with the count, so the caller must keep the
// two in step.
[[nodiscard]]
opStatus scsi_Read_10(tDevice* device, uint8_t rdProtect, bool dpo, bool fua, bool rarc, uint32_t lba,
                      uint8_t groupNumber, uint16_t transferLength, uint8_t* buffer, uint32_t dataLength)
{
    return send_Block_Command(device, READ_10, read_Flags(rdProtect, dpo, fua, rarc), lba, groupNumber, transferLength,
                              in_When_Blocks(transferLength, buffer, dataLength));
}

// Allows a 32-bit block count, but the LBA is still 32 bits wide. Blocks past 0xFFFFFFFF need the
// 16- or 32-byte form.
[[nodiscard]]
opStatus scsi_Read_12(tDevice* device, uint8_t rdProtect, bool dpo, bool fua, bool rarc, uint32_t lba,
                      uint8_t groupNumber, uint32_t transferLength, uint8_t* buffer, uint32_t dataLength)
{
    return send_Block_Command(device, READ_12, read_Flags(rdProtect, dpo, fua, rarc), lba, groupNumber, transferLength,
                              in_When_Blocks(transferLength, buffer, dataLength));
}

[[nodiscard]]
opStatus scsi_Read_16(tDevice* device, uint8_t rdProtect, bool dpo, bool fua, bool rarc, uint64_t lba,
                      uint8_t groupNumber, uint32_t transferLength, uint8_t* buffer, uint32_t dataLength)
{
    return send_Block_Command(device, READ_16, read_Flags(rdProtect, dpo, fua, rarc), lba, groupNumber, transferLength,
                              in_When_Blocks(transferLength, buffer, dataLength));
}

// The three tag values land in bytes 20-27 of the command block. They travel in a braced list
// whose order must match tProtectionTags.
[[nodiscard]]
opStatus scsi_Read_32(tDevice* device, uint8_t rdProtect, bool dpo, bool fua, bool rarc, uint64_t lba,
                      uint8_t groupNumber, uint32_t transferLength, uint8_t* buffer,
                      uint32_t expectedInitialReferenceTag, uint16_t expectedApplicationTag,
                      uint16_t applicationTagMask, uint32_t dataLength)
{
    return send_Block_Command(device, READ_32, read_Flags(rdProtect, dpo, fua, rarc), lba, groupNumber, transferLength,
                              in_When_Blocks(transferLength, buffer, dataLength),
                              {expectedInitialReferenceTag, expectedApplicationTag, applicationTagMask});
}

[[nodiscard]]
opStatus scsi_Write_6(tDevice* device, uint32_t lba, uint8_t transferLength, uint8_t* data, uint32_t dataLength)
{
    if (data == nullptr && transferLength == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    // As in scsi_Read_6, a count of 0 means 256 blocks, so the data-out phase is kept whatever the
    // count is.
    return send_Command(device, {"Sending SCSI Write 6", "Write 6"}, six_Byte_Cdb(0x0A, lba, transferLength),
                        {XFER_DATA_OUT, data, dataLength});
}

// Writes share read_Flags, with the last argument fixed at false because bit 2 has a meaning only
// for reads.
[[nodiscard]]
opStatus scsi_Write_10(tDevice* device, uint8_t wrProtect, bool dpo, bool fua, uint32_t lba, uint8_t groupNumber,
                       uint16_t transferLength, uint8_t* data, uint32_t dataLength)
{
    return send_Block_Command(device, WRITE_10, read_Flags(wrProtect, dpo, fua, false), lba, groupNumber,
                              transferLength, out_When_Blocks(transferLength, data, dataLength));
}

[[nodiscard]]
opStatus scsi_Write_12(tDevice* device, uint8_t wrProtect, bool dpo, bool fua, uint32_t lba, uint8_t groupNumber,
                       uint32_t transferLength, uint8_t* data, uint32_t dataLength)
{
    return send_Block_Command(device, WRITE_12, read_Flags(wrProtect, dpo, fua, false), lba, groupNumber,
                              transferLength, out_When_Blocks(transferLength, data, dataLength));
}

[[nodiscard]]
opStatus scsi_Write_16(tDevice* device, uint8_t wrProtect, bool dpo, bool fua, uint64_t lba, uint8_t groupNumber,
                       uint32_t transferLength, uint8_t* data, uint32_t dataLength)
{
    return send_Block_Command(device, WRITE_16, read_Flags(wrProtect, dpo, fua, false), lba, groupNumber,
                              transferLength, out_When_Blocks(transferLength, data, dataLength));
}

// dataLength comes after the tag values here, as in scsi_Read_32, whereas scsi_Verify_32 has it
// before them. The types convert silently, so check the order when copying a call from one to the
// other.
[[nodiscard]]
opStatus scsi_Write_32(tDevice* device, uint8_t wrProtect, bool dpo, bool fua, uint64_t lba, uint8_t groupNumber,
                       uint32_t transferLength, uint8_t* data, uint32_t expectedInitialReferenceTag,
                       uint16_t expectedApplicationTag, uint16_t applicationTagMask, uint32_t dataLength)
{
    return send_Block_Command(device, WRITE_32, read_Flags(wrProtect, dpo, fua, false), lba, groupNumber,
                              transferLength, out_When_Blocks(transferLength, data, dataLength),
                              {expectedInitialReferenceTag, expectedApplicationTag, applicationTagMask});
}

// byteCheck is used twice: verify_Flags puts it in the command block and verify_Phase picks the
// transfer direction from it. Both must see the same value, or the device would expect data that
// the host does not send.
[[nodiscard]]
opStatus scsi_Verify_10(tDevice* device, uint8_t vrProtect, bool dpo, uint8_t byteCheck, uint32_t lba,
                        uint8_t groupNumber, uint16_t verificationLength, uint8_t* data, uint32_t dataLength)
{
    return send_Block_Command(device, VERIFY_10, verify_Flags(vrProtect, dpo, byteCheck), lba, groupNumber,
                              verificationLength, verify_Phase(byteCheck, verificationLength, data, dataLength));
}

[[nodiscard]]
opStatus scsi_Verify_12(tDevice* device, uint8_t vrProtect, bool dpo, uint8_t byteCheck, uint32_t lba,
                        uint8_t groupNumber, uint32_t verificationLength, uint8_t* data, uint32_t dataLength)
{
    return send_Block_Command(device, VERIFY_12, verify_Flags(vrProtect, dpo, byteCheck), lba, groupNumber,
                              verificationLength, verify_Phase(byteCheck, verificationLength, data, dataLength));
}

[[nodiscard]]
opStatus scsi_Verify_16(tDevice* device, uint8_t vrProtect, bool dpo, uint8_t byteCheck, uint64_t lba,
                        uint8_t groupNumber, uint32_t verificationLength, uint8_t* data, uint32_t dataLength)
{
    return send_Block_Command(device, VERIFY_16, verify_Flags(vrProtect, dpo, byteCheck), lba, groupNumber,
                              verificationLength, verify_Phase(byteCheck, verificationLength, data, dataLength));
}

[[nodiscard]]
opStatus scsi_Verify_32(tDevice* device, uint8_t vrProtect, bool dpo, uint8_t byteCheck, uint64_t lba,
                        uint8_t groupNumber, uint32_t verificationLength, uint8_t* data, uint32_t dataLength,
                        uint32_t expectedInitialReferenceTag, uint16_t expectedApplicationTag,
                        uint16_t applicationTagMask)
{
    return send_Block_Command(device, VERIFY_32, verify_Flags(vrProtect, dpo, byteCheck), lba, groupNumber,
                              verificationLength, verify_Phase(byteCheck, verificationLength, data, dataLength),
                              {expectedInitialReferenceTag, expectedApplicationTag, applicationTagMask});
}

// Unlike the plain writes, the write-and-verify builders derive the data phase from dataLength and
// not from the block count. byteCheck affects only the flags byte here, not the direction.
[[nodiscard]]
opStatus scsi_Write_And_Verify_10(tDevice* device, uint8_t wrProtect, bool dpo, uint8_t byteCheck, uint32_t lba,
                                  uint8_t groupNumber, uint16_t transferLength, uint8_t* data, uint32_t dataLength)
{
    return send_Block_Command(device, WRITE_VERIFY_10, verify_Flags(wrProtect, dpo, byteCheck), lba, groupNumber,
                              transferLength, data_Out_When(dataLength, data));
}

[[nodiscard]]
opStatus scsi_Write_And_Verify_12(tDevice* device, uint8_t wrProtect, bool dpo, uint8_t byteCheck, uint32_t lba,
                                  uint8_t groupNumber, uint32_t transferLength, uint8_t* data, uint32_t dataLength)
{
    return send_Block_Command(device, WRITE_VERIFY_12, verify_Flags(wrProtect, dpo, byteCheck), lba, groupNumber,
                              transferLength, data_Out_When(dataLength, data));
}

[[nodiscard]]
opStatus scsi_Write_And_Verify_16(tDevice* device, uint8_t wrProtect, bool dpo, uint8_t byteCheck, uint64_t lba,
                                  uint8_t groupNumber, uint32_t transferLength, uint8_t* data, uint32_t dataLength)
{
    return send_Block_Command(device, WRITE_VERIFY_16, verify_Flags(wrProtect, dpo, byteCheck), lba, groupNumber,
                              transferLength, data_Out_When(dataLength, data));
}

[[nodiscard]]
opStatus scsi_Write_And_Verify_32(tDevice* device, uint8_t wrProtect, bool dpo, uint8_t byteCheck, uint64_t lba,
                                  uint8_t groupNumber, uint32_t transferLength, uint8_t* data,
                                  uint32_t expectedInitialReferenceTag, uint16_t expectedApplicationTag,
                                  uint16_t applicationTagMask, uint32_t dataLength)
{
    return send_Block_Command(device, WRITE_VERIFY_32, verify_Flags(wrProtect, dpo, byteCheck), lba, groupNumber,
                              transferLength, data_Out_When(dataLength, data),
                              {expectedInitialReferenceTag, expectedApplicationTag, applicationTagMask});
}

// transferLength comes before groupNumber in this parameter list, the reverse of the other write
// builders, and the call below puts them back in the shared order. A caller that mixes them up
// still compiles.
[[nodiscard]]
opStatus scsi_ORWrite_16(tDevice* device, uint8_t orProtect, bool dpo, bool fua, uint64_t lba,
                         uint32_t transferLength, uint8_t groupNumber, uint8_t* data, uint32_t dataLength)
{
    return send_Block_Command(device, ORWRITE_16, read_Flags(orProtect, dpo, fua, false), lba, groupNumber,
                              transferLength, out_When_Blocks(transferLength, data, dataLength));
}

[[nodiscard]]
opStatus scsi_ORWrite_32(tDevice* device, uint8_t bmop, uint8_t previousGenerationProcessing, uint8_t groupNumber,
                         uint8_t orProtect, bool dpo, bool fua, uint64_t lba, uint32_t expectedORWgeneration,
                         uint32_t newORWgeneration, uint32_t transferLength, uint8_t* data, uint32_t dataLength)
{
    // No tags are passed, so the ones block_Cdb writes into bytes 20-27 are zeros. The ORWrite
    // fields reuse those bytes, so they must be set after block_Cdb, or its zeros would overwrite
    // them.
    tCdb cdb = block_Cdb(ORWRITE_32, read_Flags(orProtect, dpo, fua, false), lba, groupNumber, transferLength);
    // The operation takes the low three bits of byte 2 and the previous generation processing the
    // low four of byte 3. The new generation in bytes 24-27 covers the space of both the
    // application tag and its mask.
    cdb.set(2, bmop & 0x07)
        .set(3, previousGenerationProcessing & 0x0F)
        .put(20, expectedORWgeneration, 4)
        .put(24, newORWgeneration, 4);
    return send_Block(device, ORWRITE_32, cdb, out_When_Blocks(transferLength, data, dataLength));
}

[[nodiscard]]
opStatus scsi_Compare_And_Write(tDevice* device, uint8_t wrProtect, bool dpo, bool fua, uint64_t lba,
                                uint8_t numberOfLogicalBlocks, uint8_t groupNumber, uint8_t* data,
                                uint32_t dataLength)
{
    // Built by hand because the block count is a single byte at offset 13 and not the four-byte
    // field that block_Cdb writes at 10-13. At most 255 blocks fit in one command.
    tCdb cdb(16, SCSI_COMPARE_AND_WRITE);
    cdb.set(1, read_Flags(wrProtect, dpo, fua, false))
        .put(2, lba, 8)
        .set(13, numberOfLogicalBlocks)
        .set(14, groupNumber & 0x1F);
    // The data-out buffer carries the blocks to compare followed by the blocks to write, so
    // dataLength covers twice the block count: 1 block of 512 bytes needs 1024.
    return send_Command(device, {"Sending SCSI Compare And Write", "Compare And Write"}, cdb,
                        out_When_Blocks(numberOfLogicalBlocks, data, dataLength));
}

// The length counts bytes, not blocks. The same value goes into the command block and the data
// phase, so the two cannot disagree.
[[nodiscard]]
opStatus scsi_Read_Long_10(tDevice* device, bool physicalBlock, bool correct, uint32_t lba,
                           uint16_t byteTransferLength, uint8_t* buffer)
{
    tCdb cdb(10, SCSI_READ_LONG_10);
    cdb.set(1, static_cast<uint8_t>(bit(physicalBlock, 2) | bit(correct, 1)))
        .put(2, lba, 4)
        .put(7, byteTransferLength, 2);
    return send_Command(device, {"Sending SCSI Read Long 10", "Read Long 10"}, cdb,
                        data_In_When(byteTransferLength, buffer));
}

[[nodiscard]]
opStatus scsi_Read_Long_16(tDevice* device, bool physicalBlock, bool correct, uint64_t lba,
                           uint16_t byteTransferLength, uint8_t* buffer)
{
    tCdb cdb(16, SCSI_SERVICE_ACTION_IN_16);
    // 0x11 is the service action that selects this command among those sharing the operation code.
    // It occupies byte 1, so the two flags the 10-byte form keeps there move to byte 14, at bits 1
    // and 0.
    cdb.set(1, 0x11)
        .put(2, lba, 8)
        .put(12, byteTransferLength, 2)
        .set(14, static_cast<uint8_t>(bit(physicalBlock, 1) | bit(correct, 0)));
    return send_Command(device, {"Sending SCSI Read Long 16", "Read Long 16"}, cdb,
                        data_In_When(byteTransferLength, buffer));
}

namespace
{
// The flags use only bits 7-5, leaving the low five free for the service action that
// scsi_Write_Long_16 adds to the same byte.
uint8_t write_Long_Flags(bool correctionDisabled, bool writeUncorrectable, bool physicalBlock)
{
    return static_cast<uint8_t>(bit(correctionDisabled, 7) | bit(writeUncorrectable, 6) | bit(physicalBlock, 5));
}

// The pointer decides here, not the length: null sends the command with no data phase, while the
// command block still carries byteTransferLength.
tDataPhase write_Long_Phase(uint8_t* data, uint16_t byteTransferLength)
{
    return data != nullptr ? tDataPhase{XFER_DATA_OUT, data, byteTransferLength} : NO_DATA;
}
} // namespace

[[nodiscard]]
opStatus scsi_Write_Long_10(tDevice* device, bool correctionDisabled, bool writeUncorrectable, bool physicalBlock,
                            uint32_t lba, uint16_t byteTransferLength, uint8_t* data)
{
    tCdb cdb(10, SCSI_WRITE_LONG_10);
    cdb.set(1, write_Long_Flags(correctionDisabled, writeUncorrectable, physicalBlock))
        .put(2, lba, 4)
        .put(7, byteTransferLength, 2);
    return send_Command(device, {"Sending SCSI Write Long 10", "Write Long 10"}, cdb,
                        write_Long_Phase(data, byteTransferLength));
}

[[nodiscard]]
opStatus scsi_Write_Long_16(tDevice* device, bool correctionDisabled, bool writeUncorrectable, bool physicalBlock,
                            uint64_t lba, uint16_t byteTransferLength, uint8_t* data)
{
    tCdb cdb(16, SCSI_SERVICE_ACTION_OUT_16);
    // Service action and flags share byte 1. With correction disabled and the physical block flag
    // set, 0x80 | 0x20 | 0x11 gives 0xB1.
    cdb.set(1, static_cast<uint8_t>(0x11 | write_Long_Flags(correctionDisabled, writeUncorrectable, physicalBlock)))
        .put(2, lba, 8)
        .put(12, byteTransferLength, 2);
    return send_Command(device, {"Sending SCSI Write Long 16", "Write Long 16"}, cdb,
                        write_Long_Phase(data, byteTransferLength));
}

// This form has no parameter for leaving out the data, so false goes to both the flags and the
// sender, and a null data pointer returns STATUS_BAD_PARAMETER.
[[nodiscard]]
opStatus scsi_Write_Same_10(tDevice* device, uint8_t wrProtect, bool anchor, bool unmap, uint32_t lba,
                            uint8_t groupNumber, uint16_t numberOfLogicalBlocks, uint8_t* data, uint32_t dataLength)
{
    return send_Write_Same(device, WRITE_SAME_10,
                           block_Cdb(WRITE_SAME_10, write_Same_Flags(wrProtect, anchor, unmap, false), lba,
                                     groupNumber, numberOfLogicalBlocks),
                           false, data, dataLength);
}

[[nodiscard]]
opStatus scsi_Write_Same_16(tDevice* device, uint8_t wrProtect, bool anchor, bool unmap, bool noDataOutBuffer,
                            uint64_t lba, uint8_t groupNumber, uint32_t numberOfLogicalBlocks, uint8_t* data,
                            uint32_t dataLength)
{
    // noDataOutBuffer goes to both the flags byte and the data phase. If only one of them got it,
    // device and host would disagree about whether data follows.
    return send_Write_Same(device, WRITE_SAME_16,
                           block_Cdb(WRITE_SAME_16, write_Same_Flags(wrProtect, anchor, unmap, noDataOutBuffer), lba,
                                     groupNumber, numberOfLogicalBlocks),
                           noDataOutBuffer, data, dataLength);
}

[[nodiscard]]
opStatus scsi_Write_Same_32(tDevice* device, uint8_t wrProtect, bool anchor, bool unmap, bool noDataOutBuffer,
                            uint64_t lba, uint8_t groupNumber, uint32_t numberOfLogicalBlocks, uint8_t* data,
                            uint32_t expectedInitialReferenceTag, uint16_t expectedApplicationTag,
                            uint16_t applicationTagMask, uint32_t dataLength)
{
    return send_Write_Same(device, WRITE_SAME_32,
                           block_Cdb(WRITE_SAME_32, write_Same_Flags(wrProtect, anchor, unmap, noDataOutBuffer), lba,
                                     groupNumber, numberOfLogicalBlocks,
                                     {expectedInitialReferenceTag, expectedApplicationTag, applicationTagMask}),
                           noDataOutBuffer, data, dataLength);
}

[[nodiscard]]
opStatus scsi_XPWrite_10(tDevice* device, bool dpo, bool fua, bool xorPinfo, uint32_t lba, uint8_t groupNumber,
                         uint16_t transferLength, uint8_t* data)
{
    // Protection is fixed at 0, and bit 0, which read_Flags leaves clear, carries xorPinfo. With
    // dpo and xorPinfo set the byte is 0x10 | 0x01 = 0x11.
    return send_XPWrite(device, XPWRITE_10, read_Flags(0, dpo, fua, false) | bit(xorPinfo, 0), lba, groupNumber,
                        transferLength, data);
}

[[nodiscard]]
opStatus scsi_XPWrite_32(tDevice* device, bool dpo, bool fua, bool xorPinfo, uint64_t lba, uint8_t groupNumber,
                         uint32_t transferLength, uint8_t* data)
{
    return send_XPWrite(device, XPWRITE_32, read_Flags(0, dpo, fua, false) | bit(xorPinfo, 0), lba, groupNumber,
                        transferLength, data);
}

// The data goes into the device's cache and not to the host, so there is no data phase whatever
// the length. With immediate set, the command can complete before the blocks have been fetched.
[[nodiscard]]
opStatus scsi_Pre_Fetch_10(tDevice* device, bool immediate, uint32_t lba, uint8_t groupNumber,
                           uint16_t prefetchLength)
{
    return send_Block_Command(device, PRE_FETCH_10, bit(immediate, 1), lba, groupNumber, prefetchLength, NO_DATA);
}

[[nodiscard]]
opStatus scsi_Pre_Fetch_16(tDevice* device, bool immediate, uint64_t lba, uint8_t groupNumber,
                           uint32_t prefetchLength)
{
    return send_Block_Command(device, PRE_FETCH_16, bit(immediate, 1), lba, groupNumber, prefetchLength, NO_DATA);
}

// A block count of 0 means everything from lba to the end of the medium. With immediate set,
// success says only that the device accepted the command, not that the cached data has been
// written out.
[[nodiscard]]
opStatus scsi_Synchronize_Cache_10(tDevice* device, bool immediate, uint32_t lba, uint8_t groupNumber,
                                   uint16_t numberOfLogicalBlocks)
{
    return send_Block_Command(device, SYNC_CACHE_10, bit(immediate, 1), lba, groupNumber, numberOfLogicalBlocks,
                              NO_DATA);
}

[[nodiscard]]
opStatus scsi_Synchronize_Cache_16(tDevice* device, bool immediate, uint64_t lba, uint8_t groupNumber,
                                   uint32_t numberOfLogicalBlocks)
{
    return send_Block_Command(device, SYNC_CACHE_16, bit(immediate, 1), lba, groupNumber, numberOfLogicalBlocks,
                              NO_DATA);
}

// The ranges to unmap are in the parameter list at data and not in the command block, so no LBA is
// laid out. That is why block_Cdb is not used and the group number is masked here.
[[nodiscard]]
opStatus scsi_Unmap(tDevice* device, bool anchor, uint8_t groupNumber, uint16_t parameterListLength, uint8_t* data)
{
    tCdb cdb(10, SCSI_UNMAP);
    cdb.set(1, bit(anchor, 0)).set(6, groupNumber & 0x1F).put(7, parameterListLength, 2);
    return send_Command(device, {"Sending SCSI Unmap", "Unmap"}, cdb, data_Out_When(parameterListLength, data));
}

[[nodiscard]]
opStatus scsi_Get_LBA_Status(tDevice* device, uint64_t startingLBA, uint32_t allocationLength, uint8_t* buffer)
{
    tCdb cdb(16, SCSI_SERVICE_ACTION_IN_16);
    // 0x12 selects this command under the operation code it shares with scsi_Read_Long_16 and
    // scsi_Report_Referrals. The allocation length is also the size of the data-in phase, so
    // buffer must hold that many bytes.
    cdb.set(1, 0x12).put(2, startingLBA, 8).put(10, allocationLength, 4);
    return send_Command(device, {"Sending SCSI Get LBA Status", "Get LBA Status"}, cdb,
                        data_In_When(allocationLength, buffer));
}

[[nodiscard]]
opStatus scsi_Report_Referrals(tDevice* device, uint64_t lba, uint32_t allocationLength, bool oneSegment,
                               uint8_t* buffer)
{
    tCdb cdb(16, SCSI_SERVICE_ACTION_IN_16);
    // The same layout as scsi_Get_LBA_Status with service action 0x13, plus the single-segment
    // flag in bit 0 of byte 14.
    cdb.set(1, 0x13).put(2, lba, 8).put(10, allocationLength, 4).set(14, bit(oneSegment, 0));
    return send_Command(device, {"Sending SCSI Report Referrals", "Report Referrals"}, cdb,
                        data_In_When(allocationLength, buffer));
}

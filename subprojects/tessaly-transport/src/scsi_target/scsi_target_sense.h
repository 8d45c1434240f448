// Sense data and refusals of the software SCSI targets (the translators that
// answer SCSI commands with ATA or NVMe commands): the fixed and descriptor
// sense images, the descriptors they carry, and the ways a command is
// refused, each writing the sense into the command's sense buffer in the
// format the answering target uses for the device.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "op_status.h"
#include "scsi_io_context.h"
#include "scsi_sense.h"

// Builds sense data in a zeroed 252-byte image and copies the smaller of
// senseDataLength and 252 bytes to sensePtr (when not null). descriptor, when
// given, is one sense descriptor in descriptor layout: appended in descriptor
// format, folded into the fixed-format fields otherwise (the ATA status return
// descriptor carries one extra byte, the results log index, after its 14 bytes).
void set_Sense_Data_For_Translation(uint8_t* sensePtr, uint32_t senseDataLength, uint8_t senseKey, uint8_t asc,
                                    uint8_t ascq, bool descriptorFormat, const uint8_t* descriptor);

// The 8-byte sense-key-specific descriptor of an invalid field: C/D set for a
// CDB field (clear for a parameter list), bit pointer (bits 2:0) and the index
// of the offending byte. A null descriptor is ignored.
void set_Field_Pointer_Descriptor(uint8_t* descriptor, bool cdbField, uint8_t bitPointer, uint16_t fieldPointer);

// Appends the 12-byte command timeouts descriptor (length 000Ah, no timeout
// values) at offset of a buffer of bufferLength bytes and advances offset by
// 12; nothing when it does not fit.
inline constexpr uint32_t COMMAND_TIMEOUTS_DESCRIPTOR_LENGTH = 12;
void set_Command_Timeouts_Descriptor(uint8_t* buffer, uint32_t bufferLength, uint32_t* offset);

namespace scsi_target
{
// True when the target answering the command builds descriptor-format sense
// for its device (false outside a target's entry).
bool descriptor_Sense(const ScsiIoCtx* ctx);

// Sense, with at most one descriptor, into the command's sense buffer.
void set_Sense(ScsiIoCtx* ctx, uint8_t senseKey, uint8_t asc, uint8_t ascq, const uint8_t* descriptor = nullptr);
void no_Sense(ScsiIoCtx* ctx);
// Zeroes the command's sense buffer (no sense image at all).
void clear_Sense(ScsiIoCtx* ctx);

// Highest set bit of a byte (0 for 0).
uint8_t highest_Bit(uint8_t value);

// INVALID FIELD IN CDB (05h/24h/00h) with a field pointer; returns status.
[[nodiscard]]
opStatus invalid_Cdb_Field(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer,
                           opStatus status = STATUS_NOT_SUPPORTED);
// The same with the highest set bit of that CDB byte as bit pointer.
[[nodiscard]]
opStatus invalid_Cdb_Byte(ScsiIoCtx* ctx, uint16_t fieldPointer, opStatus status = STATUS_NOT_SUPPORTED);
// INVALID FIELD IN CDB without a descriptor.
[[nodiscard]]
opStatus invalid_Cdb(ScsiIoCtx* ctx, opStatus status);
// INVALID COMMAND OPERATION CODE (05h/20h/00h), field 0, bit 7.
[[nodiscard]]
opStatus invalid_Operation_Code(ScsiIoCtx* ctx, opStatus status = STATUS_NOT_SUPPORTED);
// INVALID FIELD IN PARAMETER LIST (05h/26h/00h) with a field pointer into
// the parameter list (C/D clear).
[[nodiscard]]
opStatus invalid_Parameter_Field(ScsiIoCtx* ctx, uint16_t fieldPointer, uint8_t bitPointer,
                                 opStatus status = STATUS_NOT_SUPPORTED);
// PARAMETER LIST LENGTH ERROR (05h/1Ah/00h) at the CDB's length field, bit 7.
[[nodiscard]]
opStatus parameter_List_Length_Error(ScsiIoCtx* ctx, uint16_t fieldPointer, opStatus status);
// LOGICAL BLOCK ADDRESS OUT OF RANGE (05h/21h/00h); nothing is sent.
[[nodiscard]]
opStatus lba_Out_Of_Range(ScsiIoCtx* ctx, opStatus status);

// The first byte of bytes[first, last] (within bytes) that has a bit of mask
// set, or -1.
int first_Set_Byte(std::span<const uint8_t> bytes, size_t first, size_t last, uint8_t mask = 0xFF);
// The same over the command's CDB.
int first_Set_Byte(const ScsiIoCtx* ctx, uint8_t first, uint8_t last, uint8_t mask = 0xFF);

// True when the caller's buffer holds bytes; otherwise answers INVALID FIELD
// IN CDB at the length field (bit 7) with BAD PARAMETER into *refusal.
bool buffer_Holds(ScsiIoCtx* ctx, uint64_t bytes, uint16_t lengthField, opStatus* refusal);
// True when the data-out buffer holds length bytes; otherwise answers
// PARAMETER LIST LENGTH ERROR at fieldPointer with BAD PARAMETER into *refusal.
bool parameter_List_Fits(ScsiIoCtx* ctx, uint32_t length, uint16_t fieldPointer, opStatus* refusal);

// Copies the smaller of the answer, the limit and the host's buffer to pdata,
// and says that this many bytes were answered (record_Answered).
void copy_To_Host(ScsiIoCtx* ctx, std::span<const uint8_t> answer, uint32_t limit = UINT32_MAX);
// The translation answered bytes of the host's buffer (at most its length):
// the residual is what it did not fill, so a reader above never takes the
// rest of the buffer for an answer.
void record_Answered(ScsiIoCtx* ctx, uint64_t bytes);

// The sense-key-specific descriptor in its progress form (0-FFFFh).
std::array<uint8_t, 8> progress_Descriptor(uint16_t progress);
} // namespace scsi_target

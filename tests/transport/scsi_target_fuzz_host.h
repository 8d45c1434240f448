// The fuzz host of the software SCSI targets: one input is one CDB sent to a
// translator, with the host's data buffer, the device record the translator
// answers from and every answer of the drive taken from the input. No
// translator may read or write past a buffer it was given or the drive
// filled, wait for ever, nor stop the process.
//
// An input is
//
//   flags (1 byte) | CDB length (1) | CDB (cdbBytes) | buffer length (2, big-endian) |
//   the record's bytes (recordBytes) | data-out bytes | the drive's answers
//
// with the flags' bits 0 descriptor sense (each target's own switch), 1 no
// data buffer, 2 data-out (the buffer, at most mostData bytes, is filled from
// the input); the other bits and the record's bytes are the target's. Each
// answer is a kind byte, a length byte and that many bytes; what they mean is
// the target's drive's (its ioctl). Inputs shorter than the fixed part are
// passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "device_record.h"
#include "op_status.h"
#include "scsi_io_context.h"

namespace target_fuzz
{
inline constexpr uint8_t FLAG_DESCRIPTOR_SENSE = 0x01;
inline constexpr uint8_t FLAG_NO_BUFFER = 0x02;
inline constexpr uint8_t FLAG_DATA_OUT = 0x04;

// One answer of the drive; not present once the input is used up.
struct Answer
{
    bool present = false;
    uint8_t kind = 0;
    std::span<const uint8_t> bytes;
};

// The next answer of the input being run (for the target's ioctl).
Answer next_Answer();

struct tFuzzTarget
{
    size_t cdbBytes;
    uint32_t mostData;
    size_t recordBytes;
    // The drive: answers the ioctls of the device seam.
    int (*ioctl)(int descriptor, unsigned long request, void* argument);
    // Fills a new record (descriptor and alignment set) from the flags byte
    // and the record's bytes of the input.
    void (*describe)(tDevice& device, uint8_t flags, std::span<const uint8_t> record);
    opStatus (*translate)(tDevice*, ScsiIoCtx*);
};

// Runs one input against the target (LLVMFuzzerTestOneInput's body).
int run_Input(const tFuzzTarget& target, const uint8_t* data, size_t size);
} // namespace target_fuzz

// The kit of the fuzz targets that reach a parser through a device: a drive
// whose every answer is taken from the fuzz input, in the order the commands
// arrive, behind the process's OS-access seam; device records of each kind
// that send through it; and a clock that moves only when code sleeps.
//
// The input is read through an Input cursor. An answer is
//
//   kind (1 byte) | length (2 bytes, big-endian) | length bytes
//
// with the kind's bits:
//   FAILS  (bit 0)  SCSI: CHECK CONDITION with the bytes as sense data (none
//                   given: ILLEGAL REQUEST, invalid opcode); NVMe: the
//                   command ends with the status in the first two bytes
//                   (big-endian; none or 0: Invalid Field in Command).
//   IOCTL  (bit 1)  the ioctl itself fails with EIO.
//   SHORT  (bit 2)  only the bytes given move, the rest is reported as
//                   residual; without it a data-in buffer is filled with the
//                   bytes and zeros after them.
// An NVMe command's completion dword 0 is the first four bytes (little-endian).
// A length beyond the input takes what is left. Once the input is used up
// every command is refused (ILLEGAL REQUEST, or NVMe Invalid Opcode).
//
// Set FUZZ_DRIVE_TRACE in the environment to see on standard error which
// command took which answer: fuzz_seeds.py lays out the seeds that way.
//
//   fuzz::Input input(data, size);
//   fuzz::ScriptedDrive drive(input);
//   auto device = drive.ata_Device();   // IDENTIFY is the first answer
//   (void)get_SMART_Attributes(device.get(), &smart);
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>

#include "device_record.h"

namespace fuzz
{
// A reading cursor over the fuzz input; reads past the end give zeros or empty spans.
class Input
{
public:
    Input(const uint8_t* data, size_t size) : at(data), left(size) {}

    uint8_t byte();
    uint16_t be16();
    // At most n bytes.
    std::span<const uint8_t> take(size_t n);
    // A two-byte big-endian length, then that many bytes (at most).
    std::span<const uint8_t> take_Sized();
    size_t remaining() const { return left; }

private:
    const uint8_t* at;
    size_t left;
};

enum AnswerKind : uint8_t
{
    ANSWER_FAILS = 0x01,
    ANSWER_IOCTL_FAILS = 0x02,
    ANSWER_SHORT = 0x04,
};

struct Answer
{
    bool present = false;   // false once the input is used up
    uint8_t kind = 0;
    std::span<const uint8_t> bytes;

    bool fails() const { return !present || (kind & ANSWER_FAILS) != 0; }
    bool ioctl_Fails() const { return present && (kind & ANSWER_IOCTL_FAILS) != 0; }
    bool is_Short() const { return present && (kind & ANSWER_SHORT) != 0; }
    // Little-endian value of the first bytes (missing bytes read as 0).
    uint32_t le32() const;
};

// Answers ioctls that are neither SG_IO nor NVMe (a RAID controller's):
// returns what the ioctl returns (-1 with errno set for a refusal).
using OtherIoctl = int (*)(unsigned long request, void* argument);

// The drive. While it lives it owns the process-wide device seam and host
// services (one at a time); its destructor restores the real ones.
class ScriptedDrive
{
public:
    explicit ScriptedDrive(Input& input, OtherIoctl other = nullptr);
    ~ScriptedDrive();
    ScriptedDrive(const ScriptedDrive&) = delete;
    ScriptedDrive& operator=(const ScriptedDrive&) = delete;

    // The next answer of the script, for OtherIoctl routines (traced with
    // the request they answer).
    static Answer next_Answer();
    // The next answer of the script for a CDB a controller carries (traced
    // as the CDB).
    static Answer next_Answer_For_Cdb(const uint8_t* cdb, size_t length);
    // The next answer of the script, untraced.
    static Answer take_Answer();

    // Records on the descriptor the seam answers, at verbosity 0:
    // an ATA drive behind SAT, identified by fast discovery (its IDENTIFY
    // DEVICE is the script's first answer);
    std::unique_ptr<tDevice> ata_Device();
    // a SCSI drive whose vendor, product, revision and version are those of
    // the standard INQUIRY data in the script's first answer (taken as it
    // stands: no command is sent for it);
    std::unique_ptr<tDevice> scsi_Device();
    // an NVMe namespace 1, identified from the script (Identify Controller,
    // then Identify Namespace);
    std::unique_ptr<tDevice> nvme_Device();
    // one of the three above by a selector: 0 ATA, 1 SCSI, 2 NVMe (modulo 3);
    std::unique_ptr<tDevice> device_Of_Kind(uint8_t selector);
    // a bare record of the given interface and drive type, no command sent.
    std::unique_ptr<tDevice> bare_Device(eInterfaceType interfaceType, eDriveType driveType);
};

// The fixed wall clock of the fuzz host (1 July 2025, 12:00 UTC).
inline constexpr time_t FUZZ_WALL_CLOCK = 1751371200;

// Standard output goes to /dev/null for the rest of the run: the printers
// still run, their text is not kept.
void silence_Standard_Output();
} // namespace fuzz

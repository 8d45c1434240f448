// The maker's event and workload logs for simulated drives and parser tests,
// laid out field by field:
// - the workload log (WLM): log parameters (code, control, length, data),
//   optionally behind a log page 36h header; the header parameter carries
//   the version text at its offset 62;
// - the long command timeout log (LCT): a header record and 63 event slots
//   of 128 bytes, little-endian words (ATA log ADh) or big-endian words each
//   behind a parameter header, behind a log page 3Dh/02h header (SCSI);
// - the workload log as a drive hands it out a few records at a time.
#pragma once

#include "sim_drive.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim
{
// ---- Workload log --------------------------------------------------------
// A parameter of `length` data bytes, zero but for its 4-byte header.
Bytes wlm_Parameter(uint16_t code, uint8_t length);
// The header parameter of a version-3/4 (length 7Ch) or version-1 (3Ch) log
// with its version text ("03") at offset 62 and its signature at 4-7.
Bytes wlm_Header_Parameter(const std::string& versionText, uint8_t length = 0x7C,
                           const std::string& signature = "KRV0");
// A field of a parameter image, most (or least) significant byte first.
void put_Field(Bytes& bytes, size_t offset, uint64_t value, size_t width, bool littleEndian = false);
// The parameters one after the other, behind a page header (36h, subpage 0,
// page length) when pageHeader is set.
Bytes wlm_Log(const std::vector<Bytes>& parameters, bool pageHeader);

// ---- Long command timeout log -----------------------------------------------
struct lctEventValues
{
    uint64_t eventNumber = 0;
    uint64_t threshold = 0;
    uint64_t driveActivity = 0;
    uint64_t powerOnHours = 0;
    uint64_t millisecondsIntoHour = 0;
    uint64_t hostLBA = 0;
    uint64_t causeMask = 0;
    uint64_t completionTime = 0;
    std::array<uint8_t, 24> cdb{};   // SCSI layout
    uint64_t opcode = 0;             // ATA layout: the words at 72, 80 and 88
    uint64_t feature = 0;
    uint64_t sectorCount = 0;
    uint64_t temperature = 0;
    uint64_t repeatCount = 0;
};

struct lctLogValues
{
    uint64_t version = 0x30303031;   // "0001"
    uint64_t statusFlags = 1;
    uint64_t latestIndex = 0;
    uint64_t threshold = 500;
    uint64_t wrapped = 0;
    uint64_t recordSize = 128;
    std::map<size_t, lctEventValues> events;   // slot 1-63 -> event
};

// 8192 bytes: signature LCTD and the words little-endian; event slots carry
// the signature EVNT.
Bytes lct_Ata_Log(const lctLogValues& values);
// 8452 bytes: the page header 3Dh/02h, then 64 parameters of 128 bytes with
// big-endian words.
Bytes lct_Scsi_Log(const lctLogValues& values);

// ---- The workload log as a drive serves it -----------------------------------
// Sets the drive's workload log: the answer to record index 0 (whole) and
// the records from index 1 on (each with its 4-byte header). ATA drives list
// it as log `ataLog` in their log directory.
void add_Workload_Log(SimDriveSpec& spec, Bytes headerPage, std::vector<Bytes> records, uint8_t ataLog = 0xD3,
                      uint32_t recordsPerAnswer = 0);
// The answer of a drive to the records from `index` on, for a transfer of
// `capacity` bytes: a 4-byte header (bytes 2-3 the length of what follows),
// then as many whole records as fit (at most recordsPerAnswer when set).
Bytes workload_Answer(const workloadLog& log, uint32_t index, size_t capacity);
} // namespace sim

// The per-head record of the 2 KB, 4 KB, 8 KB and 8 KB per-LUN SMART frames
// and the head-table reads those four layouts share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sm2_frame_bytes.h"

namespace tessaly_parser
{
constexpr size_t SMART_HEAD_RECORD_LENGTH = 304;
constexpr size_t SMART_FRAME_MAX_HEADS = 24;

// One head record. Every field sits at its offset inside the drive's record
// (the comments), so a record is copied whole and then converted field by
// field; the 2 KB, 4 KB and 8 KB formats fill only the first 128, 240 and 272
// bytes. Labels in quotes are those under which the health log prints them.
struct smartFrameHeadRecord
{
    uint16_t flyHeightClearanceOD;       // 0 "Fly Height Clearance at OD"
    uint16_t flyHeightLowClearanceOD;    // 2 "Fly Height Low Clearance at OD"
    uint16_t flyHeightClearanceID;       // 4 "Fly Height Clearance at ID"
    uint16_t flyHeightLowClearanceID;    // 6 "Fly Height Low Clearance at ID"
    uint16_t mrHeadResistance;           // 8 "MR Head Resistance" (DEADh: no reading)
    uint16_t writeFaultCount;            // 10 (summed by the health analysis)
    uint16_t readRecoveredErrors;        // 12 "Read Recovered Errors" (summed)
    uint16_t word14;                     // 14
    uint8_t reserved16[2];               // 16
    uint8_t retiredSectorCount;          // 18 "Retired Sector Count"
    uint8_t reserved19;                  // 19
    uint16_t gListEntries;               // 20 grown list of the 2 KB and 4 KB formats (not converted)
    uint16_t word22;                     // 22
    uint16_t writeSeeks;                 // 24 "Write Seeks"
    uint16_t word26, word28, word30;     // 26-31
    uint16_t tmdCounts;                  // 32 "TMD Counts"
    uint16_t velocityObserverCount;      // 34 "Number of Velocity Observer"
    uint16_t velocityObserver;           // 36 "Velocity Observer"
    uint16_t word38;                     // 38
    uint8_t reserved40[6];               // 40
    int8_t acffSine1X;                   // 46 "ACFF Sine 1X"
    int8_t acffCosine1X;                 // 47 "ACFF Cosine 1X"
    int8_t acffSine2X;                   // 48 "ACFF Sine 2X"
    int8_t acffCosine2X;                 // 49 "ACFF Cosine 2X"
    int16_t pztCalibration;              // 50 "PZT Calibration"
    uint16_t words52[5];                 // 52-61
    uint8_t reserved62[2];               // 62
    uint32_t sectorsReadFromDisc;        // 64 "Sectors Read From Disc"
    uint32_t sectorsWrittenToDisc;       // 68 "Sectors Written to Disc"
    uint16_t readSeeks;                  // 72 "Read Seeks"
    uint16_t word74, word76;             // 74, 76
    uint8_t reserved78;                  // 78
    uint8_t unrecoveredReadErrors;       // 79 "Unrecovered Read Errors"
    uint16_t word80;                     // 80
    uint16_t anticipatorySeeks;          // 82 "Anticipatory Seeks"
    uint8_t reserved84;                  // 84
    uint8_t anticipatorySeekRetries;     // 85 "Anticipatory Seek Retries"
    uint16_t word86;                     // 86
    uint16_t cumulativeUnrecoverableReadRepeating; // 88
    uint16_t cumulativeUnrecoverableReadUnique;    // 90
    uint16_t word92;                     // 92
    uint16_t sectorWritesConvertedFromRaw; // 94 "Sector Writes Converted from RAW"
    uint8_t reserved96[2];               // 96
    uint16_t word98, word100;            // 98, 100
    uint8_t reserved102[6];              // 102
    uint16_t dosCounter108;              // 108 (third DOS word)
    uint16_t dosNeedToScan;              // 110 "DOS Need to Scan"
    uint16_t dosOughtToScan;             // 112 "DOS Ought to Scan"
    uint8_t dosWriteFaultScansCount;     // 114 "DOS Write Fault Scans Count"
    uint8_t reserved115;                 // 115
    uint16_t secondMrHeadResistance;     // 116 "Second MR Head Resistance" (DEADh: no reading)
    uint16_t word118, word120, word122;  // 118-123
    uint16_t counter124;                 // 124 (summed by get_Head_Counter_62_Sum)
    uint16_t word126;                    // 126
    uint8_t reserved128[16];             // 128
    uint32_t gListCount;                 // 144 "Glist Count"
    uint32_t reallocatedCandidateSectors; // 148 "Reallocated Candidate Sectors (DAR)"
    uint16_t words152[4];                // 152-159
    uint16_t fafhPassiveClearanceOD;     // 160
    uint16_t fafhPassiveClearanceMD;     // 162
    uint16_t fafhPassiveClearanceID;     // 164
    int16_t fafhAppliedClearanceDeltaOD; // 166
    int16_t fafhAppliedClearanceDeltaMD; // 168
    int16_t fafhAppliedClearanceDeltaID; // 170
    uint16_t word172, word174;           // 172, 174
    uint8_t h2satAmplitudeRadii0OD;      // 176
    uint8_t h2satIterationRadii0OD;      // 177
    uint8_t h2satAmplitudeRadii1MD;      // 178
    uint8_t h2satIterationRadii1MD;      // 179
    uint8_t h2satAmplitudeRadii2ID;      // 180
    uint8_t h2satIterationRadii2ID;      // 181
    uint8_t reserved182[5];              // 182
    uint8_t h2satTrimmedMeanZone0;       // 187
    uint8_t h2satTrimmedMeanZone1;       // 188
    uint8_t h2satTrimmedMeanZone2;       // 189
    uint8_t reserved190[2];              // 190
    uint32_t dword192, dword196;         // 192, 196
    uint16_t words200[7];                // 200-213
    uint8_t reserved214[2];              // 214
    uint16_t word216, word218;           // 216, 218
    uint8_t reserved220[4];              // 220
    uint32_t writePowerOnSeconds;        // 224 "Write Power On in Seconds"
    uint16_t word228;                    // 228
    uint8_t reserved230[2];              // 230
    uint16_t words232[4];                // 232-239
    uint8_t bytes240[64];                // 240-303 (8 KB formats)
};
static_assert(sizeof(smartFrameHeadRecord) == SMART_HEAD_RECORD_LENGTH);

// Turns the multi-byte fields of a head record copied from a frame into host
// order (the grown-list word at 20 stays as stored). 1, or 0 without a record.
int swap_Head_Record(smartFrameHeadRecord* record);

// A fly-height word that holds a fill pattern (6660h, 6868h or 6066h) had no
// measurement and reads as 0.
constexpr uint16_t fly_Height_Or_Zero(uint16_t word)
{
    return (word == 0x6660U || word == 0x6868U || word == 0x6066U) ? 0 : word;
}

// The three byte-order columns of the shared head-record reads.
enum class headTableFormat
{
    format2K,
    format4K,
    format8K, // also the 8 KB per-LUN frames
};

// Values the shared head table reads, one per single-head getter or sum.
enum class headValue
{
    sectorsReadSum,
    sectorsWrittenSum,
    gListSum,
    writeSeeksSum,
    readSeeksSum,
    anticipatorySeeksSum,
    readRecoveredErrorsSum,
    unrecoveredReadErrorsSum,
    reallocatedCandidateSum,
    mrResistance,
    field10,
    retiredSectors,
    gListEntries,
    writeSeeks,
    tmdCounts,
    velocityObserverCount,
    velocityObserver,
    acffSine1X,
    acffCosine1X,
    acffSine2X,
    acffCosine2X,
    pztCalibration,
    sectorsRead,
    sectorsWritten,
    readSeeks,
    unrecoveredReadErrors,
    anticipatorySeeks,
    anticipatorySeekRetries,
    sectorWritesConverted,
    dosNeedToScan,
    dosOughtToScan,
    secondMrResistance,
    reallocatedCandidateSectors,
    count
};

// The head table of one frame, read by format. Head numbers at or past the
// table's record count read 0, and sums stop at the table's end, so a head
// count above the format's table never reads outside it.
class smartHeadTable
{
  public:
    smartHeadTable(headTableFormat format, size_t recordLength, size_t recordCount);
    // The recordCount records from the view on. A view that holds them all is
    // read in place (it must outlive the table); from a shorter one they are
    // copied, the missing bytes reading as zeros.
    void load(frameBytes table, uint8_t headCount);

    size_t record_Length() const { return m_recordLength; }
    size_t record_Count() const { return m_recordCount; }
    uint8_t head_Count() const { return m_headCount; }
    // The raw bytes of record `head` (empty past the table).
    frameBytes record(size_t head) const;

    // One head's value, zero-extended (the head number is taken modulo 256).
    uint32_t value(headValue which, uint8_t head) const;
    // Sum over heads 0 .. head count - 1 (at most the table's record count).
    uint64_t sum(headValue which) const;
    // The word at offset 0, 2, 4 or 6 read least significant byte first,
    // 0 for a fill pattern.
    uint16_t fly_Height(size_t offset, uint8_t head) const;

  private:
    headTableFormat m_format;
    size_t m_recordLength;
    size_t m_recordCount;
    uint8_t m_headCount = 0;
    frameBytes m_table;            // a whole table, read in place
    std::vector<uint8_t> m_padded; // or the copy of a table cut short
};
} // namespace tessaly_parser

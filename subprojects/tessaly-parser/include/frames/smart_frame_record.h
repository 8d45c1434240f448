// smartFrameRecord: one decoded SM2 frame in the single normalised shape that
// every frame layout and summary layout lands in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sm2_frame_header.h"
#include "smart_attribute_data.h"
#include "smart_head_record.h"

namespace tessaly_parser
{
// Values computed over the frame (sums over heads and a few frame words).
struct smartFrameValues
{
    uint16_t frameSortWord; // set by the health log when it orders frames
    uint16_t frameField10;
    uint16_t idleTime;    // "Idle Time"
    uint8_t frameField21; // the idle-state byte of the base frame
    uint64_t totalLBAsRead;    // "Total Number of LBA's Read"
    uint64_t totalLBAsWritten; // "Total Number of LBA's Written"
    uint32_t anticipatorySeeks;     // "Anticipatory Seeks"
    uint32_t readRecoveredErrors;   // "Read Recovered Errors"
    uint32_t unrecoveredReadErrors; // "Un-Recovered Read Errors"
    uint32_t reserved;
    uint32_t reallocatedCandidateSectors; // "Reallocated Candidate Sectors(DAR)"
    uint16_t hardResets;                  // "Hard Resets" (1380h summary frames)
    uint32_t gListEntries;                // "G List entries"
    uint32_t writeSeeks;                  // "Write Seeks"
    uint32_t readSeeks;
    uint64_t sectorsReadTotal;
    uint64_t sectorsWrittenTotal;
};

// Frame bytes 0-767 at their frame positions (the 8 KB layout's places). The
// base frame (bytes 0-156) lives decoded in smartFrameRecord::baseFrame; the
// first 157 bytes here stay zero. Fields from 157 on hold what the layouts
// copy or decode there; the environment, second and NVC blocks are converted
// to host order where the frame parse says so.
struct smartFrameImage
{
    uint8_t baseFrameArea[157];          // 0 (see baseFrame)
    uint8_t byte157;                     // 157
    uint16_t humidityMixedRatio;         // 158 "Relative Humidity Mixed Ratio", eighths of a percent
    uint16_t words160[3];                // 160
    uint8_t byte166;                     // 166
    uint8_t byte167;                     // 167 (get_Frame_Field_24)
    uint16_t rvAbsoluteMeanUnscaled;     // 168 "RV Absolute Mean Unscaled"
    uint16_t rvMaxAbsoluteMeanUnscaled;  // 170 "RV Max Absolute Mean Unscaled"
    uint16_t word172;                    // 172
    uint16_t word174;                    // 174
    uint16_t word176;                    // 176
    uint16_t timeToReadyLastPowerCycle;  // 178 "Time to Ready Last Power Cycle (sec)", 0.025 s
    uint16_t staggeredSpinUpTime;        // 180 "Staggered SpinUp Time (sec)", 0.025 s
    uint16_t words182[9];                // 182
    uint16_t word200;                    // 200 (read by the health analysis)
    uint16_t word202;                    // 202
    uint8_t byte204, byte205;            // 204, 205
    uint16_t words206[7];                // 206
    uint16_t unrecoveredWrites;          // 220 "Un Recovered Writes"
    uint16_t words222[15];               // 222
    uint16_t relativeHumidity;           // 252 "Relative Humidity", tenths of a percent
    uint16_t word254;                    // 254
    uint16_t word256, word258;           // 256, 258
    uint16_t humidityMin;                // 260 "Humidity Min"
    uint16_t humidityMax;                // 262 "Humidity Max"
    uint16_t word264, word266;           // 264, 266
    uint16_t words268[20];               // 268
    uint16_t words308[6];                // 308
    uint16_t words320[21];               // 320
    uint8_t queueDepthBins[8];           // 362 "Queue Depth Bin 1, 2, 3, 5, 9, 17, 33, 65"
    uint16_t words370[7];                // 370
    uint16_t avg12VPowerTelemetry;       // 384 millivolts
    uint16_t min12VPowerTelemetry;       // 386
    uint16_t max12VPowerTelemetry;       // 388
    uint16_t avg5VPowerTelemetry;        // 390
    uint16_t min5VPowerTelemetry;        // 392
    uint16_t max5VPowerTelemetry;        // 394
    uint16_t words396[19];               // 396
    uint16_t validParityWord434;         // 434
    uint16_t words436[19];               // 436
    uint16_t ispCorrected;               // 474 "ISP Corrected"
    uint16_t word476;                    // 476
    uint16_t uncorrectedReads;           // 478 "Un Corrected Reads"
    uint16_t words480[16];               // 480
    uint32_t microActuatorLockoutStatus; // 512 "Micro Actuator Lockout Status"
    uint32_t dword516, dword520, dword524; // 516
    uint64_t qword528, qword536;         // 528
    uint16_t words544[8];                // 544 (546 unlabelled)
    uint32_t residentDSTEntries;         // 560 "Resident DST Entries"
    uint32_t dwords564[9];               // 564
    uint16_t words600[20];               // 600
    uint16_t word640;                    // 640: second block
    uint16_t word642;                    // 642
    uint32_t dword644, dword648;         // 644, 648
    uint16_t word652;                    // 652
    uint8_t reserved654[18];             // 654
    uint16_t word672, word674;           // 672: NVC block
    uint16_t nvcStatus;                  // 676 "NVC Status"
    uint8_t byte678;                     // 678
    uint8_t nvcSaveTime;                 // 679 "NVC Save time"
    uint16_t words680[4];                // 680
    uint64_t qword688, qword696;         // 688
    uint32_t dword704;                   // 704
    uint16_t word708, word710;           // 708
    uint32_t dword712;                   // 712
    uint16_t words716[8];                // 716
    uint8_t reserved732[32];             // 732
    uint8_t reserved764[4];              // 764
};
static_assert(sizeof(smartFrameImage) == 768);

// Values that depend on the interface (SATA frames keep attributes there).
struct smartDeviceValues
{
    uint32_t frameField29;
    uint8_t commandTimeout9; // "Command Timeout 9"
    uint8_t frameField28;
    uint16_t spinUps; // "Spin Ups"
    uint32_t frameField27;
    uint16_t validParitySectors; // "Number of Valid Parity Sectors"
};

// Values of summary frames (1280h, 1380h); the CIVE scores come from the
// 8 KB per-LUN frames.
struct smartSummaryValues
{
    uint16_t word0;
    uint16_t civeScores[6]; // frame byte order: low, mid, high, worst low, worst mid, worst high
    uint64_t qword1;
    uint8_t byte1;
    uint32_t dword1;
    uint8_t byte2;
    uint16_t summarySortWord;
    uint16_t summaryFrameVersion;
    uint8_t headerByte20;
    uint8_t interfaceType;
    uint16_t customerID;
    uint32_t firmwareRevision; // four characters as one 32-bit value
    uint32_t firmwareConfiguration;
    uint8_t byte36, byte37, byte38, byte39;
    uint16_t word40;
    uint8_t byte42, byte43, byte44, byte45;
    uint16_t sectorSize;
    uint32_t dword868;
    uint64_t summaryTimeStamp;
    uint64_t qword2;
    uint32_t dword2;
    uint16_t word3;
    uint8_t maxQueueDepth; // "Max Queue Depth"
    uint16_t word4;
    uint16_t cumulativeSpinupsLast, cumulativeSpinupsMin;
    uint16_t word88;
    uint32_t udsTimeStampMin;
    uint16_t word94;
    uint16_t framesIn168Hours; // "Number of Frames in 168 hrs"
    uint16_t word98;
    uint16_t summaryFrameNumber;
    uint8_t flag1, flashCodeOldest;
    uint64_t udsTimeStampFlag5, udsTimeStampLastFlashLED;
    uint8_t framesSavedFlashLED, framesSavedDownload, framesSaved, activeStateLast;
    uint16_t primaryTemperature, minimumTemperature, maximumTemperature; // tenths of a degree
    uint16_t word5;
    uint64_t qwords6[6];
    uint16_t motorPowerLast, motorPowerMin, motorPowerMax;
    uint16_t servoSpinupTimeMin, servoSpinupTimeMax;
    uint16_t power12VLast, power12VMin, power12VMax; // millivolts
    uint16_t power5VLast, power5VMin, power5VMax;    // millivolts
    uint16_t ttrLastPowerCycle, ttrLastPowerCycleMax;
    uint16_t stagSpinUpHoldLast, stagSpinUpHoldMax;
    uint16_t power12VAverage, power5VAverage;
    uint16_t rvAbsoluteMeanLast, rvAbsoluteMeanMin, rvAbsoluteMeanMax;
    uint16_t rvWords[6];
    uint16_t humidityLast, humidityMin, humidityMax; // tenths of a percent
    uint16_t humidityWords[3];
    uint16_t ispProtectionLast, ispProtectionMin, ispProtectionMax;
    uint16_t dosScansPendingMax;
    uint16_t dosWords[6];
    uint16_t sasOrAtaFault;
    uint16_t cumulativeUnrecReadERC;
    uint32_t validParitySectors;
    uint32_t dword3;
    uint32_t totalUncorrectedReads; // "Total Un Corrected Reads"
    uint32_t dword4;
    uint64_t qword3, qword4;
    uint64_t cumulativeSectorsRead, cumulativeSectorsWritten;
    uint32_t readCommandBins[4];   // 32-bit scaled
    uint32_t writeCommandBins[4];  // 32-bit scaled
    uint32_t readTransferBins[4];  // stored 4 KB, 16 KB, 128 KB, up to 1 KB
    uint32_t writeTransferBins[4]; // same order
    uint16_t binWords[8];
    // "Disparity Port A", "Disparity Port B", "Invalid Dword Port A", "Invalid
    // Dword Port B", "LossSync Port A", "LossSync Port B", "Data Layer Port A",
    // "Data Layer Port B"
    uint32_t portCounters[8];
    uint16_t comResets;  // summary "COM Resets"
    uint16_t hardResets; // summary "Hard Resets"
    uint16_t word6;
    uint32_t dword5;
    uint64_t qwords7[7];
    uint32_t dword6;
};

// Per-head values of summary frames.
struct smartSummaryHeadRecord
{
    uint16_t blockWords[12]; // block words 0-23, unnamed
    uint16_t mreHeadResistanceLast, mreHeadResistanceMin, mreHeadResistanceMax;
    uint16_t writerHeaterResistanceLast, writerHeaterResistanceMin, writerHeaterResistanceMax;
    uint16_t readHeaterResistanceLast, readHeaterResistanceMin, readHeaterResistanceMax;
    uint16_t secondMreHeadResistanceLast, secondMreHeadResistanceMin, secondMreHeadResistanceMax;
    int16_t pztCalibrationLast, pztCalibrationMin, pztCalibrationMax;
    int8_t acffSine1X, acffCosine1X, acffSine2X, acffCosine2X;
    uint8_t asymmetryLast, asymmetryMin, asymmetryMax;
    uint8_t secondAsymmetryLast, secondAsymmetryMin, secondAsymmetryMax;
    uint16_t cumulativeSlistEntries;
    uint64_t sectorsReadForegroundHost, sectorsWrittenForegroundHost;
    uint32_t unrecoveredReadForegroundHost, noTmdCounts, velocityObserver, numberOfVelocityObserver;
    uint16_t reassignCommands;
    uint32_t cumulativeGlistEntries;
    uint16_t darEntries, slowSeekCount;
    uint16_t dosScrubs, dosNeedToScan, dosOughtToScan, bmsScrubs;
    uint8_t writeFaultScansCount;
    uint16_t readAfterWriteHighFlyWrites, thermalAnnealingAttempted, thermalAnnealingSuccessful;
    uint16_t fafhPassiveClearanceMinOD, fafhPassiveClearanceMinID, fafhPassiveClearanceMinMD;
    uint16_t fafhPassiveClearanceMaxOD, fafhPassiveClearanceMaxID, fafhPassiveClearanceMaxMD;
    uint16_t fafhAppliedClearanceDeltaMinOD, fafhAppliedClearanceDeltaMinID, fafhAppliedClearanceDeltaMinMD;
    uint16_t fafhAppliedClearanceDeltaMaxOD, fafhAppliedClearanceDeltaMaxID, fafhAppliedClearanceDeltaMaxMD;
    uint16_t svoAcgSaturation;
    uint8_t iterationRadiusMin[3];
    uint8_t iterationRadiusMax[3];
    uint32_t writePowerOnTimeSeconds;
};

constexpr size_t SMART_SUMMARY_MAX_HEADS = 20;

// The words of one head that the counter table sums over the heads, kept
// beside the head's write-fault word (smartFrameHeadRecord::writeFaultCount)
// for every layout alike: each as the frame's layout reads it, in host order
// and zero-extended, a word of all ones included. Which of them a frame's
// totals cover, and how wide each word is, the counter table says.
struct smartHeadCounterWords
{
    uint32_t gListEntries;          // the grown-list word (the whole 32-bit count of the 8 KB formats)
    uint32_t reallocatedCandidates; // the reallocated-candidate word (the DAR word of a summary head block)
};

// The frame values that the health checks grade. A frame holds one only where
// its version's layout places it: a regular frame every one its layout
// decodes, a summary frame those the parse moves into the record under that
// name, a 1180h frame (and a frame no layout decodes) none. A value the frame
// does not hold reads as 0 through the getters and is no reading.
enum smartFrameField : uint8_t
{
    FRAME_FIELD_POWER_ON_HOURS = 0,         // the header's time stamp (get_Power_On_Hours)
    FRAME_FIELD_PRIMARY_TEMPERATURE,        // get_Primary_Temperature
    FRAME_FIELD_MINIMUM_TEMPERATURE,        // the second temperature word (summary: its "Minimum Temperature")
    FRAME_FIELD_MAXIMUM_TEMPERATURE,        // get_Frame_Field_19 (summary: its "Maximum Temperature")
    FRAME_FIELD_12_VOLTS,                   // get_12_Volts
    FRAME_FIELD_5_VOLTS,                    // get_5_Volts
    FRAME_FIELD_COM_RESETS,                 // "COM Resets"
    FRAME_FIELD_G_LIST_ENTRIES,             // get_G_List_Entries
    FRAME_FIELD_HEAD_WRITE_FAULTS,          // the per-head write-fault word
    FRAME_FIELD_MR_HEAD_RESISTANCE,         // the per-head "MR Head Resistance"
    FRAME_FIELD_REALLOCATED_CANDIDATES,     // "Reallocated Candidate Sectors(DAR)"
    FRAME_FIELD_27,                         // get_Frame_Field_27 (frames of SCSI-family drives)
    FRAME_FIELD_28,                         // get_Frame_Field_28 (likewise)
    FRAME_FIELD_29,                         // get_Frame_Field_29 (likewise)
    FRAME_FIELD_COMMAND_TIMEOUT_9,          // get_Command_Timeout_9 (likewise)
    FRAME_FIELD_SMART_ATTRIBUTES,           // the attribute table (SATA frames)
    FRAME_FIELD_TRANSFER_BINS,              // the base frame's read and write transfer-length bins
    FRAME_FIELD_POWER_TELEMETRY,            // "Avg 12V Power Telemetry" and the other power words
    FRAME_FIELD_CIVE_SCORES,                // the six CIVE scores (8 KB per-LUN frames)
    SMART_FRAME_FIELD_COUNT
};

// One bit per smartFrameField.
using heldFieldSet = uint32_t;
static_assert(SMART_FRAME_FIELD_COUNT <= 32);
constexpr heldFieldSet held_Field_Bit(smartFrameField field) { return heldFieldSet{1} << field; }

// A table of up to Max records that reads as all zero until records are
// written: only the records up to the last one written are stored, so a
// frame of two heads keeps two head records, not Max. Reading any other
// index gives a zero record.
template <typename Record, size_t Max> class recordTable
{
  public:
    const Record& operator[](size_t index) const { return index < m_stored.size() ? m_stored[index] : zero(); }
    // The record at index (below Max) for writing: the table grows to hold it.
    Record& operator[](size_t index)
    {
        if (index >= m_stored.size())
        {
            m_stored.resize(index + 1);
        }
        return m_stored[index];
    }
    // Room for the first count records, zero until written.
    void reserve(size_t count) { m_stored.reserve(count < Max ? count : Max); }
    // The stored records; every record past them is zero.
    typename std::vector<Record>::const_iterator begin() const { return m_stored.begin(); }
    typename std::vector<Record>::const_iterator end() const { return m_stored.end(); }

  private:
    static const Record& zero()
    {
        static const Record ZERO{};
        return ZERO;
    }

    std::vector<Record> m_stored;
};

struct smartFrameRecord
{
    smartFrameValues values;
    smartBaseFrameRecord baseFrame; // frame bytes 0-156, decoded
    smartFrameImage image;          // frame bytes 157-763
    recordTable<smartFrameHeadRecord, SMART_FRAME_MAX_HEADS> heads;
    recordTable<smartHeadCounterWords, SMART_FRAME_MAX_HEADS> headCounterWords; // heads the frame decoded
    smartAttributeRecord attributes[SMART_ATTRIBUTE_COUNT]; // SATA frames
    smartDeviceValues device;
    smartSummaryValues summary;
    recordTable<smartSummaryHeadRecord, SMART_SUMMARY_MAX_HEADS> summaryHeads;
    uint8_t summaryFlag; // 1 for summary frames (1180h, 1280h, 1380h)
    heldFieldSet heldFields; // the graded fields the frame holds (smartFrameField bits)
};

// Whether the record's frame holds the field.
inline bool record_Holds(const smartFrameRecord& record, smartFrameField field)
{
    return (record.heldFields & held_Field_Bit(field)) != 0;
}

// Sets every field of the record to 0.
void reset_Frame_Record(smartFrameRecord& record);
// Convert, in place, the multi-byte fields of the blocks of the frame image
// that the 4 KB and 8 KB layouts copy as they stand. Each returns 1.
int swap_Environment_Block(smartFrameImage& image);
int swap_Second_Block(smartFrameImage& image);
int swap_NVC_Block(smartFrameImage& image);
} // namespace tessaly_parser

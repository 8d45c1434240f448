// SMART: the capability questions asked before SMART, SCT or self-test
// commands are sent, the attribute table of ATA drives, and the health checks
// that say whether a drive's own failure prediction has tripped.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Capability tests: every error answers false.
// ---------------------------------------------------------------------------
bool is_SMART_Enabled(tDevice* device);
bool is_SMART_Error_Logging_Supported(tDevice* device);
bool is_SCT_Command_Transport_Supported(tDevice* device);
bool is_Self_Test_Supported(tDevice* device);
bool is_Conveyance_Self_Test_Supported(tDevice* device);
bool is_Selective_Self_Test_Supported(tDevice* device);

// ---------------------------------------------------------------------------
// Attributes
// ---------------------------------------------------------------------------
inline constexpr size_t MAX_ATTRIBUTE_NAME_LENGTH = 43;

#pragma pack(push, 1)
// One attribute entry as the SMART READ DATA sector holds it.
struct ataSMARTAttribute
{
    uint8_t attributeNumber;
    uint16_t status;   // bit 0 pre-fail
    uint8_t nominal;
    uint8_t worstEver;
    uint8_t rawData[7];   // least significant byte first
};
static_assert(sizeof(ataSMARTAttribute) == 12);

struct ataSMARTThreshold
{
    uint8_t attributeNumber;
    uint8_t thresholdValue;
    uint8_t reserved[10];
};
static_assert(sizeof(ataSMARTThreshold) == 12);

struct ataSMARTAnalyzedAttribute
{
    ataSMARTAttribute data;
    bool valid;
    ataSMARTThreshold thresholdData;
    bool thresholdDataValid;
    bool isWarrantied;
};

struct ataSMARTLogData
{
    uint16_t revision;
    ataSMARTAnalyzedAttribute attributes[256];   // indexed by attribute number
};

struct smartLogData
{
    union
    {
        ataSMARTLogData ataSMARTAttr;
        uint8_t nvmeSMARTAttr[512];   // the NVMe SMART / Health Information log
    } attributes;
};
#pragma pack(pop)

// Fills the record (zeroed by the caller): ATA attributes with their
// thresholds, or the NVMe health log. 2 for other drives or SMART disabled.
opStatus get_SMART_Attributes(tDevice* device, smartLogData* smartData);

// The attribute's name in the drive's family into a buffer of
// MAX_ATTRIBUTE_NAME_LENGTH bytes; empty when the family has no name for it.
void get_Attribute_Name(tDevice* device, uint8_t attributeNumber, char** attributeName);

// ---------------------------------------------------------------------------
// Health checks
// ---------------------------------------------------------------------------
inline constexpr size_t SMART_TRIP_REASON_LENGTH = 255;

enum eSMARTTripInfoType : uint32_t
{
    SMART_TRIP_INFO_TYPE_UNKNOWN = 0,
    SMART_TRIP_INFO_TYPE_SCSI = 1,
    SMART_TRIP_INFO_TYPE_ATA = 2,
    SMART_TRIP_INFO_TYPE_NVME = 3,
};

struct smartTripInfo
{
    bool tripDataValid;
    char reasonString[SMART_TRIP_REASON_LENGTH];
    uint8_t reasonStringLength;
    uint32_t additionalInformationType;   // eSMARTTripInfoType
    union
    {
        struct
        {
            uint8_t asc;
            uint8_t ascq;
        } scsiSenseCode;
        struct
        {
            uint8_t attributeNumber;
            uint8_t thresholdValue;
            uint8_t nominalValue;
            uint8_t worstValue;
        } ataAttribute;
        struct
        {
            bool spareSpaceBelowThreshold;
            bool temperatureExceedsThreshold;
            bool reliabilityDegraded;
            bool mediaReadOnly;
            bool volatileMemoryBackupFailed;
            bool persistentMemoryRegionUnreliable;
            bool reservedBit6;
            bool reservedBit7;
        } nvmeCriticalWarning;
    } additionalInformation;
};

// Informational Exceptions Control mode page (1Ch).
struct informationalExceptionsControl
{
    bool isValid;
    bool sixByteCommandUsed;
    bool ps;
    uint8_t deviceSpecificParameter;
    bool perf;
    bool ebf;
    bool ewasc;
    bool dexcpt;
    bool test;
    bool ebackerr;
    bool logerr;
    uint8_t mrie;
    uint32_t intervalTimer;   // 100 ms units
    uint32_t reportCount;
};

// Informational Exceptions log page (2Fh).
struct informationalExceptionsLog
{
    bool isValid;
    uint8_t additionalSenseCode;
    uint8_t additionalSenseCodeQualifier;
    uint8_t mostRecentTemperatureReading;
};

// 0 no trip, 1 tripped, 4 warning, 2 SMART unusable, 36 no known meaning.
opStatus ata_SMART_Check(tDevice* device, smartTripInfo* tripInfo);
opStatus scsi_SMART_Check(tDevice* device, smartTripInfo* tripInfo);

opStatus get_SCSI_Informational_Exceptions_Info(tDevice* device, uint8_t pageControl,
                                                informationalExceptionsControl* controlData,
                                                informationalExceptionsLog* logData);
opStatus set_SCSI_Informational_Exceptions_Info(tDevice* device, bool save,
                                                const informationalExceptionsControl* controlData);
void translate_SCSI_SMART_Sense_To_String(uint8_t asc, uint8_t ascq, char* reasonString, uint8_t* reasonStringLength);

// Drive information: one record that describes a drive completely (identity,
// capacity and geometry, temperatures, usage counters, interface speed, the
// standards and features it claims, self-test, caching, security and adapter
// data), the gatherers that fill it for ATA, SCSI and NVMe drives and for
// drives behind USB or IEEE 1394 bridges, and the printed report of `-i`.
//
// The ATA and SCSI gatherers fill the same form, driveInformationSAS_SATA; the
// NVMe gatherer fills driveInformationNVMe; driveInformation holds either.
// The records are plain data and own no pointers: whoever allocates one frees
// it, and every gatherer zeroes the form it fills before writing to it.
#pragma once

#include "ata_Security.h"
#include "device_record.h"
#include "op_status.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t MAX_SPEC_LENGTH = 65;      // one standard's name, terminator included
inline constexpr size_t MAX_FEATURE_LENGTH = 50;   // one feature name, terminator included
inline constexpr size_t PARALLEL_INTERFACE_MODE_NAME_MAX_LENGTH = 20;
inline constexpr uint8_t MAX_SUPPORTED_SPECIFICATIONS = 40;
inline constexpr uint8_t MAX_SUPPORTED_FEATURES = 60;
inline constexpr size_t COPYRIGHT_INFO_LENGTH = 50;

enum eDriveInfoType : int32_t
{
    DRIVE_INFO_SAS_SATA = 0,
    DRIVE_INFO_NVME = 1,
};

enum eEncryptionSupport : int32_t
{
    ENCRYPTION_NONE = 0,
    ENCRYPTION_FULL_DISK = 1,
    ENCRYPTION_SELF_ENCRYPTING = 2,
};

enum eInterfaceSpeedType : int32_t
{
    INTERFACE_SPEED_UNKNOWN = 0,
    INTERFACE_SPEED_SERIAL = 1,        // SATA, SAS
    INTERFACE_SPEED_PARALLEL = 2,
    INTERFACE_SPEED_FIBRE = 3,
    INTERFACE_SPEED_PCIE = 4,
    INTERFACE_SPEED_LEGACY_CLASS = 5,  // legacy ATA transfer-rate classes
};

// Port speed codes of a serial interface.
enum eSerialPortSpeed : uint8_t
{
    SERIAL_SPEED_NOT_REPORTED = 0,
    SERIAL_SPEED_1_5_GB = 1,
    SERIAL_SPEED_3_GB = 2,
    SERIAL_SPEED_6_GB = 3,
    SERIAL_SPEED_12_GB = 4,
    SERIAL_SPEED_22_5_GB = 5,
};

struct serialInterfaceSpeed
{
    uint8_t numberOfPorts;   // 0-2
    uint8_t activePortNumber;
    uint8_t portSpeedsMax[2];
    uint8_t portSpeedsNegotiated[2];
};

struct parallelInterfaceSpeed
{
    bool negotiatedValid;
    double negotiatedSpeed;   // MB/s
    double maxSpeed;          // MB/s
    bool negModeNameValid;
    char negModeName[PARALLEL_INTERFACE_MODE_NAME_MAX_LENGTH];
    bool maxModeNameValid;
    char maxModeName[PARALLEL_INTERFACE_MODE_NAME_MAX_LENGTH];
    int32_t cableInfoKind;    // 1: ATA cable information follows
    bool cableInfoValid;
    bool cable80PinDetected;
    uint8_t deviceNumber;        // 0 or 1
    uint8_t deviceNumberSource;  // 1 jumper, 2 cable select, other unknown
};

struct legacyRateClassSpeed
{
    bool rateAbove10Mbps;
    bool rate5To10Mbps;
    bool rateUpTo5Mbps;
    bool nonMFMEncoding;
};

struct interfaceSpeed
{
    int32_t speedType;   // eInterfaceSpeedType
    bool speedIsValid;
    union
    {
        serialInterfaceSpeed serialSpeed;
        parallelInterfaceSpeed parallelSpeed;
        legacyRateClassSpeed legacyRateClass;
    };
};

// How a self-test entry's power-on stamp stands against the drive's hours now.
enum eDstStampWidth : uint8_t
{
    DST_STAMP_FULL = 0,           // the hour itself (NVMe)
    DST_STAMP_WRAPS_16 = 1,       // the low 16 bits of the hour (ATA)
    DST_STAMP_SATURATES_16 = 2,   // FFFFh stands for FFFFh hours or more (SCSI)
};

// The most recent self-test.
struct lastDSTInformation
{
    bool dstInfoValid;   // the self-test log was read
    bool entryFound;     // the log holds an entry: the fields below are the newest one's
    uint8_t testCode;
    uint64_t failingLBA;   // all ones: none
    uint8_t testStatus;    // status nibble
    uint64_t testPowerOnHours;
    eDstStampWidth stampWidth;
};

// Supported security protocols (SECURITY PROTOCOL IN protocol 00h).
struct securityProtocolInfo
{
    bool securityProtocolInfoValid;
    bool tcg;                      // 01h-06h
    bool cbcs;                     // 07h
    bool tapeEncryption;           // 20h
    bool dataEncryptionConfig;     // 21h
    bool saCreationCapabilities;   // 40h
    bool ikev2scsi;                // 41h
    bool sdAssociation;            // E7h
    bool dmtfSecurity;             // E8h
    bool nvmeReserved;             // E9h
    bool nvmeRPMB;                 // EAh
    bool scsa;                     // EBh
    bool jedecUFS;                 // ECh
    bool sdTrustedFlash;           // EDh
    bool ieee1667;                 // EEh
    bool ataDeviceServerSecurity;  // EFh
    ataSecurityStatus ataSecurityInfo;
};

struct driveTemperatureData
{
    bool temperatureDataValid;   // covers the current reading
    int16_t currentTemperature;  // degrees Celsius
    bool highestValid;
    int16_t highestTemperature;
    bool lowestValid;
    int16_t lowestTemperature;
};

inline constexpr uint8_t HUMIDITY_INVALID_READING = 255;

struct driveHumidityData
{
    bool humidityDataValid;   // covers the current reading and gates the whole humidity block
    uint8_t currentHumidity;  // percent relative humidity
    bool highestValid;
    uint8_t highestHumidity;
    bool lowestValid;
    uint8_t lowestHumidity;
};

struct driveCHSGeometry
{
    bool chsGeometryValid;
    uint16_t defaultCylinders;
    uint8_t defaultHeads;
    uint8_t defaultSectorsPerTrack;
    bool currentCHSValid;
    uint16_t currentCylinders;
    uint8_t currentHeads;
    uint8_t currentSectorsPerTrack;
    uint32_t currentCHSCapacity;
};

struct driveFirmwareDownloadSupport
{
    bool downloadSupported;
    bool segmentedSupported;
    bool deferredSupported;
    bool dmaModeSupported;
    bool activationNeedsPowerCycle;
};

struct driveLowCurrentSpinup
{
    bool lowCurrentSpinupValid;
    bool lowCurrentSpinupBySCT;
    int32_t lowCurrentSpinupState;
};

// The ATA/SCSI form.
struct driveInformationSAS_SATA
{
    char modelNumber[MODEL_NUM_LEN + 1];
    char serialNumber[SERIAL_NUM_LEN + 1];
    char pcbaSerialNumber[SERIAL_NUM_LEN + 1];
    char firmwareRevision[FW_REV_LEN + 1];
    char vendorID[T10_VENDOR_ID_LEN + 1];
    char satVendorID[T10_VENDOR_ID_LEN + 1];
    char satProductID[MODEL_NUM_LEN + 1];
    char satProductRevision[FW_REV_LEN + 1];
    bool copyrightValid;
    char copyrightInfo[COPYRIGHT_INFO_LENGTH];
    uint64_t worldWideName;   // first byte most significant
    bool worldWideNameSupported;
    uint64_t worldWideNameExtension;
    bool worldWideNameExtensionValid;
    driveTemperatureData temperatureData;
    driveHumidityData humidityData;
    bool powerOnMinutesValid;
    uint64_t powerOnMinutes;
    uint64_t maxLBA;         // last addressable logical block
    bool maxLBAUnknown;      // the capacity could not be read: maxLBA holds no value
    uint64_t nativeMaxLBA;   // 0 or all ones: unknown
    driveCHSGeometry chsGeometry;
    bool mediumFormatCorrupt;
    uint32_t logicalSectorSize;
    uint32_t physicalSectorSize;
    // Where the physical sectors start, in the form of the record's source:
    // the offset of LBA 0 in its physical sector (IDENTIFY word 209) in an
    // ATA record, the lowest aligned LBA (READ CAPACITY (16)) in a SCSI one
    // and in the merged record of a bridged drive.
    uint16_t lowestAlignedSector;
    // Each of the geometry known or not on its own (physicalSectorSize then
    // holds the logical size, lowestAlignedSector 0: no values).
    bool physicalSectorSizeUnknown;
    bool lowestAlignedSectorUnknown;
    uint16_t rotationRate;   // 0 not reported, 1 solid state, else RPM
    uint8_t formFactor;
    uint8_t numberOfSpecificationsSupported;
    char specificationsSupported[MAX_SUPPORTED_SPECIFICATIONS][MAX_SPEC_LENGTH];
    int32_t encryptionSupport;   // eEncryptionSupport
    bool trustedCommandsBlocked;
    uint64_t cacheSize;              // bytes, 0 not reported
    uint64_t hybridFlashCacheSize;   // bytes, 0 none
    double percentEnduranceUsed;     // negative: not reported
    uint64_t totalLBAsRead;
    uint64_t totalLBAsWritten;
    uint64_t totalWritesToFlash;
    uint64_t totalBytesRead;
    uint64_t totalBytesWritten;
    double utilizationRate;   // 0: not reported
    interfaceSpeed interfaceSpeedInfo;
    uint8_t numberOfFeaturesSupported;
    char featuresSupported[MAX_SUPPORTED_FEATURES][MAX_FEATURE_LENGTH];
    driveFirmwareDownloadSupport fwdlSupport;
    ataSecurityStatus ataSecurityInformation;
    bool readLookAheadSupported;
    bool readLookAheadEnabled;
    bool writeCacheSupported;
    bool writeCacheEnabled;
    bool nvCacheSupported;
    bool nvCacheEnabled;
    uint8_t smartStatus;   // 0 good, 1 tripped, 2 unknown or not supported
    uint8_t zonedDevice;   // 0 not zoned, 1 host aware, 2 device managed, 3 reserved
    lastDSTInformation dstInfo;
    driveLowCurrentSpinup lowCurrentSpinup;
    uint64_t longDSTTimeMinutes;
    bool isWriteProtected;
    adapterInfo adapterInformation;
    uint8_t lunCount;
    uint8_t concurrentPositioningRanges;
    bool dateOfManufactureValid;
    uint8_t manufactureWeek;
    uint16_t manufactureYear;
    securityProtocolInfo securityInfo;
    // The drive may hold a manufacture date that a failed command kept from
    // being read (its IDENTIFY, its log directory, or a listed FARM log did
    // not read): an unknown date here is no proof that the drive has none.
    bool dateOfManufactureUnreadable;
};

// ---------------------------------------------------------------------------
// The NVMe form
// ---------------------------------------------------------------------------
struct nvmeControllerInformation
{
    char modelNumber[MODEL_NUM_LEN + 1];
    char serialNumber[SERIAL_NUM_LEN + 1];
    char firmwareRevision[FW_REV_LEN + 1];
    uint32_t ieeeOUI;
    uint16_t pciVendorID;
    uint16_t pciSubsystemVendorID;
    uint16_t controllerID;
    uint16_t majorVersion;
    uint8_t minorVersion;
    uint8_t tertiaryVersion;
    bool hostIdentifierSupported;
    bool hostIdentifierIs128Bits;
    uint8_t hostIdentifier[16];
    uint8_t fguid[16];
    uint16_t warningCompositeTemperatureThreshold;    // kelvin
    uint16_t criticalCompositeTemperatureThreshold;   // kelvin
    uint8_t totalNVMCapacity[16];
    double totalNVMCapacityAsDouble;
    uint8_t unallocatedNVMCapacity[16];
    double unallocatedNVMCapacityAsDouble;
    uint32_t maxNumberOfNamespaces;
    bool volatileWriteCacheSupported;
    bool volatileWriteCacheEnabled;
    uint8_t numberOfFirmwareSlots;
    char nvmSubsystemNVMeQualifiedName[257];
    int32_t encryptionSupport;   // eEncryptionSupport
    uint8_t numberOfControllerFeatures;
    char controllerFeaturesSupported[MAX_SUPPORTED_FEATURES][MAX_FEATURE_LENGTH];
    uint64_t longDSTTimeMinutes;
    uint8_t numberOfPowerStatesSupported;
};

struct nvmeHealthInformation
{
    bool valid;
    uint8_t smartStatus;   // 0 good, 1 bad, 2 unknown
    bool mediumIsReadOnly;
    uint16_t compositeTemperatureKelvin;
    uint8_t percentageUsed;
    uint8_t availableSpare;
    uint8_t availableSpareThreshold;
    uint8_t dataUnitsRead[16];   // units of 1000 x 512 bytes
    double dataUnitsReadAsDouble;
    uint8_t dataUnitsWritten[16];
    double dataUnitsWrittenAsDouble;
    uint8_t powerOnHours[16];
    double powerOnHoursAsDouble;
    // What the log holds no reading of (a temperature of 0 K or FFFFh, a
    // counter of all ones): its field above holds no value.
    bool compositeTemperatureUnknown;
    bool dataUnitsReadUnknown;
    bool dataUnitsWrittenUnknown;
    bool powerOnHoursUnknown;
};

struct nvmeNamespaceInformation
{
    bool valid;
    uint64_t namespaceSize;   // NSZE - 1: the last LBA
    uint64_t namespaceCapacity;
    uint64_t namespaceUtilization;
    uint32_t logicalBlockSize;
    uint8_t relativePerformance;
    uint8_t nvmCapacity[16];
    double nvmCapacityAsDouble;
    uint8_t namespaceGloballyUniqueIdentifier[16];
    uint64_t ieeeExtendedUniqueIdentifier;
    uint8_t numberOfNamespaceFeatures;
    char namespaceFeaturesSupported[MAX_SUPPORTED_FEATURES][MAX_FEATURE_LENGTH];
    bool namespaceSizeUnknown;   // NSZE 0, or a format of no block size: no last LBA (namespaceSize holds none)
};

struct driveInformationNVMe
{
    nvmeControllerInformation controllerData;
    nvmeHealthInformation smartData;
    lastDSTInformation dstInfo;
    nvmeNamespaceInformation namespaceData;
    securityProtocolInfo securityInfo;
};

struct driveInformation
{
    int32_t infoType;   // eDriveInfoType
    union
    {
        driveInformationSAS_SATA sasSata;
        driveInformationNVMe nvme;
    };
};

// ---------------------------------------------------------------------------
// Filling the record
// ---------------------------------------------------------------------------

// Appends a name to the next free entry (cut to the entry size); false, and
// nothing changes, for a null argument or a full list (40 / 60 entries).
bool add_Specification_To_Supported_List(char (*specificationsSupported)[MAX_SPEC_LENGTH],
                                         uint8_t* numberOfSpecificationsSupported, const char* name);
bool add_Feature_To_Supported_List(char (*featuresSupported)[MAX_FEATURE_LENGTH],
                                   uint8_t* numberOfFeaturesSupported, const char* name);

// Parses the supported-security-protocol list (512 bytes of SECURITY PROTOCOL
// IN protocol 00h) into the record; for protocol EFh it also reads the ATA
// Device Server Password Security page. 6 for a null argument, else 0.
[[nodiscard]]
opStatus fill_Security_Protocol_Info(tDevice* device, securityProtocolInfo* securityInfo,
                                     const uint8_t* supportedProtocolList);
// The same from the bytes of the list that came back: FAILURE when its 8-byte
// header did not; the entries are read only as far as they came back.
[[nodiscard]]
opStatus fill_Security_Protocol_Info(tDevice* device, securityProtocolInfo* securityInfo,
                                     std::span<const uint8_t> supportedProtocolList);

// Manufacture date digits: exactly the given count of ASCII decimal digits.
// False (and value 0) for anything else: a date that cannot be read is no date.
bool parse_Manufacture_Date_Digits(const uint8_t* digits, size_t count, uint16_t* value);

// A manufacture week: two ASCII decimal digits, 01 to 53 (week 00 and weeks
// above 53 are no dates). False (and week 0) for anything else.
bool parse_Manufacture_Week(const uint8_t* digits, uint16_t* week);

struct dstLogEntries;
// The self-test log that was read, as the record keeps it: the newest entry's
// test, status, stamp (held as stampWidth says) and failing LBA, or none for
// a log that holds no entry.
void set_Last_DST(const dstLogEntries& entries, eDstStampWidth stampWidth, lastDSTInformation* dst);

// ---------------------------------------------------------------------------
// Gathering and printing
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus get_ATA_Drive_Information(tDevice* device, driveInformationSAS_SATA* driveInfo);
[[nodiscard]] opStatus get_SCSI_Drive_Information(tDevice* device, driveInformationSAS_SATA* driveInfo);
[[nodiscard]] opStatus get_NVMe_Drive_Information(tDevice* device, driveInformationNVMe* driveInfo);

// Merges a bridge's SCSI face with the drive behind it. The bridge's capacity
// and sectors stand, unless both sides know a capacity and they differ in
// bytes: then the drive's own ones do.
void generate_External_Drive_Information(driveInformationSAS_SATA* externalInfo,
                                         const driveInformationSAS_SATA* scsiInfo,
                                         const driveInformationSAS_SATA* ataInfo);
void generate_External_NVMe_Drive_Information(driveInformationSAS_SATA* externalInfo,
                                              const driveInformationSAS_SATA* scsiInfo,
                                              const driveInformationNVMe* nvmeInfo);

// Gathers every form that applies, merges bridged drives and prints the
// report; a failing SCSI-form gather returns its status before printing.
[[nodiscard]] opStatus print_Drive_Information(tDevice* device, bool showChildInfo);
void print_Device_Information_By_Type(const driveInformation* info);
void print_External_Drive_Information(const driveInformation* translatorInfo, const driveInformation* driveInfo);
void print_SAS_SATA_Device_Information(const driveInformationSAS_SATA* driveInfo);
[[nodiscard]] opStatus print_NVMe_Device_Information(const driveInformationNVMe* driveInfo);

// "ATA", "SCSI", "RAID", "NVMe", "ATAPI", "FLASH", "TAPE" or "UNKNOWN".
const char* get_Drive_Type_String(const tDevice* device);

// The settings of one orvik run, filled from the command line and handed to
// the per-device run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ata_opcodes.h"   // the EPC subcommands

// Words of -F/--scanFlags that narrow the scan listing.
struct scanFlagWords
{
    // Each word starts off, so a listing without -F carries no narrowing from here.
    bool sd = false;
    bool sgtosd = false;
    bool ata = false;
    bool scsi = false;
    bool nvme = false;
    bool interfaceATA = false;
    bool interfaceSCSI = false;
    bool interfaceNVME = false;
    bool allowDuplicates = false;

    // Defaulted comparison covers each member, so a field added to the struct takes part without a
    // change here.
    bool operator==(const scanFlagWords&) const = default;
};

// One EPC power condition as given on the command line.
struct powerConditionOption
{
    // Tells a condition that was named on the command line from one left alone; mode cannot do so,
    // because it already starts at enable.
    bool given = false;
    uint8_t mode = POWER_CONDITION_ENABLE;  // 1 enable, 0 disable, 255 restore default
    // Needed because a timer of 0 looks the same as no timer at all.
    bool timerGiven = false;
    // A value of 600 therefore means 60 seconds.
    uint32_t timer = 0;                     // 100-millisecond units

    // These may stand below the member whose default uses them, since default member initialisers
    // are evaluated as if the class were complete.
    static constexpr uint8_t POWER_CONDITION_DISABLE = 0;
    static constexpr uint8_t POWER_CONDITION_ENABLE = 1;
    static constexpr uint8_t POWER_CONDITION_DEFAULT = 255;

    bool operator==(const powerConditionOption&) const = default;
};

// Index of each power condition in utilityOptions::powerConditions.
enum ePowerConditionIndex : int
{
    POWER_CONDITION_IDLE_A = 0,
    POWER_CONDITION_IDLE_B = 1,
    POWER_CONDITION_IDLE_C = 2,
    POWER_CONDITION_STANDBY_Z = 3,
    POWER_CONDITION_STANDBY_Y = 4,
    // Sizes utilityOptions::powerConditions, so it must stay one above the highest index; a new
    // condition goes in before it.
    POWER_CONDITION_COUNT = 5,
};

// Firmware download modes of --downloadMode.
enum eDownloadMode : int32_t
{
    // The numbers are not consecutive: there is no mode 2, so a range test from 0 to 4 would let
    // through a value without a name.
    DOWNLOAD_MODE_ACTIVATE = 0,
    DOWNLOAD_MODE_FULL = 1,
    DOWNLOAD_MODE_SEGMENTED = 3,
    DOWNLOAD_MODE_DEFERRED = 4,
};

// Power state codes of --transitionPower.
enum ePowerStateCode : int32_t
{
    // Lies below the real codes because 0 is already standby Z.
    POWER_STATE_NONE = -1,
    POWER_STATE_STANDBY_Z = 0,
    POWER_STATE_STANDBY_Y = 1,
    POWER_STATE_IDLE_A = 129,
    POWER_STATE_IDLE_B = 130,
    POWER_STATE_IDLE_C = 131,
    POWER_STATE_ACTIVE = 256,
    POWER_STATE_SLEEP = 260,
};

// Codes of --EPCfeature.
enum eEPCFeatureCode : int32_t
{
    EPC_FEATURE_NONE = -1,
    EPC_FEATURE_ENABLE = ATA_EPC_ENABLE_EPC_FEATURE_SET,
    EPC_FEATURE_DISABLE = ATA_EPC_DISABLE_EPC_FEATURE_SET,
};

// Modes of --kelmsteadFeature.
enum eKelmsteadMode : uint8_t
{
    KELMSTEAD_MODE_NONE = 0,
    KELMSTEAD_MODE_ENABLE = 1,
    KELMSTEAD_MODE_DISABLE = 2,
    KELMSTEAD_MODE_LIMITED = 3,
};

inline constexpr size_t FIRMWARE_FILE_NAME_MAX = 4095;  // characters, without the terminator
inline constexpr size_t VALIDATE_SERIAL_MAX = 8;        // characters kept of --validateSN

// A default-constructed object is a run that asks for no operation. Where a setting's default
// could also be typed by the user, a separate flag whose name ends in Given, or an std::optional,
// records that it was present; test that and not the value.
struct utilityOptions
{
    int32_t verbosity = 1;
    bool showVersion = false;
    bool showLicense = false;
    bool echoCommandLine = false;

    bool scan = false;
    bool aggressiveScan = false;
    scanFlagWords scanFlags;

    // May be empty together with allHandles: the run then opens a record per drive instead of one
    // per handle.
    std::vector<std::string> handleList;
    bool allHandles = false;
    bool explicitHandle = false;

    bool deviceInfo = false;
    bool sataInfo = false;
    bool isSupported = false;
    bool classTest = false;
    bool getWS = false;
    bool fwInfo = false;

    bool forceSCSI = false;
    bool forceATA = false;
    bool forceATAPIO = false;
    bool forceATADMA = false;
    bool forceATAUDMA = false;

    std::string firmwareFile;
    bool downloadRequested = false;
    // Starts at segmented (3), not at the first enumerator.
    int32_t downloadMode = DOWNLOAD_MODE_SEGMENTED;
    bool segmentSizeGiven = false;
    // The default of 64 blocks is 32768 bytes a segment.
    uint16_t segmentSize = 64;              // 512-byte blocks
    uint8_t firmwareSlot = 0;               // 0-7
    bool fwdlInfo = false;
    bool activateFW = false;
    bool ignoreFinalSegment = false;

    bool korvaneClean = false;
    bool confirmed = false;
    uint16_t errorLimit = 50;
    bool errorLimitAdjust = false;
    bool plba = false;

    bool qov = false;
    bool qovCSV = false;
    bool noCSV = false;
    bool timeFrameGiven = false;
    uint64_t timeFrame = 0;                 // hours
    bool startPOHGiven = false;
    float startPOH = 0.0F;                  // power-on hours
    bool endPOHGiven = false;
    float endPOH = 0.0F;
    bool errorCodeGiven = false;
    int32_t errorCode = -1;

    uint32_t commandDelay = 0;              // milliseconds, 0 = none
    // Handed unchanged to both the LCT and the WLM pull.
    uint32_t logTransferLength = 0;         // bytes, 0 = the pull's default

    int32_t epcFeature = EPC_FEATURE_NONE;
    bool transitionGiven = false;
    int32_t powerState = POWER_STATE_NONE;
    bool showEPCSettings = false;
    bool checkPowerMode = false;
    // Indexed by ePowerConditionIndex; the empty braces give each element its own member defaults,
    // so mode starts at 1 and not 0.
    std::array<powerConditionOption, POWER_CONDITION_COUNT> powerConditions {};

    bool kelmsteadSet = false;
    uint8_t kelmsteadMode = KELMSTEAD_MODE_NONE;
    bool kelmsteadEnable = false;
    bool kelmsteadLimited = false;
    bool kelmsteadInfo = false;

    // This flag and wlm are read through member pointers in the table of event log steps, which
    // runs lct first.
    bool lct = false;
    bool wlm = false;

    std::optional<std::string> progressTest;
    bool idd = false;
    bool iddLong = false;
    bool poll = false;
    bool abortIDD = false;

    bool validateSN = false;
    std::string serialNumber;               // at most VALIDATE_SERIAL_MAX characters

    // Unset and empty differ: the event log steps pass an unset path or log name on as a null
    // pointer, an empty one as an empty string. A null outputLog makes the CSV writer name the
    // file after the serial number.
    std::optional<std::string> outputPath;
    std::optional<std::string> outputLog;

    bool operator==(const utilityOptions&) const = default;
};

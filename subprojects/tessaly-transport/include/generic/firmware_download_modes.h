// The firmware-download methods a drive offers, as its command set tells
// them: the record the generic command layer fills and the firmware
// operations read.
#pragma once

#include <cstdint>

inline constexpr uint64_t SUPPORTED_FWDL_MODES_MINIMUM_SIZE = 128;
inline constexpr uint32_t SUPPORTED_FWDL_MODES_VERSION = 2;
inline constexpr uint8_t MAX_FIRMWARE_SLOTS = 7;

struct firmwareSlotRevision
{
    char revision[9];
};

struct firmwareSlotInformation
{
    bool slotInfoValid;
    bool firstSlotReadOnly;
    bool activateWithoutReset;
    uint8_t numberOfSlots;   // 0-7
    uint8_t activeSlot;      // 1-7
    uint8_t nextActiveSlot;  // 0: none
    firmwareSlotRevision slotRevisionInfo[MAX_FIRMWARE_SLOTS];
};

// What a drive supports. The caller zeroes it and sets size and version.
struct supportedDLModes
{
    uint64_t size;
    uint32_t version;
    bool downloadSupported;
    bool fullSupported;
    bool segmentedSupported;
    bool deferredSupported;
    bool deferredSelectSupported;
    bool vendorPowerCycleActivation;   // segmented code takes effect only after a power cycle
    bool dmaDownloadSupported;
    bool infoPossiblyIncomplete;
    bool powerCycleActivationEvent;
    bool hardResetActivationEvent;
    bool vendorActivationEvent;
    uint32_t minSegmentSize;           // 512-byte blocks, 0: no minimum
    uint32_t maxSegmentSize;           // 512-byte blocks, FFFFFFFFh: no maximum
    uint16_t recommendedSegmentSize;
    uint8_t bufferOffsetExponent;
    uint32_t bufferOffsetAlignment;    // bytes
    uint32_t recommendedMode;          // eFirmwareDownloadMode (firmware_download.h)
    uint32_t codeActivation;
    uint32_t multipleLogicalUnits;
    firmwareSlotInformation firmwareSlotInfo;
};
static_assert(sizeof(supportedDLModes) >= SUPPORTED_FWDL_MODES_MINIMUM_SIZE);

// maxSegmentSize of a drive that names no maximum.
inline constexpr uint32_t FWDL_NO_MAXIMUM_SEGMENT = 0xFFFFFFFF;

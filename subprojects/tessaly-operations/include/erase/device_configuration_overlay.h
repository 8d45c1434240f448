// The device configuration overlay (DCO) of an ATA drive: the capacity and
// the transfer modes and features the drive may offer, read, changed,
// restored to the factory overlay and frozen until the next power cycle.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// The changeable fields of the DCO IDENTIFY data; a flag is true when the
// drive may offer the mode or feature.
struct dcoData
{
    uint16_t revision;
    // word 1
    bool mwdma2, mwdma1, mwdma0;
    // word 2
    bool udma6, udma5, udma4, udma3, udma2, udma1, udma0;
    uint64_t maxLBA;   // words 3-6
    // word 7, bits 14 down to 0
    bool writeReadVerify, smartConveyanceSelfTest, smartSelectiveSelfTest, forcedUnitAccess, timeLimitedCommands,
        streaming, fortyEightBitAddress, hostProtectedArea, automaticAcousticManagement, readWriteDMAQueued,
        powerUpInStandby, ataSecurity, smartErrorLog, smartSelfTest, smartFeature;
    // word 8, bits 4 down to 0
    bool softwareSettingsPreservation, asynchronousNotification, interfacePowerManagement, nonZeroBufferOffsets,
        nativeCommandQueueing;
    // word 21, bits 15 down to 9
    bool nvCache, nvCachePowerManagement, writeUncorrectable, trustedComputing, freeFallControl, dataSetManagement,
        extendedPowerConditions;
    bool validChecksum;   // false when the drive's data failed its checksum
};

// An ATA drive whose IDENTIFY words 83 or 86 have bit 11 set. dmaUsable, when
// given, receives whether the DMA forms of the commands may be used (it is
// left alone for other drives).
bool is_DCO_Supported(tDevice* device, bool* dmaUsable);

// Every command operation: 2 without DCO support; a command the drive aborts
// means the overlay is frozen (10).
[[nodiscard]] opStatus dco_Identify(tDevice* device, dcoData* data);
// Switches off every mode and feature whose flag is false (flags are only
// cleared, never set) and writes the given maximum LBA. A drive overlay whose
// checksum fails is not written back (16).
[[nodiscard]] opStatus dco_Set(tDevice* device, const dcoData* data);
// 5 when the drive refused the restore but its overlay still reads.
[[nodiscard]] opStatus dco_Restore(tDevice* device);
[[nodiscard]] opStatus dco_Freeze_Lock(tDevice* device);

void print_DCO_Identify_Data(const dcoData* data);

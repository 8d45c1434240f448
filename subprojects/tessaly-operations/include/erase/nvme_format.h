// Format NVM of an NVMe namespace: the LBA format by number or by block and
// metadata size, protection and metadata settings, secure erase, and the
// namespace's format progress indicator.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

struct nvmeFormatSizeRequest
{
    bool currentBlockSize;   // shares its storage with formatNumber
    uint32_t newBlockSize;   // bytes
    bool currentMetadataSize;
    uint16_t newMetadataSize;
};

struct runNVMFormatParameters
{
    bool currentNamespace;       // false formats all namespaces (NSID FFFFFFFFh)
    bool formatNumberProvided;
    union
    {
        uint8_t formatNumber;    // LBA format index
        nvmeFormatSizeRequest size;
    };
    int32_t secureEraseSettings;   // 0 none, 1 user data erase, 2 cryptographic erase
    bool changeProtectionLocation;
    uint8_t protectionLocation;
    bool changeProtectionType;
    uint8_t protectionType;
    bool changeMetadataSettings;
    uint8_t metadataSettings;
};

struct nvmeFormatSupport
{
    bool formatCommandSupported;            // OACS bit 1
    bool formatAppliesToAllNamespaces;      // FNA bit 0
    bool secureEraseAppliesToAllNamespaces; // FNA bit 1
    bool cryptoEraseSupported;              // FNA bit 2
    bool formatAllNamespacesAllowed;        // FNA bit 3 clear
};

// An invalid format or an unsupported cryptographic erase: 2, nothing sent;
// a file system of the namespace that stays mounted: 1, nothing sent.
// With polling the namespace's progress indicator is read every 5 seconds.
[[nodiscard]] opStatus run_NVMe_Format(tDevice* device, bool pollForProgress, runNVMFormatParameters parameters);
// 0 not running, 4 running (percentComplete 0-100), 2 not NVMe, 6 null output,
// or the status of a failed Identify Namespace.
[[nodiscard]] opStatus get_NVMe_Format_Progress(tDevice* device, uint8_t* percentComplete);
[[nodiscard]] opStatus show_NVMe_Format_Progress(tDevice* device);
// 0; 2 for a null record or a drive that is not NVMe. Without Format NVM
// the record is left untouched.
[[nodiscard]] opStatus get_NVMe_Format_Support(tDevice* device, nvmeFormatSupport* support);

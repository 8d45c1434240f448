// Product data the drive classification and the quirk table compare with:
// the maker's and its brands' IDs, OUIs, model lists, code lines, product-line
// wildcard patterns and adapter quirk rows. Everything lives in one table,
// src/product_identity_data.cpp; rows marked PLACEHOLDER stand in for the
// maker's own data and are to be replaced by it in the same shapes.
#pragma once

#include <cstdint>
#include <span>

#include "device_record.h"
#include "drive_family.h"

// Pass-through quirk bits of an adapter row (one per flag of passthroughHacks).
namespace quirk
{
inline constexpr uint64_t TURAF = UINT64_C(1) << 0;
inline constexpr uint64_t UNA = UINT64_C(1) << 1;
inline constexpr uint64_t RWVALID = UINT64_C(1) << 2;
inline constexpr uint64_t RW6 = UINT64_C(1) << 3;
inline constexpr uint64_t RW10 = UINT64_C(1) << 4;
inline constexpr uint64_t RW12 = UINT64_C(1) << 5;
inline constexpr uint64_t RW16 = UINT64_C(1) << 6;
inline constexpr uint64_t NVPD = UINT64_C(1) << 7;
inline constexpr uint64_t NMP = UINT64_C(1) << 8;
inline constexpr uint64_t NLP = UINT64_C(1) << 9;
inline constexpr uint64_t NLPS = UINT64_C(1) << 10;
inline constexpr uint64_t MP6 = UINT64_C(1) << 11;
inline constexpr uint64_t NMSP = UINT64_C(1) << 12;
inline constexpr uint64_t NRSUPOP = UINT64_C(1) << 13;
inline constexpr uint64_t SUPSOP = UINT64_C(1) << 14;
inline constexpr uint64_t REPALLOP = UINT64_C(1) << 15;
inline constexpr uint64_t SECPROT = UINT64_C(1) << 16;
inline constexpr uint64_t SECPROTI512 = UINT64_C(1) << 17;
inline constexpr uint64_t PRESCSI2 = UINT64_C(1) << 18;
inline constexpr uint64_t WBND = UINT64_C(1) << 19;
inline constexpr uint64_t NSATVPD = UINT64_C(1) << 20;
inline constexpr uint64_t SCTSM = UINT64_C(1) << 21;
inline constexpr uint64_t NA1 = UINT64_C(1) << 22;
inline constexpr uint64_t A1EXT = UINT64_C(1) << 23;
inline constexpr uint64_t RS = UINT64_C(1) << 24;
inline constexpr uint64_t RSTD = UINT64_C(1) << 25;
inline constexpr uint64_t RSIE = UINT64_C(1) << 26;
inline constexpr uint64_t TSPIU = UINT64_C(1) << 27;
inline constexpr uint64_t CHK = UINT64_C(1) << 28;
inline constexpr uint64_t FDMA = UINT64_C(1) << 29;
inline constexpr uint64_t NDMA = UINT64_C(1) << 30;
inline constexpr uint64_t PARTRTFR = UINT64_C(1) << 31;
inline constexpr uint64_t NORTFR = UINT64_C(1) << 32;
inline constexpr uint64_t MMPIO = UINT64_C(1) << 33;
inline constexpr uint64_t SPIO = UINT64_C(1) << 34;
inline constexpr uint64_t ATA28 = UINT64_C(1) << 35;
inline constexpr uint64_t NOMMPIO = UINT64_C(1) << 36;
inline constexpr uint64_t TPID = UINT64_C(1) << 37;
inline constexpr uint64_t NCHK = UINT64_C(1) << 38;
inline constexpr uint64_t CHKE = UINT64_C(1) << 39;
inline constexpr uint64_t PEMUNV = UINT64_C(1) << 40;
inline constexpr uint64_t LIMPT = UINT64_C(1) << 41;
inline constexpr unsigned COUNT = 42;
} // namespace quirk

// Commands a limited NVMe pass-through lets through (bits of a row).
namespace nvme_allowed
{
inline constexpr uint32_t ANY_IDENTIFY = 1U << 0;
inline constexpr uint32_t IDENTIFY_CONTROLLER = 1U << 1;
inline constexpr uint32_t IDENTIFY_NAMESPACE = 1U << 2;
inline constexpr uint32_t GET_LOG_PAGE = 1U << 3;
inline constexpr uint32_t FORMAT_NVM = 1U << 4;
inline constexpr uint32_t GET_FEATURES = 1U << 5;
inline constexpr uint32_t FIRMWARE_DOWNLOAD = 1U << 6;
inline constexpr uint32_t FIRMWARE_COMMIT = 1U << 7;
inline constexpr uint32_t VENDOR_UNIQUE = 1U << 8;
inline constexpr uint32_t DEVICE_SELF_TEST = 1U << 9;
inline constexpr uint32_t SANITIZE = 1U << 10;
inline constexpr uint32_t NAMESPACE_MANAGEMENT = 1U << 11;
inline constexpr uint32_t NAMESPACE_ATTACHMENT = 1U << 12;
inline constexpr uint32_t SET_FEATURES = 1U << 13;
inline constexpr uint32_t MI_SEND = 1U << 14;
inline constexpr uint32_t MI_RECEIVE = 1U << 15;
inline constexpr uint32_t SECURITY_SEND = 1U << 16;
inline constexpr uint32_t SECURITY_RECEIVE = 1U << 17;
inline constexpr uint32_t FORMAT_USER_ERASE = 1U << 18;
inline constexpr uint32_t FORMAT_CRYPTO_ERASE = 1U << 19;
inline constexpr uint32_t SANITIZE_CRYPTO = 1U << 20;
inline constexpr uint32_t SANITIZE_BLOCK = 1U << 21;
inline constexpr uint32_t SANITIZE_OVERWRITE = 1U << 22;
} // namespace nvme_allowed

inline constexpr int32_t QUIRK_ANY_REVISION = -1;
inline constexpr uint32_t QUIRK_KEEP_PASSTHROUGH = 0xFFFFFFFF;
inline constexpr uint8_t QUIRK_KEEP_MEDIA = 0xFF;
inline constexpr int16_t QUIRK_KEEP_TURAF_LEVEL = -1;

// One adapter of the quirk table. What a row leaves at its "keep" value or 0 is not touched.
struct tAdapterQuirkRow
{
    eAdapterInfoType bus;
    uint32_t vendorID;
    uint32_t productID;
    int32_t revision;            // QUIRK_ANY_REVISION or the one revision the row is for
    uint32_t passthroughType;    // QUIRK_KEEP_PASSTHROUGH or an ePassthroughType
    uint8_t driveType;           // 0 keep, else an eDriveType (4 for USB-to-NVMe bridges)
    uint8_t mediaType;           // QUIRK_KEEP_MEDIA or an eMediaType
    int16_t turafLevel;          // QUIRK_KEEP_TURAF_LEVEL or the level
    uint32_t mxfer;              // 0 keep
    uint32_t mptxfer;            // 0 keep
    uint32_t mptlength;          // 0 keep
    uint64_t set;                // quirk:: bits set
    uint64_t cleared;            // quirk:: bits cleared
    uint32_t allowedNvmeCommands;   // nvme_allowed:: bits
};

// A line prefix and a two-letter code of an SSD code line.
struct tCodeLinePair
{
    const char* linePrefix;
    const char* code;
    bool anywhere;   // both may stand anywhere in the model number
};

struct tSsdCodeLine
{
    std::span<const tCodeLinePair> pairs;
    std::span<const char* const> endingCodes;   // 7-character codes a model may end with
};

struct tProductLinePatterns
{
    std::span<const char* const> first;    // answer 1
    std::span<const char* const> second;   // answer 2
};

struct tProductIdentityData
{
    uint32_t makerPciVendorID;
    std::span<const uint32_t> makerOUIs;   // includes the OUI shared with Gallint
    uint32_t sharedMakerGallintOUI;
    uint32_t pelvaxOUI;
    std::span<const uint32_t> gallintOUIs;   // the three that always count (includes the shared one)
    uint32_t gallintFourthOUI;               // counts only for names of drives that are not solid state
    std::span<const uint32_t> oemSsdOUIs;
    std::span<const char* const> oemSsdModels;
    std::span<const char* const> pruvetModelPrefixes;
    std::span<const char* const> pexil100Models;
    std::span<const char* const> ssdModelListA;   // exact
    std::span<const char* const> ssdModelListB;   // 10-character prefixes
    std::span<const char* const> ssdModelListC;   // 11-character prefixes
    std::span<const char* const> ssdModelListD;   // exact
    tSsdCodeLine codeLineA;
    tSsdCodeLine codeLineB;
    tSsdCodeLine codeLineC;
    const char* makerSsdBrandText;           // in a bridged drive's model number (12-byte compare)
    const char* makerSsdFirmwareFamily;      // four letters in a bridged drive's firmware revision
    uint32_t varcoUsbVendorID;
    std::span<const uint32_t> varcoUsbProductIDs;
    uint32_t varcoMakerUsbProductID;
    std::span<const char* const> varcoSsdProductNames;     // 16-byte compare
    std::span<const char* const> varcoSsdFirmwareRevisions;
    tProductLinePatterns halvekor;   // the NAS line
    tProductLinePatterns zentrup;    // the surveillance line
    tProductLinePatterns vorn;       // the enterprise line
    tProductLinePatterns productLineA;
    tProductLinePatterns productLineB;
    tProductLinePatterns productLineC;
    std::span<const tAdapterQuirkRow> brandQuirkRows;    // the maker's and its brands' adapters
    std::span<const uint32_t> defaultProfileUsbVendors;  // unlisted products get the default profile
    tMakerProductValues makerValues;   // what goes to drives or is compared with them
};

const tProductIdentityData& product_Identity_Data();

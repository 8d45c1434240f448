/*
 * Adjusts how a drive is spoken to according to the adapter it sits behind. The adapter's bus,
 * vendor, product and revision select a row, first from the table here and then from the brand
 * rows of product_Identity_Data, and the row is written into the device's pass-through settings. A
 * row is a set of changes, not a full state: its keep values leave alone what the record already
 * holds. An unlisted USB product of certain vendors gets a default profile instead. The adapter
 * information and interface type must be in the record before set_Passthrough_Hacks_By_Adapter_ID
 * is called.
 */
#include "passthrough_quirks.h"

namespace
{
using namespace quirk;

// Short names keep the rows below readable. KEEP in the media column leaves the device's media
// type as it is.
constexpr uint8_t KEEP = QUIRK_KEEP_MEDIA;
// A row with ANY fits every revision of its product, including an adapter whose revision is not
// valid.
constexpr int32_t ANY = QUIRK_ANY_REVISION;
// NO_PT differs from PASSTHROUGH_NONE: the first leaves the device's pass-through type untouched,
// the second is written into the record.
constexpr uint32_t NO_PT = QUIRK_KEEP_PASSTHROUGH;

// Rows of outside vendors' adapters. Columns: bus, vendor, product, revision,
// pass-through type, drive type, media, TURAF level, MXFER, MPTXFER, MPTLENGTH,
// flags set, flags cleared, NVMe commands allowed.
constexpr tAdapterQuirkRow outsideRows[] = {
    {ADAPTER_INFO_USB, 0x048D, 0x1172, ANY, ATA_PASSTHROUGH_UNKNOWN, 0, MEDIA_SSM_FLASH, -1, 0, 0, 0, 0, 0, 0},
    {ADAPTER_INFO_USB, 0x048D, 0x1176, ANY, ATA_PASSTHROUGH_UNKNOWN, 0, MEDIA_SSM_FLASH, -1, 0, 0, 0, 0, 0, 0},
    {ADAPTER_INFO_USB, 0x058F, 0x1234, ANY, ATA_PASSTHROUGH_UNKNOWN, 0, MEDIA_SSM_FLASH, -1, 0, 0, 0, 0, 0, 0},
    {ADAPTER_INFO_USB, 0x058F, 0x6387, ANY, ATA_PASSTHROUGH_UNKNOWN, 0, MEDIA_SSM_FLASH, -1, 0, 0, 0, 0, 0, 0},
    {ADAPTER_INFO_USB, 0x058F, 0x9380, ANY, ATA_PASSTHROUGH_UNKNOWN, 0, MEDIA_SSM_FLASH, -1, 0, 0, 0, 0, 0, 0},
    {ADAPTER_INFO_USB, 0x058F, 0x9381, ANY, ATA_PASSTHROUGH_UNKNOWN, 0, MEDIA_SSM_FLASH, -1, 0, 0, 0, 0, 0, 0},
    {ADAPTER_INFO_USB, 0x058F, 0x9382, ANY, ATA_PASSTHROUGH_UNKNOWN, 0, MEDIA_SSM_FLASH, -1, 0, 0, 0, 0, 0, 0},
    {ADAPTER_INFO_USB, 0x0781, 0x5575, ANY, PASSTHROUGH_NONE, 0, MEDIA_SSM_FLASH, 16, 0x10000, 0, 0,
     TURAF | NLP | NRSUPOP | RW10 | RW12 | RW16 | RW6 | RWVALID, 0, 0},
    {ADAPTER_INFO_USB, 0x0781, 0x5580, ANY, ATA_PASSTHROUGH_SAT, 0, MEDIA_SSM_FLASH, 15, 0x100000, 0x100000, 0,
     TURAF | CHK | FDMA | NLP | REPALLOP | RS | RSIE | RSTD | RW10 | RW12 | RW16 | RW6 | RWVALID | SECPROT | SUPSOP, 0,
     0},
    {ADAPTER_INFO_USB, 0x0781, 0x5583, ANY, PASSTHROUGH_NONE, 0, MEDIA_SSM_FLASH, 14, 0x80000, 0, 0,
     TURAF | NLP | NRSUPOP | RW10 | RW12 | RW16 | RW6 | RWVALID, 0, 0},
    {ADAPTER_INFO_USB, 0x090C, 0x1000, ANY, PASSTHROUGH_NONE, 0, MEDIA_SSM_FLASH, 15, 0x10000, 0, 0,
     TURAF | NLP | NVPD | REPALLOP | RW10 | RW12 | RW6 | RWVALID | SUPSOP | UNA, 0, 0},
    {ADAPTER_INFO_USB, 0x0928, 0x0008, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, -1, 0, 0, 0, 0, 0, 0},
    {ADAPTER_INFO_USB, 0x0BDA, 0x9210, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 34, 0x80000, 0x1000, 0,
     TURAF | NLP | NLPS | NMSP | NOMMPIO | NRSUPOP | NSATVPD | PEMUNV | RW10 | RW12 | RW16 | RW6 | RWVALID | SECPROT |
         SPIO | TSPIU,
     0, 0},
    {ADAPTER_INFO_USB, 0x0D7D, 0x1300, ANY, PASSTHROUGH_NONE, 0, MEDIA_SSM_FLASH, 33, 0x10000, 0, 0,
     TURAF | NLP | NMSP | NRSUPOP | NVPD | PRESCSI2 | RW10 | RWVALID, 0, 0},
    // Revision 0202h first: the other revisions of this product take the next row.
    {ADAPTER_INFO_USB, 0x13FD, 0x1340, 0x0202, ATA_PASSTHROUGH_SAT, 0, KEEP, 12, 0x10000, 0x10000, 0,
     TURAF | CHK | NDMA | NLP | NMP | NRSUPOP | NVPD | RS | RSTD | RW10 | RW12 | RW16 | RWVALID | TSPIU | UNA, 0, 0},
    {ADAPTER_INFO_USB, 0x13FD, 0x1340, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 12, 0x10000, 0x10000, 0,
     TURAF | CHK | NDMA | NLP | NMP | NRSUPOP | NVPD | RW10 | RW12 | RWVALID | TSPIU | UNA, 0, 0},
    {ADAPTER_INFO_USB, 0x13FE, 0x3600, ANY, PASSTHROUGH_NONE, 0, MEDIA_SSM_FLASH, 4, 0x10000, 0, 0,
     TURAF | NLP | NMSP | NRSUPOP | NVPD | PRESCSI2 | RW10 | RWVALID | SECPROT, 0, 0},
    {ADAPTER_INFO_USB, 0x152D, 0x0551, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 14, 0x7D200, 0x1FE00, 0,
     TURAF | CHK | NLP | NRSUPOP | NVPD | RS | RSTD | RW10 | RW12 | RW16 | RWVALID | TSPIU, 0, 0},
    {ADAPTER_INFO_USB, 0x152D, 0x0562, ANY, NVME_PASSTHROUGH_JMICRON, NVME_DRIVE, KEEP, 33, 0x80000, 0, 0x10000,
     TURAF | NA1 | NLPS | NRSUPOP | RW10 | RW12 | RW16 | RW6 | RWVALID | SECPROT, SECPROTI512, 0},
    {ADAPTER_INFO_USB, 0x152D, 0x0567, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 11, 0x100000, 0x1FE00, 0,
     TURAF | CHKE | NCHK | NLP | NLPS | NMSP | REPALLOP | RS | RSIE | RSTD | RW10 | RW16 | RW6 | RWVALID | TSPIU,
     RW12, 0},
    {ADAPTER_INFO_USB, 0x152D, 0x0583, ANY, NVME_PASSTHROUGH_JMICRON, NVME_DRIVE, KEEP, 33, 0x80000, 0, 0,
     TURAF | NA1 | NLPS | NRSUPOP | RW10 | RW12 | RW16 | RW6 | RWVALID | SECPROT, SECPROTI512, 0},
    {ADAPTER_INFO_USB, 0x152D, 0x2338, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 13, 0x1E000, 0x1E000, 0,
     TURAF | CHK | NLP | NRSUPOP | RS | RSTD | TSPIU, 0, 0},
    {ADAPTER_INFO_USB, 0x152D, 0x2339, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 13, 0x10000, 0x10000, 0,
     TURAF | CHK | NLP | NRSUPOP | NVPD | RS | RSTD | SECPROT | TSPIU | UNA, 0, 0},
    {ADAPTER_INFO_USB, 0x152D, 0x2567, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 34, 0x80000, 0x1FE00, 0,
     TURAF | NLP | NRSUPOP | RS | RSIE | RSTD | RW10 | RW16 | RW6 | RWVALID | SECPROT | SECPROTI512, 0, 0},
    {ADAPTER_INFO_USB, 0x174C, 0x2362, ANY, NVME_PASSTHROUGH_ASMEDIA_BASIC, NVME_DRIVE, KEEP, 33, 0x80000, 0, 0,
     TURAF | LIMPT | NA1 | NLP | NMP | NRSUPOP | RW10 | RW16 | RWVALID, 0,
     nvme_allowed::ANY_IDENTIFY | nvme_allowed::GET_LOG_PAGE},
    {ADAPTER_INFO_USB, 0x174C, 0x5106, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 15, 0x1E000, 0x80000, 0,
     TURAF | CHK | FDMA | NLP | NMP | REPALLOP | RS | RSTD | RW10 | RW16 | RW6 | RWVALID | SCTSM | SUPSOP | TPID, 0,
     0},
    {ADAPTER_INFO_USB, 0x174C, 0x55AA, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 14, 0x80000, 0x1FE00, 0,
     TURAF | CHK | NLP | NMP | NRSUPOP | RS | RSTD | RW10 | RW16 | RW6 | RWVALID, 0, 0},
    {ADAPTER_INFO_USB, 0x1955, 0x0102, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 17, 0x10000, 0x10000, 0,
     TURAF | CHK | NLP | NMP | NRSUPOP | RS | RSTD | RW10 | RWVALID | TSPIU | UNA, 0, 0},
    {ADAPTER_INFO_USB, 0x1CA1, 0x18AE, ANY, PASSTHROUGH_NONE, 0, KEEP, 17, 0x100000, 0, 0, TURAF, 0, 0},
    {ADAPTER_INFO_USB, 0x1E3D, 0x2093, ANY, PASSTHROUGH_NONE, 0, MEDIA_SSM_FLASH, 10, 0x10000, 0, 0,
     TURAF | NLP | NMP | NRSUPOP | NVPD | RW10 | RWVALID | SECPROT | SECPROTI512, 0, 0},
    {ADAPTER_INFO_USB, 0x2109, 0x0715, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 10, 0x80000, 0x47600, 0,
     TURAF | NLP | NMSP | NRSUPOP | RS | RSTD | RW10 | RW12 | RW16 | RWVALID | TSPIU, RW6, 0},
    {ADAPTER_INFO_USB, 0x8888, 0x7777, ANY, ATA_PASSTHROUGH_SAT, 0, KEEP, 34, 0x80000, 0x1EA00, 0,
     TURAF | CHK | CHKE | NDMA | NLP | NRSUPOP | RS | RSTD | RW10 | RW12 | RW16 | RWVALID | TPID, RW6, 0},
    {ADAPTER_INFO_PCI, 0x11F8, 0x8070, ANY, NO_PT, 0, KEEP, -1, 0, 0, 0, NRSUPOP | WBND, 0, 0},
    {ADAPTER_INFO_PCI, 0x1AF4, 0x0008, ANY, NO_PT, 0, KEEP, -1, 0, 0, 0, ATA28, 0, 0},
    // TURAF level 4 without TURAF: no TEST UNIT READY follows a failure.
    {ADAPTER_INFO_IEEE1394, 0x0500, 0x0001, ANY, PASSTHROUGH_NONE, 0, KEEP, 4, 0x80000, 0, 0,
     NLP | NMP | NRSUPOP | RW10 | RWVALID, 0, 0},
};

// Given to unlisted products of the brands' USB vendors.
constexpr tAdapterQuirkRow brandDefaultProfile = {
    ADAPTER_INFO_USB, 0, 0, ANY, NO_PT, 0, KEEP, 33, 0x80000, 0x1FE00, 0,
    TURAF | UNA | RWVALID | RW10 | RW16 | NLPS | NRSUPOP | SECPROT | NSATVPD | RS | RSTD, CHK, 0};

using tQuirkFlag = bool passthroughHacks::*;
// The position in this array is the bit number in a row's set and cleared masks, so the order must
// follow the bits of the quirk namespace, and swapping two entries would switch the wrong flags.
// The size is fixed by COUNT: one initialiser too many does not compile, but a missing one leaves
// a null member pointer at the end, which must not be written through.
constexpr tQuirkFlag quirkFlags[quirk::COUNT] = {
    &passthroughHacks::TURAF,   &passthroughHacks::UNA,      &passthroughHacks::RWVALID,
    &passthroughHacks::RW6,     &passthroughHacks::RW10,     &passthroughHacks::RW12,
    &passthroughHacks::RW16,    &passthroughHacks::NVPD,     &passthroughHacks::NMP,
    &passthroughHacks::NLP,     &passthroughHacks::NLPS,     &passthroughHacks::MP6,
    &passthroughHacks::NMSP,    &passthroughHacks::NRSUPOP,  &passthroughHacks::SUPSOP,
    &passthroughHacks::REPALLOP, &passthroughHacks::SECPROT, &passthroughHacks::SECPROTI512,
    &passthroughHacks::PRESCSI2, &passthroughHacks::WBND,    &passthroughHacks::NSATVPD,
    &passthroughHacks::SCTSM,   &passthroughHacks::NA1,      &passthroughHacks::A1EXT,
    &passthroughHacks::RS,      &passthroughHacks::RSTD,     &passthroughHacks::RSIE,
    &passthroughHacks::TSPIU,   &passthroughHacks::CHK,      &passthroughHacks::FDMA,
    &passthroughHacks::NDMA,    &passthroughHacks::PARTRTFR, &passthroughHacks::NORTFR,
    &passthroughHacks::MMPIO,   &passthroughHacks::SPIO,     &passthroughHacks::ATA28,
    &passthroughHacks::NOMMPIO, &passthroughHacks::TPID,     &passthroughHacks::NCHK,
    &passthroughHacks::CHKE,    &passthroughHacks::PEMUNV,   &passthroughHacks::LIMPT,
};

using tCommandFlag = bool nvmeLimitedPassthroughCommands::*;
// Here too the position is the bit number, this time in allowedNvmeCommands. The size comes from
// the entries themselves, so a new command belongs at the position of its bit.
constexpr tCommandFlag commandFlags[] = {
    &nvmeLimitedPassthroughCommands::identifyGeneric,
    &nvmeLimitedPassthroughCommands::identifyController,
    &nvmeLimitedPassthroughCommands::identifyNamespace,
    &nvmeLimitedPassthroughCommands::getLogPage,
    &nvmeLimitedPassthroughCommands::formatNVM,
    &nvmeLimitedPassthroughCommands::getFeatures,
    &nvmeLimitedPassthroughCommands::firmwareDownload,
    &nvmeLimitedPassthroughCommands::firmwareCommit,
    &nvmeLimitedPassthroughCommands::vendorUnique,
    &nvmeLimitedPassthroughCommands::deviceSelfTest,
    &nvmeLimitedPassthroughCommands::sanitize,
    &nvmeLimitedPassthroughCommands::namespaceManagement,
    &nvmeLimitedPassthroughCommands::namespaceAttachment,
    &nvmeLimitedPassthroughCommands::setFeatures,
    &nvmeLimitedPassthroughCommands::miSend,
    &nvmeLimitedPassthroughCommands::miReceive,
    &nvmeLimitedPassthroughCommands::securitySend,
    &nvmeLimitedPassthroughCommands::securityReceive,
    &nvmeLimitedPassthroughCommands::formatUserSecureErase,
    &nvmeLimitedPassthroughCommands::formatCryptoSecureErase,
    &nvmeLimitedPassthroughCommands::sanitizeCrypto,
    &nvmeLimitedPassthroughCommands::sanitizeBlock,
    &nvmeLimitedPassthroughCommands::sanitizeOverwrite,
};

// The row for the adapter: a row for its exact revision before a row for any revision.
const tAdapterQuirkRow* find_Row(std::span<const tAdapterQuirkRow> rows, const adapterInfo& adapter)
{
    // A match for any revision is only remembered, because a row for the exact revision may still
    // follow in the table.
    const tAdapterQuirkRow* anyRevision = nullptr;
    for (const tAdapterQuirkRow& row : rows)
    {
        // The bus is part of the key, so equal vendor and product numbers on USB and PCI do not
        // get each other's settings.
        if (row.bus != adapter.infoType || row.vendorID != adapter.vendorID || row.productID != adapter.productID)
        {
            continue;
        }
        if (row.revision == ANY)
        {
            // The first row for any revision is kept and later duplicates are ignored.
            if (anyRevision == nullptr)
            {
                anyRevision = &row;
            }
        }
        else if (adapter.revisionValid && static_cast<uint32_t>(row.revision) == adapter.revision)
        {
            // An exact revision ends the search at once. For 13FD:1340 with a valid revision
            // 0x0202 that row is returned, while revision 0x0203, or one not marked valid, ends
            // with the row for any revision.
            return &row;
        }
    }
    return anyRevision;
}

const tAdapterQuirkRow* find_In_Tables(const adapterInfo& adapter)
{
    // The table here is searched completely before the brand rows. A row for any revision found
    // here therefore wins even over a brand row for the exact revision.
    if (const tAdapterQuirkRow* row = find_Row(outsideRows, adapter))
    {
        return row;
    }
    return find_Row(product_Identity_Data().brandQuirkRows, adapter);
}
} // namespace

// The span covers the rows of this table only, without the brand rows or the default profile. The
// rows are constants with static storage, so it stays valid.
std::span<const tAdapterQuirkRow> adapter_Quirk_Rows()
{
    return outsideRows;
}

// Writes one row over the current settings. Columns with a keep value are skipped, so what an
// earlier step stored there survives, and applying a second row adds to the first instead of
// replacing it. The row's bus, vendor, product and revision are not looked at, so choosing a
// fitting row is up to the caller.
void apply_Adapter_Quirk_Row(tDevice* device, const tAdapterQuirkRow& row)
{
    if (device == nullptr)
    {
        return;
    }
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    // ATA_PASSTHROUGH_UNKNOWN and PASSTHROUGH_NONE are real values here and overwrite the type.
    // Only NO_PT keeps it.
    if (row.passthroughType != NO_PT)
    {
        hacks.passthroughType = static_cast<ePassthroughType>(row.passthroughType);
    }
    // A zero drive type means no change. The rows for NVMe bridges carry NVME_DRIVE, which makes
    // later steps treat the USB device as an NVMe drive.
    if (row.driveType != 0)
    {
        device->drive_info.driveType = static_cast<eDriveType>(row.driveType);
    }
    if (row.mediaType != KEEP)
    {
        device->drive_info.mediaType = static_cast<eMediaType>(row.mediaType);
    }
    // The keep value is -1 in this column, so a level of 0 would be stored. The columns for
    // transfer sizes and length below use 0 as their keep value instead.
    if (row.turafLevel >= 0)
    {
        hacks.TURAFLEVEL = static_cast<uint8_t>(row.turafLevel);
    }
    if (row.mxfer != 0)
    {
        hacks.MXFER = row.mxfer;
    }
    // For the row of 152D:0551, MXFER becomes 0x7D200 (512000) and MPTXFER 0x1FE00 (130560), while
    // the 0 in its MPTLENGTH column leaves that setting alone.
    if (row.mptxfer != 0)
    {
        hacks.MPTXFER = row.mptxfer;
    }
    if (row.mptlength != 0)
    {
        hacks.MPTLENGTH = row.mptlength;
    }
    for (unsigned bit = 0; bit < quirk::COUNT; ++bit)
    {
        // The mask has to be 64 bits wide, because the table lists 42 flags and a 32-bit shift
        // could not reach the upper ones.
        const uint64_t mask = UINT64_C(1) << bit;
        if ((row.set & mask) != 0)
        {
            hacks.*quirkFlags[bit] = true;
        }
        // Clearing comes after setting, so a flag named in both masks ends up false. A flag named
        // in neither keeps its value: the row of 152D:0567 sets RW10, clears RW12 and leaves UNA
        // as it was.
        if ((row.cleared & mask) != 0)
        {
            hacks.*quirkFlags[bit] = false;
        }
    }
    for (size_t bit = 0; bit < std::size(commandFlags); ++bit)
    {
        // Commands are only ever added. A zero mask leaves limitedCommands unchanged, and nothing
        // here takes back a permission given earlier.
        if ((row.allowedNvmeCommands & (1U << bit)) != 0)
        {
            hacks.limitedCommands.*commandFlags[bit] = true;
        }
    }
}

// Returns true only when a table row was applied. The default profile changes the settings too but
// returns false and leaves hacksSetByAdapterID alone, so false does not mean that the device is
// unchanged.
bool set_Passthrough_Hacks_By_Adapter_ID(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    // The reference points into the same device that the row is written to. That works because
    // applying a row changes drive type, media type and pass-through settings, but not
    // adapter_info.
    const adapterInfo& adapter = device->drive_info.adapter_info;
    switch (adapter.infoType)
    {
    case ADAPTER_INFO_PCI:
        // For PCI only the validity of the vendor ID is asked, not the interface type, since such
        // an adapter may present its drives through different interfaces.
        if (!adapter.vendorIDValid)
        {
            return false;
        }
        break;
    case ADAPTER_INFO_IEEE1394:
        if (device->drive_info.interfaceType != IEEE_1394_INTERFACE)
        {
            return false;
        }
        break;
    case ADAPTER_INFO_USB:
        // USB and IEEE 1394 IDs count only when the device itself uses that interface. Otherwise
        // the function returns before any setting is touched.
        if (device->drive_info.interfaceType != USB_INTERFACE)
        {
            return false;
        }
        break;
    default:
        return false;
    }
    if (const tAdapterQuirkRow* row = find_In_Tables(adapter))
    {
        apply_Adapter_Quirk_Row(device, *row);
        // The mark is set only after a product's own row was applied, which lets other code tell
        // listed adapters from those that got the default profile.
        device->drive_info.passThroughHackSet.hacksSetByAdapterID = true;
        return true;
    }
    // The default profile is reached only when no row fits, so it never overrides a listed
    // product. It applies to USB alone, as its vendor numbers are USB IDs.
    if (adapter.infoType == ADAPTER_INFO_USB)
    {
        for (const uint32_t vendor : product_Identity_Data().defaultProfileUsbVendors)
        {
            if (vendor == adapter.vendorID)
            {
                // The profile leaves pass-through type, drive type and media as they are, sets
                // level 33 and the transfer sizes, and clears CHK. One application is enough, so
                // the loop ends here.
                apply_Adapter_Quirk_Row(device, brandDefaultProfile);
                break;
            }
        }
    }
    return false;
}

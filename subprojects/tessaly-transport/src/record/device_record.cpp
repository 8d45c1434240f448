/*
 * Stamps and checks the version block of a tDevice, reports the library version, and prints a
 * device record to standard output as indented text. print_Low_Level_tDevice_Info drives the
 * printing: it writes the top-level fields itself and passes the nested adapter, driver,
 * passthrough and OS records to one helper each. Type names come from lookup tables, and many of
 * the yes/no settings from tables that pair a member pointer with its text. The only mutable state
 * is the CSMI printer hook, which must be installed before a dump for that section to appear.
 */
#include "device_record.h"

#include <cstdio>
#include <iterator>

[[nodiscard]] opStatus set_Version_Block(tVersionBlock* block)
{
    if (block == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The size is that of the whole tDevice, not of this block, so that validate_Version_Block
    // notices a caller built against a record of another size.
    block->size = sizeof(tDevice);
    block->version = DEVICE_BLOCK_VERSION;
    return STATUS_SUCCESS;
}

bool validate_Version_Block(tVersionBlock block)
{
    // Both must match: the size catches a layout change made without a new version number, and the
    // version catches a change that leaves the size as it was.
    return block.size == sizeof(tDevice) && block.version == DEVICE_BLOCK_VERSION;
}

[[nodiscard]] opStatus get_Library_Version(uint8_t* major, uint8_t* minor, uint8_t* patch)
{
    // All three pointers are checked before the first write, so a failure leaves the caller's
    // values untouched.
    if (major == nullptr || minor == nullptr || patch == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    *major = TESSALY_TRANSPORT_MAJOR_VERSION;
    *minor = TESSALY_TRANSPORT_MINOR_VERSION;
    *patch = TESSALY_TRANSPORT_PATCH_VERSION;
    return STATUS_SUCCESS;
}

namespace
{
// Installed by the RAID layer (set_CSMI_Info_Printer).
void (*csmiInfoPrinter)(const tDevice* device) = nullptr;

// Takes the array by reference so that N is its real length and the bound follows the table when
// entries are added. zonedTexts has five entries: value 4 gives "host managed", value 5 gives
// null. The value is unsigned, so one comparison covers both ends.
template <size_t N>
const char* text_At(const char* const (&texts)[N], uint32_t value)
{
    return value < N ? texts[value] : nullptr;
}

// In this table and the three after it the position is the type's numeric value, so each text must
// stand at the index of its constant. An entry inserted in the middle would rename those after it
// without any error.
constexpr const char* mediaTexts[] = {"HDD", "SDD", "SSM Flash", "SSHD", "Optical", "Tape", "NVM"};
constexpr const char* driveTexts[] = {"unknown", "ATA", "SCSI", "RAID", "NVMe", "ATAPI", "Flash", "Tape"};
constexpr const char* interfaceTexts[] = {"unknown", "IDE/ATA", "SCSI/SAS/FC/etc", "RAID", "NVMe",
                                          "USB",     "MMC",     "SD",              "IEEE 1394/Firewire"};
constexpr const char* zonedTexts[] = {"not zoned", "host aware", "device managed", "unknown", "host managed"};

// Passthrough types are found by value and not by position, so the order of the entries and gaps
// between the values do not matter.
struct tPassthroughName
{
    uint32_t type;
    const char* text;
};
constexpr tPassthroughName passthroughNames[] = {
    {ATA_PASSTHROUGH_SAT, "SAT/system/none"},
    {ATA_PASSTHROUGH_CYPRESS, "ATA Cypress"},
    {ATA_PASSTHROUGH_PROLIFIC, "ATA prolific"},
    {ATA_PASSTHROUGH_TI, "ATA TI"},
    {ATA_PASSTHROUGH_NEC, "ATA NEC"},
    {ATA_PASSTHROUGH_PSP, "ATA PSP"},
    {ATA_PASSTHROUGH_BEGIN_NON_USB, "ATA non-USB"},
    {ATA_PASSTHROUGH_CSMI, "ATA CSMI CDBs (legacy, should be using SAT)"},
    {ATA_PASSTHROUGH_UNKNOWN, "ATA unknown"},
    {NVME_PASSTHROUGH_JMICRON, "NVMe JMicron"},
    {NVME_PASSTHROUGH_ASMEDIA, "NVMe ASMedia"},
    {NVME_PASSTHROUGH_ASMEDIA_BASIC, "NVMe ASMedia Basic"},
    {NVME_PASSTHROUGH_REALTEK, "NVMe Realtek"},
    {NVME_PASSTHROUGH_UNKNOWN, "NVMe Unknown"},
    {PASSTHROUGH_NONE, "None"},
};

// "label: text\n", or the label alone (no line end) for a value without a text.
void print_Labelled(const char* label, const char* text)
{
    if (text != nullptr)
    {
        printf("%s%s\n", label, text);
    }
    else
    {
        printf("%s", label);
    }
}

// Ties a flag to its line of output through a pointer to member, so that one loop can print a
// whole table. The flag has to be a plain bool in passthroughHacks, because C++ allows no pointer
// to a bit-field.
struct tFlagLine
{
    bool passthroughHacks::*flag;
    const char* text;
};

// The SCSI flags are split over several tables because some groups are printed only under a
// condition. The split also fixes the order of the output.
constexpr tFlagLine scsiHackLinesBeforeRW[] = {
    {&passthroughHacks::UNA, "UNA (unit serial number available)"},
};
// Printed only when RWVALID is set; otherwise the whole group is left out, even if one of its
// flags is set.
constexpr tFlagLine scsiRWLines[] = {
    {&passthroughHacks::RW6, "RW6 (read/write 6 byte commands)"},
    {&passthroughHacks::RW10, "RW10 (read/write 10 byte commands)"},
    {&passthroughHacks::RW12, "RW12 (read/write 12 byte commands)"},
    {&passthroughHacks::RW16, "RW16 (read/write 16 byte commands)"},
};
constexpr tFlagLine scsiPageLines[] = {
    {&passthroughHacks::NVPD, "NVPD (no VPD pages supported)"},
    {&passthroughHacks::NMP, "NMP (no Mode pages supported)"},
    {&passthroughHacks::NMSP, "NMSP (no Mode page subpages supported)"},
    {&passthroughHacks::NLP, "NLP (no Log pages supported)"},
    {&passthroughHacks::NLPS, "NLPS (no Log page subpages supported)"},
    {&passthroughHacks::MP6, "MP6 (mode pages with 6byte commands only)"},
};
// Printed only when NRSUPOP is clear, since a device without the report command cannot support
// either form of it.
constexpr tFlagLine scsiOpcodeLines[] = {
    {&passthroughHacks::SUPSOP, "SUPSOP (report single operation codes supported)"},
    {&passthroughHacks::REPALLOP, "REPALLOP (report all operation codes supported)"},
};
constexpr tFlagLine scsiTailLines[] = {
    {&passthroughHacks::SECPROT, "SECPROT (security protocol command is supported)"},
    {&passthroughHacks::SECPROTI512, "SECPROTI512 (security protocol command with inc512 bit supported)"},
    {&passthroughHacks::PRESCSI2, "PRESCSI2 (inquiry data is pre-SCSI 2)"},
    {&passthroughHacks::WBND, "WBND (HBA blocks SCSI write buffer - deferred download modes)"},
};
// Kept apart from ataHackTailLines because the MPTXFER value is printed between the two.
constexpr tFlagLine ataHackLines[] = {
    {&passthroughHacks::SCTSM, "SCTSM (SCT commands only compatible with smart commands)"},
    {&passthroughHacks::NA1, "NA1 (A1h opcode, 12B SAT, is NOT supported by this device at all)"},
    {&passthroughHacks::A1EXT,
     "A1EXT (Some 48 bit commands must be issued with A1h opcode. Many limitations to this device)"},
    {&passthroughHacks::RS,
     "RS (SAT return response info protocol is supported for determining command completion)"},
    {&passthroughHacks::RSTD,
     "RSTD (SAT return response info TDIR bit can be set to ensure proper interpretation of data direction)"},
    {&passthroughHacks::RSIE,
     "RSIE (SAT return response info data requires ignoring the extend bit as it isn't handled properly)"},
    {&passthroughHacks::TSPIU,
     "TSPIU (SAT commands must use the TSPIU transfer type for all commands to work properly)"},
    {&passthroughHacks::CHK, "CHK (SAT check condition bit is always supported)"},
    {&passthroughHacks::FDMA, "FDMA (SAT dma commands MUST use protocol set to DMA instead of UDMA-in/out)"},
    {&passthroughHacks::NDMA, "NDMA (No DMA commands are supported on this adapter. Must use PIO only)"},
    {&passthroughHacks::PARTRTFR, "PARTRTFR (Only 28bit responses are available. All extended registers are missing)"},
    {&passthroughHacks::NORTFR, "NORTFR (It is impossible to get the drive's response. Can only rely on SAT "
                                "translation of errors if that is even available)"},
    {&passthroughHacks::MMPIO, "MMPIO (Multi-sector PIO commands are only possible if multiple mode configuration "
                               "is done first)"},
    {&passthroughHacks::SPIO, "SPIO (Only single sector PIO commands are possible. Any attempts at "
                              "multiple-sectors will cause massive problems)"},
    {&passthroughHacks::ATA28, "ATA28 (Only 28bit ATA commands are possible on this adapter)"},
    {&passthroughHacks::NOMMPIO, "NOMMPIO (Do not use multiple mode read/write commands on this device. They are "
                                 "not handled correctly)"},
};
constexpr tFlagLine ataHackTailLines[] = {
    {&passthroughHacks::TPID, "TPID (TSPIU can be used on identify commands and possibly a few others, but it "
                              "cannot be used on every command)"},
    {&passthroughHacks::NCHK, "NCHK (Do not use the check condition bit. It causes problems on this system)"},
    {&passthroughHacks::CHKE, "CHKE (Check condition bit is accepted but sense data is empty, so this bit is "
                              "unusable)"},
    {&passthroughHacks::PEMUNV, "PEMUNV (Adapter is possibly a USB to NVMe adapter that responds to SAT ATA "
                                "identify CDBs with only MN, SN, FW)"},
};

// Same idea as tFlagLine, but a member pointer is typed by its class, so the flags of
// nvmeLimitedPassthroughCommands need a struct of their own.
struct tCommandLine
{
    bool nvmeLimitedPassthroughCommands::*flag;
    const char* text;
};
// The three identify flags are absent because print_Passthrough_Hacks tests them itself. Another
// flag added to the record shows up in the dump only once it has a line here.
constexpr tCommandLine limitedCommandLines[] = {
    {&nvmeLimitedPassthroughCommands::getLogPage, "Get Log Page"},
    {&nvmeLimitedPassthroughCommands::formatNVM, "Format NVM"},
    {&nvmeLimitedPassthroughCommands::getFeatures, "Get Features"},
    {&nvmeLimitedPassthroughCommands::firmwareDownload, "Firmware Download"},
    {&nvmeLimitedPassthroughCommands::firmwareCommit, "Firmware Commit"},
    {&nvmeLimitedPassthroughCommands::vendorUnique, "Vendor Unique (Commands effects log)"},
    {&nvmeLimitedPassthroughCommands::deviceSelfTest, "Device Self Test"},
    {&nvmeLimitedPassthroughCommands::sanitize, "Sanitize"},
    {&nvmeLimitedPassthroughCommands::sanitizeCrypto, "Sanitize Crypto Erase"},
    {&nvmeLimitedPassthroughCommands::sanitizeBlock, "Sanitize Block Erase"},
    {&nvmeLimitedPassthroughCommands::sanitizeOverwrite, "Sanitize Overwrite Erase"},
    {&nvmeLimitedPassthroughCommands::namespaceManagement, "Namespace Management"},
    {&nvmeLimitedPassthroughCommands::namespaceAttachment, "Namespace Attachment"},
    {&nvmeLimitedPassthroughCommands::setFeatures, "Set Features"},
    {&nvmeLimitedPassthroughCommands::miSend, "MI Send"},
    {&nvmeLimitedPassthroughCommands::miReceive, "MI Receive"},
    {&nvmeLimitedPassthroughCommands::securitySend, "Security Send"},
    {&nvmeLimitedPassthroughCommands::securityReceive, "Security Receive"},
    {&nvmeLimitedPassthroughCommands::formatCryptoSecureErase, "Format - SES = crypto erase"},
    {&nvmeLimitedPassthroughCommands::formatUserSecureErase, "Format - SES = user erase"},
};

// Accepts a table of whatever length, with N deduced from the array. Lines come out in table
// order, and a clear flag prints nothing.
template <size_t N>
void print_Set_Flags(const passthroughHacks& hacks, const tFlagLine (&lines)[N])
{
    for (const tFlagLine& line : lines)
    {
        // Member access binds tighter than .*, so this reads as hacks.*(line.flag).
        if (hacks.*line.flag)
        {
            printf("\t\t\t\t\t%s\n", line.text);
        }
    }
}

void print_Adapter_Info(const adapterInfo& adapter)
{
    printf("\t\t---adapter info---\n");
    // Smallest number of hex digits for the IDs below, padded with zeros: 0x5DC prints as 05DCh
    // for USB and PCI, 0005DCh for IEEE 1394 and 000005DCh otherwise. It is a minimum, so a longer
    // value is still printed in full.
    int width = 8;
    switch (adapter.infoType)
    {
    case ADAPTER_INFO_USB:
        printf("\t\t\tUSB:\n");
        width = 4;
        break;
    case ADAPTER_INFO_UNKNOWN:
        printf("\t\t\tUnknown or no adapter info available\n");
        break;
    case ADAPTER_INFO_PCI:
        printf("\t\t\tPCI/PCIe:\n");
        width = 4;
        break;
    case ADAPTER_INFO_IEEE1394:
        printf("\t\t\tIEEE1394:\n");
        width = 6;
        break;
    }
    // Each ID depends on its own valid flag and not on the adapter type, so IDs can follow even
    // the "unknown" heading. The flag also tells a reported 0 from a field that was not filled in.
    if (adapter.vendorIDValid)
    {
        printf("\t\t\tVendorID: %0*Xh\n", width, adapter.vendorID);
    }
    if (adapter.productIDValid)
    {
        printf("\t\t\tProductID: %0*Xh\n", width, adapter.productID);
    }
    if (adapter.revisionValid)
    {
        printf("\t\t\tRevision: %0*Xh\n", width, adapter.revision);
    }
    if (adapter.specifierIDValid)
    {
        printf("\t\t\tSpecifierID: %0*Xh\n", width, adapter.specifierID);
    }
}

void print_Driver_Info(const driverInfo& driver)
{
    printf("\t\t---driver info---\n");
    // The precision stops printf at the end of the field, so a name that fills it without a
    // terminating null is not read past its end. printf expects an int there, hence the cast.
    printf("\t\t\tdriver name: %.*s\n", static_cast<int>(MAX_DRIVER_NAME), driver.driverName);
    printf("\t\t\tdriver version string: %.*s\n", static_cast<int>(MAX_DRIVER_VER_STR), driver.driverVersionString);
    if (driver.majorVerValid)
    {
        printf("\t\t\t\tmajor ver: %u\n", driver.driverMajorVersion);
    }
    if (driver.minorVerValid)
    {
        printf("\t\t\t\tminor ver: %u\n", driver.driverMinorVersion);
    }
    if (driver.revisionVerValid)
    {
        printf("\t\t\t\trevision: %u\n", driver.driverRevision);
    }
    if (driver.buildVerValid)
    {
        printf("\t\t\t\tbuild number: %u\n", driver.driverBuildNumber);
    }
}

// Goes through the SCSI, NVMe and ATA groups whatever the drive's type. Each group prints its
// heading first, so a heading can stand with nothing below it.
void print_Passthrough_Hacks(const passthroughHacks& hacks)
{
    printf("\t\t---Passthrough Hacks---\n");
    if (hacks.hacksSetByAdapterID)
    {
        printf("\t\t\tHacks were setup from the reported adapter information\n");
    }
    if (hacks.hacksSetByOSDiscovery)
    {
        printf("\t\t\tSome hacks setup by OS discovery level\n");
    }
    print_Labelled("\t\t\tPassthrough type: ", passthrough_Type_Text(hacks.passthroughType));

    printf("\t\t\t\t---SCSI Hacks---\n");
    print_Set_Flags(hacks, scsiHackLinesBeforeRW);
    if (hacks.RWVALID)
    {
        print_Set_Flags(hacks, scsiRWLines);
    }
    print_Set_Flags(hacks, scsiPageLines);
    if (hacks.NRSUPOP)
    {
        printf("\t\t\t\t\tNRSUPOP (no report supported operation codes command)\n");
    }
    else
    {
        print_Set_Flags(hacks, scsiOpcodeLines);
    }
    print_Set_Flags(hacks, scsiTailLines);
    // A value of 0 counts as not set and prints nothing, here and for MPTLENGTH and MPTXFER below.
    if (hacks.MXFER != 0)
    {
        printf("\t\t\t\t\tMXFER = %uB\n", hacks.MXFER);
    }

    printf("\t\t\t\t---NVMe Hacks---\n");
    // The allowed commands are looked at only under LIMPT; with it clear they are skipped even if
    // some are set. MPTLENGTH is outside this block and is printed in either case.
    if (hacks.LIMPT)
    {
        printf("\t\t\t\t\tLIMPT (Limited passthrough capabilities. Only specific commands are allowed)\n");
        printf("\t\t\t\t\tAllowed commands:\n");
        const nvmeLimitedPassthroughCommands& allowed = hacks.limitedCommands;
        // The generic flag covers any identify command, so the two narrower flags would add
        // nothing and are tested only without it.
        if (allowed.identifyGeneric)
        {
            printf("\t\t\t\t\t\tAny identify command\n");
        }
        else
        {
            if (allowed.identifyController)
            {
                printf("\t\t\t\t\t\tIdentify controller\n");
            }
            if (allowed.identifyNamespace)
            {
                printf("\t\t\t\t\t\tIdentify namespace\n");
            }
        }
        for (const tCommandLine& line : limitedCommandLines)
        {
            if (allowed.*line.flag)
            {
                printf("\t\t\t\t\t\t%s\n", line.text);
            }
        }
    }
    if (hacks.MPTLENGTH != 0)
    {
        printf("\t\t\t\t\tMPTLENGTH = %uB\n", hacks.MPTLENGTH);
    }

    printf("\t\t\t\t---ATA Hacks---\n");
    print_Set_Flags(hacks, ataHackLines);
    if (hacks.MPTXFER != 0)
    {
        printf("\t\t\t\t\tMPTXFER = %uB\n", hacks.MPTXFER);
    }
    print_Set_Flags(hacks, ataHackTailLines);
}

void print_OS_Info(const tOSDriveInfo& os)
{
    printf("\t---OS Info---\n");
    printf("\t\thandle name: %.*s\n", static_cast<int>(OS_HANDLE_NAME_MAX_LENGTH), os.name);
    printf("\t\tfriendly name: %.*s\n", static_cast<int>(OS_HANDLE_FRIENDLY_NAME_MAX_LENGTH), os.friendlyName);
    printf("\t\tminimum memory alignment: %u\n", os.minimumAlignment);
    printf("\t\t---Linux Unique info---\n");
    // A zeroed record has 0 here, so only descriptors above 0 are reported.
    if (os.fileDescriptor > 0)
    {
        printf("\t\t\tFD is valid\n");
    }
    if (os.scsiAddress.valid)
    {
        printf("\t\t\tSCSI Address:\n");
        printf("\t\t\t\tHost: %u\n", os.scsiAddress.host);
        printf("\t\t\t\tChannel: %u\n", os.scsiAddress.channel);
        printf("\t\t\t\tTarget: %u\n", os.scsiAddress.target);
        printf("\t\t\t\tLun: %u\n", os.scsiAddress.lun);
    }
    // Whether the second handle is known and whether it is open are separate flags, so its names
    // can be listed without the "is open" line.
    if (os.secondHandleValid)
    {
        printf("\t\t\tSecond Handle name: %.*s\n", static_cast<int>(OS_SECOND_HANDLE_NAME_LENGTH), os.secondName);
        printf("\t\t\tSecond Handle friendly name: %.*s\n", static_cast<int>(OS_SECOND_HANDLE_NAME_LENGTH),
               os.secondFriendlyName);
        if (os.secondHandleOpened)
        {
            printf("\t\t\tSecond handle is open\n");
        }
    }
    if (os.sgDriverVersion.valid)
    {
        printf("\t\t\tSG Driver Version:\n");
        printf("\t\t\t\tMajor: %u\n", os.sgDriverVersion.major);
        printf("\t\t\t\tMinor: %u\n", os.sgDriverVersion.minor);
        printf("\t\t\t\tRevision: %u\n", os.sgDriverVersion.revision);
    }
    printf("\t\tOS read-write recommended: %s\n", os.osReadWriteRecommended ? "true" : "false");
    printf("\t\tlast recorded error: %d\n", os.lastRecordedError);
    // Without this test, a record whose file system details were not filled in would be printed as
    // having no active file system.
    if (os.fileSystemInfo.valid)
    {
        printf("\t\tFile system Info:\n");
        if (os.fileSystemInfo.hasActiveFileSystem)
        {
            printf("\t\t\tActive file system detected on device\n");
        }
        else
        {
            printf("\t\t\tNo active file systems detected\n");
        }
        if (os.fileSystemInfo.isSystemDisk)
        {
            printf("\t\t\tDetected that this is the system disk\n");
        }
    }
}
} // namespace

const char* media_Type_Text(uint32_t mediaType)
{
    const char* text = text_At(mediaTexts, mediaType);
    // Falls back to a text of its own, while the other type lookups return null for a value they
    // do not know.
    return text != nullptr ? text : "unknown";
}

// Returns null for a value beyond the table, as do the interface and zoned lookups. print_Labelled
// copes with that; a caller that prints the text itself must test it first.
const char* drive_Type_Text(uint32_t driveType)
{
    return text_At(driveTexts, driveType);
}

const char* interface_Type_Text(uint32_t interfaceType)
{
    return text_At(interfaceTexts, interfaceType);
}

const char* zoned_Type_Text(uint32_t zonedType)
{
    return text_At(zonedTexts, zonedType);
}

const char* passthrough_Type_Text(uint32_t passthroughType)
{
    // Searches by value, since the table is not indexed by type. A type without an entry falls
    // through to null, and the dump then shows the label alone.
    for (const tPassthroughName& name : passthroughNames)
    {
        if (name.type == passthroughType)
        {
            return name.text;
        }
    }
    return nullptr;
}

// The order of the calls is the order of the output, and the helpers rely on it: their indentation
// places them under the heading printed here before them. A null device prints nothing at all.
void print_Low_Level_tDevice_Info(const tDevice* device)
{
    if (device == nullptr)
    {
        return;
    }
    printf("\n---Low Level tDevice information---\n");
    // Shows only whether the pointer is set; the function is not called.
    if (device->issue_io != nullptr)
    {
        printf("\tissue io function pointer set\n");
    }
    if (device->issue_nvme_io != nullptr)
    {
        printf("\tissue nvme io function pointer set\n");
    }
    // The flags are tested one by one and not as alternatives, so more than one of these lines can
    // appear.
    if ((device->deviceFlags & FORCE_ATA_PIO_ONLY) != 0)
    {
        printf("\tForcing ATA PIO only\n");
    }
    if ((device->deviceFlags & FORCE_ATA_DMA_SAT_MODE) != 0)
    {
        printf("\tForcing ATA DMA mode\n");
    }
    if ((device->deviceFlags & FORCE_ATA_UDMA_SAT_MODE) != 0)
    {
        printf("\tForcing ATA UDMA mode\n");
    }

    const tDriveInfo& drive = device->drive_info;
    printf("\t---Drive Info---\n");
    print_Labelled("\t\tmedia type: ", media_Type_Text(drive.mediaType));
    print_Labelled("\t\tdrive type: ", drive_Type_Text(drive.driveType));
    print_Labelled("\t\tinterface type: ", interface_Type_Text(drive.interfaceType));
    print_Labelled("\t\tzoned type: ", zoned_Type_Text(drive.zonedDeviceType));
    print_Adapter_Info(drive.adapter_info);
    print_Driver_Info(drive.driver_info);
    if (drive.driveType == ATA_DRIVE)
    {
        printf("\t\t---ata flags---\n");
    }
    // Zero means no override, so the line appears only when a timeout was set for this device.
    if (drive.defaultTimeoutSeconds != 0)
    {
        printf("\t\tDefault timeout overridden as %u seconds\n", drive.defaultTimeoutSeconds);
    }
    if (drive.driveType == NVME_DRIVE)
    {
        printf("\t\tNamespace ID set as %X\n", drive.namespaceID);
    }
    printf("\t\tSCSI Version: %u\n", drive.scsiVersion);
    print_Passthrough_Hacks(drive.passThroughHackSet);
    print_OS_Info(device->os_info);
    // Both are needed: the data, and a printer, which stays null until set_CSMI_Info_Printer has
    // been called. If either is missing, the section is left out without a message.
    if (device->os_info.csmiDeviceData != nullptr && csmiInfoPrinter != nullptr)
    {
        csmiInfoPrinter(device);
    }
    printf("\n");
}

// There is a single hook, shared by all devices: a second call replaces the first printer, and
// null removes it, after which dumps skip the CSMI section. The printer is called only for a
// device whose csmiDeviceData is set, so it need not expect a null device.
void set_CSMI_Info_Printer(void (*printer)(const tDevice* device))
{
    csmiInfoPrinter = printer;
}

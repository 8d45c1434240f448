// Drives behind CSMI controllers: the attachment of a drive already open
// through its own node, and the count and list of the drives behind the
// controllers of a RAID handle list. A drive of a RAID configuration is
// matched to a PHY by its SAS address, or by asking the drive behind each PHY
// who it is: model and serial number must equal the configuration's (blanks
// around them aside), never merely contain them, and an empty one matches
// nothing.
#include "csmi_handles.h"

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "checked_allocation.h"
#include "csmi_helper.h"
#include "csmi_passthrough.h"
#include "os_device_seam.h"
#include "raid_devices.h"
#include "raid_list_arguments.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// The value is 02h, 08h and 10h together, the bits the controller configuration report names. A
// controller with none of them is not asked for RAID sets by the count or the list.
constexpr uint32_t RAID_CAPABLE_FLAGS = 0x1A;   // SAS RAID, SATA RAID, Smart Array
// Controller numbers 0 to 7 are tried on a handle. One that does not answer is passed over and
// does not end the walk, so gaps in the numbering do no harm.
constexpr uint32_t MAX_CONTROLLERS = 8;
// With this driver the count numbers the sets from 1 instead of 0, and the device list leaves its
// controllers out.
constexpr int ARCSAS_DRIVER = 5;
// With this driver jbod_Setup_CSMI_Info does not send the device address request and goes straight
// to the other ways of finding the SAS address.
constexpr int HPCISS_DRIVER = 4;
constexpr size_t INQUIRY_LENGTH = 96;
constexpr size_t CSMI_NIX_MAX_DEVICE_NAME_LENGTH = 32;
constexpr size_t RAID_TEXT_LENGTH = 40;

// Frees a probe device together with its CSMI attachment, which must go first because the pointer
// to it is kept in the device. The file descriptor is not closed here: it belongs to walk_Handles.
struct tDeviceDeleter
{
    void operator()(tDevice* device) const
    {
        if (device != nullptr)
        {
            delete device->os_info.csmiDeviceData;
            delete device;
        }
    }
};
using tDevicePointer = std::unique_ptr<tDevice, tDeviceDeleter>;

// Cuts blanks from both ends and keeps those inside. For "  AB 12 " the first other character is
// at 2 and the last at 6, so the length is 5. The result is a view into the caller's text and must
// not outlive it. Text made of blanks alone gives an empty view.
std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
    {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A fixed-width text field up to its first NUL.
std::string field_Text(const uint8_t* bytes, size_t width)
{
    const char* start = reinterpret_cast<const char*>(bytes);
    return std::string(start, strnlen(start, width));
}

// A text field of an answer when all its bytes came back, up to its first
// NUL; empty when any of them did not.
std::string returned_Text(std::span<const uint8_t> returned, size_t offset, size_t width)
{
    // A field cut off by a short answer counts as empty and not as its first part, because a
    // partial serial number could otherwise be compared as if it were complete.
    return scsi_Field_Returned(returned, offset, width) ? field_Text(returned.data() + offset, width) : std::string{};
}

// The match rule of a drive: both texts present and equal once trimmed.
bool same_Text(std::string_view left, std::string_view right)
{
    const std::string_view a = trimmed(left);
    const std::string_view b = trimmed(right);
    // Testing one side for emptiness is enough, since equality then rules it out for the other.
    // Without the test, two drives that report no serial number would match each other.
    return !a.empty() && a == b;
}

// Chiefly tells whether a SAS address or LUN was filled in: eight zero bytes mean that it is
// missing.
bool all_Zero(const uint8_t* bytes, size_t length)
{
    return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; });
}

uint32_t u32(const uint8_t* b, size_t offset)
{
    uint32_t value = 0;
    memcpy(&value, b + offset, sizeof(value));
    return value;
}

uint16_t u16(const uint8_t* b, size_t offset)
{
    uint16_t value = 0;
    memcpy(&value, b + offset, sizeof(value));
    return value;
}

// What a controller answered to the three identification requests.
struct controllerFacts
{
    // True when all three requests succeeded. The other fields are filled in regardless, from
    // zeroed buffers if a request failed, so callers look at this one first.
    bool answers = false;
    int driverType = 0;
    uint16_t csmiMajor = 0;
    uint16_t csmiMinor = 0;
    uint32_t flags = 0;
};

// Sends the three requests one after the other even if an earlier one fails, and picks out what
// the scan needs: the driver type from the driver's name, the CSMI revision and the controller
// flags.
controllerFacts ask_Controller(int fd, uint32_t controller, uint32_t verbosity)
{
    uint8_t driver[CSMI_DRIVER_INFO_BUFFER_LENGTH] = {};
    uint8_t config[CSMI_CNTLR_CONFIG_BUFFER_LENGTH] = {};
    uint8_t status[CSMI_CNTLR_STATUS_BUFFER_LENGTH] = {};
    const opStatus driverStatus = csmi_Get_Driver_Info(fd, controller, driver, verbosity);
    const opStatus configStatus = csmi_Get_Controller_Configuration(fd, controller, config, verbosity);
    const opStatus stateStatus = csmi_Get_Controller_Status(fd, controller, status, verbosity);
    controllerFacts facts;
    facts.answers = driverStatus == STATUS_SUCCESS && configStatus == STATUS_SUCCESS && stateStatus == STATUS_SUCCESS;
    facts.driverType = get_CSMI_Known_Driver_Type(field_Text(driver + 20, 81).c_str());
    facts.csmiMajor = u16(driver, 190);
    facts.csmiMinor = u16(driver, 192);
    facts.flags = u32(config, 172);
    return facts;
}

// One drive entry of a RAID configuration (136 bytes).
struct raidDrive
{
    std::string model;
    std::string serial;
    // Both pointers lead into the configuration buffer the entry was read from, while the two
    // texts are copies. They must be used before the next set is read into that buffer or the
    // buffer is freed.
    const uint8_t* sasAddress;
    const uint8_t* sasLun;
    uint8_t usage;
};

raidDrive raid_Drive_At(const uint8_t* entry)
{
    return raidDrive{field_Text(entry, RAID_TEXT_LENGTH), field_Text(entry + 48, RAID_TEXT_LENGTH), entry + 88,
                     entry + 96, entry[105]};
}

// Decides whether an entry counts as a drive. The accepted usages are member, spare, active spare
// and the two SRT roles. The count and the list ask for this check; the attachment of an open
// drive does not.
bool in_Use(const raidDrive& drive, const controllerFacts& facts, uint8_t dataType, bool checkUsage)
{
    const bool member = drive.usage == 1 || drive.usage == 2 || drive.usage == 3 || drive.usage == 10 ||
                        drive.usage == 11;
    // Up to revision 0.81 the set's data type is not looked at. From 0.82 on it must be 0, the
    // type that means drive entries follow: type 1 is accepted at 0.81 and refused at 0.82.
    const bool oldRevision = facts.csmiMajor == 0 && facts.csmiMinor <= 81;
    return (!checkUsage || member) && (oldRevision || dataType == 0);
}

// The RAID configurations of a controller: each set's buffer, read in turn.
struct raidSets
{
    uint32_t count = 0;
    uint32_t maxPerSet = 0;
    bool infoRead = false;
};

// When the request fails, the count stays 0, so the callers' loops over the sets do not run and no
// separate error path is needed.
raidSets read_RAID_Info(int fd, uint32_t controller, uint32_t verbosity)
{
    uint8_t info[CSMI_RAID_INFO_BUFFER_LENGTH] = {};
    raidSets sets;
    if (csmi_Get_RAID_Info(fd, controller, info, verbosity) == STATUS_SUCCESS)
    {
        sets.infoRead = true;
        sets.count = u32(info, 20);
        // A set lists at most 240 drives: a larger maximum gets room for 240
        // (and cannot make the configuration's buffer size wrap around).
        sets.maxPerSet = std::min(u32(info, 24), CSMI_MAX_RAID_DRIVE_COUNT);
    }
    return sets;
}

// The PHY entry of the attached device.
struct phyEntry
{
    uint8_t port;
    uint8_t deviceType;
    uint8_t protocols;
    uint8_t phyIdentifier;
    const uint8_t* sasAddress;
};

// The port identifier comes from the PHY's own entry at 28. The device type, target protocols, PHY
// identifier and SAS address come from the attached device's identify block at 36. The address is
// a pointer into phyInfo, which must stay alive as long as the entry is used.
phyEntry phy_At(const uint8_t* phyInfo, uint32_t index)
{
    const uint8_t* entry = phyInfo + CSMI_PHY_ENTRY_OFFSET + index * CSMI_PHY_ENTRY_LENGTH;
    const uint8_t* attached = entry + 36;
    return phyEntry{entry[28], attached[0], attached[3], attached[20], attached + 12};
}

// A temporary device on one PHY, to ask the drive behind it who it is.
tDevicePointer probe_Device(int fd, uint32_t controller, const phyEntry& phy, uint32_t verbosity)
{
    tDevicePointer device(new (std::nothrow) tDevice{});
    if (!device)
    {
        return device;
    }
    (void)set_Version_Block(&device->versionBlock);
    device->os_info.minimumAlignment = 8;
    // The descriptor is borrowed from the handle being walked, so the probe must be gone before
    // walk_Handles closes it.
    device->os_info.fileDescriptor = fd;
    device->drive_info.driveType = SCSI_DRIVE;
    device->drive_info.interfaceType = RAID_INTERFACE;
    // Commands sent through the probe are routed by the port protocol in its attachment, so the
    // attachment filled in below must be in place before the first command.
    device->issue_io = send_CSMI_IO;
    device->verbosityLevel = verbosity;
    auto* info = new (std::nothrow) csmiDeviceInfo{};
    if (info == nullptr)
    {
        // The device made above is freed on the way out. Its attachment pointer is still null
        // then, and deleting null does nothing. The caller sees an empty pointer.
        return tDevicePointer{};
    }
    info->csmiDevHandle = fd;
    info->controllerNumber = controller;
    info->csmiDeviceInfoValid = true;
    info->portIdentifier = phy.port;
    info->phyIdentifier = phy.phyIdentifier;
    info->portProtocol = phy.protocols;
    // The address is copied because the PHY entry merely points into the caller's buffer.
    memcpy(info->sasAddress, phy.sasAddress, 8);
    // From here the device owns the attachment, and its deleter frees both.
    device->os_info.csmiDeviceData = info;
    return device;
}

// Who answers behind a PHY: its model and serial number (empty when it did not answer).
struct driveIdentity
{
    bool answered = false;
    std::string model;        // ATA model, or SCSI vendor and product (INQUIRY bytes 8-31)
    std::string vendor;       // SCSI only
    std::string product;      // SCSI only
    std::string serial;
};

// Asks in the command set the attached target speaks. SATA and STP are tested first, so a target
// reporting STP as well as SSP gets the ATA identify. With none of these protocols, or without
// memory, the result is an identity that has not answered.
driveIdentity identify_Behind(tDevice* device, const phyEntry& phy, bool tryPacket)
{
    driveIdentity identity;
    if ((phy.protocols & (CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP)) != 0)
    {
        tAlignedBuffer data = make_Zeroed_Aligned_Buffer(ATA_IDENTIFY_DATA_LEN, 8);
        if (!data)
        {
            return identity;
        }
        opStatus status = ata_Identify(device, data.get(), ATA_IDENTIFY_DATA_LEN);
        if (status != STATUS_SUCCESS && tryPacket)
        {
            (void)ata_Identify_Packet_Device(device, data.get(), ATA_IDENTIFY_DATA_LEN);
        }
        if (status == STATUS_SUCCESS)
        {
            char model[MODEL_NUM_LEN + 1] = {};
            char serial[SERIAL_NUM_LEN + 1] = {};
            char firmware[FW_REV_LEN + 1] = {};
            fill_ATA_Strings_From_Identify_Data(data.get(), model, serial, firmware);
            identity = driveIdentity{true, model, "", "", serial};
        }
    }
    else if ((phy.protocols & CSMI_PROTOCOL_SSP) != 0)
    {
        tAlignedBuffer data = make_Zeroed_Aligned_Buffer(INQUIRY_LENGTH, 8);
        if (!data || scsi_Inquiry(device, data.get(), INQUIRY_LENGTH, 0, false, false) != STATUS_SUCCESS)
        {
            return identity;
        }
        // The drive counts as answering from the standard INQUIRY on. If the serial number page
        // then fails, the serial stays empty, and by the match rule such a drive matches nothing.
        identity.answered = true;
        // Limits the later reads to the bytes that really came back, so that the zeros behind a
        // short answer are not taken for data.
        const std::span<const uint8_t> inquiry = scsi_Returned_Data(device, data.get(), INQUIRY_LENGTH);
        identity.vendor = std::string(trimmed(returned_Text(inquiry, 8, 8)));
        identity.product = std::string(trimmed(returned_Text(inquiry, 16, 16)));
        // Vendor and product as the INQUIRY data holds them (bytes 8-31), the
        // form a RAID configuration reports a SAS drive's model in.
        identity.model = returned_Text(inquiry, 8, 24);
        // The same buffer is used for the second command and is cleared first, so that bytes of
        // the INQUIRY data cannot pass for a part of the serial number page.
        memset(data.get(), 0, INQUIRY_LENGTH);
        if (scsi_Inquiry(device, data.get(), INQUIRY_LENGTH, VPD_PAGE_UNIT_SERIAL_NUMBER, true, false) ==
            STATUS_SUCCESS)
        {
            // The serial number only from a page that came back whole.
            scsiPageView page{};
            if (scsi_Vpd_Page_View(scsi_Returned_Data(device, data.get(), INQUIRY_LENGTH),
                                   VPD_PAGE_UNIT_SERIAL_NUMBER, &page) == STATUS_SUCCESS &&
                page.whole)
            {
                // The serial number follows the page's 4-byte header: a page of 12 bytes gives 8
                // characters.
                identity.serial = returned_Text(page.page, 4, page.page.size() - 4);
            }
        }
    }
    return identity;
}

// The handle of a drive: "csmi:<controller>:<port>:<phy>:<lun>".
std::string drive_Handle(uint32_t controller, const phyEntry& phy, uint32_t lun)
{
    // Controller 0, port 1, PHY 5 and LUN 0 give "csmi:0:1:5:0". Controllers stay below 8 here and
    // the other numbers come from single bytes, so the longest name has 18 characters and fits.
    char handle[CSMI_NIX_MAX_DEVICE_NAME_LENGTH] = {};
    snprintf(handle, sizeof(handle), "csmi:%u:%u:%u:%u", controller, phy.port, phy.phyIdentifier, lun);
    return handle;
}

// An entry qualifies by either hint, so handles of unknown kind are tried too. The rest are left
// on the list untouched.
bool is_CSMI_Candidate(const raidHandleToScan& entry)
{
    return (entry.raidHint & (RAID_HINT_CSMI | RAID_HINT_UNKNOWN)) != 0;
}

// The bits are tested from the highest level down, so the strongest wins when several are set:
// 300000h gives 3. With none of them the level is 1, below the 3 from which the CSMI answers are
// printed.
uint32_t scan_Verbosity(uint64_t flags)
{
    if ((flags & 0x400000) != 0)
    {
        return 4;
    }
    if ((flags & 0x200000) != 0)
    {
        return 3;
    }
    return (flags & 0x100000) != 0 ? 2 : 1;
}

// Walks the list's CSMI candidates: open, visit, take off the list when
// asked, close. visit returns whether the handle is taken over.
template <typename Visit>
void walk_Handles(raidHandleToScan** beginningOfList, Visit visit)
{
    // The entry before the current one, needed to unlink from a singly linked list. It moves on
    // when an entry stays and keeps its place when one is removed.
    raidHandleToScan* previous = nullptr;
    raidHandleToScan* entry = *beginningOfList;
    while (entry != nullptr)
    {
        if (!is_CSMI_Candidate(*entry))
        {
            previous = entry;
            entry = entry->next;
            continue;
        }
        char name[CSMI_NIX_MAX_DEVICE_NAME_LENGTH] = {};
        // Copies at most 31 characters, so the zeroed buffer always keeps a final NUL even if the
        // list's text is longer.
        memcpy(name, entry->handle, strnlen(entry->handle, sizeof(name) - 1));
        const int fd = os_Open_Node(name, O_RDWR | O_NONBLOCK);
        // A node that cannot be opened stays on the list, and the walk goes on with the next
        // entry.
        if (fd < 0)
        {
            previous = entry;
            entry = entry->next;
            continue;
        }
        const bool takeOver = visit(fd);
        // No drive made from the controller keeps its descriptor: it closes here.
        os_Close_Node(fd);
        if (takeOver)
        {
            // Must be worked out before the removal, because entry is then replaced by the one
            // that follows. If the head was removed, the caller's head pointer has to move as
            // well.
            const bool first = entry == *beginningOfList;
            entry = remove_RAID_Handle(entry, previous);
            if (first)
            {
                *beginningOfList = entry;
            }
        }
        else
        {
            previous = entry;
            entry = entry->next;
        }
    }
}
} // namespace

namespace
{
// The dump's CSMI block, for records whose attachment is filled.
void print_CSMI_Part(const tDevice* device)
{
    // Reads through the attachment pointer without testing it, so the record must already have
    // one.
    if (device->os_info.csmiDeviceData->csmiDeviceInfoValid)
    {
        print_CSMI_Device_Info(device);
    }
}
} // namespace

// Finds the PHY of a drive that is already open, in three steps. The driver is asked for the SAS
// address; failing that, the RAID sets are searched by model and serial number; failing that, each
// PHY's drive is asked who it is. A known address is matched against the PHY table without sending
// commands to the drives.
[[nodiscard]] opStatus jbod_Setup_CSMI_Info(const char* unusedHandle, tDevice* device, uint32_t controllerNumber,
                                            uint8_t hostIndex, uint8_t pathId, uint8_t targetId, uint8_t lun)
{
    (void)unusedHandle;
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    auto* info = new (std::nothrow) csmiDeviceInfo{};
    if (info == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The old attachment is deleted after the new one has been allocated, so that running out of
    // memory leaves the device as it was.
    delete device->os_info.csmiDeviceData;
    device->os_info.csmiDeviceData = info;
    set_CSMI_Info_Printer(print_CSMI_Part);
    const int fd = device->os_info.fileDescriptor;
    info->csmiDevHandle = fd;
    info->controllerNumber = controllerNumber;
    // Set before the checks below. If there is no descriptor or the controller does not answer,
    // the function returns with this partly filled attachment still on the device, whereas the
    // failures further down remove it.
    info->csmiDeviceInfoValid = true;
    if (fd == -1)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint32_t verbosity = device->verbosityLevel;
    const controllerFacts facts = ask_Controller(fd, 0, verbosity);
    if (!facts.answers)
    {
        return STATUS_NOT_SUPPORTED;
    }
    info->csmiMajorRevision = facts.csmiMajor;
    info->csmiMinorRevision = facts.csmiMinor;
    info->controllerFlags = facts.flags;
    info->hostIndex = hostIndex;
    info->pathId = pathId;
    info->targetId = targetId;
    info->lun = lun;
    info->lunCopy = lun;
    info->scsiAddressValid = true;
    info->csmiKnownDriverType = facts.driverType;
    info->securityAccess = get_CSMI_Security_Access();

    bool addressKnown = false;
    // This request gives the address directly. If it succeeds, the search through the RAID sets is
    // skipped.
    if (facts.driverType != HPCISS_DRIVER)
    {
        uint8_t address[CSMI_DEVICE_ADDRESS_BUFFER_LENGTH] = {};
        if (csmi_Get_Device_Address(fd, controllerNumber, address, hostIndex, pathId, targetId, lun, verbosity) ==
            STATUS_SUCCESS)
        {
            memcpy(info->sasAddress, address + 24, 8);
            memcpy(info->sasLUN, address + 32, 8);
            addressKnown = true;
        }
    }
    if (!addressKnown && (facts.flags & RAID_CAPABLE_FLAGS) != 0)
    {
        const raidSets sets = read_RAID_Info(fd, 0, verbosity);
        // Room for the largest set plus 192 bytes: a maximum of 16 drives gives 136 * 16 + 192 =
        // 2368 bytes. As the maximum is held to 240, the product cannot overflow.
        const uint32_t size = CSMI_RAID_DRIVE_ENTRY_LENGTH * sets.maxPerSet + 192;
        tAlignedBuffer config = make_Zeroed_Aligned_Buffer(size, 8);
        const std::string model = device->drive_info.product_identification;
        const std::string serial = device->drive_info.serialNumber;
        // The buffer is tested in the condition, so failing to get it just skips this search and
        // leaves the work to the PHY probing below.
        for (uint32_t set = 0; config && set < sets.count && !addressKnown; ++set)
        {
            if (csmi_Get_RAID_Config(fd, 0, config.get(), size, set, 0, verbosity) != STATUS_SUCCESS)
            {
                break;
            }
            const uint8_t driveCount = config[35];
            // Counts above the maximum are markers and not numbers of drives, so such a set is
            // passed over and the next one is tried.
            if (driveCount > CSMI_MAX_RAID_DRIVE_COUNT)
            {
                continue;
            }
            for (uint32_t index = 0; index < driveCount && index < sets.maxPerSet; ++index)
            {
                const raidDrive drive =
                    raid_Drive_At(config.get() + CSMI_RAID_CONFIG_FIXED_LENGTH + index * CSMI_RAID_DRIVE_ENTRY_LENGTH);
                if (!in_Use(drive, facts, config[36], false) || !same_Text(drive.model, model) ||
                    !same_Text(drive.serial, serial))
                {
                    continue;
                }
                memcpy(info->sasAddress, drive.sasAddress, 8);
                memcpy(info->sasLUN, drive.sasLun, 8);
                const bool intel = facts.driverType == 1 || facts.driverType == 2 || facts.driverType == 6 ||
                                   facts.driverType == 7;
                // For four driver types a match counts even with an address of zeros. For the
                // others a zero address could not single out a PHY, so the search goes on and may
                // end in the probing of the PHYs.
                if (intel || !all_Zero(info->sasAddress, 8))
                {
                    addressKnown = true;
                    break;
                }
            }
        }
    }
    uint8_t phyInfo[CSMI_PHY_INFO_BUFFER_LENGTH] = {};
    if (csmi_Get_Phy_Info(fd, controllerNumber, phyInfo, verbosity) != STATUS_SUCCESS)
    {
        delete device->os_info.csmiDeviceData;
        device->os_info.csmiDeviceData = nullptr;
        return STATUS_NOT_SUPPORTED;
    }
    const uint32_t phys = phyInfo[20];
    // Counts the PHYs with something attached, which is what the driver's number is compared with.
    // Empty entries do not count: if it reports 2 and they sit at indexes 4 and 6, the loop still
    // reaches both.
    uint32_t seen = 0;
    for (uint32_t index = 0; index < CSMI_MAX_PHYS && seen < phys; ++index)
    {
        const phyEntry phy = phy_At(phyInfo, index);
        if (phy.deviceType == 0)
        {
            continue;
        }
        ++seen;
        if (addressKnown)
        {
            if (memcmp(phy.sasAddress, info->sasAddress, 8) == 0)
            {
                info->portIdentifier = phy.port;
                info->phyIdentifier = phy.phyIdentifier;
                info->portProtocol = phy.protocols;
                return STATUS_SUCCESS;
            }
            continue;
        }
        // The attachment must describe this PHY before the drive is asked, because the commands
        // are routed by it. After a match the values simply stay; otherwise the next candidate
        // overwrites them.
        info->portIdentifier = phy.port;
        info->phyIdentifier = phy.phyIdentifier;
        info->portProtocol = phy.protocols;
        memcpy(info->sasAddress, phy.sasAddress, 8);
        const driveIdentity identity = identify_Behind(device, phy, false);
        const bool ata = (phy.protocols & (CSMI_PROTOCOL_SATA | CSMI_PROTOCOL_STP)) != 0;
        // For ATA the model and serial number are compared. For SCSI the vendor and product are
        // compared separately, as the open drive's record holds them in two fields, and the serial
        // number must agree as well.
        const bool match =
            identity.answered &&
            (ata ? same_Text(identity.model, device->drive_info.product_identification)
                 : same_Text(identity.vendor, device->drive_info.T10_vendor_ident) &&
                       same_Text(identity.product, device->drive_info.product_identification)) &&
            same_Text(identity.serial, device->drive_info.serialNumber);
        if (match)
        {
            return STATUS_SUCCESS;
        }
    }
    // Reached when no PHY carries the address or answers as this drive. The attachment is removed
    // so that the device does not keep the values of the last PHY tried.
    delete device->os_info.csmiDeviceData;
    device->os_info.csmiDeviceData = nullptr;
    return STATUS_NOT_SUPPORTED;
}

// Counts drives in two ways, by the RAID sets and, where their data has gaps, by the PHYs that
// answer. The larger total is reported. Handles with an answering controller come off the list;
// the others stay on it.
[[nodiscard]] opStatus get_CSMI_RAID_Device_Count(uint32_t* numberOfDevices, uint64_t flags,
                                                  raidHandleToScan** beginningOfList)
{
    // With nothing to walk this is a success, and the caller's count is left unwritten, so it
    // should be set beforehand.
    if (beginningOfList == nullptr || *beginningOfList == nullptr)
    {
        return STATUS_SUCCESS;
    }
    const uint32_t verbosity = scan_Verbosity(flags);
    uint32_t raidDrives = 0;
    uint32_t phyDrives = 0;
    walk_Handles(beginningOfList, [&](int fd) {
        bool answered = false;
        for (uint32_t controller = 0; controller < MAX_CONTROLLERS; ++controller)
        {
            const controllerFacts facts = ask_Controller(fd, controller, verbosity);
            if (!facts.answers)
            {
                continue;
            }
            answered = true;
            if ((facts.flags & RAID_CAPABLE_FLAGS) == 0)
            {
                continue;
            }
            const raidSets sets = read_RAID_Info(fd, controller, verbosity);
            // Set when a set cannot be read or a drive lacks its model, serial number or address.
            // It decides whether the PHYs of this controller are probed as well.
            bool incomplete = false;
            const uint32_t size = CSMI_RAID_DRIVE_ENTRY_LENGTH * sets.maxPerSet + 192;
            tAlignedBuffer config = make_Zeroed_Aligned_Buffer(size, 8);
            // Shifts both ends of the loop: with 3 sets the walk covers 0 to 2, or 1 to 3 where
            // numbering starts at 1.
            const uint32_t first = facts.driverType == ARCSAS_DRIVER ? 1 : 0;
            for (uint32_t set = first; config && set < sets.count + first; ++set)
            {
                // A failing request ends the walk of the sets (a driver that
                // claims billions of sets and answers none is not asked for each).
                if (csmi_Get_RAID_Config(fd, controller, config.get(), size, set, 0, verbosity) != STATUS_SUCCESS)
                {
                    incomplete = true;
                    break;
                }
                const uint32_t driveCount = config[35];
                // Both limits are needed: the drive count is what the answer claims, and maxPerSet
                // is the number of entries the buffer was sized for.
                for (uint32_t index = 0; index < driveCount && index < sets.maxPerSet; ++index)
                {
                    const uint8_t* entry =
                        config.get() + CSMI_RAID_CONFIG_FIXED_LENGTH + index * CSMI_RAID_DRIVE_ENTRY_LENGTH;
                    const raidDrive drive = raid_Drive_At(entry);
                    if (!in_Use(drive, facts, config[36], true))
                    {
                        continue;
                    }
                    ++raidDrives;
                    if (all_Zero(entry, RAID_TEXT_LENGTH) || all_Zero(entry + 48, RAID_TEXT_LENGTH) ||
                        all_Zero(drive.sasAddress, 8))
                    {
                        incomplete = true;
                    }
                }
            }
            if (!incomplete)
            {
                continue;
            }
            uint8_t phyInfo[CSMI_PHY_INFO_BUFFER_LENGTH] = {};
            if (csmi_Get_Phy_Info(fd, controller, phyInfo, verbosity) != STATUS_SUCCESS)
            {
                continue;
            }
            const uint32_t phys = phyInfo[20];
            uint32_t found = 0;
            // The walk stops once as many drives have answered as the driver reports PHYs, or at
            // the end of the table. A PHY whose drive stays silent does not use up that number.
            for (uint32_t index = 0; index < CSMI_MAX_PHYS && found < phys; ++index)
            {
                const phyEntry phy = phy_At(phyInfo, index);
                if (phy.deviceType == 0)
                {
                    continue;
                }
                tDevicePointer probe = probe_Device(fd, controller, phy, verbosity);
                if (probe && identify_Behind(probe.get(), phy, true).answered)
                {
                    ++found;
                }
            }
            // Adds up the controllers with incomplete sets alone, while raidDrives covers every
            // RAID-capable one. With 4 drives in the sets and 6 answering PHYs, the result is 6
            // and the warning is printed.
            phyDrives += found;
        }
        return answered;
    });
    if (phyDrives > raidDrives)
    {
        printf("WARNING: Possible duplicate devices found due to incomplete RAID config response from CSMI driver\n");
    }
    if (numberOfDevices != nullptr)
    {
        *numberOfDevices = std::max(raidDrives, phyDrives);
    }
    return STATUS_SUCCESS;
}

// Fills the caller's array with one record for each drive found, first by matching the RAID set
// entries to PHYs and then, if a drive remained in doubt, by adding the unused PHYs. Each record
// is opened by its handle name and not through the descriptor being walked.
[[nodiscard]] opStatus get_CSMI_RAID_Device_List(tDevice* ptrToDeviceList, uint32_t sizeInBytes,
                                                 tVersionBlock versionBlock, uint64_t flags,
                                                 raidHandleToScan** beginningOfList)
{
    if (const auto refusal = check_RAID_List_Arguments(ptrToDeviceList, sizeInBytes, versionBlock, beginningOfList))
    {
        return *refusal;
    }
    const uint32_t verbosity = scan_Verbosity(flags);
    // Whole records that fit in the array; a remainder is ignored. The loops test it before each
    // call of make_Device, which does not check it itself.
    const uint32_t capacity = sizeInBytes / sizeof(tDevice);
    uint32_t made = 0;
    uint32_t failed = 0;
    const auto make_Device = [&](const std::string& handle, uint32_t deviceVerbosity) {
        // The slot is used up even if opening the drive fails, so made counts attempts and failed
        // tells how many of them did not work.
        tDevice& record = ptrToDeviceList[made++];
        memset(&record, 0, sizeof(tDevice));
        record.versionBlock = versionBlock;
        record.deviceFlags = flags;
        record.verbosityLevel = deviceVerbosity;
        // After the memset the descriptor would be 0, which is a valid one, so it is set to -1 for
        // not open.
        record.os_info.fileDescriptor = -1;
        if (get_CSMI_RAID_Device(handle.c_str(), &record) != STATUS_SUCCESS)
        {
            ++failed;
        }
    };
    walk_Handles(beginningOfList, [&](int fd) {
        for (uint32_t controller = 0; controller < MAX_CONTROLLERS && made < capacity; ++controller)
        {
            const controllerFacts facts = ask_Controller(fd, controller, verbosity);
            if (!facts.answers)
            {
                continue;
            }
            if (get_CSMI_Security_Access() == 0)
            {
                printf("CSMI Security access set to none! Won't be able to properly communicate with the "
                       "device(s)!\n");
            }
            if (facts.driverType == ARCSAS_DRIVER || (facts.flags & RAID_CAPABLE_FLAGS) == 0)
            {
                continue;
            }
            const raidSets sets = read_RAID_Info(fd, controller, verbosity);
            uint8_t phyInfo[CSMI_PHY_INFO_BUFFER_LENGTH] = {};
            const bool havePhys = csmi_Get_Phy_Info(fd, controller, phyInfo, verbosity) == STATUS_SUCCESS;
            const uint32_t phys = havePhys ? phyInfo[20] : 0;
            // Marks the PHYs already turned into a device, by table index and per controller, so
            // that neither a second RAID entry nor the PHY pass lists the same one again.
            bool used[CSMI_MAX_PHYS] = {};
            bool phyPass = false;
            const uint32_t size = CSMI_RAID_DRIVE_ENTRY_LENGTH * sets.maxPerSet + 192;
            tAlignedBuffer config = make_Zeroed_Aligned_Buffer(size, 8);
            for (uint32_t set = 0; config && set < sets.count && made < capacity; ++set)
            {
                if (csmi_Get_RAID_Config(fd, controller, config.get(), size, set, 0, verbosity) != STATUS_SUCCESS)
                {
                    break;   // a failing request ends the walk of the sets
                }
                const uint32_t driveCount = config[35];
                for (uint32_t index = 0; index < driveCount && index < sets.maxPerSet && made < capacity; ++index)
                {
                    const raidDrive drive = raid_Drive_At(config.get() + CSMI_RAID_CONFIG_FIXED_LENGTH +
                                                          index * CSMI_RAID_DRIVE_ENTRY_LENGTH);
                    // Without a PHY table there is nothing to match a drive to, so none of this
                    // controller's drives is listed.
                    if (!in_Use(drive, facts, config[36], true) || phys == 0)
                    {
                        continue;
                    }
                    uint32_t seen = 0;
                    for (uint32_t entry = 0; entry < CSMI_MAX_PHYS && seen < phys; ++entry)
                    {
                        const phyEntry phy = phy_At(phyInfo, entry);
                        if (phy.deviceType == 0)
                        {
                            continue;
                        }
                        ++seen;
                        if (used[entry])
                        {
                            continue;
                        }
                        const bool driveAddress = !all_Zero(drive.sasAddress, 8);
                        const bool phyAddress = !all_Zero(phy.sasAddress, 8);
                        // Two equal addresses count when both are present. Otherwise a drive and a
                        // PHY that both report zeros would match.
                        if (driveAddress && phyAddress && memcmp(drive.sasAddress, phy.sasAddress, 8) == 0)
                        {
                            // An expander is not a drive. Its PHY is passed over and the search
                            // for this drive goes on.
                            if (phy.deviceType != CSMI_END_DEVICE)
                            {
                                continue;
                            }
                            uint32_t lun = 0;
                            // The driver is asked for the LUN when the SAS LUN is not all zero. If
                            // that request fails, LUN 0 is used.
                            if (!all_Zero(drive.sasLun, 8))
                            {
                                uint8_t address[CSMI_SCSI_ADDRESS_BUFFER_LENGTH] = {};
                                if (csmi_Get_SCSI_Address(fd, controller, address, drive.sasAddress, drive.sasLun,
                                                          verbosity) == STATUS_SUCCESS)
                                {
                                    lun = address[39];
                                }
                            }
                            used[entry] = true;
                            make_Device(drive_Handle(controller, phy, lun), verbosity);
                            break;
                        }
                        // With an address missing on either side, the drive behind the PHY is
                        // asked instead. The configuration must give both model and serial number,
                        // since the match needs the two of them.
                        if ((!driveAddress || !phyAddress) && !trimmed(drive.model).empty() &&
                            !trimmed(drive.serial).empty())
                        {
                            tDevicePointer probe = probe_Device(fd, controller, phy, verbosity);
                            if (!probe)
                            {
                                // Without memory for a probe the whole visit ends. Devices made so
                                // far are kept, and the handle still comes off the list.
                                return true;
                            }
                            const driveIdentity identity = identify_Behind(probe.get(), phy, true);
                            if (identity.answered && same_Text(identity.model, drive.model) &&
                                same_Text(identity.serial, drive.serial))
                            {
                                used[entry] = true;
                                make_Device(drive_Handle(controller, phy, 0), verbosity);
                                break;
                            }
                            continue;
                        }
                        // One differing address is enough to ask for the PHY pass, even if a later
                        // PHY matches this drive. If it is found at the third PHY, the first two
                        // have already set the flag, and the used marks then keep the third from
                        // being listed twice.
                        if ((driveAddress && phyAddress) || trimmed(drive.serial).empty())
                        {
                            phyPass = true;
                        }
                    }
                }
            }
            if (phyPass)
            {
                uint32_t seen = 0;
                // Makes a device of every attached PHY not yet used, as long as there is room,
                // without comparing it with the RAID sets. The LUN is taken as 0.
                for (uint32_t entry = 0; entry < CSMI_MAX_PHYS && seen < phys && made < capacity; ++entry)
                {
                    const phyEntry phy = phy_At(phyInfo, entry);
                    if (phy.deviceType == 0)
                    {
                        continue;
                    }
                    ++seen;
                    if (!used[entry])
                    {
                        used[entry] = true;
                        make_Device(drive_Handle(controller, phy, 0), 4);
                    }
                }
            }
        }
        // Taken off the list once its controllers were tried, answering or not.
        return true;
    });
    // Also true when nothing was found, as both are then 0, so an empty result is a failure and
    // not an empty success. If some of the records opened and others did not, the warning below is
    // returned instead.
    if (made == failed)
    {
        return STATUS_FAILURE;
    }
    return failed != 0 ? STATUS_WARNING_NOT_ALL_DEVICES_ENUMERATED : STATUS_SUCCESS;
}

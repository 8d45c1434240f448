/*
 * Answers RAID controller ioctls from memory, so that host code can run against simulated drives
 * without hardware. Each answer_Ioctl records the request it takes, applies the overrides a test
 * has set, and then either copies a prepared answer or hands the command to a SimDrive found by
 * its address. The CSMI side decodes raw buffers by byte offset and turns SSP and STP frames into
 * SCSI or ATA exchanges; the CISS side works through the command structures. Drives and overrides
 * are public state, set up before the request they are meant to affect.
 */
#include "sim_raid_controllers.h"

#include "ata_identify.h"
#include "ciss_helper.h"
#include "csmi_passthrough.h"
#include "sat_translation.h"

#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>

namespace sim
{
namespace
{
// Offset of the first byte after the ioctl header. Offsets in the CSMI code count from the start
// of the whole buffer, header included, while header.Length counts the bytes after it.
constexpr uint32_t BODY = CSMI_HEADER_LENGTH;

// Goes through memcpy because the fields sit at arbitrary byte offsets, where a cast pointer could
// be misaligned. The value is taken in host byte order.
uint32_t get_U32(const uint8_t* b, size_t offset)
{
    uint32_t value = 0;
    memcpy(&value, b + offset, sizeof(value));
    return value;
}

void put_U32(uint8_t* b, size_t offset, uint32_t value)
{
    memcpy(b + offset, &value, sizeof(value));
}

// Writers of an answer image that begins at buffer offset 20.
struct Image
{
    // Holds the body without the header, so it can go straight into answers or raidConfigs. It
    // starts zeroed, and a field that is not written reads as zero.
    Bytes bytes;
    explicit Image(size_t bufferLength) : bytes(bufferLength - BODY, 0) {}
    // Turns a whole-buffer offset into an index in bytes: with the body at 20, offset 182 is
    // bytes[162]. Nothing is checked here, so the caller keeps the offset and the field's length
    // inside the image.
    uint8_t* at(size_t bufferOffset) { return bytes.data() + bufferOffset - BODY; }
    void u8(size_t offset, uint8_t value) { *at(offset) = value; }
    void u16(size_t offset, uint16_t value) { memcpy(at(offset), &value, sizeof(value)); }
    void u32(size_t offset, uint32_t value) { memcpy(at(offset), &value, sizeof(value)); }
    void u64(size_t offset, uint64_t value) { memcpy(at(offset), &value, sizeof(value)); }
    // Copies no terminator. The text ends at the zero fill, provided it is shorter than its field;
    // a longer one would run into the next field.
    void text(size_t offset, const std::string& value) { memcpy(at(offset), value.data(), value.size()); }
    void bytes8(size_t offset, const Bytes& value) { memcpy(at(offset), value.data(), 8); }
};

// The commands whose registers are 48-bit (the drive's EXTEND).
bool is_Extended_Command(uint8_t command)
{
    static const std::set<uint8_t> extended = {0x24, 0x25, 0x27, 0x29, 0x2F, 0x34, 0x35, 0x37, 0x39, 0x3D,
                                               0x3F, 0x42, 0x47, 0x57, 0x60, 0x61, 0x63, 0x64, 0x65};
    return extended.count(command) != 0;
}

void put_Fixed_Sense(Bytes& sense, uint8_t key, uint8_t asc, uint8_t ascq)
{
    // Fixed-format sense of 18 bytes. Byte 7 counts the bytes that follow it, so 8 + 10 = 18, and
    // the two have to change together.
    sense.assign(18, 0);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
    sense[13] = ascq;
}

// Writes one SAS identify record at offset. A PHY entry holds two of them, the PHY's own at its
// start and the attached device's 36 bytes in, so both go through here. The address must have 8
// bytes.
void identify_Record(Image& image, size_t offset, uint8_t deviceType, uint8_t initiator, uint8_t target,
                     const Bytes& sasAddress, uint8_t phy, uint8_t signalClass)
{
    image.u8(offset, deviceType);
    image.u8(offset + 2, initiator);
    image.u8(offset + 3, target);
    image.bytes8(offset + 12, sasAddress);
    image.u8(offset + 20, phy);
    image.u8(offset + 21, signalClass);
}
} // namespace

// Takes ownership of the spec and completes its images before the drive is built from it. The
// returned reference stays valid when targets grows, because the drive lives on the heap and the
// vector moves just the pointer.
SimDrive& FakeCsmiDriver::add_Target(SimDriveSpec spec, const Bytes& sasAddress)
{
    complete_Images(spec);
    targets.push_back(Target{sasAddress, std::make_unique<SimDrive>(std::move(spec))});
    return *targets.back().drive;
}

// Compares as many bytes as the stored address has, so the argument must point to at least that
// many. With duplicate addresses the target added first wins; null means that no drive has the
// address.
SimDrive* FakeCsmiDriver::target_At(const uint8_t* sasAddress)
{
    for (Target& target : targets)
    {
        if (std::equal(target.sasAddress.begin(), target.sasAddress.end(), sasAddress))
        {
            return target.drive.get();
        }
    }
    return nullptr;
}

// Returns false, with result untouched, for a request that is not CSMI. True means the request was
// handled here, and *result then holds 0, or -1 with errno set.
bool FakeCsmiDriver::answer_Ioctl(unsigned long request, void* argument, int* result)
{
    // The upper half of the code marks the CSMI family: 0xCC770001 >> 16 is 0xCC77.
    if ((request >> 16) != 0xCC77)
    {
        return false;
    }
    const uint32_t code = static_cast<uint32_t>(request);
    auto* buffer = static_cast<uint8_t*>(argument);
    IOCTL_HEADER header{};
    memcpy(&header, buffer, sizeof(header));
    const uint32_t length = header.Length + BODY;
    // Recorded before anything is written to the buffer, so a test sees the request as it was
    // sent, including one that is then refused with an errno.
    requests.push_back(Request{code, header, Bytes(buffer, buffer + length)});
    if (const auto error = ioctlErrors.find(code); error != ioctlErrors.end())
    {
        errno = error->second;
        *result = -1;
        return true;
    }
    *result = 0;
    const auto returned = returnCodes.find(code);
    // A return code set by the test does not stop the request: data is still copied and
    // pass-through still reaches the drive. An unknown controller number or SCSI emulation
    // replaces it below.
    header.ReturnCode = returned != returnCodes.end() ? returned->second : CSMI_SAS_STATUS_SUCCESS;
    if (header.IOControllerNumber >= controllerCount)
    {
        header.ReturnCode = 3;   // no such controller
    }
    else if (code == CC_CSMI_SAS_SSP_PASSTHRU)
    {
        ssp(buffer, length);
    }
    else if (code == CC_CSMI_SAS_STP_PASSTHRU)
    {
        if (emulatesScsi)
        {
            header.ReturnCode = CSMI_SAS_SCSI_EMULATION;
        }
        else
        {
            stp(buffer, length);
        }
    }
    else
    {
        const Bytes* answer = nullptr;
        if (code == CC_CSMI_SAS_GET_RAID_CONFIG)
        {
            // The body of this request starts with the set index, which selects the image. For an
            // index without one the body is left as the caller sent it.
            const auto found = raidConfigs.find(get_U32(buffer, 20));
            answer = found != raidConfigs.end() ? &found->second : nullptr;
        }
        else if (const auto found = answers.find(code); found != answers.end())
        {
            answer = &found->second;
        }
        if (answer != nullptr)
        {
            // The shorter of image and caller's body decides, so a small buffer gets a truncated
            // answer with no error raised here.
            memcpy(buffer + BODY, answer->data(), std::min<size_t>(answer->size(), header.Length));
        }
    }
    memcpy(buffer, &header, sizeof(header));
    return true;
}

// Carries one SSP command to the drive at the address in the buffer. The CDB is refused, unpacked
// into ATA registers or passed on as SCSI; all three ways end in the same transferred count and
// sense, which the tail writes back.
void FakeCsmiDriver::ssp(uint8_t* buffer, uint32_t length)
{
    SimDrive* drive = target_At(buffer + 24);
    if (drive == nullptr)
    {
        IOCTL_HEADER header{};
        memcpy(&header, buffer, sizeof(header));
        header.ReturnCode = 2008;   // connection failed
        memcpy(buffer, &header, sizeof(header));
        return;
    }
    Bytes cdb(buffer + 44, buffer + 44 + std::min<uint8_t>(buffer[40], 16));
    // The additional CDB length counts 4-byte units: 16 bytes in the main field plus a count of 4
    // make a 32-byte CDB.
    cdb.insert(cdb.end(), buffer + 64, buffer + 64 + buffer[41] * 4);
    const uint32_t flags = get_U32(buffer, 60);
    // Limits the transfer to the room behind the fixed part, so the drive cannot write past the
    // caller's buffer when the request asks for more.
    const uint32_t dataLength = std::min(get_U32(buffer, 88), length - CSMI_SSP_FIXED_LENGTH);
    uint8_t* data = buffer + CSMI_SSP_FIXED_LENGTH;
    Bytes sense;
    uint32_t transferred = 0;
    // Refused before the drive is involved, with ILLEGAL REQUEST and invalid operation code, so
    // nothing is transferred. Without the flag these CDBs reach the drive's SCSI side.
    if (refusesSatCdb && (cdb[0] == 0xA1 || cdb[0] == 0x85))
    {
        put_Fixed_Sense(sense, 0x05, 0x20, 0x00);
    }
    else if (cdb[0] == 0xE0 && cdb.size() == 16)
    {
        // The legacy CDB: the registers to the drive, errors back as sense.
        AtaExchange ata;
        ata.command = cdb[2];
        ata.featureExt = cdb[3];
        ata.feature = cdb[4];
        ata.countExt = cdb[5];
        ata.count = cdb[6];
        ata.lbaHiExt = cdb[7];
        ata.lbaMidExt = cdb[8];
        ata.lbaLoExt = cdb[9];
        ata.lbaHi = cdb[10];
        ata.lbaMid = cdb[11];
        ata.lbaLo = cdb[12];
        ata.device = cdb[13];
        ata.extend = is_Extended_Command(ata.command);
        ata.dataIn = (flags & 0x01) != 0;
        ata.data = data;
        ata.dataLength = dataLength;
        drive->execute_Ata(ata);
        transferred = ata.transferred;
        // Bit 0 of the ATA status is ERR. It becomes ABORTED COMMAND sense, and the output
        // registers themselves are not returned on this path.
        if ((ata.status & 0x01) != 0)
        {
            put_Fixed_Sense(sense, 0x0B, 0x00, 0x00);
        }
    }
    else
    {
        ScsiExchange exchange;
        exchange.cdb = std::span<const uint8_t>(cdb.data(), cdb.size());
        // Bit 0 means a read and bit 1 a write; with both set the read wins.
        exchange.sgDirection = (flags & 0x01) != 0 ? SG_DXFER_FROM_DEV
                                                   : ((flags & 0x02) != 0 ? SG_DXFER_TO_DEV : SG_DXFER_NONE);
        exchange.data = data;
        exchange.dataLength = dataLength;
        drive->execute_Scsi(exchange);
        transferred = exchange.transferred;
        sense = exchange.sense;
    }
    put_U32(buffer, 356, reportedDataBytes.value_or(transferred));
    // A response set by the test replaces the drive's sense even when the command succeeded. If
    // the chosen answer is empty, the presence bit and the length bytes are left as they came in.
    const Bytes& answer = response.has_value() ? *response : sense;
    if (!answer.empty())
    {
        // The claimed length may differ from what is copied, so a test can announce more or less
        // than is there. It is stored high byte first: 18 bytes of sense give 0x00, 0x12.
        const uint16_t claimed = responseLength.value_or(static_cast<uint16_t>(answer.size()));
        buffer[96] |= 0x02;
        buffer[98] = static_cast<uint8_t>(claimed >> 8);
        buffer[99] = static_cast<uint8_t>(claimed);
        // At most 256 bytes, which end at 100 + 256 = 356, exactly where the data count written
        // above begins.
        memcpy(buffer + 100, answer.data(), std::min<size_t>(answer.size(), 256));
    }
}

// Carries one STP command: the registers come from the host-to-device FIS at offset 36, the drive
// runs them, and its output registers go back as a status FIS at offset 68.
void FakeCsmiDriver::stp(uint8_t* buffer, uint32_t length)
{
    SimDrive* drive = target_At(buffer + 24);
    if (drive == nullptr)
    {
        IOCTL_HEADER header{};
        memcpy(&header, buffer, sizeof(header));
        header.ReturnCode = 2009;   // no SATA device
        memcpy(buffer, &header, sizeof(header));
        return;
    }
    const uint8_t* fis = buffer + 36;
    AtaExchange ata;
    ata.command = fis[2];
    ata.feature = fis[3];
    ata.lbaLo = fis[4];
    ata.lbaMid = fis[5];
    ata.lbaHi = fis[6];
    ata.device = fis[7];
    ata.lbaLoExt = fis[8];
    ata.lbaMidExt = fis[9];
    ata.lbaHiExt = fis[10];
    ata.featureExt = fis[11];
    ata.count = fis[12];
    ata.countExt = fis[13];
    ata.extend = is_Extended_Command(ata.command);
    const uint32_t flags = get_U32(buffer, 56);
    ata.dataIn = (flags & 0x01) != 0;
    ata.data = buffer + CSMI_STP_FIXED_LENGTH;
    ata.dataLength = std::min(get_U32(buffer, 60), length - CSMI_STP_FIXED_LENGTH);
    drive->execute_Ata(ata);
    uint8_t* status = buffer + 68;
    // The drive has already run, so data has moved and its state has changed; the prepared FIS
    // replaces just the registers reported back.
    if (statusFis.has_value())
    {
        memcpy(status, statusFis->data(), statusFis->size());
        put_U32(buffer, 152, reportedDataBytes.value_or(ata.transferred));
        return;
    }
    // Bytes that hold no register of this FIS type: distinct, so a register
    // read from one of them shows.
    for (const size_t unused : {1, 11, 14, 16, 17, 18, 19})
    {
        // The marker carries the byte's own index: byte 11 becomes 0xCB and byte 16 becomes 0xD0.
        status[unused] = static_cast<uint8_t>(0xC0 + unused);
    }
    // Of bytes 2 and 15, one gets the ending status and the other this marker. Type 5Fh has the
    // status in byte 15 and 0xDF in byte 2; other types have them the other way round. A reader
    // using the wrong position gets 0xDF.
    status[statusFisType == 0x5F ? 2 : 15] = 0xDF;
    status[0] = statusFisType;
    status[statusFisType == 0x5F ? 15 : 2] = ata.status;
    status[3] = ata.error;
    status[4] = ata.outLbaLo;
    status[5] = ata.outLbaMid;
    status[6] = ata.outLbaHi;
    status[7] = ata.outDevice;
    status[8] = ata.outLbaLoExt;
    status[9] = ata.outLbaMidExt;
    status[10] = ata.outLbaHiExt;
    status[12] = ata.outCount;
    status[13] = ata.outCountExt;
    put_U32(buffer, 152, reportedDataBytes.value_or(ata.transferred));
}

void attach_Csmi_Drive(tDevice& device, int controllerNode, const Bytes& sasAddress, uint8_t protocols,
                       eDriveType type)
{
    device.os_info.minimumAlignment = 8;
    device.drive_info.driveType = type;
    device.drive_info.interfaceType = RAID_INTERFACE;
    device.issue_io = send_CSMI_IO;
    // The attachment is allocated here and the pointer in the record is overwritten, so the record
    // should not already hold one.
    auto* info = new csmiDeviceInfo{};
    info->csmiDevHandle = controllerNode;
    info->csmiDeviceInfoValid = true;
    info->portProtocol = protocols;
    memcpy(info->sasAddress, sasAddress.data(), 8);
    device.os_info.csmiDeviceData = info;
    // Takes no device, so this setting is not tied to the record being attached.
    set_SAT_Drive_Identification(fill_In_ATA_Drive_Info);
}

// Builds the answer images field by field at whole-buffer offsets, files them under their control
// codes, and then adds the two drives the images describe.
std::unique_ptr<FakeCsmiDriver> fixture_Csmi_Controller()
{
    auto driver = std::make_unique<FakeCsmiDriver>();

    Image info(CSMI_DRIVER_INFO_BUFFER_LENGTH);
    info.text(20, "rcraid");
    info.text(101, "Fixture RAID driver");
    info.u16(182, 8);
    info.u16(184, 1);
    info.u16(186, 0);
    info.u16(188, 1042);
    info.u16(190, 0);
    info.u16(192, 89);
    driver->answers[CC_CSMI_SAS_GET_DRIVER_INFO] = info.bytes;

    Image config(CSMI_CNTLR_CONFIG_BUFFER_LENGTH);
    config.u32(20, 0x0000E000);
    config.u32(24, 0xF7D00000);
    config.u32(28, 0x00000001);
    config.u32(32, 0x12341022);
    config.u16(36, 3);
    config.u8(38, 5);
    config.u8(39, 3);
    config.u8(40, 2);
    config.u8(41, 0);
    config.u8(42, 1);
    config.text(72, "CTRLSER0001");
    config.u16(154, 1);
    config.u16(156, 2);
    config.u16(158, 3);
    config.u16(160, 4);
    config.u16(162, 5);
    config.u16(164, 6);
    config.u16(166, 7);
    config.u16(168, 8);
    config.u32(172, 0x0A);
    driver->answers[CC_CSMI_SAS_GET_CNTLR_CONFIG] = config.bytes;

    Image status(CSMI_CNTLR_STATUS_BUFFER_LENGTH);
    status.u32(20, 1);
    driver->answers[CC_CSMI_SAS_GET_CNTLR_STATUS] = status.bytes;

    Image raid(CSMI_RAID_INFO_BUFFER_LENGTH);
    raid.u32(20, 1);
    raid.u32(24, 8);
    raid.u32(28, 4);
    raid.u8(32, 3);
    raid.u64(40, 2048);
    raid.u64(48, 0x100000000ULL);
    raid.u32(56, 8);
    raid.u32(60, 1);
    raid.u32(72, 5);
    driver->answers[CC_CSMI_SAS_GET_RAID_INFO] = raid.bytes;

    // One RAID 1 set of the SAS drive and the SATA drive, room for 8 drives.
    Image set(CSMI_RAID_CONFIG_FIXED_LENGTH + 8 * CSMI_RAID_DRIVE_ENTRY_LENGTH);
    set.u32(20, 0);
    set.u32(24, 953869);
    set.u32(28, 64);
    set.u8(32, 2);
    set.u8(33, 0);
    set.u8(35, 2);
    set.u8(36, 0);
    set.u32(52, 5);
    struct member
    {
        const char* model;
        const char* firmware;
        const char* serial;
        const Bytes* address;
        uint8_t type;
    };
    const member members[] = {{"KORVANE ZQ4000NE0001", "K001", "SASTEST01", &FIXTURE_SAS_DRIVE_ADDRESS, 1},
                              {"ZQ4000VN006-3CW101", "SC60", "ZA1TEST01", &FIXTURE_SATA_DRIVE_ADDRESS, 3}};
    for (uint32_t index = 0; index < 2; ++index)
    {
        // Entries follow the fixed part back to back. Inside one, the firmware at +40 has 8 bytes
        // before the serial at +48, so "K001" leaves four zero bytes behind it.
        const size_t entry = CSMI_RAID_CONFIG_FIXED_LENGTH + index * CSMI_RAID_DRIVE_ENTRY_LENGTH;
        set.text(entry, members[index].model);
        set.text(entry + 40, members[index].firmware);
        set.text(entry + 48, members[index].serial);
        set.bytes8(entry + 88, *members[index].address);
        set.u8(entry + 104, 0);
        set.u8(entry + 105, 1);
        set.u16(entry + 106, 512);
        set.u8(entry + 108, members[index].type);
        set.u32(entry + 124, index);
        set.u64(entry + 128, 7814037168ULL);
    }
    driver->raidConfigs[0] = set.bytes;

    Image phys(CSMI_PHY_INFO_WORKING_LENGTH);
    phys.u8(20, 4);
    const Bytes controllerAddress = {0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56, 0x00};
    const Bytes expanderAddress = {0x50, 0x00, 0xC5, 0x00, 0x12, 0x34, 0x56, 0x03};
    // Writes what the four PHYs have in common, including the controller's own identify record.
    // Byte 29 and the attached device at +36 differ by PHY and follow after the loop.
    for (uint8_t phy = 0; phy < 4; ++phy)
    {
        const size_t entry = CSMI_PHY_ENTRY_OFFSET + phy * CSMI_PHY_ENTRY_LENGTH;
        identify_Record(phys, entry, 0x10, 0x0D, 0x00, controllerAddress, phy, 1);
        phys.u8(entry + 28, phy);
        phys.u8(entry + 30, 0x08);
        phys.u8(entry + 31, 0x0B);
        phys.u8(entry + 32, phy);
        phys.u8(entry + 33, 3);
    }
    phys.u8(CSMI_PHY_ENTRY_OFFSET + 29, 0x0B);
    identify_Record(phys, CSMI_PHY_ENTRY_OFFSET + 36, 0x10, 0x00, 0x08, FIXTURE_SAS_DRIVE_ADDRESS, 0, 1);
    // From here the entries are addressed with literal steps of 64, which must equal
    // CSMI_PHY_ENTRY_LENGTH, or these fields land in the wrong entry.
    phys.u8(CSMI_PHY_ENTRY_OFFSET + 64 + 29, 0x19);
    identify_Record(phys, CSMI_PHY_ENTRY_OFFSET + 64 + 36, 0x10, 0x00, 0x05, FIXTURE_SATA_DRIVE_ADDRESS, 0, 1);
    phys.u8(CSMI_PHY_ENTRY_OFFSET + 128 + 29, 0x0A);
    // The expander is listed as attached, but no target is added for its address.
    identify_Record(phys, CSMI_PHY_ENTRY_OFFSET + 128 + 36, 0x20, 0x00, 0x02, expanderAddress, 4, 3);
    // The fourth PHY gets no attached record, so its device type and address stay zero: this is
    // the empty one.
    phys.u8(CSMI_PHY_ENTRY_OFFSET + 192 + 29, 0x01);
    phys.u8(CSMI_PHY_ENTRY_OFFSET + 192 + 34, 0x01);
    driver->answers[CC_CSMI_SAS_GET_PHY_INFO] = phys.bytes;

    Image connectors(CSMI_CONNECTOR_INFO_BUFFER_LENGTH);
    connectors.u32(20, 0xF0000);
    connectors.text(24, "Port 0-3");
    connectors.u8(40, 0x02);
    // The second connector lies 36 bytes after the first: 20, 24 and 40 become 56, 60 and 76.
    connectors.u32(56, 0x02);
    connectors.text(60, "Ext 0");
    connectors.u8(76, 0x04);
    driver->answers[CC_CSMI_SAS_GET_CONNECTOR_INFO] = connectors.bytes;

    // Addresses, serials and firmware must match the RAID set and PHY table above, since a caller
    // takes an address from those answers and sends pass-through to it.
    driver->add_Target(sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001"), FIXTURE_SAS_DRIVE_ADDRESS);
    driver->add_Target(sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"), FIXTURE_SATA_DRIVE_ADDRESS);
    return driver;
}

SimDrive& FakeCissController::add_Drive(SimDriveSpec spec)
{
    complete_Images(spec);
    drives.push_back(std::make_unique<SimDrive>(std::move(spec)));
    // Taken after the push, so the first drive gets 1. The 0x40 in byte 3 keeps the address from
    // being all zero, which means the controller itself. One byte of index gives 256 distinct
    // addresses.
    const auto index = static_cast<uint8_t>(drives.size());
    lunAddresses.push_back(Bytes{index, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00});
    return *drives.back();
}

// Handles the PCI query and both pass-through forms. A pass-through that fails still returns true
// with *result 0; its outcome is in commandStatus, scsiStatus and the sense fields.
bool FakeCissController::answer_Ioctl(unsigned long request, void* argument, int* result)
{
    *result = 0;
    if (request == CCISS_GETPCIINFO_REQUEST)
    {
        if (!answersPciInfo)
        {
            errno = ENOTTY;
            *result = -1;
        }
        return true;
    }
    if (request != CCISS_PASSTHRU_REQUEST && request != CCISS_BIG_PASSTHRU_REQUEST)
    {
        return false;
    }
    // Both requests share their first 76 bytes.
    auto* command = static_cast<cissIoctlCommand*>(argument);
    uint8_t* data = command->buffer;
    uint32_t dataLength = command->bufferSize;
    const bool big = request == CCISS_BIG_PASSTHRU_REQUEST;
    // Buffer and size are read again through the big structure, because the shared layout ends
    // before them.
    if (big)
    {
        auto* bigCommand = static_cast<cissBigIoctlCommand*>(argument);
        data = bigCommand->buffer;
        dataLength = bigCommand->bufferSize;
    }
    const Bytes lun(command->lunInfo, command->lunInfo + 8);
    const Bytes cdb(command->cdb, command->cdb + command->cdbLength);
    // Recorded ahead of the forced status and address checks, so requests that never reach a drive
    // are listed too.
    requests.push_back(Request{lun, cdb, command->typeAttributeDirection, command->timeout, dataLength, big});
    command->commandStatus = CISS_CMD_SUCCESS;
    command->scsiStatus = 0;
    command->senseLength = 0;
    // Zero or above forces the outcome, for controller commands as well, and no drive runs; -1
    // turns this off.
    if (forcedCommandStatus >= 0)
    {
        command->commandStatus = static_cast<uint16_t>(forcedCommandStatus);
        command->scsiStatus = forcedScsiStatus;
        return true;
    }
    if (std::all_of(lun.begin(), lun.end(), [](uint8_t b) { return b == 0; }))
    {
        // The controller itself: REPORT PHYSICAL LUNS.
        if (cdb.empty() || cdb[0] != CISS_REPORT_PHYSICAL_LUNS || data == nullptr)
        {
            command->commandStatus = CISS_CMD_INVALID;
            return true;
        }
        Bytes list(8, 0);
        // Length in bytes of the addresses, without the 8-byte header, stored high byte first: two
        // drives give 16, or 00 00 00 10. A claimed length changes the header alone, not the
        // addresses that follow.
        const uint32_t listLength = claimedListLength.value_or(static_cast<uint32_t>(lunAddresses.size() * 8));
        list[0] = static_cast<uint8_t>(listLength >> 24);
        list[1] = static_cast<uint8_t>(listLength >> 16);
        list[2] = static_cast<uint8_t>(listLength >> 8);
        list[3] = static_cast<uint8_t>(listLength);
        list[4] = listFormat;
        for (const Bytes& address : lunAddresses)
        {
            list.insert(list.end(), address.begin(), address.end());
        }
        // A short buffer receives the beginning of the list, while the header still states the
        // full length and the status stays success. Callers can use that to learn the size they
        // need.
        memcpy(data, list.data(), std::min<size_t>(list.size(), dataLength));
        return true;
    }
    const auto found = std::find(lunAddresses.begin(), lunAddresses.end(), lun);
    if (found == lunAddresses.end())
    {
        command->commandStatus = CISS_CMD_CONNECTION_LOST;
        return true;
    }
    // An address and its drive share the same position in the two vectors, so both must be changed
    // together.
    SimDrive& drive = *drives[static_cast<size_t>(found - lunAddresses.begin())];
    ScsiExchange exchange;
    exchange.cdb = std::span<const uint8_t>(cdb.data(), cdb.size());
    // The top two bits hold the direction: 0x80 reads from the drive, 0x40 writes to it, and other
    // combinations move no data.
    const uint8_t direction = command->typeAttributeDirection & 0xC0;
    exchange.sgDirection = direction == 0x80 ? SG_DXFER_FROM_DEV : (direction == 0x40 ? SG_DXFER_TO_DEV : SG_DXFER_NONE);
    exchange.data = data;
    exchange.dataLength = dataLength;
    // The command gives seconds and the exchange takes milliseconds: 15 becomes 15000.
    exchange.timeoutMs = command->timeout * 1000U;
    drive.execute_Scsi(exchange);
    // The order sets the precedence: a transport failure hides a timeout, which hides sense data,
    // which hides a short transfer. One command reports one of them.
    if (exchange.ioctlError != 0 || exchange.hostStatus != 0)
    {
        command->commandStatus = CISS_CMD_HARDWARE_ERR;
    }
    else if (exchange.timedOut)
    {
        command->commandStatus = CISS_CMD_TIMEOUT;
    }
    else if (!exchange.sense.empty() || exchange.status != 0)
    {
        command->commandStatus = CISS_CMD_TARGET_STATUS;
        // Sense that arrives with status 0 is reported as CHECK CONDITION (0x02), so that the
        // caller has a reason to look at it.
        command->scsiStatus = exchange.status != 0 ? exchange.status : 0x02;
        const size_t length = std::min<size_t>(exchange.sense.size(), CISS_SENSE_INFO_LENGTH);
        memcpy(command->senseInfo, exchange.sense.data(), length);
        command->senseLength = static_cast<uint8_t>(length);
    }
    else if (exchange.transferred < dataLength && direction == 0x80)
    {
        command->commandStatus = CISS_CMD_DATA_UNDERRUN;
        command->residualCount = dataLength - exchange.transferred;
    }
    return true;
}

// Starts from a SAS drive spec and overrides the device type and adapter identity; whatever else
// sas_Drive fills in is kept.
SimDriveSpec ciss_Controller_Spec()
{
    SimDriveSpec spec = sas_Drive("ZQRAID", "RC4400", "CTRL0001", "7.00");
    spec.scsiDeviceType = 0x0C;
    spec.adapter.vendorId = 0x103C;
    spec.adapter.productId = 0x3239;
    spec.adapter.driver = "hpsa";
    return spec;
}
} // namespace sim

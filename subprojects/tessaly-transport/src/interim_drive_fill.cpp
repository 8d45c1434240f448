// The drive identification that follows every open, in its first form: the
// ATA identification for drives on an ATA controller, and otherwise (or when
// that fails) the standard INQUIRY, unit serial number, block device
// characteristics and READ CAPACITY (16) for SCSI-side handles, and Identify
// Controller and Namespace for NVMe handles. The full discovery (SCSI quirk
// probing, SAT detection, NVMe details) replaces this file.
#include "linux_device_open.h"

#include "ata_identify.h"
#include "checked_allocation.h"
#include "linux_command_issue.h"
#include "string_utils.h"

#include <cstring>

namespace
{
// Fills drive_info with identity strings, block sizes and the last LBA, using a few commands that
// share one timeout. fill_Drive_Info_By_Interface picks the route, and scsi_Data_In and
// nvme_Identify build and send each command, leaving its sense data or completion in drive_info.
// The first command on either route must succeed. After it, the further SCSI queries are optional,
// while a failed namespace query is returned as an error.
constexpr uint32_t IDENTIFY_TIMEOUT_SECONDS = 15;
constexpr size_t VPD_SERIAL_LENGTH = 24;
constexpr size_t VPD_CHARACTERISTICS_LENGTH = 64;
constexpr size_t READ_CAPACITY_16_LENGTH = 32;

// Printable text of a fixed-width field, trimmed, into a NUL-terminated field.
void copy_Text_Field(char* destination, size_t destinationSize, const uint8_t* source, size_t sourceLength)
{
    // One byte is kept for the terminator, so destinationSize must be at least 1; 0 would wrap
    // around. A 20-byte source and a 16-byte destination copy 15 characters.
    const size_t length = std::min(sourceLength, destinationSize - 1);
    for (size_t index = 0; index < length; ++index)
    {
        const int c = source[index];
        // NUL and other unprintable bytes become spaces, so padding of either kind at the ends is
        // trimmed below.
        destination[index] = safe_Is_Printable(c) ? static_cast<char>(c) : ' ';
    }
    destination[length] = '\0';
    remove_Leading_And_Trailing_Whitespace_Len(destination, destinationSize);
}

// A SCSI command with data in; 0 only when it completed without error sense.
opStatus scsi_Data_In(tDevice* device, const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t length)
{
    ScsiIoCtx ctx{};
    ctx.device = device;
    // cdbLength must not exceed the size of ctx.cdb; the callers here pass 6 or 16.
    memcpy(ctx.cdb, cdb, cdbLength);
    ctx.cdbLength = cdbLength;
    ctx.direction = XFER_DATA_IN;
    ctx.pdata = data;
    ctx.dataLength = length;
    // Cleared first so that sense left by an earlier command cannot be mistaken for this one's.
    memset(device->drive_info.lastCommandSenseData, 0, SPC3_SENSE_LEN);
    ctx.psense = device->drive_info.lastCommandSenseData;
    ctx.senseDataSize = SPC3_SENSE_LEN;
    ctx.timeout = IDENTIFY_TIMEOUT_SECONDS;
    const opStatus status = send_IO(&ctx);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const uint8_t senseKey = ctx.returnStatus.senseKey;
    // The transport can succeed while the drive rejects the command. Formats 0 and 0xFF count as
    // no sense data, and keys 0 (no sense) and 1 (recovered error) as success; key 5, illegal
    // request, gives STATUS_COMMAND_FAILURE.
    if (ctx.returnStatus.format != 0xFF && ctx.returnStatus.format != 0 && senseKey != 0x00 && senseKey != 0x01)
    {
        return STATUS_COMMAND_FAILURE;
    }
    return STATUS_SUCCESS;
}

// Only the standard INQUIRY decides the result. If the serial number, characteristics or capacity
// query fails, or its buffer cannot be allocated, the matching fields keep their earlier values
// and STATUS_SUCCESS is still returned.
opStatus fill_Scsi_Identity(tDevice* device)
{
    const size_t alignment = device->os_info.minimumAlignment;
    tDriveInfo& drive = device->drive_info;
    tAlignedBuffer inquiry = make_Zeroed_Aligned_Buffer(INQ_RETURN_DATA_LENGTH, alignment);
    if (!inquiry)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const uint8_t inquiryCdb[6] = {0x12, 0, 0, 0, static_cast<uint8_t>(INQ_RETURN_DATA_LENGTH), 0};
    const opStatus status = scsi_Data_In(device, inquiryCdb, 6, inquiry.get(), INQ_RETURN_DATA_LENGTH);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    memcpy(drive.scsiVpdData.inquiryData, inquiry.get(), INQ_RETURN_DATA_LENGTH);
    copy_Text_Field(drive.T10_vendor_ident, sizeof(drive.T10_vendor_ident), &inquiry[8], 8);
    copy_Text_Field(drive.product_identification, sizeof(drive.product_identification), &inquiry[16], 16);
    copy_Text_Field(drive.product_revision, sizeof(drive.product_revision), &inquiry[32], 4);
    drive.scsiVersion = inquiry[2];
    drive.numberOfLUs = 1;

    tAlignedBuffer serial = make_Zeroed_Aligned_Buffer(VPD_SERIAL_LENGTH, alignment);
    const uint8_t serialCdb[6] = {0x12, 0x01, 0x80, 0, static_cast<uint8_t>(VPD_SERIAL_LENGTH), 0};
    // Byte 1 must repeat the requested page code before the text is used.
    if (serial && scsi_Data_In(device, serialCdb, 6, serial.get(), VPD_SERIAL_LENGTH) == STATUS_SUCCESS &&
        serial[1] == 0x80)
    {
        // The length reported by the drive is capped at the 20 bytes that follow the 4-byte
        // header, so a reported 32 cannot lead to reading past the buffer.
        const size_t pageLength = std::min<size_t>(serial[3], VPD_SERIAL_LENGTH - 4);
        copy_Text_Field(drive.serialNumber, sizeof(drive.serialNumber), &serial[4], pageLength);
    }

    tAlignedBuffer characteristics = make_Zeroed_Aligned_Buffer(VPD_CHARACTERISTICS_LENGTH, alignment);
    const uint8_t characteristicsCdb[6] = {0x12, 0x01, 0xB1, 0, static_cast<uint8_t>(VPD_CHARACTERISTICS_LENGTH), 0};
    // Rotation rate 0x0001 in bytes 4 and 5 means a non-rotating medium. Other values leave
    // mediaType as it was.
    if (characteristics &&
        scsi_Data_In(device, characteristicsCdb, 6, characteristics.get(), VPD_CHARACTERISTICS_LENGTH) ==
            STATUS_SUCCESS &&
        characteristics[1] == 0xB1 && characteristics[4] == 0x00 && characteristics[5] == 0x01)
    {
        drive.mediaType = MEDIA_SSD;   // non-rotating medium
    }

    tAlignedBuffer capacity = make_Zeroed_Aligned_Buffer(READ_CAPACITY_16_LENGTH, alignment);
    const uint8_t capacityCdb[16] = {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, READ_CAPACITY_16_LENGTH, 0, 0};
    if (capacity && scsi_Data_In(device, capacityCdb, 16, capacity.get(), READ_CAPACITY_16_LENGTH) == STATUS_SUCCESS)
    {
        uint64_t maxLba = 0;
        // The last LBA arrives most significant byte first, so each step shifts the earlier bytes
        // up. Six zero bytes followed by 0x01 and 0x00 give 256.
        for (size_t index = 0; index < 8; ++index)
        {
            maxLba = maxLba << 8 | capacity[index];
        }
        const uint32_t blockSize = static_cast<uint32_t>(capacity[8]) << 24 | static_cast<uint32_t>(capacity[9]) << 16 |
                                   static_cast<uint32_t>(capacity[10]) << 8 | capacity[11];
        const unsigned exponent = capacity[13] & 0x0F;
        drive.deviceMaxLBA = maxLba;
        drive.deviceBlockSize = blockSize;
        // The exponent is the power of two of logical blocks per physical block: 512 with exponent
        // 3 gives 4096.
        drive.devicePhysicalBlockSize = blockSize << exponent;
        // The lowest aligned LBA has 14 bits, six of them from byte 14; the mask removes the two
        // flag bits above them.
        drive.sectorAlignment = static_cast<uint16_t>((capacity[14] & 0x3F) << 8 | capacity[15]);
    }
    return STATUS_SUCCESS;
}

opStatus nvme_Identify(tDevice* device, uint8_t cns, uint32_t nsid, uint8_t* data)
{
    nvmeCmdCtx ctx{};
    ctx.device = device;
    ctx.commandType = NVM_ADMIN_CMD;
    ctx.commandDirection = XFER_DATA_IN;
    ctx.cmd.adminCmd.opcode = 0x06;
    ctx.cmd.adminCmd.nsid = nsid;
    ctx.cmd.adminCmd.addr = reinterpret_cast<uintptr_t>(data);
    ctx.cmd.adminCmd.dataLen = NVME_IDENTIFY_DATA_LEN;
    ctx.cmd.adminCmd.cdw10 = cns;
    ctx.ptrData = data;
    ctx.dataSize = NVME_IDENTIFY_DATA_LEN;
    ctx.timeout = IDENTIFY_TIMEOUT_SECONDS;
    const opStatus status = send_NVMe_IO(&ctx);
    // Stored before returning, on failure too, so the completion can still be examined afterwards.
    // Without a valid dw3 the second value is 0.
    device->drive_info.lastNVMeResult =
        tLastNVMeResult{ctx.commandCompletionData.dw0, ctx.commandCompletionData.dw3Valid ? ctx.commandCompletionData.dw3 : 0};
    return status;
}

opStatus fill_Nvme_Identity(tDevice* device)
{
    tDriveInfo& drive = device->drive_info;
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(NVME_IDENTIFY_DATA_LEN, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    opStatus status = nvme_Identify(device, 0x01, 0, buffer.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    memcpy(&drive.IdentifyData.nvme.ctrl, buffer.get(), NVME_IDENTIFY_DATA_LEN);
    const nvmeIDCtrl& ctrl = drive.IdentifyData.nvme.ctrl;
    // The identify strings have fixed widths and no terminator, so their sizes are passed along.
    copy_Text_Field(drive.serialNumber, sizeof(drive.serialNumber), reinterpret_cast<const uint8_t*>(ctrl.sn),
                    sizeof(ctrl.sn));
    copy_Text_Field(drive.product_identification, sizeof(drive.product_identification),
                    reinterpret_cast<const uint8_t*>(ctrl.mn), sizeof(ctrl.mn));
    copy_Text_Field(drive.product_revision, sizeof(drive.product_revision),
                    reinterpret_cast<const uint8_t*>(ctrl.fr), sizeof(ctrl.fr));
    // Five bytes include the terminating NUL.
    memcpy(drive.T10_vendor_ident, "NVMe", 5);
    drive.adapter_info.vendorID = ctrl.vid;
    drive.adapter_info.vendorIDValid = true;
    drive.adapter_info.infoType = ADAPTER_INFO_PCI;
    drive.mediaType = MEDIA_NVM;

    // The buffer is reused, so the controller data is cleared before the namespace data is
    // requested.
    memset(buffer.get(), 0, NVME_IDENTIFY_DATA_LEN);
    // drive.namespaceID must be set before this point. If the command fails, the controller fields
    // filled above remain.
    status = nvme_Identify(device, 0x00, drive.namespaceID, buffer.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    memcpy(&drive.IdentifyData.nvme.ns, buffer.get(), NVME_IDENTIFY_DATA_LEN);
    const nvmeIDNameSpaces& ns = drive.IdentifyData.nvme.ns;
    const uint8_t exponent = ns.lbaf[ns.flbas & 0x0F].lbaDS;
    // The exponent is bounded before the shift, allowing 512 to 65536 bytes; 12 gives 4096.
    // Outside that range the block sizes keep their earlier values.
    if (exponent >= 9 && exponent <= 16)
    {
        drive.deviceBlockSize = 1U << exponent;
        drive.devicePhysicalBlockSize = drive.deviceBlockSize;
    }
    // nsze counts blocks, so the last LBA is one less. A size of 0 is handled apart because
    // subtracting would wrap to the largest 64-bit value.
    drive.deviceMaxLBA = ns.nsze == 0 ? 0 : ns.nsze - 1;
    return STATUS_SUCCESS;
}
} // namespace

opStatus fill_Drive_Info_By_Interface(tDevice* device)
{
    if (device == nullptr || device->drive_info.interfaceType == UNKNOWN_INTERFACE)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.interfaceType == NVME_INTERFACE)
    {
        return fill_Nvme_Identity(device);
    }
    const eDriveType driveType = device->drive_info.driveType;
    // ATAPI and legacy tape drives skip the ATA identification and go straight to the SCSI
    // queries.
    if (device->drive_info.interfaceType == IDE_INTERFACE && driveType != ATAPI_DRIVE &&
        driveType != LEGACY_TAPE_DRIVE)
    {
        const opStatus status = fill_In_ATA_Drive_Info(device);
        // Only STATUS_UNKNOWN and STATUS_FAILURE lead on to the SCSI queries. Success and any
        // other error are returned at once.
        if (status != STATUS_UNKNOWN && status != STATUS_FAILURE)
        {
            return status;
        }
    }
    return fill_Scsi_Identity(device);
}

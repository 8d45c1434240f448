// Commands of the drive-configuration operations: firmware download and
// activation, power modes, mode selection and the maker's in-drive diagnostic.
#include "sim_drive.h"

#include <algorithm>

namespace sim
{
namespace
{
uint32_t be_At(std::span<const uint8_t> bytes, size_t offset, size_t width)
{
    uint32_t value = 0;
    for (size_t index = 0; index < width && offset + index < bytes.size(); ++index)
    {
        value = value << 8 | bytes[offset + index];
    }
    return value;
}

uint64_t now(const SimDrive& drive)
{
    return drive.clockNs == nullptr ? 0 : *drive.clockNs;
}

void start_Idd(SimDrive& drive, bool longTest)
{
    drive.iddEndsNs = now(drive) + (longTest ? drive.iddLongNs : drive.iddShortNs);
}
} // namespace

uint8_t idd_Status(const SimDrive& drive)
{
    if (drive.iddEndsNs == 0)
    {
        return 0;
    }
    return now(drive) < drive.iddEndsNs ? 15 : drive.iddResult;
}

// DOWNLOAD MICROCODE (DMA): subcommand in the feature register, the block
// count in count and LBA 7:0, the block offset in LBA 23:8.
void ata_Download_Microcode(SimDrive& drive, AtaExchange& exchange)
{
    const uint32_t blocks = static_cast<uint32_t>(exchange.lbaLo) << 8 | exchange.count;
    const uint32_t offset = (static_cast<uint32_t>(exchange.lbaHi) << 8 | exchange.lbaMid) * 512;
    const std::span<const uint8_t> data = exchange.data_Out();
    if (exchange.feature != 0x0F && blocks * 512 != data.size())
    {
        exchange.abort();
        return;
    }
    drive.firmwareSegments.push_back({Protocol::Ata, exchange.feature, offset, 0, Bytes(data.begin(), data.end())});
    exchange.transferred = static_cast<uint32_t>(data.size());
}

// SMART EXECUTE OFF-LINE IMMEDIATE: the maker's IDD subcommands start a run
// on the drive's clock; the others are accepted.
void ata_Smart_Offline(SimDrive& drive, AtaExchange& exchange)
{
    switch (exchange.lbaLo)
    {
    case 0x70:
    case 0xD0:
        start_Idd(drive, false);
        break;
    case 0x71:
    case 0xD1:
        start_Idd(drive, true);
        break;
    case 0x7F:
        if (drive.iddEndsNs != 0 && idd_Status(drive) == 15)
        {
            drive.iddEndsNs = now(drive);
            drive.iddResult = 1;
        }
        break;
    default:
        break;
    }
}

// WRITE BUFFER: mode, buffer ID, 24-bit offset and length.
void scsi_Write_Buffer(SimDrive& drive, ScsiExchange& exchange)
{
    const uint8_t mode = exchange.cdb[1] & 0x1F;
    const uint32_t length = be_At(exchange.cdb, 6, 3);
    const std::span<const uint8_t> data = exchange.data_Out();
    if (length != data.size())
    {
        drive.invalid_Field(exchange);
        return;
    }
    drive.firmwareSegments.push_back(
        {Protocol::Scsi, mode, be_At(exchange.cdb, 3, 3), exchange.cdb[2], Bytes(data.begin(), data.end())});
    exchange.transferred = length;
}

// START STOP UNIT: the power condition REQUEST SENSE reports afterwards.
void scsi_Start_Stop_Unit(SimDrive& drive, ScsiExchange& exchange)
{
    const uint8_t modifier = exchange.cdb[3] & 0x0F;
    const uint8_t condition = exchange.cdb[4] >> 4;
    if (condition == 2)
    {
        constexpr int IDLE_ASCQ[] = {0x03, 0x06, 0x08};
        drive.scsiPowerAscq = modifier < 3 ? IDLE_ASCQ[modifier] : -1;
    }
    else if (condition == 3)
    {
        drive.scsiPowerAscq = modifier == 0 ? 0x04 : 0x0A;
    }
    else
    {
        drive.scsiPowerAscq = -1;
    }
}

// SEND DIAGNOSTIC with the maker's page 98h starts an IDD; one that starts a
// self-test may bring the next self-test results page.
void scsi_Send_Diagnostic(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> data = exchange.data_Out();
    if (data.size() >= 12 && data[0] == 0x98)
    {
        start_Idd(drive, (data[1] & 0x40) != 0);
        return;
    }
    if (!data.empty())
    {
        drive.invalid_Field(exchange);
        return;
    }
    const uint8_t selfTestCode = exchange.cdb[1] >> 5;
    if (selfTestCode != 0 && selfTestCode != 4 && !drive.nextSelfTestResultsPages.empty())
    {
        drive.spec.scsiLogPages[0x1000] = drive.nextSelfTestResultsPages.front();
        drive.nextSelfTestResultsPages.pop_front();
    }
}

// RECEIVE DIAGNOSTIC RESULTS of page 98h: the IDD status in byte 4.
void scsi_Receive_Diagnostic(SimDrive& drive, ScsiExchange& exchange)
{
    if ((exchange.cdb[1] & 0x01) == 0 || exchange.cdb[2] != 0x98)
    {
        drive.invalid_Field(exchange);
        return;
    }
    Bytes page = {drive.iddPageCode, 0x00, 0x00, 0x08, idd_Status(drive), 0, 0, 0, 0, 0, 0, 0};
    exchange.data_In(page, be_At(exchange.cdb, 3, 2));
}

// Firmware Image Download: NUMD (dwords - 1) in CDW10, the dword offset in CDW11.
void nvme_Firmware_Download(SimDrive& drive, NvmeExchange& exchange)
{
    const uint32_t length = (exchange.cdw[10] + 1) * 4;
    if (exchange.data == nullptr || length != exchange.dataLength)
    {
        exchange.fail(0, 0x02);
        return;
    }
    drive.firmwareSegments.push_back(
        {Protocol::NvmeAdmin, 0, exchange.cdw[11] * 4, 0, Bytes(exchange.data, exchange.data + length)});
    exchange.transferred = length;
}

// Firmware Commit: the action (bits 5:3) and slot (bits 2:0) are recorded.
void nvme_Firmware_Commit(SimDrive& drive, NvmeExchange& exchange)
{
    const uint8_t action = static_cast<uint8_t>((exchange.cdw[10] >> 3) & 0x07);
    drive.firmwareSegments.push_back(
        {Protocol::NvmeAdmin, static_cast<uint8_t>(action + 1), 0, static_cast<uint8_t>(exchange.cdw[10] & 0x07), {}});
}
} // namespace sim

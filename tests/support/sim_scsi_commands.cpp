// SCSI commands of the simulated drives. One handler per opcode; the table at
// the end is what SimDrive::execute_Scsi looks commands up in. ATA drives get
// these answers from the translator in front of them (as the kernel's SAT
// layer gives them), SCSI drives from themselves.
#include "sim_drive.h"
#include "sim_event_logs.h"

#include "scsi_opcodes.h"
#include "scsi_service_actions.h"
#include "sim_bytes.h"

#include <scsi/sg.h>

#include <algorithm>

namespace sim
{
namespace
{
void test_Unit_Ready(SimDrive&, ScsiExchange&)
{
}

void request_Sense(SimDrive& drive, ScsiExchange& exchange)
{
    const bool descriptor = exchange.cdb.size() > 1 && (exchange.cdb[1] & 0x01) != 0;
    Bytes sense;
    if (descriptor)
    {
        sense = {0x72, 0, 0, 0, 0, 0, 0, 0};
    }
    else
    {
        sense.assign(18, 0);
        sense[0] = 0x70;
        sense[7] = 0x0A;
    }
    const auto control = drive.spec.modePages.find(0x1C00);
    // A running or failed format answers before anything else.
    const bool formatting = depopulation_Request_Sense(drive, sense, descriptor) ||
                            format_Request_Sense(drive, sense, descriptor) ||
                            sanitize_Request_Sense(drive, sense, descriptor);
    if (!formatting && drive.informationalExceptionAsc != 0 && control != drive.spec.modePages.end() &&
        control->second.size() > 3 && (control->second[3] & 0x0F) == 6)
    {
        if (descriptor)
        {
            sense[2] = drive.informationalExceptionAsc;
            sense[3] = drive.informationalExceptionAscq;
        }
        else
        {
            sense[12] = drive.informationalExceptionAsc;
            sense[13] = drive.informationalExceptionAscq;
        }
        (descriptor ? sense[1] : sense[2]) = 0x01;   // RECOVERED ERROR
    }
    else if (!formatting && drive.scsiPowerAscq >= 0)
    {
        const size_t asc = descriptor ? 2 : 12;
        sense[asc] = 0x5E;
        sense[asc + 1] = static_cast<uint8_t>(drive.scsiPowerAscq);
    }
    exchange.data_In(sense, exchange.cdb.size() > 4 ? exchange.cdb[4] : 0);
}

void inquiry(SimDrive& drive, ScsiExchange& exchange)
{
    const uint32_t allocation = be16_At(exchange.cdb, 3);
    const bool evpd = (exchange.cdb[1] & 0x01) != 0;
    const uint8_t page = exchange.cdb[2];
    if (!evpd)
    {
        if (page != 0)
        {
            drive.invalid_Field(exchange);
            return;
        }
        exchange.data_In(drive.spec.inquiry, allocation);
        return;
    }
    const auto found = drive.spec.vpdPages.find(page);
    if (found == drive.spec.vpdPages.end())
    {
        drive.invalid_Field(exchange);
        return;
    }
    exchange.data_In(found->second, allocation);
}

// What READ CAPACITY reports: a bridge's own answer where the drive has one.
SimDriveSpec::BridgeCapacity reported_Capacity(const SimDrive& drive)
{
    if (drive.spec.bridgeCapacity.has_value())
    {
        return *drive.spec.bridgeCapacity;
    }
    return {drive.spec.maxLba, drive.spec.logicalBlockSize, drive.spec.physicalBlockSize};
}

void read_Capacity_10(SimDrive& drive, ScsiExchange& exchange)
{
    uint8_t data[8] = {};
    const SimDriveSpec::BridgeCapacity reported = reported_Capacity(drive);
    const uint64_t maxLba = reported.maxLba;
    put_Be(data, 0, maxLba > 0xFFFFFFFF ? 0xFFFFFFFF : maxLba, 4);
    put_Be(data, 4, reported.logicalBlockSize, 4);
    exchange.data_In(data, 8);
}

// READ LONG and WRITE LONG with data: a long sector of the drive. A bridge
// that shows other block sizes than its drive passes none (the drive's long
// sector is no block of its face): ILLEGAL REQUEST, INVALID FIELD IN CDB.
void long_Sector(SimDrive& drive, ScsiExchange& exchange, bool write, uint64_t lba, uint16_t length,
                 bool physicalBlock)
{
    if (FaceBlocks(drive).size != drive.spec.logicalBlockSize)
    {
        drive.invalid_Cdb_Field(exchange, 1);
        return;
    }
    (write ? scsi_Write_Long : scsi_Read_Long)(drive, exchange, lba, length, physicalBlock);
}

void service_Action_In_16(SimDrive& drive, ScsiExchange& exchange)
{
    if ((exchange.cdb[1] & 0x1F) == 0x11)   // READ LONG (16)
    {
        long_Sector(drive, exchange, false, be64_At(exchange.cdb, 2), be16_At(exchange.cdb, 12),
                    (exchange.cdb[14] & 0x02) != 0);
        return;
    }
    if (scsi_Depopulation_Service_Action(drive, exchange))
    {
        return;
    }
    if ((exchange.cdb[1] & 0x1F) != 0x10)   // READ CAPACITY (16)
    {
        drive.invalid_Field(exchange);
        return;
    }
    uint8_t data[32] = {};
    const SimDriveSpec::BridgeCapacity reported = reported_Capacity(drive);
    put_Be(data, 0, reported.maxLba, 8);
    put_Be(data, 8, reported.logicalBlockSize, 4);
    data[12] = drive.spec.readCapacityProtection;
    const uint32_t logical = reported.logicalBlockSize == 0 ? 512 : reported.logicalBlockSize;
    data[13] = log2_Of(reported.physicalBlockSize / logical) & 0x0F;
    put_Be(data, 14, drive.spec.bridgeCapacity.has_value() ? 0 : drive.spec.lowestAlignedLba & 0x3FFFu, 2);
    exchange.data_In(data, be32_At(exchange.cdb, 10));
}

// Mode data: header, an 8-byte block descriptor unless DBD, then the pages asked for.
void mode_Sense(SimDrive& drive, ScsiExchange& exchange, bool tenByte)
{
    const bool dbd = (exchange.cdb[1] & 0x08) != 0 && !drive.spec.ignoreDbd;
    const uint8_t page = exchange.cdb[2] & 0x3F;
    const uint8_t pageControl = exchange.cdb[2] >> 6;
    const uint8_t subpage = exchange.cdb[3];
    const std::map<uint16_t, Bytes>* controls[] = {&drive.spec.modePages, &drive.spec.changeableModePages,
                                                   &drive.spec.defaultModePages, &drive.spec.savedModePages};
    Bytes pages;
    for (const auto& [key, current] : drive.spec.modePages)
    {
        const uint8_t keyPage = static_cast<uint8_t>(key >> 8);
        const uint8_t keySubpage = static_cast<uint8_t>(key & 0xFF);
        if ((page == 0x3F && (subpage == 0 ? keySubpage == 0 : true)) || (keyPage == page && keySubpage == subpage))
        {
            const auto other = controls[pageControl]->find(key);
            const Bytes& bytes = other == controls[pageControl]->end() ? current : other->second;
            pages.insert(pages.end(), bytes.begin(), bytes.end());
        }
    }
    // Page 00h alone asks for the header and block descriptor.
    if (pages.empty() && !(page == 0 && subpage == 0))
    {
        if (drive.spec.namesRefusedModePage)
        {
            drive.invalid_Cdb_Field(exchange, subpage != 0 ? 3 : 2);
            return;
        }
        drive.invalid_Field(exchange);
        return;
    }
    // A long-LBA descriptor only to a request for the descriptor alone.
    const bool longLba = tenByte && (exchange.cdb[1] & 0x10) != 0 && page == 0 && pages.empty();
    Bytes descriptor;
    if (!dbd)
    {
        descriptor = mode_Block_Descriptor(drive, longLba);
    }
    Bytes data;
    const int64_t error = drive.spec.modeDataLengthError;   // a header that over- or understates
    if (tenByte)
    {
        data.assign(8, 0);
        data[4] = longLba ? 0x01 : 0x00;
        put_Be(data, 0, static_cast<uint64_t>(static_cast<int64_t>(6 + descriptor.size() + pages.size()) + error), 2);
        put_Be(data, 6, descriptor.size(), 2);
    }
    else
    {
        data.assign(4, 0);
        data[0] = static_cast<uint8_t>(static_cast<int64_t>(3 + descriptor.size() + pages.size()) + error);
        data[3] = static_cast<uint8_t>(descriptor.size());
    }
    data.insert(data.end(), descriptor.begin(), descriptor.end());
    data.insert(data.end(), pages.begin(), pages.end());
    exchange.data_In(data, tenByte ? be16_At(exchange.cdb, 7) : exchange.cdb[4]);
}

// MODE SELECT: every parameter list is recorded; an empty one (revert to
// defaults) is taken as it is. The pages of a list replace the current pages
// (and, with SP, the saved ones); pages the drive doesn't have are refused.
void mode_Select(SimDrive& drive, ScsiExchange& exchange, bool tenByte)
{
    const std::span<const uint8_t> list = exchange.data_Out();
    const size_t header = tenByte ? 8 : 4;
    drive.modeSelects.emplace_back(list.begin(), list.end());
    if (list.size() < header && (tenByte ? be16_At(exchange.cdb, 7) : exchange.cdb[4]) == 0)
    {
        return;
    }
    if (list.size() < header)
    {
        drive.invalid_Field(exchange);
        return;
    }
    const size_t descriptors = tenByte ? be16_At(list, 6) : list[3];
    size_t at = header + descriptors;
    // Page format: only the vendor page 00h, or block descriptors alone, go
    // without it.
    const bool vendorPage = at < list.size() && (list[at] & 0x3F) == 0;
    if ((exchange.cdb[1] & 0x10) == 0 && !vendorPage && at < list.size())
    {
        drive.invalid_Field(exchange);
        return;
    }
    if (descriptors != 0 && (at > list.size() || !take_Mode_Block_Descriptor(drive, list.subspan(header, descriptors))))
    {
        drive.invalid_Field(exchange);
        return;
    }
    const bool save = (exchange.cdb[1] & 0x01) != 0;
    while (at + 2 <= list.size())
    {
        const bool subpageFormat = (list[at] & 0x40) != 0;
        const uint16_t key = static_cast<uint16_t>((list[at] & 0x3F) << 8 | (subpageFormat ? list[at + 1] : 0));
        const size_t length = subpageFormat ? (at + 4 <= list.size() ? 4 + be16_At(list, at + 2) : list.size())
                                            : 2 + list[at + 1];
        if (at + length > list.size() || !drive.spec.modePages.contains(key))
        {
            drive.invalid_Field(exchange);
            return;
        }
        Bytes page(list.begin() + static_cast<ptrdiff_t>(at), list.begin() + static_cast<ptrdiff_t>(at + length));
        // PS is reserved in MODE SELECT data: the drive keeps its own.
        Bytes& current = drive.spec.modePages[key];
        page[0] = static_cast<uint8_t>((current.empty() ? 0 : current[0] & 0x80) | (page[0] & 0x7F));
        // The saved values are the page as the drive came up until SP saves others.
        drive.spec.savedModePages.try_emplace(key, current);
        current = page;
        if (save)
        {
            drive.spec.savedModePages[key] = page;
        }
        at += length;
    }
    exchange.transferred = static_cast<uint32_t>(list.size());
}

void mode_Select_6(SimDrive& drive, ScsiExchange& exchange)
{
    mode_Select(drive, exchange, false);
}

void mode_Select_10(SimDrive& drive, ScsiExchange& exchange)
{
    mode_Select(drive, exchange, true);
}

// READ DEFECT DATA (10) and (12): the grown list in the format asked.
void read_Defect_Data(SimDrive& drive, ScsiExchange& exchange, bool twelve)
{
    const uint8_t request = twelve ? exchange.cdb[1] : exchange.cdb[2];
    const uint8_t format = request & 0x07;
    const bool grown = (request & 0x08) != 0;
    const size_t size = format == 0 ? 4 : 8;
    const std::vector<uint64_t> none;
    const std::vector<uint64_t>& defects = grown ? drive.grownDefectLbas : none;
    const size_t header = twelve ? 8 : 4;
    const size_t start = twelve && !drive.ignoresDefectIndex ? be32_At(exchange.cdb, 2) : 0;
    Bytes reply(header, 0);
    reply[1] = static_cast<uint8_t>((grown ? 0x08 : 0) | format);
    const uint32_t allocation = twelve ? be32_At(exchange.cdb, 6) : be16_At(exchange.cdb, 7);
    const bool limited = drive.defectDescriptorsPerReply >= 0 && allocation > header;
    size_t taken = 0;
    for (size_t index = start; index < defects.size(); ++index)
    {
        if (limited && taken >= static_cast<size_t>(drive.defectDescriptorsPerReply))
        {
            break;
        }
        Bytes descriptor(size, 0);
        put_Be(descriptor, 0, defects[index], size);
        reply.insert(reply.end(), descriptor.begin(), descriptor.end());
        ++taken;
    }
    const uint64_t listLength =
        drive.claimedDefectListLength.value_or(limited ? taken * size
                                                       : (defects.size() - std::min(start, defects.size())) * size);
    if (twelve)
    {
        put_Be(reply, 4, listLength, 4);
    }
    else
    {
        put_Be(reply, 2, std::min<uint64_t>(listLength, 0xFFFF), 2);
    }
    exchange.data_In(reply, allocation);
}

void read_Defect_Data_10(SimDrive& drive, ScsiExchange& exchange)
{
    read_Defect_Data(drive, exchange, false);
}

void read_Defect_Data_12_Of_Lbas(SimDrive& drive, ScsiExchange& exchange)
{
    read_Defect_Data(drive, exchange, true);
}

void mode_Sense_6(SimDrive& drive, ScsiExchange& exchange)
{
    mode_Sense(drive, exchange, false);
}

void mode_Sense_10(SimDrive& drive, ScsiExchange& exchange)
{
    mode_Sense(drive, exchange, true);
}

// A log page from the parameter pointer on: its header, then the parameters
// whose code is at least the pointer, each by its own length (one that runs
// past the page stays as it is, the last), the page length counting them.
Bytes log_Page_From_Parameter(const Bytes& page, uint16_t pointer)
{
    if (page.size() < 4)
    {
        return page;
    }
    const size_t end = std::min<size_t>(page.size(), 4 + be16_At(page, 2));
    Bytes answer(page.begin(), page.begin() + 4);
    for (size_t at = 4; at + 4 <= end;)
    {
        const size_t next = std::min(end, at + 4 + page[at + 3]);
        if (be16_At(page, at) >= pointer)
        {
            answer.insert(answer.end(), page.begin() + static_cast<ptrdiff_t>(at),
                          page.begin() + static_cast<ptrdiff_t>(next));
        }
        at = next;
    }
    put_Be(answer, 2, answer.size() - 4, 2);
    return answer;
}

// The ATA PASS-THROUGH results log page (16h): each entry kept, in the order
// of its parameter code, an ATA Status Return descriptor (control byte 03h).
Bytes ata_Pass_Through_Results_Page(const SimDrive& drive)
{
    Bytes page = {0x16, 0x00, 0x00, 0x00};
    for (const auto& [code, descriptor] : drive.ataPassThroughResults)
    {
        page.insert(page.end(), {0x00, code, 0x03, static_cast<uint8_t>(descriptor.size())});
        page.insert(page.end(), descriptor.begin(), descriptor.end());
    }
    put_Be(page, 2, page.size() - 4, 2);
    return page;
}

void log_Sense(SimDrive& drive, ScsiExchange& exchange)
{
    const uint8_t page = exchange.cdb[2] & 0x3F;
    const uint8_t subpage = exchange.cdb[3];
    const uint32_t allocation = be16_At(exchange.cdb, 7);
    if (page == 0 && subpage == 0xFF)
    {
        // Supported pages and subpages: SPF set, (page, subpage) pairs.
        Bytes list = {0x40, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};
        for (const auto& [key, bytes] : drive.spec.scsiLogPages)
        {
            list.push_back(static_cast<uint8_t>(key >> 8));
            list.push_back(static_cast<uint8_t>(key & 0xFF));
        }
        put_Be(list, 2, list.size() - 4, 2);
        exchange.data_In(list, allocation);
        return;
    }
    if (page == 0 && subpage == 0)
    {
        Bytes list = {0x00, 0x00, 0x00, 0x00, 0x00};
        for (const auto& [key, bytes] : drive.spec.scsiLogPages)
        {
            if ((key & 0xFF) == 0)
            {
                list.push_back(static_cast<uint8_t>(key >> 8));
            }
        }
        put_Be(list, 2, list.size() - 4, 2);
        exchange.data_In(list, allocation);
        return;
    }
    if (page == 0x36 && subpage == 0 && !drive.spec.workload.headerPage.empty())
    {
        // The workload log: the records from the parameter pointer on.
        // Every answer names its page, as a drive's LOG SENSE answer does.
        const uint32_t index = be16_At(exchange.cdb, 5);
        Bytes answer = workload_Answer(drive.spec.workload, index, allocation);
        if (index != 0 && !answer.empty())
        {
            answer[0] = static_cast<uint8_t>(page);
        }
        // A LOG SENSE answer ends with its page: no padding past the page length.
        if (answer.size() >= 4)
        {
            answer.resize(std::min<size_t>(answer.size(), 4 + be16_At(answer, 2)));
        }
        exchange.data_In(answer, allocation);
        return;
    }
    if (page == 0x16 && subpage == 0 && drive.spec.ataPassThroughResultsLog)
    {
        exchange.data_In(ata_Pass_Through_Results_Page(drive), allocation);
        return;
    }
    const auto found = drive.spec.scsiLogPages.find(static_cast<uint16_t>(page << 8 | subpage));
    if (found == drive.spec.scsiLogPages.end())
    {
        drive.invalid_Field(exchange);
        return;
    }
    if (drive.spec.logSenseFromParameterPointer)
    {
        exchange.data_In(log_Page_From_Parameter(found->second, be16_At(exchange.cdb, 5)), allocation);
        return;
    }
    exchange.data_In(found->second, allocation);
}

// READ DEFECT DATA (12) of the grown list: an 8-byte header (the list type
// and format, the whole list's length in bytes 4-7), then the descriptors
// from the address descriptor index on, as many as the allocation holds.
void read_Defect_Data_12(SimDrive& drive, ScsiExchange& exchange)
{
    if (!drive.grownDefectLbas.empty())
    {
        read_Defect_Data_12_Of_Lbas(drive, exchange);   // the list kept as LBAs
        return;
    }
    const Bytes& defects = drive.spec.grownDefects;
    if (defects.empty() || (exchange.cdb[1] & 0x08) == 0)
    {
        drive.invalid_Field(exchange);
        return;
    }
    const uint32_t index = be32_At(exchange.cdb, 2);
    const uint32_t allocation = be32_At(exchange.cdb, 6);
    Bytes answer(8, 0);
    answer[1] = static_cast<uint8_t>(0x08 | (exchange.cdb[1] & 0x07));
    put_Be(answer, 4, defects.size(), 4);
    const size_t from = std::min<size_t>(static_cast<size_t>(index) * 8, defects.size());
    answer.insert(answer.end(), defects.begin() + static_cast<ptrdiff_t>(from), defects.end());
    exchange.data_In(answer, allocation);
}

// The maker's UDS control (F7h): flags byte 1, offset bytes 2-5 (sectors),
// length bytes 7-8 (sectors).
void uds_Control(SimDrive& drive, ScsiExchange& exchange)
{
    const uint8_t flags = exchange.cdb[1];
    const uint32_t offset = be32_At(exchange.cdb, 2);
    const uint32_t length = static_cast<uint32_t>(be16_At(exchange.cdb, 7)) * 512;
    const Bytes& ibt = drive.spec.ibtDump;
    if (flags == 0x8C && !ibt.empty())
    {
        const size_t from = std::min<size_t>(static_cast<size_t>(offset) * 512, ibt.size());
        exchange.data_In(Bytes(ibt.begin() + static_cast<ptrdiff_t>(from), ibt.end()), length);
        return;
    }
    const auto found = drive.spec.udsControlAnswers.find(static_cast<uint64_t>(flags) << 32 | offset);
    if (found == drive.spec.udsControlAnswers.end())
    {
        drive.invalid_Field(exchange);
        return;
    }
    exchange.data_In(found->second, length);
}

// SECURITY PROTOCOL IN: the drive's page of the protocol (protocol-specific
// 0000h only); a drive that keeps no security pages does not know the command.
void security_Protocol_In(SimDrive& drive, ScsiExchange& exchange)
{
    if (drive.spec.securityProtocolPages.empty())
    {
        drive.invalid_Opcode(exchange);
        return;
    }
    const uint8_t protocol = exchange.cdb[1];
    const uint32_t length = be32_At(exchange.cdb, 6);
    const bool inc512 = (exchange.cdb[4] & 0x80) != 0;
    const auto found = drive.spec.securityProtocolPages.find(protocol);
    if (be16_At(exchange.cdb, 2) != 0 || found == drive.spec.securityProtocolPages.end())
    {
        drive.invalid_Field(exchange);
        return;
    }
    exchange.data_In(found->second, inc512 ? length * 512 : length);
}

void report_Luns(SimDrive&, ScsiExchange& exchange)
{
    uint8_t data[16] = {};
    data[3] = 8;   // one LUN: 0
    exchange.data_In(data, be32_At(exchange.cdb, 6));
}

// CDB length of an operation code, by its group.
uint8_t cdb_Length_Of(uint8_t opcode)
{
    switch (opcode >> 5)
    {
    case 0:
        return 6;
    case 1:
    case 2:
        return 10;
    case 4:
        return 16;
    case 5:
        return 12;
    default:
        return 0;
    }
}

// One command descriptor of the full list: opcode, service action (bytes
// 2-3, SERVACTV byte 5 bit 0), MLU (byte 5 bits 5-4), CDB length (bytes 6-7);
// with RCTD, CTDP (byte 5 bit 1) and the 12-byte command timeouts descriptor
// (length 000Ah, nominal and recommended timeouts in bytes 4-7 and 8-11).
void add_Operation_Descriptor(Bytes& list, bool commandTimeouts, const SimDriveSpec::ListedOperation& listed)
{
    Bytes descriptor(8, 0);
    descriptor[0] = listed.opcode;
    if (listed.serviceAction >= 0)
    {
        put_Be(descriptor, 2, static_cast<uint64_t>(listed.serviceAction), 2);
        descriptor[5] |= 0x01;
    }
    descriptor[5] |= static_cast<uint8_t>((listed.multipleLogicalUnits & 0x03) << 4);
    put_Be(descriptor, 6, listed.cdbLength, 2);
    if (commandTimeouts)
    {
        descriptor[5] |= 0x02;
        Bytes timeouts(12, 0);
        put_Be(timeouts, 0, 0x0A, 2);
        put_Be(timeouts, 4, listed.nominalTimeout, 4);
        put_Be(timeouts, 8, listed.recommendedTimeout, 4);
        descriptor.insert(descriptor.end(), timeouts.begin(), timeouts.end());
    }
    list.insert(list.end(), descriptor.begin(), descriptor.end());
}

// REPORT SUPPORTED OPERATION CODES (MAINTENANCE IN, service action 0Ch) from
// the command table. USB bridges do not know it.
void maintenance_In(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> cdb = exchange.cdb;
    if (drive.is_Usb())
    {
        drive.invalid_Opcode(exchange);
        return;
    }
    if ((cdb[1] & 0x1F) != 0x0C)
    {
        drive.invalid_Field(exchange);
        return;
    }
    const uint8_t options = cdb[2] & 0x07;
    const uint8_t opcode = cdb[3];
    const uint16_t serviceAction = static_cast<uint16_t>(be16_At(cdb, 4));
    const uint32_t allocation = be32_At(cdb, 6);
    const auto& table = scsi_Command_Table();
    const bool withServiceActions = opcode == 0x9E || opcode == 0xA3 || opcode == SCSI_SANITIZE;
    const bool commandTimeouts = (cdb[2] & 0x80) != 0;   // RCTD
    if (options == 0)
    {
        Bytes list(4, 0);
        for (const auto& [code, handler] : table)
        {
            if ((code == 0xA2 && drive.spec.securityProtocolPages.empty()) || code == 0x3B ||
                (code == SCSI_FORMAT_UNIT && !drive.spec.formatUnit) ||
                ((code == SCSI_WRITE_SAME_10 || code == SCSI_WRITE_SAME_16) && !drive.spec.writeSame) ||
                (code == SCSI_SANITIZE && drive.spec.scsiSanitizeActions.empty()))
            {
                continue;   // WRITE BUFFER: the drive reports its download modes through VPD pages only
            }
            add_Operation_Descriptor(list, commandTimeouts, {code, -1, cdb_Length_Of(code)});
        }
        for (const SimDriveSpec::ListedOperation& listed : drive.spec.listedOperations)
        {
            add_Operation_Descriptor(list, commandTimeouts, listed);
        }
        put_Be(list, 0, list.size() - 4, 4);
        exchange.data_In(list, allocation);
        return;
    }
    const int askedServiceAction = options == 2 ? serviceAction : -1;
    for (const SimDriveSpec::OneCommandAnswer& answer : drive.spec.oneCommandAnswers)
    {
        if ((options == 1 || options == 2) && answer.opcode == opcode && answer.serviceAction == askedServiceAction)
        {
            Bytes reply(4, 0);
            reply[1] = answer.support;
            put_Be(reply, 2, answer.usage.size(), 2);
            reply.insert(reply.end(), answer.usage.begin(), answer.usage.end());
            exchange.data_In(reply, allocation);
            return;
        }
    }
    if ((options == 1 && withServiceActions) || options > 2 || drive.spec.fullOperationListOnly)
    {
        drive.invalid_Field(exchange);
        return;
    }
    bool supported = table.contains(opcode) && !(opcode == 0xA2 && drive.spec.securityProtocolPages.empty()) &&
                     !(opcode == SCSI_FORMAT_UNIT && !drive.spec.formatUnit) &&
                     !((opcode == SCSI_WRITE_SAME_10 || opcode == SCSI_WRITE_SAME_16) && !drive.spec.writeSame);
    if (options == 2)
    {
        supported = (opcode == 0x9E && (serviceAction == 0x10 || scsi_Depopulation_Supported(drive, serviceAction))) ||
                    (opcode == 0xA3 && serviceAction == 0x0C) ||
                    (opcode == 0x9E && serviceAction == 0x11 && drive.longSectorCheckBytes != 0) ||
                    (opcode == SCSI_SANITIZE && serviceAction <= 0xFF &&
                     drive.spec.scsiSanitizeActions.contains(static_cast<uint8_t>(serviceAction)));
    }
    if (opcode == 0x3E)
    {
        supported = supported && drive.longSectorCheckBytes != 0;   // READ LONG (10)
    }
    const uint8_t length = cdb_Length_Of(opcode);
    Bytes reply(4 + length, 0);
    reply[1] = supported ? 0x03 : 0x01;
    put_Be(reply, 2, length, 2);
    if (length != 0)
    {
        reply[4] = opcode;
        std::fill(reply.begin() + 5, reply.end(), 0xFF);
        if (opcode == SCSI_FORMAT_UNIT && length > 4)
        {
            reply[4 + 3] = 0x00;
            reply[4 + 4] = drive.spec.fastFormatModes & 0x03;
        }
    }
    exchange.data_In(reply, allocation);
}

// The drive's blocks of a face range: false (and the CHECK CONDITION sent)
// where the range does not map to whole drive blocks or does not lie on the
// drive. Compared without adding to the LBA: a huge LBA must not wrap into
// range. A count of 0 passes with an LBA up to one past the last; the
// commands that read it as "to the end of the medium" check their LBA.
bool drive_Range(SimDrive& drive, ScsiExchange& exchange, const FaceBlocks& face, uint64_t lba, uint64_t blocks,
                 uint64_t* driveLba, uint64_t* driveBlocks)
{
    if (!face.maps_Whole(lba, blocks))
    {
        drive.invalid_Field(exchange);
        return false;
    }
    *driveLba = face.to_Drive(lba);
    *driveBlocks = face.to_Drive(blocks);
    if (*driveLba > drive.spec.maxLba + 1 || *driveBlocks > drive.spec.maxLba + 1 - *driveLba)
    {
        drive.check_Condition(exchange, 0x05, 0x21, 0x00);   // LBA out of range
        return false;
    }
    return true;
}

// What a block command does with its range.
enum class eBlockAccess
{
    Read,     // data in, count blocks
    Write,    // data out, count blocks, recorded
    Verify,   // no data, or with BYTCHK 01b count blocks and 11b one block out, compared
    NoData,   // the range alone (the uncorrectable forms of WRITE LONG)
};

// READ, WRITE and VERIFY move blocks of zeros within the drive's capacity,
// counted in the blocks the drive's face shows; the drive's record of
// writes and unreadable LBAs is in its own blocks. A verify's compared data
// is taken as matching: the drive keeps no data of its SCSI writes.
void block_Command(SimDrive& drive, ScsiExchange& exchange, uint64_t lba, uint32_t blocks, eBlockAccess access)
{
    const FaceBlocks face(drive);
    uint64_t first = 0;
    uint64_t count = 0;
    if (!drive_Range(drive, exchange, face, lba, blocks, &first, &count))
    {
        return;
    }
    const uint64_t bytes = static_cast<uint64_t>(blocks) * face.size;
    uint64_t transfer = access == eBlockAccess::Read || access == eBlockAccess::Write ? bytes : 0;
    if (access == eBlockAccess::Verify)
    {
        switch ((exchange.cdb[1] >> 1) & 0x03)   // BYTCHK
        {
        case 0x01:
            transfer = bytes;
            break;
        case 0x03:
            transfer = blocks != 0 ? face.size : 0;
            break;
        case 0x02:
            drive.invalid_Cdb_Field(exchange, 1);
            return;
        default:
            break;
        }
    }
    const bool dataOut = exchange.sgDirection == SG_DXFER_TO_DEV;
    const bool dataIn = access == eBlockAccess::Read;
    if ((dataIn || dataOut || transfer != 0) && exchange.dataLength != transfer)
    {
        drive.invalid_Field(exchange);   // the buffer does not hold the blocks the CDB names
        return;
    }
    if (const uint64_t bad = drive.first_Unreadable(first, count);
        access != eBlockAccess::Write && bad != UINT64_MAX)
    {
        drive.unrecovered_Read_Error(exchange, face.to_Face(bad));
        return;
    }
    if (dataIn)
    {
        const Bytes zeros(static_cast<size_t>(bytes), 0);
        exchange.data_In(zeros, static_cast<uint32_t>(zeros.size()));
        return;
    }
    exchange.transferred = static_cast<uint32_t>(transfer);
    if (access == eBlockAccess::Write)
    {
        drive.record_Write(first, count);
    }
}

// WRITE SAME (10) and (16): one logical block of data (none with NDOB)
// written over the range; a count of 0 reaches the end of the medium unless
// the Block Limits page sets WSNZ. The command is recorded in the drive's
// own blocks.
void write_Same(SimDrive& drive, ScsiExchange& exchange, uint64_t lba, uint64_t count, bool noData)
{
    const auto limits = drive.spec.vpdPages.find(0xB0);
    const bool wsnz = limits != drive.spec.vpdPages.end() && limits->second.size() > 4 && (limits->second[4] & 1);
    const std::span<const uint8_t> block = exchange.data_Out();
    if (!drive.spec.writeSame)
    {
        drive.invalid_Opcode(exchange);
        return;
    }
    const FaceBlocks face(drive);
    if ((count == 0 && wsnz) || (!noData && block.size() != face.size) || (noData && !block.empty()))
    {
        drive.invalid_Field(exchange);
        return;
    }
    // The first LBA must lie on the medium, and the range must end on it.
    uint64_t first = 0;
    uint64_t blocks = 0;
    if (!drive_Range(drive, exchange, face, lba, count, &first, &blocks))
    {
        return;
    }
    if (first > drive.spec.maxLba)
    {
        drive.check_Condition(exchange, 0x05, 0x21, 0x00);   // LBA out of range
        return;
    }
    const uint64_t covered = count == 0 ? drive.spec.maxLba + 1 - first : blocks;
    drive.scsiWriteSames.push_back({exchange.cdb[0], first, blocks, Bytes(block.begin(), block.end())});
    drive.unreadableLbas.erase(drive.unreadableLbas.lower_bound(first),
                               drive.unreadableLbas.lower_bound(first + covered));
    exchange.transferred = static_cast<uint32_t>(block.size());
}

void write_Same_10(SimDrive& drive, ScsiExchange& exchange)
{
    write_Same(drive, exchange, be32_At(exchange.cdb, 2), be16_At(exchange.cdb, 7), false);
}

void write_Same_16(SimDrive& drive, ScsiExchange& exchange)
{
    write_Same(drive, exchange, be64_At(exchange.cdb, 2), be32_At(exchange.cdb, 10), (exchange.cdb[1] & 0x01) != 0);
}

// REASSIGN BLOCKS: the defect list (4-byte LBAs, 8-byte with LONGLBA) is
// recorded as sent; the drive answers MEDIUM ERROR with the next LBA of
// reassignMediumErrors in the INFORMATION field while that queue holds one,
// else it takes the list and the LBAs read again. The list counts the
// face's blocks: each LBA must lie on the medium and, in face blocks, be
// whole drive blocks, and reassigning it makes the drive blocks it holds
// read again.
void reassign_Blocks(SimDrive& drive, ScsiExchange& exchange)
{
    const bool longLba = (exchange.cdb[1] & 0x02) != 0;
    const bool longList = (exchange.cdb[1] & 0x01) != 0;
    const std::span<const uint8_t> list = exchange.data_Out();
    const size_t header = 4;
    const size_t width = longLba ? 8 : 4;
    if (list.size() < header)
    {
        drive.invalid_Field(exchange);
        return;
    }
    const uint64_t length = longList ? be32_At(list, 0) : be16_At(list, 2);
    if (header + length != list.size() || length % width != 0)
    {
        drive.invalid_Field(exchange);
        return;
    }
    std::vector<uint64_t> lbas;
    for (size_t at = header; at < list.size(); at += width)
    {
        lbas.push_back(get_Be(list, at, width));
    }
    const FaceBlocks face(drive);
    uint64_t first = 0;
    uint64_t blocks = 0;
    for (const uint64_t lba : lbas)
    {
        if (!drive_Range(drive, exchange, face, lba, 1, &first, &blocks))
        {
            return;
        }
    }
    drive.reassignLists.push_back(lbas);
    exchange.transferred = static_cast<uint32_t>(list.size());
    if (!drive.reassignMediumErrors.empty())
    {
        const uint64_t information = drive.reassignMediumErrors.front();
        drive.reassignMediumErrors.pop_front();
        drive.check_Condition(exchange, 0x03, 0x32, 0x00);   // no defect spare location available
        if (exchange.sense[0] == 0x70)
        {
            exchange.sense[0] = 0xF0;   // INFORMATION valid
            put_Be(exchange.sense, 3, information, 4);
        }
        else
        {
            const uint8_t descriptor[12] = {0x00, 0x0A, 0x80, 0x00};
            exchange.sense.insert(exchange.sense.end(), std::begin(descriptor), std::end(descriptor));
            put_Be(exchange.sense, 8 + 4, information, 8);
            exchange.sense[7] = 12;
        }
        return;
    }
    for (const uint64_t lba : lbas)
    {
        first = face.to_Drive(lba);
        drive.unreadableLbas.erase(drive.unreadableLbas.lower_bound(first),
                                   drive.unreadableLbas.lower_bound(face.to_Drive(lba + 1)));
    }
}

void read_10(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, be32_At(exchange.cdb, 2), be16_At(exchange.cdb, 7), eBlockAccess::Read);
}

void write_10(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, be32_At(exchange.cdb, 2), be16_At(exchange.cdb, 7), eBlockAccess::Write);
}

void verify_10(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, be32_At(exchange.cdb, 2), be16_At(exchange.cdb, 7), eBlockAccess::Verify);
}

void read_16(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, be64_At(exchange.cdb, 2), be32_At(exchange.cdb, 10), eBlockAccess::Read);
}

void write_16(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, be64_At(exchange.cdb, 2), be32_At(exchange.cdb, 10), eBlockAccess::Write);
}

void read_12(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, be32_At(exchange.cdb, 2), be32_At(exchange.cdb, 6), eBlockAccess::Read);
}

void write_12(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, be32_At(exchange.cdb, 2), be32_At(exchange.cdb, 6), eBlockAccess::Write);
}

// READ (6) and WRITE (6): 21-bit LBA; a transfer length of 0 means 256 blocks.
uint32_t six_Byte_Lba(const ScsiExchange& exchange)
{
    return static_cast<uint32_t>(exchange.cdb[1] & 0x1F) << 16 | be16_At(exchange.cdb, 2);
}

uint32_t six_Byte_Count(const ScsiExchange& exchange)
{
    return exchange.cdb[4] == 0 ? 256 : exchange.cdb[4];
}

void read_6(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, six_Byte_Lba(exchange), six_Byte_Count(exchange), eBlockAccess::Read);
}

void write_6(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, six_Byte_Lba(exchange), six_Byte_Count(exchange), eBlockAccess::Write);
}

void verify_12(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, be32_At(exchange.cdb, 2), be32_At(exchange.cdb, 6), eBlockAccess::Verify);
}

void verify_16(SimDrive& drive, ScsiExchange& exchange)
{
    block_Command(drive, exchange, be64_At(exchange.cdb, 2), be32_At(exchange.cdb, 10), eBlockAccess::Verify);
}

// WRITE LONG (10) and (16): without data (the uncorrectable forms) one block
// in range, in face blocks; with data a long sector.
void write_Long_10(SimDrive& drive, ScsiExchange& exchange)
{
    if (be16_At(exchange.cdb, 7) != 0)
    {
        long_Sector(drive, exchange, true, be32_At(exchange.cdb, 2), be16_At(exchange.cdb, 7),
                    (exchange.cdb[1] & 0x20) != 0);
        return;
    }
    block_Command(drive, exchange, be32_At(exchange.cdb, 2), 1, eBlockAccess::NoData);
}

void read_Long_10(SimDrive& drive, ScsiExchange& exchange)
{
    long_Sector(drive, exchange, false, be32_At(exchange.cdb, 2), be16_At(exchange.cdb, 7),
                (exchange.cdb[1] & 0x04) != 0);
}

void service_Action_Out_16(SimDrive& drive, ScsiExchange& exchange)
{
    if ((exchange.cdb[1] & 0x1F) != SCSI_SA_WRITE_LONG_16)
    {
        drive.invalid_Field(exchange);
        return;
    }
    if (be16_At(exchange.cdb, 12) != 0)
    {
        long_Sector(drive, exchange, true, be64_At(exchange.cdb, 2), be16_At(exchange.cdb, 12),
                    (exchange.cdb[1] & 0x20) != 0);
        return;
    }
    block_Command(drive, exchange, be64_At(exchange.cdb, 2), 1, eBlockAccess::NoData);
}

// SYNCHRONIZE CACHE (10) and (16): the range must lie on the medium and, in
// face blocks, cover whole drive blocks; a count of 0 reaches the end of the
// medium. There is no cache to flush.
void synchronize_Cache(SimDrive& drive, ScsiExchange& exchange)
{
    const bool sixteen = exchange.cdb[0] == SCSI_SYNCHRONIZE_CACHE_16;
    const uint64_t lba = sixteen ? be64_At(exchange.cdb, 2) : be32_At(exchange.cdb, 2);
    const uint64_t count = sixteen ? be32_At(exchange.cdb, 10) : be16_At(exchange.cdb, 7);
    uint64_t first = 0;
    uint64_t blocks = 0;
    if (drive_Range(drive, exchange, FaceBlocks(drive), lba, count, &first, &blocks) && count == 0 &&
        first > drive.spec.maxLba)
    {
        drive.check_Condition(exchange, 0x05, 0x21, 0x00);   // LBA out of range
    }
}

// ATA PASS-THROUGH (12) and (16): only a drive with an ATA drive behind it
// knows them. The CDB is decoded into an ATA task file, the ATA drive runs it,
// and the registers come back in sense data the way a SAT layer returns them.
void ata_Pass_Through(SimDrive& drive, ScsiExchange& exchange)
{
    if (!drive.is_Ata())
    {
        if (exchange.cdb[0] == 0xA1 && drive.spec.nvmeBridge == NvmeBridge::JMicron)
        {
            jmicron_Nvme_Command(drive, exchange);
            return;
        }
        drive.invalid_Opcode(exchange);
        return;
    }
    if (drive.spec.ataBridge != AtaBridge::None)
    {
        drive.invalid_Opcode(exchange);   // a legacy bridge knows only its vendor CDBs
        return;
    }
    const std::span<const uint8_t> cdb = exchange.cdb;
    const bool sixteen = cdb[0] == 0x85;
    const bool thirtyTwo = cdb[0] == 0x7F;
    if ((sixteen && cdb.size() < 16) || (!sixteen && cdb.size() < 12) ||
        (thirtyTwo && (cdb.size() < 32 || cdb[8] != 0x1F || cdb[9] != 0xF0)))
    {
        drive.invalid_Field(exchange);
        return;
    }
    AtaExchange ata;
    const size_t protocolByte = thirtyTwo ? 10 : 1;
    const size_t flagsByte = thirtyTwo ? 11 : 2;
    ata.protocol = (cdb[protocolByte] >> 1) & 0x0F;
    ata.extend = (sixteen || thirtyTwo) && (cdb[protocolByte] & 0x01) != 0;
    const bool checkCondition = (cdb[flagsByte] & 0x20) != 0;
    ata.dataIn = (cdb[flagsByte] & 0x08) != 0;
    if (thirtyTwo)
    {
        ata.lbaHiExt = cdb[14];
        ata.lbaMidExt = cdb[15];
        ata.lbaLoExt = cdb[16];
        ata.lbaHi = cdb[17];
        ata.lbaMid = cdb[18];
        ata.lbaLo = cdb[19];
        ata.featureExt = cdb[20];
        ata.feature = cdb[21];
        ata.countExt = cdb[22];
        ata.count = cdb[23];
        ata.device = cdb[24];
        ata.command = cdb[25];
        ata.icc = cdb[27];
        ata.aux = static_cast<uint32_t>(cdb[28]) << 24 | static_cast<uint32_t>(cdb[29]) << 16 |
                  static_cast<uint32_t>(cdb[30]) << 8 | cdb[31];
    }
    else if (sixteen)
    {
        ata.featureExt = cdb[3];
        ata.feature = cdb[4];
        ata.countExt = cdb[5];
        ata.count = cdb[6];
        ata.lbaLoExt = cdb[7];
        ata.lbaLo = cdb[8];
        ata.lbaMidExt = cdb[9];
        ata.lbaMid = cdb[10];
        ata.lbaHiExt = cdb[11];
        ata.lbaHi = cdb[12];
        ata.device = cdb[13];
        ata.command = cdb[14];
        if (!ata.extend)
        {
            ata.featureExt = ata.countExt = ata.lbaLoExt = ata.lbaMidExt = ata.lbaHiExt = 0;
        }
    }
    else
    {
        ata.feature = cdb[3];
        ata.count = cdb[4];
        ata.lbaLo = cdb[5];
        ata.lbaMid = cdb[6];
        ata.lbaHi = cdb[7];
        ata.device = cdb[8];
        ata.command = cdb[9];
    }
    constexpr uint8_t RETURN_RESPONSE_INFORMATION = 15;
    if (ata.protocol == RETURN_RESPONSE_INFORMATION)
    {
        if (drive.spec.returnResponseInformation && !drive.lastAtaRegisters.empty())
        {
            exchange.data_In(drive.lastAtaRegisters, exchange.dataLength);
            return;
        }
        drive.invalid_Field(exchange);
        return;
    }
    ata.data = exchange.data;
    ata.dataLength = exchange.dataLength;
    // Returned registers echo the command's until the drive says otherwise.
    ata.outCount = ata.count;
    ata.outLbaLo = ata.lbaLo;
    ata.outLbaMid = ata.lbaMid;
    ata.outLbaHi = ata.lbaHi;
    ata.outDevice = ata.device;
    drive.execute_Ata(ata);
    if (const FaultRule* fault = ata.transportFault;
        fault != nullptr && fault->action == FaultRule::Action::Sense && fault->ataError != 0)
    {
        // The sense comes with an ATA Status Return descriptor naming the
        // fault's status and error registers.
        exchange.status = 0x02;
        exchange.sense = {0x72, fault->senseKey, fault->asc, fault->ascq, 0, 0, 0, 0x0E, 0x09, 0x0C,
                          static_cast<uint8_t>(ata.extend ? 1 : 0), fault->ataError, 0, 0, 0, 0, 0, 0, 0, 0, ata.device, fault->ataStatus};
        exchange.transferred = 0;
        return;
    }
    if (ata.transportFault != nullptr && drive.fail_Scsi(exchange, *ata.transportFault))
    {
        return;
    }
    exchange.transferred = ata.transferred;
    drive.lastAtaRegisters = {0x09, 0x0C, static_cast<uint8_t>(ata.extend ? 1 : 0), ata.error, ata.outCountExt,
                              ata.outCount, ata.outLbaLoExt, ata.outLbaLo, ata.outLbaMidExt, ata.outLbaMid,
                              ata.outLbaHiExt, ata.outLbaHi, ata.outDevice, ata.status};

    const bool failed = (ata.status & 0x21) != 0;   // ERR or DF
    if (!failed && !checkCondition)
    {
        return;
    }
    exchange.status = 0x02;
    if (failed && drive.ataErrorsAsSenseCodes)
    {
        const bool uncorrectable = (ata.error & 0x40) != 0;
        exchange.sense = {0x72, static_cast<uint8_t>(uncorrectable ? 0x03 : 0x0B),
                          static_cast<uint8_t>(uncorrectable ? 0x11 : 0x00), 0x00, 0, 0, 0, 0};
        return;
    }
    const uint8_t senseKey = failed ? 0x0B : 0x01;   // ABORTED COMMAND / RECOVERED ERROR
    if (drive.spec.emptyReturnedRegisters && !failed)
    {
        exchange.sense = {0x72, senseKey, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
    else if (drive.spec.descriptorSense)
    {
        exchange.sense = {0x72, senseKey, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C,
                          static_cast<uint8_t>(ata.extend ? 1 : 0), ata.error, ata.outCountExt, ata.outCount,
                          ata.outLbaLoExt, ata.outLbaLo, ata.outLbaMidExt, ata.outLbaMid, ata.outLbaHiExt,
                          ata.outLbaHi, ata.outDevice, ata.status};
    }
    else
    {
        exchange.sense.assign(18, 0);
        exchange.sense[0] = 0xF0;   // fixed, VALID: the registers are in INFORMATION
        exchange.sense[2] = senseKey;
        exchange.sense[3] = ata.error;
        exchange.sense[4] = ata.status;
        exchange.sense[5] = ata.outDevice;
        exchange.sense[6] = ata.outCount;
        exchange.sense[7] = 0x0A;
        uint8_t extension = 0;
        if (ata.extend)
        {
            extension |= 0x80;
            if (ata.outCountExt != 0)
            {
                extension |= 0x40;
            }
            if (ata.outLbaLoExt != 0 || ata.outLbaMidExt != 0 || ata.outLbaHiExt != 0)
            {
                extension |= 0x20;
            }
            if (drive.spec.ataPassThroughResultsLog)
            {
                constexpr uint8_t RESULTS_LOG_ENTRIES = 15;
                const uint8_t code = drive.nextAtaPassThroughResult;
                drive.ataPassThroughResults[code] = drive.lastAtaRegisters;
                drive.nextAtaPassThroughResult = static_cast<uint8_t>((code + 1) % RESULTS_LOG_ENTRIES);
                extension |= static_cast<uint8_t>(code + 1);
            }
        }
        exchange.sense[8] = extension;
        exchange.sense[9] = ata.outLbaLo;
        exchange.sense[10] = ata.outLbaMid;
        exchange.sense[11] = ata.outLbaHi;
        exchange.sense[12] = 0x00;
        exchange.sense[13] = 0x1D;
    }
}
// 3Ch is READ BUFFER (10), and the command CDB of a TI legacy bridge.
void read_Buffer_Or_TI_Bridge(SimDrive& drive, ScsiExchange& exchange)
{
    if (drive.spec.ataBridge == AtaBridge::TI)
    {
        legacy_Ata_Bridge_Command(drive, exchange);
        return;
    }
    read_Buffer(drive, exchange);
}
} // namespace

const std::map<uint8_t, ScsiHandler>& scsi_Command_Table()
{
    static const std::map<uint8_t, ScsiHandler> table = {
        {SCSI_TEST_UNIT_READY, test_Unit_Ready},
        {SCSI_REQUEST_SENSE, request_Sense},
        {SCSI_FORMAT_UNIT, scsi_Format_Unit},
        {SCSI_REASSIGN_BLOCKS, reassign_Blocks},
        {SCSI_SANITIZE, scsi_Sanitize},
        {SCSI_WRITE_SAME_10, write_Same_10},
        {SCSI_WRITE_SAME_16, write_Same_16},
        {SCSI_READ_6, read_6},
        {SCSI_WRITE_6, write_6},
        {SCSI_INQUIRY, inquiry},
        {SCSI_MODE_SENSE_6, mode_Sense_6},
        {SCSI_MODE_SELECT_6, mode_Select_6},
        {SCSI_READ_DEFECT_DATA_10, read_Defect_Data_10},
        {SCSI_MODE_SELECT_10, mode_Select_10},
        {SCSI_READ_CAPACITY_10, read_Capacity_10},
        {SCSI_READ_10, read_10},
        {SCSI_WRITE_10, write_10},
        {SCSI_VERIFY_10, verify_10},
        {SCSI_SYNCHRONIZE_CACHE_10, synchronize_Cache},
        {SCSI_READ_BUFFER, read_Buffer_Or_TI_Bridge},
        {SCSI_WRITE_LONG_10, write_Long_10},
        {SCSI_READ_LONG_10, read_Long_10},
        {SCSI_LOG_SENSE, log_Sense},
        {SCSI_MODE_SENSE_10, mode_Sense_10},
        {0x1B, scsi_Start_Stop_Unit},
        {0x1C, scsi_Receive_Diagnostic},
        {0x1D, scsi_Send_Diagnostic},
        {0x3B, scsi_Write_Buffer},
        {SCSI_ATA_PASS_THROUGH_16, ata_Pass_Through},
        {SCSI_READ_12, read_12},
        {SCSI_WRITE_12, write_12},
        {SCSI_VERIFY_12, verify_12},
        {SCSI_READ_16, read_16},
        {SCSI_WRITE_16, write_16},
        {SCSI_VERIFY_16, verify_16},
        {SCSI_SYNCHRONIZE_CACHE_16, synchronize_Cache},
        {SCSI_READ_BUFFER_16, read_Buffer},
        {SCSI_SERVICE_ACTION_IN_16, service_Action_In_16},
        {SCSI_SERVICE_ACTION_OUT_16, service_Action_Out_16},
        {SCSI_REPORT_LUNS, report_Luns},
        {SCSI_ATA_PASS_THROUGH_12, ata_Pass_Through},
        {SCSI_SECURITY_PROTOCOL_IN, security_Protocol_In},
        {SCSI_MAINTENANCE_IN, maintenance_In},
        {0x24, legacy_Ata_Bridge_Command},
        {0xD7, legacy_Ata_Bridge_Command},
        {0xD8, legacy_Ata_Bridge_Command},
        {0xF0, legacy_Ata_Bridge_Command},
        {0xF1, legacy_Ata_Bridge_Command},
        {0x7F, ata_Pass_Through},   // ATA PASS-THROUGH (32), the complete task file
        {SCSI_READ_DEFECT_DATA_12, read_Defect_Data_12},
        {0xE4, realtek_Nvme_Command},
        {0xE5, realtek_Nvme_Command},
        {0xE6, vendor_E6_Command},
        {0xF7, uds_Control},
        {0xEA, asmedia_Packet_Command},
        {0xEB, asmedia_Packet_Command},
    };
    return table;
}
} // namespace sim

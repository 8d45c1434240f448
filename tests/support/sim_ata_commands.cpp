// ATA commands of the simulated SATA drives, as they arrive inside SAT ATA
// PASS-THROUGH CDBs. One handler per command code; SMART subcommands have a
// table of their own keyed by the feature register.
#include "sim_drive.h"
#include "sim_event_logs.h"

#include "byte_order.h"

#include <algorithm>

namespace sim
{
namespace
{
constexpr uint32_t ATA_LOG_PAGE = 512;

// IDENTIFY DEVICE, or with the vendor signature in the LBA registers one of
// the drive's vendor identify pages (the page number in the feature register).
void identify_Device(SimDrive& drive, AtaExchange& exchange)
{
    if (exchange.lbaLo == 0xDB && exchange.lbaMid == 0x97 && exchange.lbaHi == 0x20)
    {
        const auto page = drive.spec.vendorIdentifyPages.find(exchange.feature);
        if (page == drive.spec.vendorIdentifyPages.end())
        {
            exchange.abort();
            return;
        }
        exchange.data_In(page->second);
        return;
    }
    exchange.data_In(drive.spec.identify);
}

void not_An_Atapi_Device(SimDrive&, AtaExchange& exchange)
{
    exchange.abort();
}

void no_Data_Success(SimDrive&, AtaExchange&)
{
}

void check_Power_Mode(SimDrive&, AtaExchange& exchange)
{
    exchange.outCount = 0xFF;   // active or idle
}

// The log directory (log 0): version 1, then the page count of every log the drive has.
Bytes log_Directory(const SimDrive& drive)
{
    Bytes directory(ATA_LOG_PAGE, 0);
    directory[0] = 0x01;
    for (const auto& [address, pages] : drive.spec.ataLogs)
    {
        if (address != 0)
        {
            const size_t count = (pages.size() + ATA_LOG_PAGE - 1) / ATA_LOG_PAGE;
            directory[address * 2] = static_cast<uint8_t>(count & 0xFF);
            directory[address * 2 + 1] = static_cast<uint8_t>(count >> 8);
        }
    }
    return directory;
}

// Pages [page, page + count) of a log; the command aborts when the log or a page is missing.
void read_Log_Pages(SimDrive& drive, AtaExchange& exchange, uint8_t address, uint32_t page, uint32_t count)
{
    if (drive.lastVendorSctAction != 0 && (address == 0xE0 || address == 0xE1) && page == 0)
    {
        Bytes sector(ATA_LOG_PAGE, 0);
        if (address == 0xE0)
        {
            // SCT status: idle, the vendor command named at bytes 16-19.
            sector[0] = static_cast<uint8_t>(drive.sctStatusVersion);
            sector[1] = static_cast<uint8_t>(drive.sctStatusVersion >> 8);
            sector[16] = static_cast<uint8_t>(drive.lastVendorSctAction);
            sector[17] = static_cast<uint8_t>(drive.lastVendorSctAction >> 8);
            sector[18] = static_cast<uint8_t>(drive.lastVendorSctFunction);
            sector[19] = static_cast<uint8_t>(drive.lastVendorSctFunction >> 8);
        }
        else if (drive.vendorSctData.empty())
        {
            exchange.abort();
            return;
        }
        else
        {
            sector = drive.vendorSctData.front();
            sector.resize(ATA_LOG_PAGE, 0);
            drive.vendorSctData.erase(drive.vendorSctData.begin());
        }
        exchange.data_In(sector);
        return;
    }
    if (drive.sctWriteSameStarted && address == 0xE0 && page == 0)
    {
        // SCT status: the write same running in the background, or how it ended.
        Bytes sector(ATA_LOG_PAGE, 0);
        const bool running = drive.sctWriteSameReadsLeft > 0;
        const uint16_t code = running ? 0xFFFF : drive.sctWriteSameResult;
        if (running)
        {
            --drive.sctWriteSameReadsLeft;
        }
        sector[0] = static_cast<uint8_t>(drive.sctStatusVersion);
        sector[1] = static_cast<uint8_t>(drive.sctStatusVersion >> 8);
        sector[10] = running ? 0x05 : 0x00;
        sector[14] = static_cast<uint8_t>(code);
        sector[15] = static_cast<uint8_t>(code >> 8);
        sector[16] = 0x02;
        sector[18] = static_cast<uint8_t>(drive.sctWriteSames.back().function);
        sector[19] = static_cast<uint8_t>(drive.sctWriteSames.back().function >> 8);
        exchange.data_In(sector);
        return;
    }
    const Bytes log = address == 0 ? log_Directory(drive) : Bytes{};
    const Bytes* source = &log;
    if (address != 0)
    {
        const auto found = drive.spec.ataLogs.find(address);
        if (found == drive.spec.ataLogs.end())
        {
            exchange.abort();
            return;
        }
        source = &found->second;
    }
    const size_t start = static_cast<size_t>(page) * ATA_LOG_PAGE;
    const size_t length = static_cast<size_t>(count) * ATA_LOG_PAGE;
    if (count == 0 || start + length > ((source->size() + ATA_LOG_PAGE - 1) / ATA_LOG_PAGE) * ATA_LOG_PAGE)
    {
        exchange.abort();
        return;
    }
    Bytes pages(length, 0);
    std::copy(source->begin() + static_cast<ptrdiff_t>(std::min(start, source->size())),
              source->begin() + static_cast<ptrdiff_t>(std::min(start + length, source->size())), pages.begin());
    exchange.data_In(pages);
}

// READ LOG EXT and READ LOG DMA EXT: log in LBA 7:0, page in LBA 15:8 and 47:40, 16-bit count.
void read_Log_Ext(SimDrive& drive, AtaExchange& exchange)
{
    const uint32_t page = static_cast<uint32_t>(exchange.lbaMidExt) << 8 | exchange.lbaMid;
    const uint32_t count = static_cast<uint32_t>(exchange.countExt) << 8 | exchange.count;
    const workloadLog& workload = drive.spec.workload;
    if (!workload.headerPage.empty() && exchange.lbaLo == workload.ataLog && page == 0 && count != 0)
    {
        // The workload log: the records from the index in FEATURES on.
        const uint32_t index = static_cast<uint32_t>(exchange.featureExt) << 8 | exchange.feature;
        exchange.data_In(workload_Answer(workload, index, static_cast<size_t>(count) * ATA_LOG_PAGE));
        return;
    }
    read_Log_Pages(drive, exchange, exchange.lbaLo, page, count);
}

// An SCT command sector written to log E0h. A value the action returns comes
// back in count (low byte) and LBA 7:0 (high byte).
void sct_Command(SimDrive& drive, AtaExchange& exchange, std::span<const uint8_t> sector)
{
    const uint16_t action = le16_At(sector, 0);
    const uint16_t function = le16_At(sector, 2);
    const uint32_t key = static_cast<uint32_t>(action) << 16 | le16_At(sector, 4);
    uint16_t value = 0;
    drive.lastVendorSctAction = 0;
    drive.vendorSctData.clear();
    drive.sctWriteSameStarted = false;
    switch (action)
    {
    case 0x0003:   // ERROR RECOVERY CONTROL: 1 set, 2 return; 3 set and 4 return the power-on value, 5 restore
        if (function >= 3 && function <= 5)
        {
            const uint32_t powerOnKey = key | 0x80000000u;
            if (function == 3)
            {
                drive.sctSettings[key] = le16_At(sector, 6);
                drive.sctSettings[powerOnKey] = le16_At(sector, 6);
            }
            else if (function == 4)
            {
                value = drive.sctSettings[powerOnKey];
            }
            else
            {
                drive.sctSettings[key] = drive.sctSettings[powerOnKey];
            }
            break;
        }
        [[fallthrough]];
    case 0x0004:   // FEATURE CONTROL: 1 set, 2 return the state, 3 return the option flags
        if (function == 1)
        {
            drive.sctSettings[key] = le16_At(sector, 6);
        }
        else if (function == 2)
        {
            value = drive.sctSettings[key];
        }
        else if (function == 3 && action == 0x0004)
        {
            value = 0x0001;   // the setting survives a power cycle
        }
        else
        {
            exchange.abort();
            return;
        }
        break;
    case 0x0002: {   // WRITE SAME: LBA 47:0 at bytes 4-9, count at 12-19, pattern at 20-23
        const uint64_t lba = le64_At(sector, 4) & 0xFFFFFFFFFFFFULL;
        const uint64_t count = le64_At(sector, 12);
        if (count == 0 || lba + count > drive.spec.maxLba + 1 || lba + count < lba)
        {
            exchange.abort();
            return;
        }
        drive.sctWriteSames.push_back({function, lba, count, le32_At(sector, 20)});
        drive.record_Write(lba, static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX)));
        drive.sctWriteSameStarted = true;
        drive.sctWriteSameReadsLeft = (function & 0xFF00) == 0 ? drive.sctWriteSameRunsFor : 0;
        break;
    }
    case 0x0005:   // DATA TABLE: the table waits in log E1h
        if (drive.spec.ataLogs.find(0xE1) == drive.spec.ataLogs.end())
        {
            exchange.abort();
            return;
        }
        break;
    default:
    {
        const uint64_t vendorKey = static_cast<uint64_t>(action) << 24 | static_cast<uint64_t>(function) << 8 |
                             (sector.size() > 4 ? sector[4] : 0);
        const auto found = drive.spec.vendorSct.find(vendorKey);
        if (found == drive.spec.vendorSct.end())
        {
            exchange.abort();
            return;
        }
        drive.lastVendorSctAction = action;
        drive.lastVendorSctFunction = function;
        drive.vendorSctData = found->second;
        break;
    }
    }
    exchange.outCount = static_cast<uint8_t>(value & 0xFF);
    exchange.outLbaLo = static_cast<uint8_t>(value >> 8);
}

// A write to a log: SCT commands to E0h; E1h and the host-specific logs
// (80h-9Fh) keep what was written; every other log is read-only.
void write_Log_Pages(SimDrive& drive, AtaExchange& exchange, uint8_t address, uint32_t page)
{
    const std::span<const uint8_t> written = exchange.data_Out();
    if (address == 0xE0)
    {
        sct_Command(drive, exchange, written);
    }
    else if (address == 0xE1 || (address >= 0x80 && address <= 0x9F))
    {
        Bytes& log = drive.spec.ataLogs[address];
        const size_t start = static_cast<size_t>(page) * ATA_LOG_PAGE;
        if (log.size() < start + written.size())
        {
            log.resize(start + written.size(), 0);
        }
        std::copy(written.begin(), written.end(), log.begin() + static_cast<ptrdiff_t>(start));
    }
    else
    {
        exchange.abort();
        return;
    }
    exchange.transferred = static_cast<uint32_t>(written.size());
}

// WRITE LOG EXT and WRITE LOG DMA EXT.
void write_Log_Ext(SimDrive& drive, AtaExchange& exchange)
{
    write_Log_Pages(drive, exchange, exchange.lbaLo, static_cast<uint32_t>(exchange.lbaMidExt) << 8 | exchange.lbaMid);
}

// REQUEST SENSE DATA EXT: the sense of a depopulation run or its refusal,
// else none.
void request_Sense_Data(SimDrive& drive, AtaExchange& exchange)
{
    const uint32_t sense = depopulation_Sense(drive);
    exchange.outLbaLo = static_cast<uint8_t>(sense);
    exchange.outLbaMid = static_cast<uint8_t>(sense >> 8);
    exchange.outLbaHi = static_cast<uint8_t>((sense >> 16) & 0x0F);
}

// EXECUTE DEVICE DIAGNOSTIC: code 01h (no error), the ATA signature.
void execute_Device_Diagnostic(SimDrive&, AtaExchange& exchange)
{
    exchange.error = 0x01;
    exchange.outCount = 0x01;
    exchange.outLbaLo = 0x01;
    exchange.outLbaMid = 0x00;
    exchange.outLbaHi = 0x00;
}

void smart_Write_Log(SimDrive& drive, AtaExchange& exchange)
{
    write_Log_Pages(drive, exchange, exchange.lbaLo, 0);
}

void smart_Read_Data(SimDrive& drive, AtaExchange& exchange)
{
    if (drive.selfTestStarted && drive.selfTestProgressUnreadable)
    {
        exchange.abort();
        return;
    }
    Bytes data = drive.spec.smartData;
    bool changed = false;
    if (drive.selfTestStarted && !drive.selfTestScript.empty() && data.size() >= ATA_LOG_PAGE)
    {
        const size_t step = std::min(drive.selfTestReads++, drive.selfTestScript.size() - 1);
        data[363] = drive.selfTestScript[step];
        changed = true;
    }
    if (drive.iddEndsNs != 0 && data.size() > 363)
    {
        data[363] = static_cast<uint8_t>((data[363] & 0x0F) | idd_Status(drive) << 4);
        changed = true;
    }
    if (changed && data.size() >= ATA_LOG_PAGE)
    {
        uint8_t sum = 0;
        for (size_t index = 0; index < 511; ++index)
        {
            sum = static_cast<uint8_t>(sum + data[index]);
        }
        data[511] = static_cast<uint8_t>(0x100 - sum);
    }
    exchange.data_In(data);
}

// EXECUTE OFF-LINE IMMEDIATE: self-test starts (1-3, 81h-83h) and the abort
// (7Fh), which also ends a running in-drive diagnostic; the diagnostic's own
// starts go to it.
void smart_Execute_Offline(SimDrive& drive, AtaExchange& exchange)
{
    if (exchange.lbaLo == 0x70 || exchange.lbaLo == 0x71 || exchange.lbaLo == 0xD0 || exchange.lbaLo == 0xD1)
    {
        ata_Smart_Offline(drive, exchange);
        return;
    }
    drive.selfTestCommands.push_back(exchange.lbaLo);
    if (exchange.lbaLo == 0x7F)
    {
        ata_Smart_Offline(drive, exchange);
        drive.selfTestScript = {0x10};   // aborted by the host
        drive.selfTestReads = 0;
        return;
    }
    if (drive.refuseSelfTest)
    {
        exchange.abort();
        return;
    }
    drive.selfTestStarted = true;
    drive.selfTestReads = 0;
    if (drive.iddEndsNs != 0 && idd_Status(drive) != 15)
    {
        drive.iddEndsNs = 0;   // the new self-test's status replaces the finished diagnostic's
    }
    if (!drive.nextSelfTestScripts.empty())
    {
        drive.selfTestScript = drive.nextSelfTestScripts.front();
        drive.nextSelfTestScripts.pop_front();
    }
}

void smart_Read_Thresholds(SimDrive& drive, AtaExchange& exchange)
{
    exchange.data_In(drive.spec.smartThresholds);
}

void smart_Read_Log(SimDrive& drive, AtaExchange& exchange)
{
    read_Log_Pages(drive, exchange, exchange.lbaLo, 0, exchange.count);
}

void smart_Enable(SimDrive& drive, AtaExchange&)
{
    drive.smartEnabled = true;
}

void smart_Disable(SimDrive& drive, AtaExchange&)
{
    drive.smartEnabled = false;
}

// RETURN STATUS: LBA 15:8 / 23:16 are 4Fh C2h when no threshold is exceeded, F4h 2Ch when one is.
// Threshold 0 always passes and FEh is no threshold; values 1-253 are values.
void smart_Return_Status(SimDrive& drive, AtaExchange& exchange)
{
    bool exceeded = false;
    const Bytes& data = drive.spec.smartData;
    const Bytes& thresholds = drive.spec.smartThresholds;
    for (size_t row = 0; row < 30; ++row)
    {
        const size_t at = 2 + row * 12;
        if (at + 12 > data.size() || at + 2 > thresholds.size())
        {
            break;
        }
        const uint8_t id = data[at];
        const uint8_t value = data[at + 3];
        const uint8_t threshold = thresholds[at + 1];
        if (id != 0 && thresholds[at] == id && threshold != 0 && threshold != 0xFE &&
            (threshold == 0xFF || (value >= 1 && value <= 253 && value <= threshold)))
        {
            exceeded = true;
        }
    }
    exchange.outLbaMid = exceeded ? 0xF4 : 0x4F;
    exchange.outLbaHi = exceeded ? 0x2C : 0xC2;
}

const std::map<uint8_t, AtaHandler>& smart_Table()
{
    static const std::map<uint8_t, AtaHandler> table = {
        {0xD0, smart_Read_Data},     {0xD1, smart_Read_Thresholds}, {0xD4, smart_Execute_Offline},
        {0xD5, smart_Read_Log},      {0xD8, smart_Enable},          {0xD9, smart_Disable},
        {0xDA, smart_Return_Status},
        {0xD2, no_Data_Success},     // ATTRIBUTE AUTOSAVE
        {0xD3, no_Data_Success},     // SAVE ATTRIBUTE VALUES
        {0xD6, smart_Write_Log},
        {0xDB, no_Data_Success},     // automatic off-line
    };
    return table;
}

void smart(SimDrive& drive, AtaExchange& exchange)
{
    if (exchange.lbaMid != 0x4F || exchange.lbaHi != 0xC2)
    {
        exchange.abort();
        return;
    }
    const auto row = smart_Table().find(exchange.feature);
    if (row == smart_Table().end() || (!drive.smartEnabled && exchange.feature != 0xD8))
    {
        exchange.abort();
        return;
    }
    row->second(drive, exchange);
}
// READ, WRITE and VERIFY of sectors: the range must be on the drive and a
// data phase must carry exactly the sectors the count names. The drive keeps
// its medium: writes are stored, other blocks read as zeros, and a read or
// verify that meets a block made uncorrectable ends with UNC at that block.
enum class SectorData
{
    None,
    In,
    Out,
};

void unrecovered_At(AtaExchange& exchange, uint64_t lba)
{
    exchange.status = 0x51;
    exchange.error = 0x40;
    exchange.name_Lba(lba);
}

template <bool Extended, SectorData Data>
void sector_Command(SimDrive& drive, AtaExchange& exchange)
{
    const uint64_t lba = Extended ? exchange.lba48() : exchange.lba28();
    const uint32_t count = exchange.sector_Count();
    const uint32_t blockSize = drive.spec.logicalBlockSize;
    const uint64_t bytes = static_cast<uint64_t>(count) * blockSize;
    if (Extended != exchange.extend || lba + count > drive.spec.maxLba + 1 ||
        (Data != SectorData::None && bytes != exchange.dataLength))
    {
        exchange.abort();
        return;
    }
    if (Data == SectorData::Out)
    {
        const std::span<const uint8_t> sent = exchange.data_Out();
        for (uint32_t index = 0; index < count; ++index)
        {
            drive.medium[lba + index] = Bytes(sent.begin() + static_cast<ptrdiff_t>(index) * blockSize,
                                              sent.begin() + static_cast<ptrdiff_t>(index + 1) * blockSize);
            drive.uncorrectableBlocks.erase(lba + index);
        }
        exchange.transferred = exchange.dataLength;
        drive.record_Write(lba, count);
        return;
    }
    // The first unreadable block of the range: made uncorrectable, or
    // listed unreadable by the drive's description.
    const auto bad = drive.uncorrectableBlocks.lower_bound(lba);
    const auto listed = drive.unreadableLbas.lower_bound(lba);
    uint64_t firstBad = UINT64_MAX;
    if (bad != drive.uncorrectableBlocks.end() && *bad < lba + count)
    {
        firstBad = *bad;
    }
    if (listed != drive.unreadableLbas.end() && *listed < lba + count)
    {
        firstBad = std::min(firstBad, *listed);
    }
    if (firstBad != UINT64_MAX)
    {
        unrecovered_At(exchange, firstBad);
        return;
    }
    if (Data == SectorData::In)
    {
        Bytes blocks(bytes, 0);
        for (uint32_t index = 0; index < count; ++index)
        {
            const auto stored = drive.medium.find(lba + index);
            if (stored != drive.medium.end())
            {
                std::copy(stored->second.begin(), stored->second.end(),
                          blocks.begin() + static_cast<ptrdiff_t>(index) * blockSize);
            }
        }
        exchange.data_In(blocks);
    }
}

// WRITE UNCORRECTABLE EXT: feature 55h (pseudo) or AAh (flagged), in range;
// the blocks read as unrecovered until they are written again.
void write_Uncorrectable_Ext(SimDrive& drive, AtaExchange& exchange)
{
    if (exchange.feature != 0x55 && exchange.feature != 0xAA && exchange.feature != 0x5A && exchange.feature != 0xA5)
    {
        exchange.abort();
        return;
    }
    const uint64_t lba = exchange.lba48();
    const uint32_t count = exchange.sector_Count();
    if (!exchange.extend || lba + count > drive.spec.maxLba + 1)
    {
        exchange.abort();
        return;
    }
    for (uint32_t index = 0; index < count; ++index)
    {
        drive.uncorrectableBlocks.insert(lba + index);
    }
}

// ZEROS EXT: the range reads as zeros afterwards.
void zeros_Ext(SimDrive& drive, AtaExchange& exchange)
{
    const uint64_t lba = exchange.lba48();
    const uint32_t count = exchange.sector_Count();
    if (!exchange.extend || lba + count > drive.spec.maxLba + 1)
    {
        exchange.abort();
        return;
    }
    drive.medium.erase(drive.medium.lower_bound(lba), drive.medium.lower_bound(lba + count));
    for (uint32_t index = 0; index < count; ++index)
    {
        drive.uncorrectableBlocks.erase(lba + index);
    }
}

// READ BUFFER and WRITE BUFFER (and their DMA forms): the 512-byte buffer.
void buffer_Read(SimDrive& drive, AtaExchange& exchange)
{
    exchange.data_In(drive.ata.dataBuffer);
}

void buffer_Write(SimDrive& drive, AtaExchange& exchange)
{
    const std::span<const uint8_t> sent = exchange.data_Out();
    if (sent.size() != 512)
    {
        exchange.abort();
        return;
    }
    drive.ata.dataBuffer.assign(sent.begin(), sent.end());
    exchange.transferred = exchange.dataLength;
}

// TRUSTED RECEIVE (DMA): the protocol in the feature register, the length in
// 512-byte blocks in count and LBA 7:0; answered from the protocol's reply.
void trusted_Receive(SimDrive& drive, AtaExchange& exchange)
{
    const auto found = drive.spec.securityProtocolPages.find(exchange.feature);
    const uint32_t blocks = static_cast<uint32_t>(exchange.lbaLo) << 8 | exchange.count;
    if (found == drive.spec.securityProtocolPages.end() || blocks * ATA_LOG_PAGE != exchange.dataLength)
    {
        exchange.abort();
        return;
    }
    Bytes reply(exchange.dataLength, 0);
    std::copy_n(found->second.begin(), std::min(found->second.size(), reply.size()), reply.begin());
    exchange.data_In(reply);
}
// TRUSTED SEND (DMA) and TRUSTED NON-DATA: the protocol in the feature
// register, the protocol-specific field in LBA 23:8; kept for the tests.
void trusted_Send(SimDrive& drive, AtaExchange& exchange)
{
    const std::span<const uint8_t> sent = exchange.data_Out();
    const uint32_t blocks = static_cast<uint32_t>(exchange.lbaLo) << 8 | exchange.count;
    if (exchange.command != 0x5B && blocks * ATA_LOG_PAGE != sent.size())
    {
        exchange.abort();
        return;
    }
    drive.trustedCommands.push_back({exchange.command, exchange.feature,
                                     static_cast<uint16_t>(exchange.lbaHi << 8 | exchange.lbaMid),
                                     Bytes(sent.begin(), sent.end())});
    exchange.transferred = static_cast<uint32_t>(sent.size());
}
} // namespace

const std::map<uint8_t, AtaHandler>& ata_Command_Table()
{
    static const std::map<uint8_t, AtaHandler> table = [] {
    std::map<uint8_t, AtaHandler> rows = {
        {0x0B, request_Sense_Data},   // REQUEST SENSE DATA EXT
        {0x20, sector_Command<false, SectorData::In>},    // READ SECTORS
        {0x24, sector_Command<true, SectorData::In>},     // READ SECTORS EXT
        {0x25, sector_Command<true, SectorData::In>},     // READ DMA EXT
        {0x29, sector_Command<true, SectorData::In>},     // READ MULTIPLE EXT
        {0x2F, read_Log_Ext},       // READ LOG EXT
        {0x30, sector_Command<false, SectorData::Out>},   // WRITE SECTORS
        {0x34, sector_Command<true, SectorData::Out>},    // WRITE SECTORS EXT
        {0x35, sector_Command<true, SectorData::Out>},    // WRITE DMA EXT
        {0x39, sector_Command<true, SectorData::Out>},    // WRITE MULTIPLE EXT
        {0x3D, sector_Command<true, SectorData::Out>},    // WRITE DMA FUA EXT
        {0x3F, write_Log_Ext},      // WRITE LOG EXT
        {0x40, sector_Command<false, SectorData::None>},  // READ VERIFY SECTORS
        {0x42, sector_Command<true, SectorData::None>},   // READ VERIFY SECTORS EXT
        {0x45, write_Uncorrectable_Ext},
        {0xE4, buffer_Read},         // READ BUFFER
        {0xE8, buffer_Write},        // WRITE BUFFER
        {0xE9, buffer_Read},         // READ BUFFER DMA
        {0xEB, buffer_Write},        // WRITE BUFFER DMA
        {0x21, sector_Command<false, SectorData::In>},    // READ SECTORS without retry
        {0x31, sector_Command<false, SectorData::Out>},   // WRITE SECTORS without retry
        {0x3C, sector_Command<false, SectorData::Out>},   // WRITE VERIFY
        {0x41, sector_Command<false, SectorData::None>},  // READ VERIFY SECTORS without retry
        {0x2A, sector_Command<true, SectorData::In>},     // READ STREAM DMA EXT
        {0x2B, sector_Command<true, SectorData::In>},     // READ STREAM EXT
        {0x3A, sector_Command<true, SectorData::Out>},    // WRITE STREAM DMA EXT
        {0x3B, sector_Command<true, SectorData::Out>},    // WRITE STREAM EXT
        {0x44, zeros_Ext},
        {0x51, no_Data_Success},                          // CONFIGURE STREAM
        {0x47, read_Log_Ext},       // READ LOG DMA EXT
        {0x57, write_Log_Ext},      // WRITE LOG DMA EXT
        {0x5C, trusted_Receive},
        {0x5D, trusted_Receive},    // TRUSTED RECEIVE DMA
        {0x5B, trusted_Send},       // TRUSTED NON-DATA
        {0x5E, trusted_Send},
        {0x5F, trusted_Send},       // TRUSTED SEND DMA
        {0x90, execute_Device_Diagnostic},
        {0xA1, not_An_Atapi_Device},   // IDENTIFY PACKET DEVICE
        {0xB0, smart},
        {0xC4, sector_Command<false, SectorData::In>},    // READ MULTIPLE
        {0xC5, sector_Command<false, SectorData::Out>},   // WRITE MULTIPLE
        {0xC8, sector_Command<false, SectorData::In>},    // READ DMA
        {0xCA, sector_Command<false, SectorData::Out>},   // WRITE DMA
        {0x92, ata_Download_Microcode},
        {0x93, ata_Download_Microcode},   // DOWNLOAD MICROCODE DMA
        {0xE5, check_Power_Mode},
        {0xE7, no_Data_Success},    // FLUSH CACHE
        {0xEA, no_Data_Success},    // FLUSH CACHE EXT
        {0xEC, identify_Device},
        {0xEF, no_Data_Success},    // SET FEATURES
    };
    add_Ata_Feature_Commands(rows);
    return rows;
    }();
    return table;
}
} // namespace sim

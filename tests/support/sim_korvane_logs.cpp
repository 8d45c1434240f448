/*
 * Builds the byte images that a simulated drive serves as its vendor data, and answers the SCSI
 * commands that read such data back. The sector and log builders turn attribute and frame values
 * into 512-byte pages, and add_Korvane_Logs puts the results into the drive's SimDriveSpec. The
 * two command handlers work the other way round: they pick a buffer in the spec by an ID or type
 * from the CDB, cut it at the requested offset and pass it to the exchange, or refuse the command.
 */
#include "sim_korvane_logs.h"

#include "scsi_service_actions.h"
#include "sim_bytes.h"

#include <algorithm>

namespace sim
{
namespace
{
constexpr size_t SECTOR = 512;

// Sets the last byte so that all 512 bytes add up to 0 modulo 256: if the first 511 sum to 10h,
// the last becomes F0h. It must run after every other byte is in place, on a sector of at least
// 512 bytes.
void set_Sector_Checksum(Bytes& sector)
{
    uint8_t sum = 0;
    for (size_t index = 0; index + 1 < SECTOR; ++index)
    {
        sum = static_cast<uint8_t>(sum + sector[index]);
    }
    sector[SECTOR - 1] = static_cast<uint8_t>(0 - sum);
}
} // namespace

Bytes smart_Data_Sector(const std::vector<sm2_builder::attributeValues>& attributes, uint8_t offlineCapability)
{
    sm2_builder::byteWriter w(SECTOR);
    w.le16(0, 0x0010);
    // Thirty 12-byte entries start at byte 2; the last covers bytes 350-361, clear of the
    // capability byte at 367. Attributes after the thirtieth are dropped.
    for (size_t k = 0; k < attributes.size() && k < 30; ++k)
    {
        sm2_builder::write_Attribute_Entry(w, 2 + 12 * k, attributes[k]);
    }
    w.u8(367, offlineCapability);
    Bytes sector = w.data();
    set_Sector_Checksum(sector);
    return sector;
}

Bytes smart_Threshold_Sector(const std::vector<sm2_builder::attributeValues>& attributes)
{
    sm2_builder::byteWriter w(SECTOR);
    w.le16(0, 0x0010);
    for (size_t k = 0; k < attributes.size() && k < 30; ++k)
    {
        // Entry k sits at the same offset as in the data sector, so both sectors list the
        // attributes in the same order.
        w.u8(2 + 12 * k, attributes[k].id);
        w.u8(3 + 12 * k, attributes[k].threshold);
    }
    Bytes sector = w.data();
    set_Sector_Checksum(sector);
    return sector;
}

Bytes frame_Log(const std::vector<sm2_builder::frameValues>& frames)
{
    Bytes log;
    // The loop must bind by reference: the last frame is recognised by its address, which a copy
    // would not share.
    for (const sm2_builder::frameValues& values : frames)
    {
        Bytes frame = sm2_builder::build_Frame(values);
        const size_t size = sm2_builder::frame_Size(values.version);
        // A summary frame built longer than its frame size keeps its slot,
        // unless it is the last frame of the log.
        const bool last = &values == &frames.back();
        frame.resize(last ? std::max(size, frame.size()) : size, 0);
        log.insert(log.end(), frame.begin(), frame.end());
    }
    // Rounds up to whole pages: 700 bytes become 1024, 1024 stay as they are, and an empty log
    // stays empty.
    log.resize((log.size() + SECTOR - 1) / SECTOR * SECTOR, 0);
    return log;
}

void add_Korvane_Logs(SimDriveSpec& spec, const korvaneLogs& logs)
{
    spec.smartData = smart_Data_Sector(logs.attributes);
    spec.smartThresholds = smart_Threshold_Sector(logs.attributes);
    // Both logs go first, so an empty frame list leaves the drive without that log even if the
    // spec had one before.
    spec.ataLogs.erase(0xA2);
    spec.ataLogs.erase(0xA1);
    if (!logs.a2Frames.empty())
    {
        spec.ataLogs[0xA2] = frame_Log(logs.a2Frames);
    }
    if (!logs.a1Frames.empty())
    {
        spec.ataLogs[0xA1] = frame_Log(logs.a1Frames);
    }
}

// READ BUFFER mode 1Ch: the directory (buffer IDs 0 and 1) or a buffer from the offset on.
void read_Buffer(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> cdb = exchange.cdb;
    const bool sixteen = cdb[0] == 0x9B;
    // Mode 1Ch reads the error history; mode 1Dh only its directory.
    const uint8_t mode = cdb.size() >= 2 ? cdb[1] & 0x1F : 0;
    if (!sixteen && mode == SCSI_READ_BUFFER_MODE_DESCRIPTOR && drive.spec.bufferOffsetBoundary.has_value() && cdb[2] == 0)
    {
        // Offset boundary, then a buffer capacity of 64 KiB.
        const uint8_t descriptor[4] = {*drive.spec.bufferOffsetBoundary, 0x01, 0x00, 0x00};
        exchange.data_In(descriptor, static_cast<uint32_t>(cdb[6] << 16 | cdb[7] << 8 | cdb[8]));
        return;
    }
    // Only the 10-byte CDB may use mode 1Dh, and only for buffer IDs 0 and 1. The length test
    // ensures that the fields parsed below lie inside the CDB.
    if (cdb.size() < (sixteen ? 16u : 10u) || (mode != 0x1C && !(mode == 0x1D && !sixteen && cdb[2] <= 1)))
    {
        drive.invalid_Field(exchange);
        return;
    }
    uint64_t offset = 0;
    uint32_t allocation = 0;
    uint8_t bufferID = 0;
    if (sixteen)
    {
        for (size_t index = 2; index < 10; ++index)
        {
            // Big-endian: each step moves the earlier bytes up by eight bits, so bytes ending in
            // 01h 00h give 256.
            offset = offset << 8 | cdb[index];
        }
        allocation = static_cast<uint32_t>(cdb[10]) << 24 | cdb[11] << 16 | cdb[12] << 8 | cdb[13];
        bufferID = cdb[14];
    }
    else
    {
        bufferID = cdb[2];
        offset = static_cast<uint32_t>(cdb[3] << 16 | cdb[4] << 8 | cdb[5]);
        allocation = static_cast<uint32_t>(cdb[6] << 16 | cdb[7] << 8 | cdb[8]);
    }
    Bytes data;
    if (bufferID <= 1)
    {
        // A 32-byte header comes before the 8-byte entries. The offset plays no part here; the
        // directory is built from its start.
        data.assign(32, 0);
        std::copy_n("KORVANE ", 8, data.begin());
        for (const auto& [id, bytes] : drive.spec.errorHistory)
        {
            // IDs 0 and 1 address the directory itself, so they get no entry.
            if (id > 1)
            {
                const auto format = drive.spec.errorHistoryFormats.find(id);
                uint8_t entry[8] = {id, format != drive.spec.errorHistoryFormats.end() ? format->second : uint8_t{0},
                                    0, 0};
                put_Be(entry, 4, bytes.size(), 4);
                data.insert(data.end(), std::begin(entry), std::end(entry));
            }
        }
        // The length leaves out the header and can only be set once the entries are in: two
        // entries give 48 - 32 = 16.
        put_Be(data, 30, data.size() - 32, 2);
    }
    else
    {
        const auto found = drive.spec.errorHistory.find(bufferID);
        // An offset equal to the size is refused too, so the copy below has at least one byte.
        if (found == drive.spec.errorHistory.end() || offset >= found->second.size())
        {
            drive.invalid_Field(exchange);
            return;
        }
        data.assign(found->second.begin() + static_cast<ptrdiff_t>(offset), found->second.end());
    }
    exchange.data_In(data, allocation);
}

// E6h: the ASMedia bridge's basic pass-through, or the maker's READ CUSTOMER
// SMART DATA: type in byte 2, 24-bit offset and length in bytes 3-5 and 6-8.
void vendor_E6_Command(SimDrive& drive, ScsiExchange& exchange)
{
    if (drive.spec.nvmeBridge == NvmeBridge::ASMedia)
    {
        asmedia_Basic_Command(drive, exchange);
        return;
    }
    const std::span<const uint8_t> cdb = exchange.cdb;
    // A CDB that is too short takes the same path as an unknown type, so byte 2 is not read from
    // it.
    const auto found = cdb.size() >= 10 ? drive.spec.customerSmartData.find(cdb[2]) : drive.spec.customerSmartData.end();
    if (found == drive.spec.customerSmartData.end())
    {
        drive.invalid_Opcode(exchange);
        return;
    }
    const uint32_t offset = static_cast<uint32_t>(cdb[3] << 16 | cdb[4] << 8 | cdb[5]);
    const uint32_t length = static_cast<uint32_t>(cdb[6] << 16 | cdb[7] << 8 | cdb[8]);
    const Bytes& data = found->second;
    if (offset >= data.size())
    {
        drive.check_Condition(exchange, 0x05, 0x24, 0x2E);
        return;
    }
    // The answer has the full requested length, with zeros after the end of the data: offset 90
    // and length 20 on 100 bytes give 10 data bytes and 10 zeros.
    Bytes answer(length, 0);
    std::copy_n(data.begin() + offset, std::min<size_t>(length, data.size() - offset), answer.begin());
    exchange.data_In(answer, length);
}

Bytes vendor_Identify_Date_Page(const std::string& date)
{
    Bytes page(SECTOR, 0);
    // Blanks go in first, so a short date such as "2047" is followed by four of them.
    std::fill(page.begin() + 208, page.begin() + 216, static_cast<uint8_t>(' '));
    std::copy_n(date.begin(), std::min<size_t>(date.size(), 8), page.begin() + 208);
    return page;
}
} // namespace sim

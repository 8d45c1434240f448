/*
 * Builds the bytes of two kinds of drive log, a workload log and an LCT event log, and answers
 * reads of the workload log. The LCT log has an ATA and a SCSI form; both pass through one routine
 * that writes the same fields at the same record offsets, while a callback finds each record and a
 * flag picks the byte order. Workload logs are put together from parameters with 4-byte headers,
 * either joined into one page or stored on a simulated drive as separate records. From the stored
 * records an answer is assembled for each requested index, index 0 being the header page.
 */
#include "sim_event_logs.h"

#include "sim_bytes.h"

#include <algorithm>

namespace sim
{
namespace
{
constexpr size_t LCT_RECORD = 128;
// Record 0 is the log's header, which leaves slots 1-63 for events. fill_Records doesn't check the
// slot, so callers have to stay in that range.
constexpr size_t LCT_RECORDS = 64;
constexpr size_t PARAMETER_HEADER = 4;

// The 128 bytes of one LCT record in host values, words at their offsets.
struct lctRecordWords
{
    std::array<uint64_t, 14> words{};   // words at 0, 8, ..., 104
};

void put_Word(uint8_t* record, size_t offset, uint64_t value, bool bigEndian)
{
    if (bigEndian)
    {
        put_Be(std::span<uint8_t>(record + offset, 8), 0, value, 8);
    }
    else
    {
        put_Le(std::span<uint8_t>(record + offset, 8), 0, value, 8);
    }
}

// Header and event records of the log, in the byte order of the layout.
void fill_Records(const lctLogValues& values, bool bigEndian, uint8_t* (*recordAt)(Bytes&, size_t), Bytes& log)
{
    // recordAt returns the start of a record's 128 bytes, past any parameter header, so the
    // offsets below hold for both layouts.
    uint8_t* header = recordAt(log, 0);
    // LCTD as the layout stores it.
    const uint8_t ataSignature[8] = {0x44, 0x54, 0x43, 0x4C, 0, 0, 0, 0};
    const uint8_t scsiSignature[8] = {0, 0, 0, 0, 0x4C, 0x43, 0x54, 0x44};
    // Read as a 64-bit word in its layout's own order, either array gives 4C435444h.
    std::copy_n(bigEndian ? scsiSignature : ataSignature, 8, header);
    put_Word(header, 8, values.version, bigEndian);
    put_Word(header, 16, values.statusFlags, bigEndian);
    put_Word(header, 24, values.latestIndex, bigEndian);
    put_Word(header, 32, values.threshold, bigEndian);
    put_Word(header, 40, values.wrapped, bigEndian);
    put_Word(header, 48, values.recordSize, bigEndian);
    for (const auto& [slot, event] : values.events)
    {
        uint8_t* record = recordAt(log, slot);
        // EVNT: the ATA layout stores it little-endian in the low 32 bits, the
        // SCSI layout big-endian in the word.
        const uint8_t ataEvent[8] = {0x54, 0x4E, 0x56, 0x45, 0, 0, 0, 0};
        const uint8_t scsiEvent[8] = {0, 0, 0, 0, 0x45, 0x56, 0x4E, 0x54};
        std::copy_n(bigEndian ? scsiEvent : ataEvent, 8, record);
        put_Word(record, 8, event.eventNumber, bigEndian);
        put_Word(record, 16, event.threshold, bigEndian);
        put_Word(record, 24, event.driveActivity, bigEndian);
        put_Word(record, 32, event.powerOnHours, bigEndian);
        put_Word(record, 40, event.millisecondsIntoHour, bigEndian);
        put_Word(record, 48, event.hostLBA, bigEndian);
        put_Word(record, 56, event.causeMask, bigEndian);
        put_Word(record, 64, event.completionTime, bigEndian);
        // Bytes 72-95 hold the command. A CDB is a byte string and is copied in order without
        // swapping, while the ATA registers are stored as three little-endian words.
        if (bigEndian)
        {
            std::copy(event.cdb.begin(), event.cdb.end(), record + 72);
        }
        else
        {
            put_Word(record, 72, event.opcode, false);
            put_Word(record, 80, event.feature, false);
            put_Word(record, 88, event.sectorCount, false);
        }
        put_Word(record, 96, event.temperature, bigEndian);
        put_Word(record, 104, event.repeatCount, bigEndian);
    }
}
} // namespace

// The code goes into bytes 0-1 and the length into byte 3. The length counts only the data, so a
// length of 60 gives a parameter of 64 bytes, the data all zero for the caller to fill.
Bytes wlm_Parameter(uint16_t code, uint8_t length)
{
    Bytes parameter(PARAMETER_HEADER + length, 0);
    put_Be(parameter, 0, code, 2);
    parameter[3] = length;
    return parameter;
}

// Offsets count from the start of the parameter, header included: the signature takes bytes 4-7
// and the version text bytes 62-63, so a two-character version needs a length of at least 60.
// Longer texts are cut, shorter ones leave zeros.
Bytes wlm_Header_Parameter(const std::string& versionText, uint8_t length, const std::string& signature)
{
    Bytes header = wlm_Parameter(0, length);
    std::copy_n(signature.begin(), std::min<size_t>(signature.size(), 4), header.begin() + 4);
    std::copy_n(versionText.begin(), std::min<size_t>(versionText.size(), 2), header.begin() + 62);
    return header;
}

void put_Field(Bytes& bytes, size_t offset, uint64_t value, size_t width, bool littleEndian)
{
    if (littleEndian)
    {
        put_Le(bytes, offset, value, width);
    }
    else
    {
        put_Be(bytes, offset, value, width);
    }
}

Bytes wlm_Log(const std::vector<Bytes>& parameters, bool pageHeader)
{
    Bytes log;
    for (const Bytes& parameter : parameters)
    {
        log.insert(log.end(), parameter.begin(), parameter.end());
    }
    if (pageHeader)
    {
        Bytes header = {0x36, 0x00, 0x00, 0x00};
        // The page length leaves out the page's own 4 bytes, so it is taken before the header is
        // inserted: two 64-byte parameters give 128, stored as 00 80.
        put_Be(header, 2, log.size(), 2);
        log.insert(log.begin(), header.begin(), header.end());
    }
    return log;
}

Bytes lct_Ata_Log(const lctLogValues& values)
{
    Bytes log(LCT_RECORD * LCT_RECORDS, 0);
    // Records lie back to back, record 1 at byte 128; the whole log is 8192 bytes, or sixteen
    // 512-byte pages.
    fill_Records(values, false, [](Bytes& bytes, size_t record) { return bytes.data() + record * LCT_RECORD; }, log);
    return log;
}

Bytes lct_Scsi_Log(const lctLogValues& values)
{
    // Each record is wrapped in a parameter of 132 bytes, so the page length is 132 * 64 = 8448
    // (2100h) and record 1 starts at 4 + 132 + 4 = 140.
    constexpr size_t PARAMETER = LCT_RECORD + PARAMETER_HEADER;
    Bytes log(4 + PARAMETER * LCT_RECORDS, 0);
    log[0] = 0x40 | 0x3D;   // SPF, page 3Dh
    log[1] = 0x02;
    put_Be(log, 2, PARAMETER * LCT_RECORDS, 2);
    // All 64 parameters get their header, with or without an event, so a reader stepping by
    // parameter length can reach the end of the page.
    for (size_t record = 0; record < LCT_RECORDS; ++record)
    {
        uint8_t* parameter = log.data() + 4 + record * PARAMETER;
        put_Be(std::span<uint8_t>(parameter, 2), 0, record, 2);
        parameter[3] = static_cast<uint8_t>(LCT_RECORD);
    }
    // The lambda has to stay without captures to convert to the function pointer; PARAMETER is a
    // constant and needs none.
    fill_Records(values, true,
                 [](Bytes& bytes, size_t record) { return bytes.data() + 4 + record * PARAMETER + PARAMETER_HEADER; },
                 log);
    return log;
}

void add_Workload_Log(SimDriveSpec& spec, Bytes headerPage, std::vector<Bytes> records, uint8_t ataLog,
                      uint32_t recordsPerAnswer)
{
    spec.workload.headerPage = std::move(headerPage);
    spec.workload.records = std::move(records);
    spec.workload.recordsPerAnswer = recordsPerAnswer;
    spec.workload.ataLog = ataLog;
    // One page listed in the directory; the answers come from the records.
    spec.ataLogs[ataLog] = Bytes(512, 0);
}

// Index n starts at record n - 1. An answer is padded with zeros up to capacity but not cut down
// to it, so a longer header page comes back whole.
Bytes workload_Answer(const workloadLog& log, uint32_t index, size_t capacity)
{
    if (index == 0)
    {
        Bytes answer = log.headerPage;
        answer.resize(std::max(answer.size(), capacity), 0);
        return answer;
    }
    Bytes answer(4, 0);
    uint32_t taken = 0;
    for (size_t record = index - 1; record < log.records.size(); ++record)
    {
        const Bytes& bytes = log.records[record];
        // Only whole records are added, and capacity includes the 4-byte page header: 512 bytes
        // take seven 64-byte records. A recordsPerAnswer of 0 means no limit on their number.
        if (answer.size() + bytes.size() > capacity || (log.recordsPerAnswer != 0 && taken == log.recordsPerAnswer))
        {
            break;
        }
        answer.insert(answer.end(), bytes.begin(), bytes.end());
        ++taken;
    }
    // Set before the padding, which would otherwise be counted; seven 64-byte records give 448
    // (01C0h). An index past the last record gives a length of 0.
    put_Be(answer, 2, answer.size() - 4, 2);
    answer.resize(std::max(answer.size(), capacity), 0);
    return answer;
}
} // namespace sim

/*
 * Plays a drive at command level: each execute method logs the command, looks for a fault rule
 * that is due, and otherwise runs the handler found in the command table for its opcode. Fault
 * rules are built by the factory functions and narrowed by chained setters; take_Fault picks one
 * and counts its matches. Some rules replace the answer, others let the handler run and then cut
 * what reached the host. The specs get their identify, inquiry, VPD and SMART images from
 * complete_Images when the drive is constructed. A recorded write also takes the rewritten sectors
 * out of the unreadable set and the defect logs.
 */
#include "sim_drive.h"

#include "scsi_opcodes.h"
#include "sim_bytes.h"

#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim
{
// ---------------------------------------------------------------------------
// Fault rules
// ---------------------------------------------------------------------------
FaultRule& FaultRule::on(Protocol which, int op, int feat)
{
    // The setters return the rule itself, so they can be chained: sense_Fault(0x03, 0x11,
    // 0x00).on_Scsi(0x28).times(1). A negative opcode or feature matches any value.
    protocol = which;
    opcode = op;
    feature = feat;
    return *this;
}

FaultRule& FaultRule::on_Scsi(int op)
{
    return on(Protocol::Scsi, op);
}

FaultRule& FaultRule::on_Ata(int command, int feat)
{
    return on(Protocol::Ata, command, feat);
}

FaultRule& FaultRule::on_Nvme_Admin(int op, int feat)
{
    return on(Protocol::NvmeAdmin, op, feat);
}

FaultRule& FaultRule::on_Nvme_Io(int op)
{
    return on(Protocol::NvmeIo, op);
}

// The page goes into logAddress and the subpage into logPage, the same places execute_Scsi gives
// them when it describes a LOG SENSE. A negative subpage matches them all.
FaultRule& FaultRule::on_Log_Sense(int page, int subpage)
{
    protocol = Protocol::Scsi;
    opcode = 0x4D;
    feature = -1;
    logAddress = page;
    logPage = subpage;
    return *this;
}

// No opcode is set, so the rule covers the different ways to read a log: execute_Ata gives an
// address for 2Fh, 47h and SMART READ LOG. A negative page matches the whole log.
FaultRule& FaultRule::on_Log(int address, int page)
{
    protocol = Protocol::Ata;
    opcode = -1;
    feature = -1;
    logAddress = address;
    logPage = page;
    return *this;
}

// Lets the first matches through. after(2).times(1) passes the first two matching commands, fires
// on the third and leaves the rest alone.
FaultRule& FaultRule::after(unsigned passes)
{
    skip = passes;
    return *this;
}

// A negative number fires without limit, since take_Fault compares the count only when it is 0 or
// more.
FaultRule& FaultRule::times(int fires)
{
    count = fires;
    return *this;
}

// The LBA that execute_Ata puts in the output registers when an AtaError rule fires.
FaultRule& FaultRule::naming(uint64_t lba)
{
    ataLba = lba;
    return *this;
}

// Fills the part of the host's buffer that a cut answer didn't deliver, so that code reading past
// the transferred bytes meets this value instead of old contents.
FaultRule& FaultRule::poisoned(uint8_t value)
{
    poison = value;
    return *this;
}

FaultRule sense_Fault(uint8_t senseKey, uint8_t asc, uint8_t ascq)
{
    FaultRule rule;
    rule.action = FaultRule::Action::Sense;
    rule.senseKey = senseKey;
    rule.asc = asc;
    rule.ascq = ascq;
    return rule;
}

FaultRule timeout_Fault()
{
    FaultRule rule;
    rule.action = FaultRule::Action::Timeout;
    return rule;
}

FaultRule short_Transfer_Fault(uint32_t bytes)
{
    FaultRule rule;
    rule.action = FaultRule::Action::ShortTransfer;
    rule.transferBytes = bytes;
    return rule;
}

// Fires on SCSI data-in commands only, whatever protocol the rule names; take_Fault enforces this
// for HeaderOnly rules too.
FaultRule one_Byte_Short_Fault()
{
    FaultRule rule;
    rule.action = FaultRule::Action::OneByteShort;
    return rule;
}

FaultRule header_Only_Fault()
{
    FaultRule rule;
    rule.action = FaultRule::Action::HeaderOnly;
    return rule;
}

// Matches without doing harm. take_Fault stops at the first rule that is due, so a Pass rule ahead
// of a broader one exempts its commands from it.
FaultRule pass_Fault()
{
    FaultRule rule;
    rule.action = FaultRule::Action::Pass;
    return rule;
}

// How many bytes of an answer a HeaderOnly cut leaves: the part a host reads before it knows how
// much data follows. Opcodes without a row get 4, and an empty CDB gets 0.
uint32_t answer_Header_Length(std::span<const uint8_t> cdb)
{
    constexpr uint8_t EVPD = 0x01;
    constexpr uint32_t OTHER_ANSWERS = 4;
    if (cdb.empty())
    {
        return 0;
    }
    if (cdb[0] == SCSI_INQUIRY)
    {
        // A VPD page has a 4-byte header, while standard inquiry data gives its additional length
        // in byte 4 and so needs 5.
        return cdb.size() > 1 && (cdb[1] & EVPD) != 0 ? 4 : 5;
    }
    static const std::map<uint8_t, uint32_t> headers = {
        {SCSI_LOG_SENSE, 4},
        {SCSI_RECEIVE_DIAGNOSTIC_RESULTS, 4},
        {SCSI_MODE_SENSE_6, 4},
        {SCSI_READ_DEFECT_DATA_10, 4},
        {SCSI_READ_BUFFER, 4},
        {SCSI_READ_BUFFER_16, 4},
        {SCSI_MAINTENANCE_IN, 4},
        {SCSI_READ_ATTRIBUTE, 4},
        {SCSI_READ_CAPACITY_10, 4},
        {SCSI_MODE_SENSE_10, 8},
        {SCSI_READ_DEFECT_DATA_12, 8},
        {SCSI_REPORT_LUNS, 8},
        {SCSI_SECURITY_PROTOCOL_IN, 8},
        {SCSI_REQUEST_SENSE, 8},
        {SCSI_PERSISTENT_RESERVE_IN, 8},
        {SCSI_SERVICE_ACTION_IN_16, 8},
        {SCSI_ZBC_IN, 64},
    };
    const auto row = headers.find(cdb[0]);
    return row != headers.end() ? row->second : OTHER_ANSWERS;
}

FaultRule ioctl_Error_Fault(int error)
{
    FaultRule rule;
    rule.action = FaultRule::Action::IoctlError;
    rule.error = error;
    return rule;
}

// The error is tied to the Reset protocol, so ordinary SCSI, ATA and NVMe commands don't trigger
// it.
FaultRule busy_Fault()
{
    FaultRule rule = ioctl_Error_Fault(EBUSY);
    rule.protocol = Protocol::Reset;
    return rule;
}

FaultRule ata_Error_Fault(uint8_t status, uint8_t error)
{
    FaultRule rule;
    rule.action = FaultRule::Action::AtaError;
    rule.ataStatus = status;
    rule.ataError = error;
    rule.protocol = Protocol::Ata;
    return rule;
}

FaultRule nvme_Status_Fault(uint8_t statusCodeType, uint8_t statusCode, bool doNotRetry)
{
    FaultRule rule;
    rule.action = FaultRule::Action::NvmeStatus;
    // Do-not-retry is bit 14, the code type bits 10:8 and the code bits 7:0: type 2, code 81h with
    // do-not-retry gives 4281h. NvmeExchange::fail packs its status the same way.
    rule.nvmeStatus =
        static_cast<uint16_t>((doNotRetry ? 0x4000 : 0) | ((statusCodeType & 0x07) << 8) | statusCode);
    return rule;
}

// The masked status is the SCSI status shifted right by one; fail_Scsi shifts it back, so 01h here
// becomes 02h, CHECK CONDITION.
FaultRule transport_Fault(uint8_t hostStatus, uint8_t driverStatus, uint8_t maskedStatus)
{
    FaultRule rule;
    rule.action = FaultRule::Action::TransportStatus;
    rule.hostStatus = hostStatus;
    rule.driverStatus = driverStatus;
    rule.maskedStatus = maskedStatus;
    return rule;
}

// ---------------------------------------------------------------------------
// Exchanges
// ---------------------------------------------------------------------------
namespace
{
// Copies what fits of the bytes into the host's buffer; the count moved.
uint32_t copy_To_Host(uint8_t* data, uint32_t dataLength, std::span<const uint8_t> bytes, size_t limit)
{
    // The smallest of the answer, the limit and the buffer decides: a 96-byte answer with a limit
    // of 36 and a 64-byte buffer moves 36. Without a buffer nothing moves and the count is 0.
    const size_t length = data == nullptr ? 0 : std::min<size_t>({bytes.size(), limit, dataLength});
    if (length != 0)
    {
        memcpy(data, bytes.data(), length);
    }
    return static_cast<uint32_t>(length);
}
} // namespace

void ScsiExchange::data_In(std::span<const uint8_t> bytes, uint32_t allocationLength)
{
    transferred = copy_To_Host(data, dataLength, bytes, allocationLength);
}

// A view of the host's buffer, not a copy, so it is good only as long as that buffer. It is empty
// when the command brought none.
std::span<const uint8_t> ScsiExchange::data_Out() const
{
    if (data == nullptr)
    {
        return {};
    }
    return {data, dataLength};
}

// The top four of the 28 bits sit in the low nibble of the device register; its high nibble holds
// flags and is masked off.
uint64_t AtaExchange::lba28() const
{
    return static_cast<uint64_t>(lbaLo) | static_cast<uint64_t>(lbaMid) << 8 | static_cast<uint64_t>(lbaHi) << 16 |
           static_cast<uint64_t>(device & 0x0F) << 24;
}

uint64_t AtaExchange::lba48() const
{
    return static_cast<uint64_t>(lbaLo) | static_cast<uint64_t>(lbaMid) << 8 | static_cast<uint64_t>(lbaHi) << 16 |
           static_cast<uint64_t>(lbaLoExt) << 24 | static_cast<uint64_t>(lbaMidExt) << 32 |
           static_cast<uint64_t>(lbaHiExt) << 40;
}

// A count of zero stands for the largest transfer: 65536 sectors for an extended command and 256
// for a 28-bit one.
uint32_t AtaExchange::sector_Count() const
{
    if (extend)
    {
        const uint32_t value = static_cast<uint32_t>(countExt) << 8 | count;
        return value == 0 ? 65536 : value;
    }
    return count == 0 ? 256 : count;
}

void AtaExchange::data_In(std::span<const uint8_t> bytes)
{
    transferred = copy_To_Host(data, dataLength, bytes, dataLength);
}

std::span<const uint8_t> AtaExchange::data_Out() const
{
    if (data == nullptr)
    {
        return {};
    }
    return {data, dataLength};
}

void AtaExchange::abort()
{
    // Status 51h has the error bit set, and error 04h is the abort bit.
    status = 0x51;
    error = 0x04;
}

// Spreads the LBA over the output registers in the layout the command uses. A 28-bit command has
// no extended registers, so LBA bits above 27 are lost there.
void AtaExchange::name_Lba(uint64_t lba)
{
    outLbaLo = static_cast<uint8_t>(lba);
    outLbaMid = static_cast<uint8_t>(lba >> 8);
    outLbaHi = static_cast<uint8_t>(lba >> 16);
    if (extend)
    {
        outLbaLoExt = static_cast<uint8_t>(lba >> 24);
        outLbaMidExt = static_cast<uint8_t>(lba >> 32);
        outLbaHiExt = static_cast<uint8_t>(lba >> 40);
    }
    else
    {
        // A 28-bit command: bits 27-24 in the device register's low nibble.
        outDevice = static_cast<uint8_t>((outDevice & 0xF0) | ((lba >> 24) & 0x0F));
    }
}

void NvmeExchange::data_In(std::span<const uint8_t> bytes)
{
    transferred = copy_To_Host(data, dataLength, bytes, dataLength);
}

void NvmeExchange::fail(uint8_t statusCodeType, uint8_t statusCode, bool doNotRetry)
{
    status = static_cast<uint16_t>((doNotRetry ? 0x4000 : 0) | ((statusCodeType & 0x07) << 8) | statusCode);
}

// ---------------------------------------------------------------------------
// The drive
// ---------------------------------------------------------------------------
namespace
{
// A cut answer: only the first bytes of the drive's answer reach the host,
// the rest of its buffer stays as it was (or takes the rule's poison).
class tCutAnswer
{
public:
    // headerLength: what a HeaderOnly rule keeps (take_Fault hands those
    // rules SCSI data-in commands only).
    tCutAnswer(const FaultRule* rule, uint8_t* data, uint32_t length, uint32_t headerLength = 0)
        : cut(cut_Rule(rule, data)), buffer(data), header(headerLength)
    {
        // The copy has to be made before the handler writes into the buffer; apply puts it back
        // over the part the cut takes away.
        if (cut != nullptr)
        {
            before.assign(data, data + length);
        }
    }

    bool active() const { return cut != nullptr; }

    // The bytes moved once the cut applied; true when it took some away.
    bool apply(uint32_t* transferred) const
    {
        if (cut == nullptr)
        {
            return false;
        }
        // What the handler delivered, held to the buffer's size so that the arithmetic below stays
        // inside it.
        const uint32_t natural = std::min<uint32_t>(*transferred, static_cast<uint32_t>(before.size()));
        uint32_t keep = natural;
        size_t restoreFrom = 0;
        switch (cut->action)
        {
        case FaultRule::Action::ShortTransfer:
            // With 512 bytes delivered and a rule of 100, 100 are kept and the old contents return
            // from byte 100 on. With only 50 delivered all 50 are kept, and restoring still starts
            // at byte 100.
            keep = std::min(natural, cut->transferBytes);
            restoreFrom = std::min<size_t>(cut->transferBytes, before.size());
            break;
        case FaultRule::Action::OneByteShort:
            // An empty answer has no last byte to lose; without this check the unsigned
            // subtraction would wrap.
            keep = natural == 0 ? 0 : natural - 1;
            restoreFrom = keep;
            break;
        default:   // HeaderOnly
            keep = std::min(natural, header);
            restoreFrom = keep;
            break;
        }
        // Restores to the end of the buffer, not just to the end of the answer, so anything the
        // handler wrote further on is undone as well.
        std::copy(before.begin() + static_cast<std::ptrdiff_t>(restoreFrom), before.end(), buffer + restoreFrom);
        if (cut->poison.has_value())
        {
            // Runs after the restore and overwrites it, from the first undelivered byte to the end
            // of the buffer.
            std::fill(buffer + keep, buffer + before.size(), *cut->poison);
        }
        *transferred = cut->action == FaultRule::Action::ShortTransfer ? std::min(*transferred, cut->transferBytes)
                                                                       : keep;
        // False when the answer was short enough to escape the cut, so execute_Scsi lists in
        // cutAnswers only those that lost bytes.
        return keep < natural;
    }

private:
    // Gives null for rules that don't cut and for commands without a buffer, where there is
    // nothing to save or restore. The rest of the class tests just this pointer.
    static const FaultRule* cut_Rule(const FaultRule* rule, const uint8_t* data)
    {
        const bool cuts = rule != nullptr && (rule->action == FaultRule::Action::ShortTransfer ||
                                              rule->action == FaultRule::Action::OneByteShort ||
                                              rule->action == FaultRule::Action::HeaderOnly);
        return cuts && data != nullptr ? rule : nullptr;
    }

    const FaultRule* cut;
    uint8_t* buffer;
    uint32_t header;
    Bytes before;
};
} // namespace

SimDrive::SimDrive(SimDriveSpec description) : spec(std::move(description))
{
    // The images are derived from the description here, so a test that wants its own must put them
    // into the spec before it constructs the drive.
    complete_Images(spec);
}

// Rules are tried in list order, and the first that matches and is due wins. The pointer leads
// into the faults list, so it must not be kept across a change to that list.
const FaultRule* SimDrive::take_Fault(Protocol protocol, int opcode, int feature, const LogRead& read, bool scsiDataIn)
{
    for (FaultRule& rule : faults)
    {
        const bool protocolMatches = rule.protocol == Protocol::Any || rule.protocol == protocol;
        const bool scsiCut = rule.action == FaultRule::Action::OneByteShort || rule.action == FaultRule::Action::HeaderOnly;
        // A negative opcode or feature in the rule matches anything. The two cuts that depend on
        // the form of a SCSI answer also need a SCSI data-in command.
        if (!protocolMatches || (scsiCut && (protocol != Protocol::Scsi || !scsiDataIn)) ||
            (rule.opcode >= 0 && rule.opcode != opcode) ||
            (rule.feature >= 0 && rule.feature != feature))
        {
            continue;
        }
        // A rule for a log page fires when the page lies inside the range read: page 3 matches a
        // read of four pages from page 2 (2 to 5), but page 6 doesn't.
        if (rule.logAddress >= 0 &&
            (read.address != rule.logAddress ||
             (rule.logPage >= 0 && (static_cast<uint32_t>(rule.logPage) < read.firstPage ||
                                    static_cast<uint32_t>(rule.logPage) >= read.firstPage + read.pages))))
        {
            continue;
        }
        // Counts full matches only, including those that skip lets through. A command taken by an
        // earlier rule isn't counted here, because the loop has already returned.
        const unsigned seen = rule.seen++;
        if (seen < rule.skip)
        {
            continue;
        }
        // With skip 2 and count 1, the match with seen 2 fires (2 - 2 = 0) and the one with seen 3
        // is past its limit (3 - 2 = 1). Later rules still get their chance.
        if (rule.count >= 0 && seen - rule.skip >= static_cast<unsigned>(rule.count))
        {
            continue;
        }
        return &rule;
    }
    return nullptr;
}

bool SimDrive::is_Ata() const
{
    return spec.kind == DriveKind::SataBehindSat || spec.kind == DriveKind::UsbSat;
}

bool SimDrive::is_Nvme() const
{
    return spec.kind == DriveKind::Nvme;
}

bool SimDrive::is_Usb() const
{
    return spec.kind == DriveKind::UsbSat || spec.kind == DriveKind::UsbScsi || spec.kind == DriveKind::UsbNvme;
}

// Sets CHECK CONDITION and builds the sense data in one of two formats: descriptor (72h) for an
// ATA drive whose spec asks for it, fixed (70h) otherwise. Callers that add details look at the
// first byte to tell which one they got.
void SimDrive::check_Condition(ScsiExchange& exchange, uint8_t senseKey, uint8_t asc, uint8_t ascq) const
{
    exchange.status = 0x02;
    exchange.transferred = 0;
    if (spec.descriptorSense && is_Ata())
    {
        exchange.sense = {0x72, static_cast<uint8_t>(senseKey & 0x0F), asc, ascq, 0, 0, 0, 0};
    }
    else
    {
        exchange.sense.assign(18, 0);
        exchange.sense[0] = 0x70;
        exchange.sense[2] = senseKey & 0x0F;
        // Additional sense length: 10 bytes follow byte 7, which makes the 18 bytes in all.
        exchange.sense[7] = 0x0A;
        exchange.sense[12] = asc;
        exchange.sense[13] = ascq;
    }
}

// Adds a field pointer to the plain "invalid field" answer, so the host learns which CDB byte was
// wrong. The sense data must exist before the pointer can go in, so invalid_Field comes first.
void SimDrive::invalid_Cdb_Field(ScsiExchange& exchange, uint16_t cdbByte) const
{
    invalid_Field(exchange);
    constexpr uint8_t SKSV_AND_CDB = 0xC0;
    const Bytes specific = {SKSV_AND_CDB, static_cast<uint8_t>(cdbByte >> 8), static_cast<uint8_t>(cdbByte)};
    if (exchange.sense[0] == 0x72)
    {
        // Sense key specific descriptor (02h).
        const Bytes descriptor = {0x02, 0x06, 0x00, 0x00, specific[0], specific[1], specific[2], 0x00};
        exchange.sense.insert(exchange.sense.end(), descriptor.begin(), descriptor.end());
        exchange.sense[7] = static_cast<uint8_t>(descriptor.size());
        return;
    }
    // In the fixed format the sense key specific bytes are 15-17, so the 18-byte buffer is filled
    // to its end without growing.
    std::copy(specific.begin(), specific.end(), exchange.sense.begin() + 15);
}

// Reports a medium error and, unless unreadableUnnamed is set, the LBA where it happened.
void SimDrive::unrecovered_Read_Error(ScsiExchange& exchange, uint64_t lba) const
{
    check_Condition(exchange, 0x03, 0x11, 0x00);
    if (unreadableUnnamed)
    {
        return;
    }
    // The fixed format has four bytes for the LBA, so a higher one falls through to the descriptor
    // form even on a drive that otherwise answers in fixed format.
    if (exchange.sense[0] == 0x70 && lba <= UINT32_MAX)
    {
        exchange.sense[0] = 0xF0;   // VALID: the INFORMATION field holds the LBA
        for (size_t byte = 0; byte < 4; ++byte)
        {
            // Big-endian, so the first byte takes bits 31:24: LBA 12345678h is stored as 12h 34h
            // 56h 78h.
            exchange.sense[3 + byte] = static_cast<uint8_t>(lba >> (24 - 8 * byte));
        }
        return;
    }
    // Descriptor sense: the information descriptor (type 00h, VALID set).
    exchange.sense = {0x72, 0x03, 0x11, 0x00, 0, 0, 0, 12, 0x00, 0x0A, 0x80, 0x00};
    for (size_t byte = 0; byte < 8; ++byte)
    {
        exchange.sense.push_back(static_cast<uint8_t>(lba >> (56 - 8 * byte)));
    }
}

// Writes the fault into the exchange and returns true when it replaces the answer. On false
// nothing was changed, and execute_Scsi goes on to the handler.
bool SimDrive::fail_Scsi(ScsiExchange& exchange, const FaultRule& fault) const
{
    switch (fault.action)
    {
    case FaultRule::Action::Sense:
        check_Condition(exchange, fault.senseKey, fault.asc, fault.ascq);
        return true;
    case FaultRule::Action::Timeout:
        exchange.hostStatus = 0x03;   // timed out
        exchange.timedOut = true;
        exchange.transferred = 0;
        return true;
    case FaultRule::Action::IoctlError:
        exchange.ioctlError = fault.error;
        return true;
    case FaultRule::Action::TransportStatus:
        exchange.hostStatus = fault.hostStatus;
        exchange.driverStatus = fault.driverStatus;
        exchange.status = static_cast<uint8_t>(fault.maskedStatus << 1);
        return true;
    default:
        return false;   // short transfers and ATA or NVMe answers are not failures of the SCSI path
    }
}

void SimDrive::execute_Scsi(ScsiExchange& exchange)
{
    const uint8_t opcode = exchange.cdb.empty() ? 0 : exchange.cdb[0];
    // Logged before a fault can end the command, so failed and refused commands are recorded too.
    log.push_back(CommandRecord{Protocol::Scsi, opcode, Bytes(exchange.cdb.begin(), exchange.cdb.end()),
                                exchange.timeoutMs});
    LogRead read;
    if (opcode == 0x4D && exchange.cdb.size() > 3)   // LOG SENSE: the page and subpage
    {
        // The two high bits of byte 2 choose the kind of values, so they are masked off to leave
        // the page code.
        read = {exchange.cdb[2] & 0x3F, exchange.cdb[3], 1};
    }
    const bool dataIn = exchange.sgDirection == SG_DXFER_FROM_DEV;
    if (const FaultRule* fault = take_Fault(Protocol::Scsi, opcode, -1, read, dataIn))
    {
        if (fail_Scsi(exchange, *fault))
        {
            return;
        }
        // Must be built before the handler runs, because the constructor saves the buffer's old
        // contents.
        const tCutAnswer cutAnswer(fault, exchange.data, exchange.dataLength, answer_Header_Length(exchange.cdb));
        // A ShortTransfer rule takes this path even without a buffer; the cut is then inactive and
        // the handler's answer stands.
        if (fault->action == FaultRule::Action::ShortTransfer || cutAnswer.active())
        {
            const auto& table = scsi_Command_Table();
            const auto row = table.find(opcode);
            if (row != table.end())
            {
                row->second(*this, exchange);
            }
            else if (fault->action != FaultRule::Action::ShortTransfer)
            {
                invalid_Opcode(exchange);
            }
            if (cutAnswer.apply(&exchange.transferred))
            {
                cutAnswers.push_back(log.size() - 1);
            }
            return;
        }
    }
    const auto& table = scsi_Command_Table();
    const auto row = table.find(opcode);
    if (row == table.end())
    {
        invalid_Opcode(exchange);
        return;
    }
    row->second(*this, exchange);
}

void SimDrive::execute_Ata(AtaExchange& exchange)
{
    // The order of these bytes is a fixed layout: ata_Lba_48, ata_Count_48 and sent_Commands pick
    // registers out by position, so new ones belong at the end.
    log.push_back(CommandRecord{Protocol::Ata,
                                exchange.command,
                                {exchange.command, exchange.feature, exchange.count, exchange.lbaLo, exchange.lbaMid,
                                 exchange.lbaHi, exchange.device, exchange.featureExt, exchange.countExt,
                                 exchange.lbaLoExt, exchange.lbaMidExt, exchange.lbaHiExt, exchange.icc,
                                 static_cast<uint8_t>(exchange.aux), static_cast<uint8_t>(exchange.aux >> 8),
                                 static_cast<uint8_t>(exchange.aux >> 16), static_cast<uint8_t>(exchange.aux >> 24)},
                                0});
    LogRead read;
    if (exchange.command == 0x2F || exchange.command == 0x47)   // READ LOG (DMA) EXT
    {
        // The first page and the number of pages are each 16 bits wide, split over a low and an
        // extended register: mid 02h with extension 01h means page 0102h.
        read = {exchange.lbaLo, static_cast<uint32_t>(exchange.lbaMidExt) << 8 | exchange.lbaMid,
                static_cast<uint32_t>(exchange.countExt) << 8 | exchange.count};
    }
    else if (exchange.command == 0xB0 && exchange.feature == 0xD5)   // SMART READ LOG
    {
        read = {exchange.lbaLo, 0, exchange.count};
    }
    const FaultRule* fault = take_Fault(Protocol::Ata, exchange.command, exchange.feature, read);
    if (fault != nullptr && fault->action == FaultRule::Action::AtaError)
    {
        exchange.status = fault->ataStatus;
        exchange.error = fault->ataError;
        exchange.name_Lba(fault->ataLba);
        exchange.transferred = 0;
        return;
    }
    // Actions other than these are not decided at ATA level: the rule is passed on in the exchange
    // and the drive does no work. ShortTransfer and Pass go on to the handler.
    if (fault != nullptr && fault->action != FaultRule::Action::ShortTransfer && fault->action != FaultRule::Action::Pass)
    {
        exchange.transportFault = fault;
        return;
    }
    const tCutAnswer shortTransfer(fault, exchange.data, exchange.dataLength);
    // The lock is checked after the faults, so an injected error shows even on a command that the
    // drive's security state would refuse.
    if (ata_Security_Refuses(*this, exchange.command))
    {
        exchange.abort();
        return;
    }
    const auto& table = ata_Command_Table();
    const auto row = table.find(exchange.command);
    if (row == table.end())
    {
        exchange.abort();
        return;
    }
    row->second(*this, exchange);
    shortTransfer.apply(&exchange.transferred);
}

void SimDrive::execute_Nvme(NvmeExchange& exchange)
{
    // The record mimics a 64-byte submission entry: the namespace at byte 4 and CDW10 to CDW15 as
    // 24 bytes from byte 40, where sent_Commands reads CDW10.
    Bytes command(64, 0);
    command[0] = exchange.opcode;
    memcpy(&command[4], &exchange.nsid, 4);
    memcpy(&command[40], &exchange.cdw[10], 24);
    const Protocol protocol = exchange.admin ? Protocol::NvmeAdmin : Protocol::NvmeIo;
    log.push_back(CommandRecord{protocol, exchange.opcode, command, 0});
    // The low byte of CDW10 serves as the rule's feature; for Get Log Page and the feature
    // commands that is the log or feature identifier.
    const FaultRule* fault = take_Fault(protocol, exchange.opcode, static_cast<int>(exchange.cdw[10] & 0xFF));
    if (fault != nullptr)
    {
        switch (fault->action)
        {
        case FaultRule::Action::NvmeStatus:
            exchange.status = fault->nvmeStatus;
            return;
        case FaultRule::Action::IoctlError:
            exchange.ioctlError = fault->error;
            return;
        case FaultRule::Action::Timeout:
            exchange.timedOut = true;
            exchange.fail(3, 0x71, false);   // command aborted by host
            return;
        // Actions with no NVMe meaning, Pass among them, leave the command to run; ShortTransfer
        // takes effect through the cut below.
        default:
            break;
        }
    }
    const tCutAnswer shortTransfer(fault, exchange.data, exchange.dataLength);
    const auto& table = exchange.admin ? nvme_Admin_Command_Table() : nvme_Io_Command_Table();
    const auto row = table.find(exchange.opcode);
    if (row == table.end())
    {
        exchange.fail(0, 0x01);   // invalid command opcode
        return;
    }
    row->second(*this, exchange);
    shortTransfer.apply(&exchange.transferred);
}

// ---------------------------------------------------------------------------
// Descriptions and images
// ---------------------------------------------------------------------------
SimDriveSpec sata_Drive(std::string model, std::string serial, std::string firmware)
{
    SimDriveSpec spec;
    spec.kind = DriveKind::SataBehindSat;
    spec.vendor = "ATA";
    spec.model = std::move(model);
    spec.serial = std::move(serial);
    spec.firmware = std::move(firmware);
    spec.worldWideName = UINT64_C(0x5000C500A1B2C3D4);
    return spec;
}

SimDriveSpec sas_Drive(std::string vendor, std::string product, std::string serial, std::string revision)
{
    SimDriveSpec spec;
    spec.kind = DriveKind::Sas;
    spec.vendor = std::move(vendor);
    spec.model = std::move(product);
    spec.serial = std::move(serial);
    spec.firmware = std::move(revision);
    spec.worldWideName = UINT64_C(0x5000C500B1B2C3D4);
    spec.adapter = AdapterSpec{0x1000, 0x0097, 0x02, "mpt3sas", ""};
    return spec;
}

SimDriveSpec nvme_Drive(std::string model, std::string serial, std::string firmware)
{
    SimDriveSpec spec;
    spec.kind = DriveKind::Nvme;
    spec.vendor = "NVMe";
    spec.model = std::move(model);
    spec.serial = std::move(serial);
    spec.firmware = std::move(firmware);
    // The last LBA, not the count: 1953525168 blocks, which at 512 bytes each make about 1 TB.
    spec.maxLba = 1953525167;
    spec.physicalBlockSize = 512;
    spec.rotationRate = 1;
    spec.adapter = AdapterSpec{0x1B36, 0x0010, 0x02, "nvme", ""};
    return spec;
}

// Starts from the plain NVMe description, so capacity and block sizes are the same, then replaces
// the kind, the adapter and the names the bridge shows. The drive's own model and serial stay in
// the spec for the NVMe identify data.
SimDriveSpec usb_Nvme_Drive(std::string model, std::string serial, std::string firmware, NvmeBridge chip,
                            uint32_t usbVendor, uint32_t usbProduct)
{
    SimDriveSpec spec = nvme_Drive(std::move(model), std::move(serial), std::move(firmware));
    spec.kind = DriveKind::UsbNvme;
    spec.nvmeBridge = chip;
    switch (chip)
    {
    case NvmeBridge::ASMedia:
        spec.vendor = "ASMT";
        spec.bridgeProduct = "ASM236X NVME";
        break;
    case NvmeBridge::JMicron:
        spec.vendor = "JMicron";
        spec.bridgeProduct = "Tech";
        break;
    default:
        spec.vendor = "Realtek";
        spec.bridgeProduct = "RTL9210B";
        break;
    }
    spec.adapter = AdapterSpec{usbVendor, usbProduct, 0x0100, "usb", ""};
    return spec;
}

// A SATA description seen through a USB bridge: the identify strings remain the drive's, while the
// vendor and the adapter become the bridge's.
SimDriveSpec usb_Sata_Drive(std::string model, std::string serial, std::string firmware, uint32_t usbVendor,
                            uint32_t usbProduct)
{
    SimDriveSpec spec = sata_Drive(std::move(model), std::move(serial), std::move(firmware));
    spec.kind = DriveKind::UsbSat;
    spec.vendor = "Generic";
    spec.adapter = AdapterSpec{usbVendor, usbProduct, 0x0100, "usb", ""};
    return spec;
}

SimDriveSpec usb_Legacy_Ata_Drive(std::string model, std::string serial, std::string firmware, AtaBridge chip,
                                  uint32_t usbVendor, uint32_t usbProduct)
{
    SimDriveSpec spec = usb_Sata_Drive(std::move(model), std::move(serial), std::move(firmware), usbVendor, usbProduct);
    spec.ataBridge = chip;
    return spec;
}

SimDriveSpec usb_Scsi_Drive(std::string vendor, std::string product, std::string serial, std::string revision,
                            uint32_t usbVendor, uint32_t usbProduct)
{
    SimDriveSpec spec = sas_Drive(std::move(vendor), std::move(product), std::move(serial), std::move(revision));
    spec.kind = DriveKind::UsbScsi;
    // A zero name keeps add_Vpd_Pages from making a device identification page (83h).
    spec.worldWideName = 0;
    spec.adapter = AdapterSpec{usbVendor, usbProduct, 0x0100, "usb", ""};
    return spec;
}

// Writes an ATA string field, padded with spaces and cut at the length. The length must be even,
// since the byte swap would write past an odd one. "AB" is stored as 'B' then 'A'.
void put_Ata_String(Bytes& identify, size_t byteOffset, size_t length, const std::string& text)
{
    for (size_t index = 0; index < length; ++index)
    {
        const char c = index < text.size() ? text[index] : ' ';
        // Two characters per word, the first in the high byte.
        identify[byteOffset + (index ^ 1)] = static_cast<uint8_t>(c);
    }
}

// Plain left-aligned text, padded with spaces or cut, without a terminating zero; unlike the ATA
// form, the bytes aren't swapped.
void put_Scsi_String(uint8_t* field, size_t length, const std::string& text)
{
    for (size_t index = 0; index < length; ++index)
    {
        field[index] = static_cast<uint8_t>(index < text.size() ? text[index] : ' ');
    }
}

namespace
{
void put_Word(Bytes& buffer, size_t word, uint16_t value)
{
    buffer[word * 2] = static_cast<uint8_t>(value & 0xFF);
    buffer[word * 2 + 1] = static_cast<uint8_t>(value >> 8);
}

Bytes build_Identify(const SimDriveSpec& spec)
{
    Bytes id(512, 0);
    put_Word(id, 0, 0x0040);
    put_Word(id, 1, 16383);
    put_Word(id, 3, 16);
    put_Word(id, 6, 63);
    put_Ata_String(id, 20, 20, spec.serial);
    put_Ata_String(id, 46, 8, spec.firmware);
    put_Ata_String(id, 54, 40, spec.model);
    put_Word(id, 47, 0x8010);
    put_Word(id, 49, 0x2F00);   // LBA, DMA
    put_Word(id, 50, 0x4000);
    put_Word(id, 53, 0x0007);
    put_Word(id, 59, 0x0110);
    // maxLba is the last address, so the number of sectors is one more.
    const uint64_t count = spec.maxLba + 1;
    // The 28-bit field tops out at 0FFFFFFFh; a larger drive shows that limit here and its real
    // size in words 100-103.
    const uint32_t lba28 = count > 0x0FFFFFFF ? 0x0FFFFFFF : static_cast<uint32_t>(count);
    put_Word(id, 60, static_cast<uint16_t>(lba28 & 0xFFFF));
    put_Word(id, 61, static_cast<uint16_t>(lba28 >> 16));
    put_Word(id, 63, 0x0007);
    put_Word(id, 64, 0x0003);
    put_Word(id, 75, 0x001F);
    put_Word(id, 76, 0x0106);   // SATA, NCQ
    put_Word(id, 80, 0x0FF0);
    put_Word(id, 82, 0x746B);   // SMART and more
    put_Word(id, 83, 0x7D09);   // 48-bit
    put_Word(id, 84, 0x6163);   // GPL, WWN
    // Words 85-87 show what is enabled, against what is supported in words 82-84. Word 85 differs
    // from word 82 in bit 1: security is supported but not enabled.
    put_Word(id, 85, 0x7469);
    put_Word(id, 86, 0xBC01);
    put_Word(id, 87, 0x6163);
    put_Word(id, 88, 0x407F);   // UDMA 6 selected
    for (size_t word = 0; word < 4; ++word)
    {
        put_Word(id, 100 + word, static_cast<uint16_t>(count >> (16 * word)));
    }
    const uint32_t logical = spec.logicalBlockSize ? spec.logicalBlockSize : 512;
    // Logical sectors per physical one as a power of two: 4096 / 512 = 8 gives 3, and word 106
    // becomes 6003h.
    const uint8_t exponent = log2_Of(spec.physicalBlockSize / logical);
    // A logical sector longer than 256 words gives its length in words 117-118.
    const uint16_t longLogical = logical > 512 ? 0x1000 : 0;
    put_Word(id, 106, static_cast<uint16_t>(0x6000 | longLogical | (exponent & 0x0F)));
    if (longLogical != 0)
    {
        // The length is counted in 16-bit words, low half first: a 4096-byte sector gives 2048.
        put_Word(id, 117, static_cast<uint16_t>(logical / 2));
        put_Word(id, 118, static_cast<uint16_t>(logical / 2 >> 16));
    }
    for (size_t word = 0; word < 4; ++word)
    {
        // The name goes highest word first, opposite to the capacity above: 5000C500A1B2C3D4h puts
        // 5000h in word 108.
        put_Word(id, 108 + word, static_cast<uint16_t>(spec.worldWideName >> (48 - 16 * word)));
    }
    put_Word(id, 119, 0x4000);
    put_Word(id, 120, 0x4000);
    {
        const uint32_t perPhysical = spec.physicalBlockSize / (logical == 0 ? 512 : logical);
        // Where LBA 0 lies inside its physical sector. With 8 logical sectors per physical one and
        // lowest aligned LBA 1, the offset is 7; with 0 the outer remainder turns 8 into 0.
        const uint32_t offset = perPhysical > 1 ? (perPhysical - spec.lowestAlignedLba % perPhysical) % perPhysical : 0;
        put_Word(id, 209, static_cast<uint16_t>(0x4000 | (offset & 0x3FFF)));
    }
    put_Word(id, 217, spec.rotationRate);
    put_Word(id, 222, 0x101F);
    // Integrity word: signature A5h, then the checksum that makes all bytes add to 0.
    id[510] = 0xA5;
    uint8_t sum = 0;
    // The signature at byte 510 is part of the sum, so it has to be set first, and so must every
    // word above.
    for (size_t index = 0; index < 511; ++index)
    {
        sum = static_cast<uint8_t>(sum + id[index]);
    }
    id[511] = static_cast<uint8_t>(0 - sum);
    return id;
}

// A SATA drive behind the translator shows its firmware from the fifth character on, so "ABCD1234"
// gives "1234". When that part is blank or absent, and for other kinds, the first four characters
// are used.
std::string scsi_Revision(const SimDriveSpec& spec)
{
    if (spec.kind == DriveKind::SataBehindSat && spec.firmware.size() > 4)
    {
        const std::string tail = spec.firmware.substr(4);
        if (tail.find_first_not_of(' ') != std::string::npos)
        {
            return tail;
        }
    }
    return spec.firmware.substr(0, 4);
}

Bytes build_Inquiry(const SimDriveSpec& spec)
{
    Bytes inquiry(96, 0);
    inquiry[0] = spec.scsiDeviceType & 0x1F;
    inquiry[2] = spec.kind == DriveKind::Sas ? 0x06 : 0x05;
    inquiry[3] = 0x02;
    // The additional length counts the bytes after byte 4: 96 - 5 = 91.
    inquiry[4] = 91;
    switch (spec.kind)
    {
    case DriveKind::SataBehindSat:
        put_Scsi_String(&inquiry[8], 8, "ATA");
        put_Scsi_String(&inquiry[16], 16, spec.model);
        put_Scsi_String(&inquiry[32], 4, scsi_Revision(spec));
        break;
    case DriveKind::UsbSat:
        put_Scsi_String(&inquiry[8], 8, spec.vendor);
        put_Scsi_String(&inquiry[16], 16, spec.bridgeProduct);
        put_Scsi_String(&inquiry[32], 4, "0100");
        break;
    case DriveKind::UsbNvme:
        put_Scsi_String(&inquiry[8], 8, spec.vendor);
        put_Scsi_String(&inquiry[16], 16, spec.bridgeProduct);
        put_Scsi_String(&inquiry[32], 4, "0100");
        inquiry[7] = 0x02;   // CMDQUE
        if (spec.nvmeBridge == NvmeBridge::ASMedia)
        {
            inquiry[4] = 0x47;     // 75 bytes
            inquiry[36] = 0x60;    // the chip's mark in bytes 36-37
            inquiry[37] = 0x23;
        }
        else if (spec.nvmeBridge == NvmeBridge::JMicron)
        {
            inquiry[3] = 0x12;           // HISUP
            put_Be(inquiry, 58, 0x1EC0, 2);   // claims SAT-2, not ATA
            put_Be(inquiry, 60, 0x1729, 2);   // USB 2.0
        }
        break;
    default:
        put_Scsi_String(&inquiry[8], 8, spec.vendor);
        put_Scsi_String(&inquiry[16], 16, spec.model);
        put_Scsi_String(&inquiry[32], 4, spec.firmware);
        break;
    }
    return inquiry;
}

// Puts the 4-byte header before the payload: device type 0, the page code and the payload length,
// high byte first. A 12-byte payload for page 83h starts 00h 83h 00h 0Ch.
Bytes vpd_Page(uint8_t page, const Bytes& payload)
{
    Bytes bytes;
    bytes.reserve(4 + payload.size());
    for (const uint8_t b : {uint8_t{0x00}, page, static_cast<uint8_t>(payload.size() >> 8),
                            static_cast<uint8_t>(payload.size())})
    {
        bytes.push_back(b);
    }
    for (const uint8_t b : payload)
    {
        bytes.push_back(b);
    }
    return bytes;
}

// Adds the pages the spec doesn't bring, so a test's own page wins. Page 89h copies the identify
// data, which must be complete by now. Page 00h lists the others, so it is built last and replaces
// one that was supplied.
void add_Vpd_Pages(SimDriveSpec& spec)
{
    auto& pages = spec.vpdPages;
    if (!pages.contains(0x80))
    {
        Bytes serial(spec.serial.begin(), spec.serial.end());
        pages[0x80] = vpd_Page(0x80, serial);
    }
    if (!pages.contains(0x83) && spec.worldWideName != 0)
    {
        // One designator: binary code set, NAA type and 8 bytes of name, which the next line fills
        // in.
        Bytes naa = {0x01, 0x03, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};
        put_Be(naa, 4, spec.worldWideName, 8);
        pages[0x83] = vpd_Page(0x83, naa);
    }
    if (!pages.contains(0xB1))
    {
        Bytes characteristics(60, 0);
        put_Be(characteristics, 0, spec.rotationRate, 2);
        pages[0xB1] = vpd_Page(0xB1, characteristics);
    }
    if (spec.kind == DriveKind::SataBehindSat || spec.kind == DriveKind::UsbSat)
    {
        if (!pages.contains(0x89))
        {
            Bytes ataInformation(568, 0);
            // The translator names itself: the kernel's for an AHCI port, the bridge for USB.
            const bool kernelTranslator = spec.kind == DriveKind::SataBehindSat;
            put_Scsi_String(&ataInformation[4], 8, kernelTranslator ? "linux" : spec.vendor);
            put_Scsi_String(&ataInformation[12], 16, kernelTranslator ? "libata" : spec.bridgeProduct);
            put_Scsi_String(&ataInformation[28], 4, kernelTranslator ? "3.00" : "0100");
            ataInformation[32] = 0x34;   // device signature: register FIS
            ataInformation[52] = 0xEC;   // the IDENTIFY that filled the page
            // Byte 56 plus 512 bytes of identify data ends exactly at 568, so an identify image
            // must not be longer than that.
            std::copy(spec.identify.begin(), spec.identify.end(), ataInformation.begin() + 56);
            pages[0x89] = vpd_Page(0x89, ataInformation);
        }
    }
    Bytes supported = {0x00};
    for (const auto& [code, page] : pages)
    {
        if (code != 0x00)
        {
            supported.push_back(code);
        }
    }
    pages[0x00] = vpd_Page(0x00, supported);
}

Bytes build_Nvme_Controller(const SimDriveSpec& spec)
{
    Bytes ctrl(4096, 0);
    put_Le(ctrl, 0, spec.adapter.vendorId, 2);
    put_Le(ctrl, 2, spec.adapter.vendorId, 2);
    put_Scsi_String(&ctrl[4], 20, spec.serial);
    put_Scsi_String(&ctrl[24], 40, spec.model);
    put_Scsi_String(&ctrl[64], 8, spec.firmware);
    ctrl[73] = 0x00;
    ctrl[74] = 0x54;
    ctrl[75] = 0x52;
    // A power of two in units of the smallest memory page: 2^7 = 128 pages, or 512 KiB with 4 KiB
    // pages.
    ctrl[77] = 7;                         // MDTS
    put_Le(ctrl, 80, 0x00010400, 4);     // version 1.4
    put_Le(ctrl, 256, 0x0016, 2);        // OACS: format, firmware, self-test
    ctrl[260] = 0x02;                     // FRMW
    ctrl[261] = 0x02;                     // LPA
    put_Le(ctrl, 266, 0x0157, 2);        // WCTEMP 343 K
    put_Le(ctrl, 268, 0x0175, 2);        // CCTEMP 373 K
    // Queue entry sizes as powers of two, the largest in the high nibble and the smallest in the
    // low one: 2^6 = 64 bytes for submission and, in the next byte, 2^4 = 16 for completion.
    ctrl[512] = 0x66;
    ctrl[513] = 0x44;
    put_Le(ctrl, 516, 1, 4);             // one namespace
    put_Le(ctrl, 520, 0x0014, 2);        // ONCS
    // The unit is a hundredth of a watt.
    put_Le(ctrl, 2048, 2500, 2);         // power state 0: 25 W
    return ctrl;
}

Bytes build_Nvme_Namespace(const SimDriveSpec& spec)
{
    Bytes ns(4096, 0);
    const uint64_t blocks = spec.maxLba + 1;
    // Size, capacity and use are all the full block count, so the namespace reads as fully
    // allocated.
    put_Le(ns, 0, blocks, 8);
    put_Le(ns, 8, blocks, 8);
    put_Le(ns, 16, blocks, 8);
    ns[25] = 0;   // one LBA format
    ns[26] = 0;
    // Byte 2 of the first LBA format is the block size as a power of two: 9 for 512 bytes and 12
    // for 4096.
    ns[128 + 2] = log2_Of(spec.logicalBlockSize);
    return ns;
}

Bytes build_Smart_Data()
{
    Bytes data(512, 0);
    put_Le(data, 0, 0x0010, 2);   // revision
    // Each row is the attribute ID, its flags, the current value and the worst value. The raw
    // values are left at zero, which here means no reallocated or pending sectors.
    const uint8_t attributes[][4] = {{1, 0x0F, 100, 100}, {5, 0x33, 100, 100}, {9, 0x32, 90, 90},
                                     {194, 0x22, 35, 40}, {197, 0x12, 100, 100}};
    for (size_t index = 0; index < std::size(attributes); ++index)
    {
        // The table starts at byte 2 with 12 bytes per attribute, so the third one (ID 9) begins
        // at 2 + 24 = 26.
        uint8_t* row = &data[2 + index * 12];
        row[0] = attributes[index][0];
        put_Le(data, 2 + index * 12 + 1, attributes[index][1], 2);
        row[3] = attributes[index][2];
        row[4] = attributes[index][3];
    }
    data[362] = 0x82;   // off-line data collection status
    data[367] = 0x7B;   // off-line capabilities: self-test, conveyance and selective tests among them
    put_Le(data, 368, 0x0003, 2);   // SMART capabilities: saved across power cycles, autosave
    data[370] = 0x01;   // error logging
    data[372] = 0x01;   // short self-test 1 minute
    data[373] = 0x60;   // extended self-test minutes
    return data;
}

Bytes build_Smart_Thresholds()
{
    Bytes data(512, 0);
    put_Le(data, 0, 0x0010, 2);
    // The same IDs in the same order as in build_Smart_Data, so a reader that pairs the tables by
    // position or by ID gets the same result. A threshold of 0 can't be reached by the values
    // given there.
    const uint8_t thresholds[][2] = {{1, 6}, {5, 10}, {9, 0}, {194, 0}, {197, 0}};
    for (size_t index = 0; index < std::size(thresholds); ++index)
    {
        data[2 + index * 12] = thresholds[index][0];
        data[2 + index * 12 + 1] = thresholds[index][1];
    }
    return data;
}

// Makes the first 512 bytes add up to 0 modulo 256, after growing a shorter block with zeros. Byte
// 511 is left out of the sum, so doing it again on a finished block changes nothing.
void set_Checksum(Bytes& block)
{
    if (block.size() < 512)
    {
        block.resize(512, 0);
    }
    uint8_t sum = 0;
    for (size_t index = 0; index < 511; ++index)
    {
        sum = static_cast<uint8_t>(sum + block[index]);
    }
    block[511] = static_cast<uint8_t>(0 - sum);
}
} // namespace

// Fills in the images the spec leaves out and keeps those it has. The order matters: the identify
// data must be ready before the VPD pages, one of which contains it. A drive behind a USB NVMe
// bridge gets both the NVMe images and the SCSI ones.
void complete_Images(SimDriveSpec& spec)
{
    if (spec.kind == DriveKind::Nvme || spec.kind == DriveKind::UsbNvme)
    {
        if (spec.nvmeIdentifyController.empty())
        {
            spec.nvmeIdentifyController = build_Nvme_Controller(spec);
        }
        if (spec.nvmeIdentifyNamespace.empty())
        {
            spec.nvmeIdentifyNamespace = build_Nvme_Namespace(spec);
        }
        if (!spec.nvmeLogPages.contains(0x02))
        {
            Bytes health(512, 0);
            put_Le(health, 1, 308, 2);   // composite temperature, kelvin
            health[3] = 100;              // available spare
            health[4] = 10;
            spec.nvmeLogPages[0x02] = health;
        }
        // A native NVMe drive needs no inquiry data or VPD pages, while one behind a USB bridge
        // also answers as a SCSI device and goes on.
        if (spec.kind == DriveKind::Nvme)
        {
            return;
        }
    }
    if ((spec.kind == DriveKind::SataBehindSat || spec.kind == DriveKind::UsbSat))
    {
        if (spec.identify.empty())
        {
            spec.identify = build_Identify(spec);
        }
        if (spec.smartData.empty())
        {
            spec.smartData = build_Smart_Data();
        }
        // Done for supplied data as well, so a test can change attributes without working out the
        // checksum. Any checksum it set itself is replaced.
        set_Checksum(spec.smartData);
        if (spec.smartThresholds.empty())
        {
            spec.smartThresholds = build_Smart_Thresholds();
        }
        set_Checksum(spec.smartThresholds);
    }
    if (spec.inquiry.empty())
    {
        spec.inquiry = build_Inquiry(spec);
    }
    add_Vpd_Pages(spec);
}
// Works out how the block size shown to the host relates to the drive's own. A bridge showing 4096
// over 512 gives 8 drive blocks per face block; 512 over 4096 gives 8 face blocks per drive block.
// No bridge size, a zero or equal sizes leave the declared defaults.
FaceBlocks::FaceBlocks(const SimDrive& drive)
{
    const uint32_t own = drive.spec.logicalBlockSize;
    const auto& bridge = drive.spec.bridgeCapacity;
    size = own;
    if (bridge.has_value() && bridge->logicalBlockSize != 0 && own != 0 && bridge->logicalBlockSize != own)
    {
        size = bridge->logicalBlockSize;
        driveBlocksPerFace = size > own ? size / own : 1;
        facePerDriveBlock = size < own ? own / size : 1;
        // False for sizes where neither divides the other, such as 520 and 512; the two ratios are
        // then rounded down and can't be used to convert exactly.
        whole = size % own == 0 || own % size == 0;
    }
}

bool SimDrive::range_Unreadable(uint64_t lba, uint64_t blocks) const
{
    return first_Unreadable(lba, blocks) != UINT64_MAX;
}

// The lowest unreadable LBA in the half-open range, or UINT64_MAX when there is none. A read of 8
// blocks from 100 finds 107 but not 108.
uint64_t SimDrive::first_Unreadable(uint64_t lba, uint64_t blocks) const
{
    const auto first = unreadableLbas.lower_bound(lba);
    return first != unreadableLbas.end() && *first < lba + blocks ? *first : UINT64_MAX;
}

// Records the write and heals what it covers: the sectors become readable and leave the three
// pending lists. LBAs in stillListedLbas become readable too but stay in the lists, which gives a
// drive whose logs lag behind.
void SimDrive::record_Write(uint64_t lba, uint64_t blocks)
{
    writes.push_back({lba, static_cast<uint32_t>(blocks)});
    unreadableLbas.erase(unreadableLbas.lower_bound(lba), unreadableLbas.lower_bound(lba + blocks));
    // ... and the maker's pending log A9h (entries from byte 16 up to the
    // first empty one; the LBA's place by the version at bytes 0-1).
    const auto maker = spec.ataLogs.find(0xA9);
    if (maker != spec.ataLogs.end() && maker->second.size() >= 32)
    {
        Bytes& makerLog = maker->second;
        const std::span<const uint8_t> bytes(makerLog);
        const uint64_t version = get_Le(bytes, 0, 2);
        // The surviving entries are collected and written back without gaps, because an all-zero
        // entry ends this list and a hole would hide those after it.
        std::vector<Bytes> kept;
        for (size_t at = 16; at + 16 <= makerLog.size(); at += 16)
        {
            const auto first = makerLog.begin() + static_cast<ptrdiff_t>(at);
            if (std::all_of(first, first + 16, [](uint8_t value) { return value == 0; }))
            {
                break;
            }
            uint64_t entry = get_Le(bytes, at + 6, 4);
            // Version 2 keeps LBA bits 47:32 in two more bytes after the first four. Version 5 has
            // the whole LBA one byte further on, so it is read afresh.
            if (version == 2)
            {
                entry |= get_Le(bytes, at + 10, 2) << 32;
            }
            else if (version == 5)
            {
                entry = get_Le(bytes, at + 7, 4) | get_Le(bytes, at + 11, 2) << 32;
            }
            if (entry < lba || entry >= lba + blocks || stillListedLbas.contains(entry))
            {
                kept.emplace_back(first, first + 16);
            }
        }
        // The 16 header bytes stay, version included; only the entries are cleared before the kept
        // ones go back.
        std::fill(makerLog.begin() + 16, makerLog.end(), 0);
        for (size_t index = 0; index < kept.size(); ++index)
        {
            std::copy(kept[index].begin(), kept[index].end(), makerLog.begin() + static_cast<ptrdiff_t>(16 + index * 16));
        }
    }
    // ... and the SCSI pending defects page (15h/01h): a defect parameter
    // (0001h-F000h, its LBA at parameter bytes 8-15) that the write covers
    // leaves the page, and the count parameter (0000h) goes down with it.
    const auto scsiPending = spec.scsiLogPages.find(0x1501);
    if (scsiPending != spec.scsiLogPages.end() && scsiPending->second.size() >= 4)
    {
        Bytes& page = scsiPending->second;
        Bytes kept(page.begin(), page.begin() + 4);
        uint32_t removed = 0;
        size_t countAt = 0;
        for (size_t at = 4; at + 4 <= page.size();)
        {
            // A parameter is 4 header bytes plus the length in its fourth byte. The limit to the
            // page size keeps a cut-off last parameter from reaching past the end.
            const size_t end = std::min(page.size(), at + 4 + page[at + 3]);
            const uint64_t code = get_Be(std::span<const uint8_t>(page), at, 2);
            const bool defect = code >= 1 && code <= 0xF000 && at + 16 <= end;
            const uint64_t entry = defect ? get_Be(std::span<const uint8_t>(page), at + 8, 8) : 0;
            if (defect && entry >= lba && entry < lba + blocks && !stillListedLbas.contains(entry))
            {
                ++removed;
            }
            else
            {
                // Remembers where the count's value will be in the new page, 4 bytes past its
                // parameter header. It can't be 0 for a parameter found, so 0 means that the page
                // has no count.
                countAt = code == 0 && at + 8 <= end ? kept.size() + 4 : countAt;
                kept.insert(kept.end(), page.begin() + static_cast<ptrdiff_t>(at),
                            page.begin() + static_cast<ptrdiff_t>(end));
            }
            at = end;
        }
        // When the write covers no listed defect the page stays untouched, even if its stated
        // length or count didn't fit its contents.
        if (removed != 0)
        {
            if (countAt != 0)
            {
                const uint64_t counted = get_Be(std::span<const uint8_t>(kept), countAt, 4);
                // Lowers the drive's own figure instead of counting the entries, so a page that
                // states more defects than it lists keeps the difference. It stops at 0 instead of
                // wrapping.
                put_Be(std::span<uint8_t>(kept), countAt, counted > removed ? counted - removed : 0, 4);
            }
            // The page length leaves out the 4-byte page header.
            put_Be(std::span<uint8_t>(kept), 2, kept.size() - 4, 2);
            page = kept;
        }
    }
    // A rewritten sector leaves the pending defects log (0Ch): count at byte
    // 0, 16-byte entries from byte 16 with the LBA at entry byte 8.
    const auto pending = spec.ataLogs.find(0x0C);
    if (pending == spec.ataLogs.end() || pending->second.size() < 16)
    {
        return;
    }
    Bytes& pendingLog = pending->second;
    const uint32_t count = static_cast<uint32_t>(get_Le(std::span<const uint8_t>(pendingLog), 0, 4));
    std::vector<Bytes> kept;
    // The stated count and the size of the log both limit the loop, so a count that is too high
    // can't read past the end.
    for (uint32_t index = 0; index < count && 16 + (index + 1) * 16 <= pendingLog.size(); ++index)
    {
        const size_t at = 16 + index * 16;
        const uint64_t entry = get_Le(std::span<const uint8_t>(pendingLog), at + 8, 8);
        if (entry < lba || entry >= lba + blocks || stillListedLbas.contains(entry))
        {
            kept.emplace_back(pendingLog.begin() + static_cast<ptrdiff_t>(at), pendingLog.begin() + static_cast<ptrdiff_t>(at + 16));
        }
    }
    // The whole log is cleared, header included, so the count must be written again before the
    // kept entries follow from byte 16.
    std::fill(pendingLog.begin(), pendingLog.end(), 0);
    put_Le(std::span<uint8_t>(pendingLog), 0, kept.size(), 4);
    for (size_t index = 0; index < kept.size(); ++index)
    {
        std::copy(kept[index].begin(), kept[index].end(), pendingLog.begin() + static_cast<ptrdiff_t>(16 + index * 16));
    }
}
// Counts the records of one protocol whose opcode is in the list; an empty list gives 0. The
// protocol has to match because the same opcode number means different commands in SCSI, ATA and
// NVMe.
size_t commands_Sent(const std::vector<CommandRecord>& log, Protocol protocol, std::initializer_list<uint8_t> opcodes)
{
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const CommandRecord& record) {
        return record.protocol == protocol &&
               std::find(opcodes.begin(), opcodes.end(), record.opcode) != opcodes.end();
    }));
}

// Reads the register layout that execute_Ata logs: bits 23:0 in bytes 3-5 and bits 47:24 in bytes
// 9-11. The record must be an ATA one of at least 12 bytes, as the length isn't checked.
uint64_t ata_Lba_48(const Bytes& registers)
{
    const Bytes& r = registers;
    return uint64_t{r[3]} | uint64_t{r[4]} << 8 | uint64_t{r[5]} << 16 | uint64_t{r[9]} << 24 |
           uint64_t{r[10]} << 32 | uint64_t{r[11]} << 40;
}

// The raw register value: 0 stays 0 here, while AtaExchange::sector_Count turns it into 65536.
uint32_t ata_Count_48(const Bytes& registers)
{
    return uint32_t{registers[2]} | uint32_t{registers[8]} << 8;
}

} // namespace sim

// NVMe commands of the simulated NVMe drives: admin commands and NVM (I/O)
// commands, one handler per opcode. The drive keeps what is written to its
// medium, its reservations and the progress of a sanitize.
#include "sim_drive.h"

#include "byte_order.h"
#include "nvme_opcodes.h"

#include <algorithm>
#include <cstring>

namespace sim
{
namespace
{
// Status code types, passed to fail together with the status code.
constexpr uint8_t GENERIC = 0;
constexpr uint8_t COMMAND_SPECIFIC = 1;

void identify(SimDrive& drive, NvmeExchange& exchange)
{
    const uint8_t cns = static_cast<uint8_t>(exchange.cdw[10] & 0xFF);
    switch (cns)
    {
    case NVME_CNS_NAMESPACE:
        // FFFFFFFFh is accepted as well and gets the data of the drive's one namespace.
        if (exchange.nsid != drive.spec.namespaceId && exchange.nsid != 0xFFFFFFFF)
        {
            exchange.fail(GENERIC, 0x0B);   // invalid namespace or format
            return;
        }
        exchange.data_In(nvme_Namespace_Data(drive));
        return;
    case NVME_CNS_CONTROLLER:
        exchange.data_In(drive.spec.nvmeIdentifyController);
        return;
    case NVME_CNS_ACTIVE_NAMESPACES:
    {
        // Active IDs above the one in the command, in increasing order.
        Bytes list(4096, 0);
        // A copy is sorted, so the order given in the spec stays untouched.
        std::vector<uint32_t> ids = drive.spec.nvmeActiveNamespaces;
        // An empty list stands for a drive whose only namespace is the one in namespaceId.
        if (ids.empty())
        {
            ids.push_back(drive.spec.namespaceId);
        }
        std::sort(ids.begin(), ids.end());
        size_t count = 0;
        for (uint32_t id : ids)
        {
            // With IDs 1, 3 and 5, a command naming 1 gets 3 and 5, and one naming 0 gets all
            // three. The limit of 1024 is what fits in 4096 bytes at 4 bytes each.
            if (id > exchange.nsid && count < 1024)
            {
                put_Le(list, 4 * count++, id, 4);
            }
        }
        exchange.data_In(list);
        return;
    }
    default:
        exchange.fail(GENERIC, 0x02);   // invalid field
    }
}

// The sanitize status log: SPROG (bytes 0-1) and SSTAT (bytes 2-3); the
// rest (the drive's time estimates) stays as the test gave it.
void set_Sanitize_Log(SimDrive& drive, uint16_t progress, uint16_t state)
{
    // The page is created if the drive has none, and a longer one keeps its size.
    Bytes& page = drive.spec.nvmeLogPages[NVME_LOG_SANITIZE_STATUS];
    page.resize(std::max<size_t>(page.size(), 512), 0);
    put_Le(page, 0, progress, 2);
    put_Le(page, 2, state, 2);
}

// A sanitize in progress ends after the configured number of status reads:
// the medium is erased, or the sanitize fails.
void advance_Sanitize(SimDrive& drive)
{
    if (!drive.sanitizeRunning)
    {
        return;   // a log a test put there stays as it is
    }
    // With a count of 2, the first two status reads still show the sanitize running and the third
    // one ends it.
    if (drive.sanitizeReadsLeft > 0)
    {
        --drive.sanitizeReadsLeft;
        return;
    }
    // Once this is cleared, further reads leave the final log as it is.
    drive.sanitizeRunning = false;
    if (drive.spec.nvmeSanitizeFails)
    {
        // A failed sanitize keeps the medium and the uncorrectable marks.
        set_Sanitize_Log(drive, 0xFFFF, 3);
        return;
    }
    drive.medium.clear();
    drive.uncorrectableBlocks.clear();
    set_Sanitize_Log(drive, 0xFFFF, 1);
}

void sanitize(SimDrive& drive, NvmeExchange& exchange)
{
    // The lookup adds an empty page when there is none, which is why the size is tested before
    // byte 2 is read. The test goes by the log itself, so a log that shows state 2 blocks the
    // command even if no sanitize was started here.
    const Bytes& page = drive.spec.nvmeLogPages[NVME_LOG_SANITIZE_STATUS];
    if (page.size() >= 4 && (page[2] & 0x07) == 2)
    {
        exchange.fail(GENERIC, 0x1D);   // sanitize in progress
        return;
    }
    if ((exchange.cdw[10] & 0x07) == NVME_SANITIZE_EXIT_FAILURE_MODE)
    {
        return;   // taken; the status log keeps the failed sanitize until the next one
    }
    drive.sanitizeReadsLeft = drive.spec.nvmeSanitizeStatusReads;
    drive.sanitizeRunning = true;
    set_Sanitize_Log(drive, 0x8000, 2);
    // With no status reads configured, the sanitize finishes within the command and the host never
    // sees it in progress.
    if (drive.sanitizeReadsLeft == 0)
    {
        advance_Sanitize(drive);
    }
}

void security_Receive(SimDrive& drive, NvmeExchange& exchange)
{
    // Only the protocol in the top byte of CDW10 selects the page; the remaining bits are not
    // looked at.
    const auto found = drive.spec.securityProtocolPages.find(static_cast<uint8_t>(exchange.cdw[10] >> 24));
    if (found == drive.spec.securityProtocolPages.end())
    {
        exchange.fail(GENERIC, 0x02);
        return;
    }
    exchange.data_In(found->second);
}

void get_Log_Page(SimDrive& drive, NvmeExchange& exchange)
{
    const uint8_t identifier = static_cast<uint8_t>(exchange.cdw[10] & 0xFF);
    // The dword count is split over CDW10 (low half) and CDW11 (high half) and is one less than
    // the real count: 7Fh means 128 dwords, or 512 bytes. The 64-bit type keeps the largest count
    // from wrapping.
    const uint64_t dwords = ((static_cast<uint64_t>(exchange.cdw[11] & 0xFFFF) << 16) | (exchange.cdw[10] >> 16)) + 1;
    const uint64_t offset = static_cast<uint64_t>(exchange.cdw[13]) << 32 | exchange.cdw[12];
    if (identifier == NVME_LOG_SANITIZE_STATUS)
    {
        // The sanitize advances before the page is looked up, so the read that ends it already
        // returns the final state.
        advance_Sanitize(drive);
    }
    const auto found = drive.spec.nvmeLogPages.find(identifier);
    if (found == drive.spec.nvmeLogPages.end())
    {
        exchange.fail(COMMAND_SPECIFIC, 0x09);   // invalid log page
        return;
    }
    const Bytes& page = found->second;
    // The answer is as long as the request or the host's buffer, whichever is less. What lies past
    // the end of the page reads as zeros, so an offset beyond the page succeeds with zeros alone.
    Bytes answer(static_cast<size_t>(std::min<uint64_t>(dwords * 4, exchange.dataLength)), 0);
    if (offset < page.size())
    {
        const size_t length = std::min<size_t>(answer.size(), page.size() - static_cast<size_t>(offset));
        std::copy_n(page.begin() + static_cast<ptrdiff_t>(offset), length, answer.begin());
    }
    exchange.data_In(answer);
}

// Looks for a value that depends on CDW11 first, then for the plain value of the feature. Variants
// are keyed by the identifier in the upper 32 bits and CDW11 in the lower.
void get_Features(SimDrive& drive, NvmeExchange& exchange)
{
    const uint8_t identifier = static_cast<uint8_t>(exchange.cdw[10] & 0xFF);
    const auto& variants = drive.spec.nvmeFeatureVariants;
    const uint64_t first = static_cast<uint64_t>(identifier) << 32;
    // Finds the first key at or above the identifier's lowest one. For feature 02h that is
    // 200000000h; a hit whose upper half is not 02h means that the feature has no variants.
    const auto variant = variants.lower_bound(first);
    if (variant != variants.end() && (variant->first >> 32) == identifier)
    {
        const auto exact = variants.find(first | exchange.cdw[11]);
        // A feature with variants does not fall back to its plain value: a CDW11 that is not
        // listed fails.
        if (exact == variants.end())
        {
            exchange.fail(GENERIC, 0x02);
            return;
        }
        exchange.result = exact->second;
        return;
    }
    const auto found = drive.spec.nvmeFeatures.find(identifier);
    if (found == drive.spec.nvmeFeatures.end())
    {
        exchange.fail(GENERIC, 0x02);
        return;
    }
    exchange.result = found->second;
}

void set_Features(SimDrive& drive, NvmeExchange& exchange)
{
    // Any identifier is taken, and a new one adds an entry. The variants are not touched, so a
    // feature that has them keeps answering from there.
    drive.spec.nvmeFeatures[static_cast<uint8_t>(exchange.cdw[10] & 0xFF)] = exchange.cdw[11];
}

// Handler for commands that succeed without an effect on the drive.
void accepted(SimDrive&, NvmeExchange&)
{
}

// Device Self-test: the code (CDW10 bits 3:0) is recorded; a short or an
// extended test that starts makes the next page of nextSelfTestResultsPages
// the self-test log (06h), when there is one.
void device_Self_Test(SimDrive& drive, NvmeExchange& exchange)
{
    const uint8_t code = static_cast<uint8_t>(exchange.cdw[10] & 0x0F);
    drive.selfTestCommands.push_back(code);
    // Other codes are recorded but leave the queue and the current log alone.
    if ((code == 1 || code == 2) && !drive.nextSelfTestResultsPages.empty())
    {
        drive.spec.nvmeLogPages[0x06] = drive.nextSelfTestResultsPages.front();
        drive.nextSelfTestResultsPages.pop_front();
    }
}

// The 64-bit start LBA has its low half in CDW10 and its high half in CDW11.
uint64_t first_Lba(const NvmeExchange& exchange)
{
    return static_cast<uint64_t>(exchange.cdw[11]) << 32 | exchange.cdw[10];
}

// The field holds one less than the count: 0 means 1 block and FFFFh means 65536, so the result is
// never 0.
uint64_t block_Count(const NvmeExchange& exchange)
{
    return (exchange.cdw[12] & 0xFFFF) + 1;
}

// The range lies on the namespace (a range whose end wraps does not).
bool in_Range(const SimDrive& drive, const NvmeExchange& exchange)
{
    const uint64_t lba = first_Lba(exchange);
    // Written as a subtraction so that nothing can overflow; the first test keeps maxLba - lba
    // from going below 0. With maxLba 999 and LBA 990, ten blocks pass (9 <= 9) and eleven fail.
    return lba <= drive.spec.maxLba && block_Count(exchange) - 1 <= drive.spec.maxLba - lba;
}

// The bytes the host's buffer holds for the command's blocks, or false.
bool host_Holds_Blocks(const SimDrive& drive, const NvmeExchange& exchange)
{
    // A null buffer fails before its length is considered.
    return exchange.data != nullptr && block_Count(exchange) * drive.spec.logicalBlockSize <= exchange.dataLength;
}

// The first block of [lba, lba + count) the medium cannot read (made
// uncorrectable, or unreadable by the drive's description), UINT64_MAX when
// none.
uint64_t first_Bad_Block(const SimDrive& drive, uint64_t lba, uint64_t count)
{
    // The set is ordered, so the first mark at or above lba is the only one that needs to be
    // compared with the end of the range.
    const auto bad = drive.uncorrectableBlocks.lower_bound(lba);
    const uint64_t uncorrectable = bad != drive.uncorrectableBlocks.end() && *bad < lba + count ? *bad : UINT64_MAX;
    return std::min(uncorrectable, drive.first_Unreadable(lba, count));
}

constexpr uint8_t MEDIA_ERRORS = 2;
constexpr uint8_t UNRECOVERED_READ_ERROR = 0x81;   // the completion names no LBA

// Returns the stored blocks of the range. One bad block fails the whole command, and no data is
// sent, not even for the good blocks before it.
void nvm_Read(SimDrive& drive, NvmeExchange& exchange)
{
    if (!in_Range(drive, exchange))
    {
        exchange.fail(GENERIC, 0x80);   // LBA out of range
        return;
    }
    const uint32_t blockSize = drive.spec.logicalBlockSize;
    const uint64_t lba = first_Lba(exchange);
    if (first_Bad_Block(drive, lba, block_Count(exchange)) != UINT64_MAX)
    {
        exchange.fail(MEDIA_ERRORS, UNRECOVERED_READ_ERROR);
        return;
    }
    // The medium holds only blocks that were written; the others keep these zeros.
    Bytes data(static_cast<size_t>(block_Count(exchange)) * blockSize, 0);
    for (uint64_t index = 0; index < block_Count(exchange); ++index)
    {
        const auto block = drive.medium.find(lba + index);
        if (block != drive.medium.end())
        {
            std::copy(block->second.begin(), block->second.end(), data.begin() + static_cast<ptrdiff_t>(index * blockSize));
        }
    }
    exchange.data_In(data);
}

// Both checks come before the first block is stored, so a refused write changes nothing.
void nvm_Write(SimDrive& drive, NvmeExchange& exchange)
{
    if (!in_Range(drive, exchange))
    {
        exchange.fail(GENERIC, 0x80);
        return;
    }
    if (!host_Holds_Blocks(drive, exchange))
    {
        exchange.fail(GENERIC, 0x04);   // data transfer error
        return;
    }
    const uint32_t blockSize = drive.spec.logicalBlockSize;
    const uint64_t lba = first_Lba(exchange);
    for (uint64_t index = 0; index < block_Count(exchange); ++index)
    {
        const uint8_t* bytes = exchange.data + index * blockSize;
        drive.medium[lba + index] = Bytes(bytes, bytes + blockSize);
        // Writing a block takes away its uncorrectable mark.
        drive.uncorrectableBlocks.erase(lba + index);
    }
    exchange.transferred = static_cast<uint32_t>(block_Count(exchange) * blockSize);
    drive.record_Write(lba, block_Count(exchange));
}

// VERIFY: the range must be on the drive and readable.
void nvm_Verify(SimDrive& drive, NvmeExchange& exchange)
{
    if (!in_Range(drive, exchange))
    {
        exchange.fail(GENERIC, 0x80);
        return;
    }
    if (first_Bad_Block(drive, first_Lba(exchange), block_Count(exchange)) != UINT64_MAX)
    {
        exchange.fail(MEDIA_ERRORS, UNRECOVERED_READ_ERROR);
    }
}

void nvm_Write_Uncorrectable(SimDrive& drive, NvmeExchange& exchange)
{
    if (!in_Range(drive, exchange))
    {
        exchange.fail(GENERIC, 0x80);
        return;
    }
    for (uint64_t index = 0; index < block_Count(exchange); ++index)
    {
        // Only the mark is set; data already stored for the block stays in the medium, hidden by
        // first_Bad_Block until the mark is removed.
        drive.uncorrectableBlocks.insert(first_Lba(exchange) + index);
    }
}

// Checks the range, the host's buffer and then the medium before comparing block by block, and
// stops at the first difference.
void nvm_Compare(SimDrive& drive, NvmeExchange& exchange)
{
    if (!in_Range(drive, exchange))
    {
        exchange.fail(GENERIC, 0x80);
        return;
    }
    if (!host_Holds_Blocks(drive, exchange))
    {
        exchange.fail(GENERIC, 0x04);
        return;
    }
    if (first_Bad_Block(drive, first_Lba(exchange), block_Count(exchange)) != UINT64_MAX)
    {
        exchange.fail(MEDIA_ERRORS, UNRECOVERED_READ_ERROR);
        return;
    }
    const uint32_t blockSize = drive.spec.logicalBlockSize;
    // Blocks never written compare as zeros, matching what nvm_Read returns for them.
    const Bytes zeros(blockSize, 0);
    for (uint64_t index = 0; index < block_Count(exchange); ++index)
    {
        const auto block = drive.medium.find(first_Lba(exchange) + index);
        const Bytes& stored = block != drive.medium.end() ? block->second : zeros;
        if (memcmp(stored.data(), exchange.data + index * blockSize, blockSize) != 0)
        {
            exchange.fail(2, 0x85);   // compare failure
            return;
        }
    }
}

void dataset_Management(SimDrive& drive, NvmeExchange& exchange)
{
    // The range count is also stored less one, and each range takes 16 bytes: a value of 3 needs a
    // 64-byte buffer.
    const uint32_t ranges = (exchange.cdw[10] & 0xFF) + 1;
    if (exchange.data == nullptr || exchange.dataLength < ranges * 16)
    {
        exchange.fail(GENERIC, 0x04);
        return;
    }
    if ((exchange.cdw[11] & 0x04) == 0)
    {
        return;   // only deallocation changes the medium
    }
    const std::span<const uint8_t> data(exchange.data, exchange.dataLength);
    for (uint32_t index = 0; index < ranges; ++index)
    {
        // Unlike the count in CDW12, this length is the real number of blocks, and 0 means an
        // empty range.
        const uint64_t blocks = le32_At(data, index * 16 + 4);
        const uint64_t lba = le64_At(data, index * 16 + 8);
        // Ranges are checked as they are reached, so those ahead of a bad one are already
        // deallocated when the command fails.
        if (lba > drive.spec.maxLba || (blocks != 0 && blocks - 1 > drive.spec.maxLba - lba))
        {
            exchange.fail(GENERIC, 0x80);
            return;
        }
        // Erases up to but not including lba + blocks: LBA 100 with 8 blocks removes 100 to 107,
        // which then read as zeros. Uncorrectable marks stay.
        drive.medium.erase(drive.medium.lower_bound(lba), drive.medium.lower_bound(lba + blocks));
    }
}

// ---- Reservations (this host is one controller; others are registrants
// a test adds) ---------------------------------------------------------------

constexpr uint8_t RESERVATION_CONFLICT = 0x83;

uint16_t own_Controller(const SimDrive& drive)
{
    // The controller ID is the 16-bit field at byte 78 of the Identify Controller data.
    return static_cast<uint16_t>(le16_At(drive.spec.nvmeIdentifyController, 78));
}

// Gives this host's position in the registrants list, or -1 when it is not registered. The
// position is only good until an entry is erased.
int own_Registration(const SimDrive& drive)
{
    const auto& registrants = drive.reservation.registrants;
    for (size_t index = 0; index < registrants.size(); ++index)
    {
        if (registrants[index].controllerId == own_Controller(drive))
        {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// Without a host buffer this gives an empty span, whatever length the exchange names.
std::span<const uint8_t> reservation_Data(const NvmeExchange& exchange)
{
    return exchange.data != nullptr ? std::span<const uint8_t>(exchange.data, exchange.dataLength)
                                    : std::span<const uint8_t>();
}

// Bytes 0-7 of the data hold the current key and bytes 8-15 the new one. Every refusal returns
// early, so the generation at the end counts only changes that took place.
void reservation_Register(SimDrive& drive, NvmeExchange& exchange)
{
    NvmeReservation& state = drive.reservation;
    const std::span<const uint8_t> data = reservation_Data(exchange);
    const uint64_t current = le64_At(data, 0);
    const uint64_t next = le64_At(data, 8);
    const bool ignoreKey = (exchange.cdw[10] & 0x08) != 0;
    const int own = own_Registration(drive);
    switch (exchange.cdw[10] & 0x07)
    {
    case 0:   // register
        // Registering again with the key already held succeeds; a different key is a conflict
        // unless the host asked to ignore the existing key.
        if (own >= 0 && !ignoreKey && state.registrants[static_cast<size_t>(own)].key != next)
        {
            exchange.fail(GENERIC, RESERVATION_CONFLICT);
            return;
        }
        if (own >= 0)
        {
            state.registrants[static_cast<size_t>(own)].key = next;
        }
        else
        {
            state.registrants.push_back(NvmeRegistrant{own_Controller(drive), 0, next});
        }
        break;
    case 1:   // unregister
        // The test for own < 0 stands first because it guards the index, and it applies even when
        // the key is ignored.
        if (own < 0 || (!ignoreKey && state.registrants[static_cast<size_t>(own)].key != current))
        {
            exchange.fail(GENERIC, RESERVATION_CONFLICT);
            return;
        }
        // The holder is a position in the list, so it has to follow the erase below. If this host
        // holds the reservation, it is released; if a later entry does, its position drops by one,
        // for example from 2 to 1 when entry 1 goes.
        if (state.holder == own)
        {
            state.holder = -1;
            state.type = 0;
        }
        else if (state.holder > own)
        {
            --state.holder;
        }
        state.registrants.erase(state.registrants.begin() + own);
        break;
    case 2:   // replace
        if (own < 0 || (!ignoreKey && state.registrants[static_cast<size_t>(own)].key != current))
        {
            exchange.fail(GENERIC, RESERVATION_CONFLICT);
            return;
        }
        state.registrants[static_cast<size_t>(own)].key = next;
        break;
    default:
        exchange.fail(GENERIC, 0x02);
        return;
    }
    ++state.generation;
}

void reservation_Acquire(SimDrive& drive, NvmeExchange& exchange)
{
    NvmeReservation& state = drive.reservation;
    const std::span<const uint8_t> data = reservation_Data(exchange);
    const int own = own_Registration(drive);
    // The host must be registered and name its own key, whichever action it asks for.
    if (own < 0 || state.registrants[static_cast<size_t>(own)].key != le64_At(data, 0))
    {
        exchange.fail(GENERIC, RESERVATION_CONFLICT);
        return;
    }
    const uint8_t type = static_cast<uint8_t>((exchange.cdw[10] >> 8) & 0xFF);
    if ((exchange.cdw[10] & 0x07) == 0)   // acquire
    {
        // A plain acquire passes when nobody holds the reservation or this host already does.
        if (state.holder >= 0 && state.holder != own)
        {
            exchange.fail(GENERIC, RESERVATION_CONFLICT);
            return;
        }
    }
    else   // preempt (and abort): the registrations of the preempted key go
    {
        const uint64_t preempted = le64_At(data, 8);
        // This must be a copy: erase_if moves entries while the condition is still reading the
        // controller ID.
        const NvmeRegistrant mine = state.registrants[static_cast<size_t>(own)];
        // This host's own entry stays even if its key equals the preempted one.
        std::erase_if(state.registrants, [&](const NvmeRegistrant& entry) {
            return entry.key == preempted && entry.controllerId != mine.controllerId;
        });
        ++state.generation;
    }
    // The position is looked up again because preempting may have removed entries ahead of it:
    // with one such entry gone, position 2 becomes 1.
    state.holder = own_Registration(drive);
    state.type = type;
}

void reservation_Release(SimDrive& drive, NvmeExchange& exchange)
{
    NvmeReservation& state = drive.reservation;
    const int own = own_Registration(drive);
    if (own < 0 || state.registrants[static_cast<size_t>(own)].key != le64_At(reservation_Data(exchange), 0))
    {
        exchange.fail(GENERIC, RESERVATION_CONFLICT);
        return;
    }
    // Clear drops every registration and raises the generation; other release actions keep both.
    // Either way the code below leaves the reservation without a holder.
    if ((exchange.cdw[10] & 0x07) == 1)   // clear
    {
        state.registrants.clear();
        ++state.generation;
    }
    state.holder = -1;
    state.type = 0;
}

// The reservation status data: the header and as many 24-byte entries as
// the host's buffer holds; REGCTL counts every registrant.
void reservation_Report(SimDrive& drive, NvmeExchange& exchange)
{
    const NvmeReservation& state = drive.reservation;
    // CDW10 holds the dword count less one. The 64-bit 1 matters: for FFFFFFFFh a 32-bit sum would
    // wrap to 0 and give an empty report.
    Bytes report(std::min<size_t>(exchange.dataLength, (exchange.cdw[10] + UINT64_C(1)) * 4), 0);
    put_Le(report, 0, state.generation, 4);
    // The byte is written by index, so a report of only four bytes must skip it.
    if (report.size() > 4)
    {
        report[4] = state.type;
    }
    put_Le(report, 5, state.registrants.size(), 2);
    for (size_t index = 0; index < state.registrants.size(); ++index)
    {
        const size_t at = 24 + index * 24;
        // Only whole entries are written. In a 64-byte report entry 0 takes bytes 24-47, while
        // entry 1 would end at 72 and is left out.
        if (at + 24 > report.size())
        {
            break;
        }
        const NvmeRegistrant& entry = state.registrants[index];
        put_Le(report, at, entry.controllerId, 2);
        // Bit 0 marks the registrant that holds the reservation; with a holder of -1 no entry gets
        // it.
        report[at + 2] = static_cast<int>(index) == state.holder ? 0x01 : 0x00;
        put_Le(report, at + 8, entry.hostId, 8);
        put_Le(report, at + 16, entry.key, 8);
    }
    exchange.data_In(report);
}
} // namespace

// Maps each admin opcode to its handler. The map is built on the first call and every caller gets
// a reference to the same one. A handler written above takes effect through this table only once
// it has an entry here.
const std::map<uint8_t, NvmeHandler>& nvme_Admin_Command_Table()
{
    static const std::map<uint8_t, NvmeHandler> table = {
        {NVME_ADMIN_GET_LOG_PAGE, get_Log_Page},   {NVME_ADMIN_IDENTIFY, identify},
        {NVME_ADMIN_SET_FEATURES, set_Features},   {NVME_ADMIN_GET_FEATURES, get_Features},
        {NVME_ADMIN_FIRMWARE_COMMIT, nvme_Firmware_Commit},
        {NVME_ADMIN_FIRMWARE_DOWNLOAD, nvme_Firmware_Download},
        {NVME_ADMIN_DEVICE_SELF_TEST, device_Self_Test},   {NVME_ADMIN_FORMAT_NVM, nvme_Format_Nvm},
        {NVME_ADMIN_SANITIZE, sanitize},           {NVME_ADMIN_SECURITY_SEND, accepted},
        {NVME_ADMIN_SECURITY_RECEIVE, security_Receive},
    };
    return table;
}

// The same for NVM commands. It is a separate table because admin and NVM opcodes overlap: one
// number can mean different commands in the two sets.
const std::map<uint8_t, NvmeHandler>& nvme_Io_Command_Table()
{
    static const std::map<uint8_t, NvmeHandler> table = {
        {NVME_IO_FLUSH, accepted},
        {NVME_IO_WRITE, nvm_Write},
        {NVME_IO_READ, nvm_Read},
        {NVME_IO_WRITE_UNCORRECTABLE, nvm_Write_Uncorrectable},
        {NVME_IO_VERIFY, nvm_Verify},
        {NVME_IO_COMPARE, nvm_Compare},
        {NVME_IO_DATASET_MANAGEMENT, dataset_Management},
        {NVME_IO_RESERVATION_REGISTER, reservation_Register},
        {NVME_IO_RESERVATION_REPORT, reservation_Report},
        {NVME_IO_RESERVATION_ACQUIRE, reservation_Acquire},
        {NVME_IO_RESERVATION_RELEASE, reservation_Release},
    };
    return table;
}
} // namespace sim

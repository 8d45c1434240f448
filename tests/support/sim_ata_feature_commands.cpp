// ATA commands of the simulated SATA drives that change or report state:
// security (with its passwords), native maximum and SET MAX (HPA), DEVICE
// CONFIGURATION OVERLAY, power modes and EPC, sanitize, zones, NCQ and the
// legacy commands. Each handler answers from and updates SimDrive::ata.
#include "sim_drive.h"

#include "ata_opcodes.h"
#include "byte_order.h"

#include <algorithm>

namespace sim
{
namespace
{
// Answers the ATA commands that read or change the lasting state of a simulated drive. Each
// handler is reached through the command table: it reads registers and payload from the
// AtaExchange, checks them, then aborts or updates SimDrive and fills the output registers.
// Because the results stay in drive.ata, drive.spec and the medium, one command decides what later
// ones may do, as with freezes, passwords, overlays and sanitize runs. The IDENTIFY block is a
// copy of the capacity and security state, brought up to date only when a handler calls
// refresh_Identify.
constexpr uint32_t SECTOR = 512;
constexpr size_t PASSWORD_OFFSET = 2;
constexpr size_t PASSWORD_LENGTH = 32;
constexpr unsigned SECURITY_ATTEMPTS = 5;

// Stores a 16-bit word low byte first, the order word_At reads back. Word 60 set to 0x1234 puts
// 0x34 at byte 120 and 0x12 at byte 121. The block must already hold word * 2 + 2 bytes, since
// nothing here grows it.
void put_Word(Bytes& block, size_t word, uint16_t value)
{
    block[word * 2] = static_cast<uint8_t>(value);
    block[word * 2 + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t word_At(std::span<const uint8_t> block, size_t word)
{
    return le16_At(block, word * 2);
}

// Writes the signature first because it is part of the sum, then picks the checksum that brings
// all 512 bytes to 0 modulo 256. For an otherwise zero block the sum is 0xA5, so the checksum
// becomes 0x5B. Any later change to the block needs a new seal.
void seal_Block(Bytes& block)
{
    block[510] = 0xA5;
    uint8_t sum = 0;
    for (size_t index = 0; index < 511; ++index)
    {
        sum = static_cast<uint8_t>(sum + block[index]);
    }
    block[511] = static_cast<uint8_t>(0 - sum);
}

// Adds the checksum byte in with the rest, so an intact block sums to 0. An all-zero block also
// sums to 0, which is why the signature is tested as well. The caller must have made sure that the
// block holds 512 bytes.
bool block_Sealed(std::span<const uint8_t> block)
{
    uint8_t sum = 0;
    for (size_t index = 0; index < SECTOR; ++index)
    {
        sum = static_cast<uint8_t>(sum + block[index]);
    }
    return block[510] == 0xA5 && sum == 0;
}

uint16_t feature_16(const AtaExchange& exchange)
{
    return static_cast<uint16_t>(exchange.featureExt << 8 | exchange.feature);
}

// A count of 0 comes back as 0, not as 65536; the callers here abort on it.
uint32_t count_16(const AtaExchange& exchange)
{
    return static_cast<uint32_t>(exchange.countExt) << 8 | exchange.count;
}

// Splits an address over the output registers. The 28-bit form has room for only three bytes and a
// nibble, so bits 27:24 go to the low half of the device register and its high half is kept:
// 0x0ABCDEF1 gives F1, DE, BC and device nibble A. Higher bits are dropped in that form.
void return_LBA(AtaExchange& exchange, uint64_t lba, bool extended)
{
    exchange.outLbaLo = static_cast<uint8_t>(lba);
    exchange.outLbaMid = static_cast<uint8_t>(lba >> 8);
    exchange.outLbaHi = static_cast<uint8_t>(lba >> 16);
    if (extended)
    {
        exchange.outLbaLoExt = static_cast<uint8_t>(lba >> 24);
        exchange.outLbaMidExt = static_cast<uint8_t>(lba >> 32);
        exchange.outLbaHiExt = static_cast<uint8_t>(lba >> 40);
    }
    else
    {
        exchange.outDevice = static_cast<uint8_t>((exchange.device & 0xF0) | ((lba >> 24) & 0x0F));
    }
}

// ---- Maximum address ---------------------------------------------------------

// The factory maximum, which the overlay's IDENTIFY reports.
uint64_t factory_Max(SimDrive& drive)
{
    // Zero means the factory value has not been captured yet. The first call takes it from
    // spec.maxLba, so it must come before anything lowers that field; set_Accessible_Max and the
    // overlay SET both reach this function before they write to it.
    if (drive.spec.nativeMaxLba == 0)
    {
        drive.spec.nativeMaxLba = drive.spec.maxLba;
    }
    return drive.spec.nativeMaxLba;
}

// The native maximum: the factory value, lowered by an overlay.
uint64_t native_Max(SimDrive& drive)
{
    const uint64_t factory = factory_Max(drive);
    // A dcoMaxLba of 0 stands for no overlay. The factory value is fetched first in either case,
    // so it is captured even when the overlay's limit is returned.
    return drive.ata.dcoMaxLba != 0 ? drive.ata.dcoMaxLba : factory;
}

// A new accessible maximum: within the native maximum and not frozen.
void set_Accessible_Max(SimDrive& drive, AtaExchange& exchange, uint64_t lba)
{
    // The value is the last address, not a sector count. With a native maximum of 999, 499 is
    // accepted and a later 999 raises it again, while 1000 aborts.
    if (drive.ata.accessibleMaxFrozen || lba > native_Max(drive))
    {
        exchange.abort();
        return;
    }
    drive.spec.maxLba = lba;
    // IDENTIFY reports the capacity, so it has to be rebuilt after spec.maxLba changes.
    refresh_Identify(drive);
}

void read_Native_Max(SimDrive& drive, AtaExchange& exchange)
{
    // Both opcodes share this handler, and the opcode alone decides whether the answer takes the
    // 28-bit or the 48-bit register layout.
    return_LBA(exchange, native_Max(drive), exchange.command == ATA_CMD_READ_NATIVE_MAX_ADDRESS_EXT);
}

void set_Max_Address(SimDrive& drive, AtaExchange& exchange)
{
    switch (exchange.feature)
    {
    case ATA_SET_MAX_ADDRESS_FEATURE:
        set_Accessible_Max(drive, exchange, exchange.lba28());
        break;
    // Only the size of the password block matters here: its content is neither stored nor
    // compared.
    case ATA_SET_MAX_SET_PASSWORD:
    case ATA_SET_MAX_UNLOCK:
        if (exchange.data_Out().size() != SECTOR)
        {
            exchange.abort();
            return;
        }
        exchange.transferred = SECTOR;
        break;
    case ATA_SET_MAX_LOCK:
        break;
    case ATA_SET_MAX_FREEZE_LOCK:
        drive.ata.accessibleMaxFrozen = true;
        break;
    default:
        exchange.abort();
        break;
    }
}

void set_Max_Address_Ext(SimDrive& drive, AtaExchange& exchange)
{
    set_Accessible_Max(drive, exchange, exchange.lba48());
}

// Works on the same frozen flag and the same limit as the SET MAX commands, so a freeze made
// through either command set stops a change through the other.
void accessible_Max_Address(SimDrive& drive, AtaExchange& exchange)
{
    switch (feature_16(exchange))
    {
    case 0x0000:   // GET NATIVE MAX ADDRESS EXT
        return_LBA(exchange, native_Max(drive), true);
        break;
    case 0x0001:   // SET ACCESSIBLE MAX ADDRESS EXT
        set_Accessible_Max(drive, exchange, exchange.lba48());
        break;
    case 0x0002:   // FREEZE ACCESSIBLE MAX ADDRESS EXT
        drive.ata.accessibleMaxFrozen = true;
        break;
    default:
        exchange.abort();
        break;
    }
}

// ---- DEVICE CONFIGURATION OVERLAY ---------------------------------------------

Bytes dco_Identify_Block(SimDrive& drive)
{
    Bytes block(SECTOR, 0);
    put_Word(block, 0, 0x0002);   // revision
    put_Word(block, 1, 0x0007);   // multiword DMA modes
    put_Word(block, 2, 0x007F);   // Ultra DMA modes
    // Reports the factory maximum and not native_Max, so an overlay already in place does not
    // shrink what the host is told it may set. The address fills words 3 to 6, lowest word first,
    // the same layout that the SET branch decodes.
    const uint64_t native = factory_Max(drive);
    for (size_t word = 0; word < 4; ++word)
    {
        put_Word(block, 3 + word, static_cast<uint16_t>(native >> (16 * word)));
    }
    put_Word(block, 7, 0x01FF);   // command and feature sets
    // Sealing comes after the last field is written; the cases below then spoil the finished seal
    // on purpose.
    seal_Block(block);
    switch (drive.ata.dcoIntegrity)
    {
    case AtaDriveState::DcoIntegrity::Sealed:
        break;
    case AtaDriveState::DcoIntegrity::Unsigned:
        block[510] = 0x00;
        // Clearing byte 510 takes 0xA5 off the sum; adding 0xA5 back and 1 more leaves a total of
        // 1. The block therefore lacks the signature and also fails the checksum.
        block[511] = static_cast<uint8_t>(block[511] + 0xA5 + 1);   // the sum of all 512 bytes is 1
        break;
    case AtaDriveState::DcoIntegrity::BadChecksum:
        // The signature stays in place and only the sum is off by one, so a reader has to check
        // the sum to notice.
        ++block[511];
        break;
    }
    return block;
}

// A SET block the drive takes: sealed, or without the signature when the
// drive itself does not sign its overlay.
bool dco_Set_Block_Accepted(const AtaDriveState& state, std::span<const uint8_t> block)
{
    // In Unsigned mode a block without the signature passes with no look at its checksum, but one
    // that carries 0xA5 must still add up. Byte 510 is read directly, so the caller has to check
    // the size beforehand.
    if (state.dcoIntegrity == AtaDriveState::DcoIntegrity::Unsigned && block[510] != 0xA5)
    {
        return true;
    }
    return block_Sealed(block);
}

void device_Configuration_Overlay(SimDrive& drive, AtaExchange& exchange)
{
    AtaDriveState& state = drive.ata;
    switch (exchange.feature)
    {
    case ATA_DCO_RESTORE:
        if (state.dcoFrozen)
        {
            exchange.abort();
            return;
        }
        // With the limit gone, native_Max returns the factory maximum again. The accessible
        // maximum in spec.maxLba is not raised by this; a SET MAX can do that.
        state.dcoMaxLba = 0;
        break;
    case ATA_DCO_FREEZE_LOCK:
        state.dcoFrozen = true;
        break;
    case ATA_DCO_IDENTIFY:
    case ATA_DCO_IDENTIFY_DMA:
        if (state.dcoFrozen)
        {
            exchange.abort();
            return;
        }
        exchange.data_In(dco_Identify_Block(drive));
        break;
    case ATA_DCO_SET:
    case ATA_DCO_SET_DMA:
    {
        const std::span<const uint8_t> block = exchange.data_Out();
        // The order matters: the size test must stand before the two calls that index into the
        // block. Word 0 has to be the revision that dco_Identify_Block reports.
        if (state.dcoFrozen || block.size() != SECTOR || !dco_Set_Block_Accepted(state, block) ||
            word_At(block, 0) != 0x0002)
        {
            exchange.abort();
            return;
        }
        uint64_t lba = 0;
        for (size_t word = 0; word < 4; ++word)
        {
            lba |= static_cast<uint64_t>(word_At(block, 3 + word)) << (16 * word);
        }
        // Zero is refused because dcoMaxLba uses 0 for no overlay. The upper bound is the factory
        // maximum, so a second SET may go above an earlier overlay.
        if (lba > factory_Max(drive) || lba == 0)
        {
            exchange.abort();
            return;
        }
        state.dcoMaxLba = lba;
        state.lastDcoSet.assign(block.begin(), block.end());
        // An overlay can lower the accessible maximum but does not raise it. From 999, an overlay
        // at 499 gives 499; a following one at 799 leaves 499 and only lifts the native maximum.
        drive.spec.maxLba = std::min(drive.spec.maxLba, lba);
        exchange.transferred = SECTOR;
        refresh_Identify(drive);
        break;
    }
    default:
        exchange.abort();
        break;
    }
}

// ---- Security -------------------------------------------------------------------

Bytes password_Of(std::span<const uint8_t> block)
{
    // The password is bytes 2 to 33 of the block. All 32 bytes take part in comparisons, padding
    // included, so a host must pad the same way each time.
    return Bytes(block.begin() + PASSWORD_OFFSET, block.begin() + PASSWORD_OFFSET + PASSWORD_LENGTH);
}

bool master_Identifier(std::span<const uint8_t> block)
{
    return (block[0] & 0x01) != 0;
}

// The password block of a security command, or an empty span for a short one.
std::span<const uint8_t> password_Block(AtaExchange& exchange)
{
    // The empty span is the failure signal: callers must test it before they index the block. A
    // full block is counted as transferred even if the command is then refused.
    const std::span<const uint8_t> block = exchange.data_Out();
    if (block.size() != SECTOR)
    {
        return {};
    }
    exchange.transferred = SECTOR;
    return block;
}

// Compares a password block with the one it names; failures count.
bool password_Matches(SimDrive& drive, std::span<const uint8_t> block)
{
    AtaSecurityState& security = drive.ata.security;
    // Tested before comparing, so after five wrong passwords even the right one is refused.
    // IDENTIFY word 128 shows this state as bit 0x0010.
    if (security.failedAttempts >= SECURITY_ATTEMPTS)
    {
        return false;
    }
    const bool master = master_Identifier(block);
    // The master password counts only while masterHigh is set. An empty userPassword means that
    // none is set, so no block can match it.
    const bool matches = master ? (security.masterHigh && password_Of(block) == security.masterPassword)
                                : (!security.userPassword.empty() && password_Of(block) == security.userPassword);
    if (!matches)
    {
        // Each mismatch uses up one attempt. Callers therefore put this function last in their
        // conditions, so that a short block or a frozen drive costs the host nothing.
        ++security.failedAttempts;
        refresh_Identify(drive);
    }
    return matches;
}

void security_Set_Password(SimDrive& drive, AtaExchange& exchange)
{
    AtaSecurityState& security = drive.ata.security;
    const std::span<const uint8_t> block = password_Block(exchange);
    if (block.empty() || security.frozen || security.locked)
    {
        exchange.abort();
        return;
    }
    // A master password is only stored; setting the user password is what enables security. The
    // drive is not locked by that, since the locked flag is left alone.
    if (master_Identifier(block))
    {
        security.masterPassword = password_Of(block);
    }
    else
    {
        security.userPassword = password_Of(block);
        security.enabled = true;
        // Bit 0 of byte 1 is bit 8 of word 0: set selects the maximum level, which makes
        // password_Matches turn the master password down. IDENTIFY shows the maximum level as
        // 0x0100 in word 128.
        security.masterHigh = (block[1] & 0x01) == 0;
    }
    refresh_Identify(drive);
}

void security_Unlock(SimDrive& drive, AtaExchange& exchange)
{
    AtaSecurityState& security = drive.ata.security;
    const std::span<const uint8_t> block = password_Block(exchange);
    if (block.empty() || security.frozen || !password_Matches(drive, block))
    {
        exchange.abort();
        refresh_Identify(drive);
        return;
    }
    security.locked = false;
    // Success starts the count afresh, so failures add up only between successful unlocks.
    security.failedAttempts = 0;
    refresh_Identify(drive);
}

// Keeps no flag of its own. security_Erase_Unit finds this command by looking back through the
// drive's log.
void security_Erase_Prepare(SimDrive& drive, AtaExchange& exchange)
{
    if (drive.ata.security.frozen)
    {
        exchange.abort();
    }
}

// ERASE UNIT counts only right after ERASE PREPARE.
void security_Erase_Unit(SimDrive& drive, AtaExchange& exchange)
{
    AtaSecurityState& security = drive.ata.security;
    // The ATA command before this one (the log ends with this one).
    const auto previous = std::find_if(drive.log.rbegin() + 1, drive.log.rend(),
                                       [](const CommandRecord& r) { return r.protocol == Protocol::Ata; });
    // PREPARE followed by ERASE UNIT passes. With CHECK POWER MODE between them the last ATA
    // record is no longer PREPARE and the erase aborts; records of other protocols in between are
    // passed over.
    const bool prepared = !drive.log.empty() && previous != drive.log.rend() &&
                          previous->opcode == ATA_CMD_SECURITY_ERASE_PREPARE;
    const std::span<const uint8_t> block = password_Block(exchange);
    // The password is checked last, so an erase without its PREPARE does not use up an attempt.
    if (block.empty() || security.frozen || !prepared || !security.enabled || !password_Matches(drive, block))
    {
        exchange.abort();
        refresh_Identify(drive);
        return;
    }
    // The values go by position and must follow the field order of AtaSecurityState, so adding or
    // moving a field there changes what this line sets. The master password is carried over from
    // the old state, while the user password is emptied.
    security = AtaSecurityState{false, false, false, false, true, 0, Bytes{}, security.masterPassword};
    refresh_Identify(drive);
}

// A locked drive cannot be frozen. Once frozen, setting, disabling, unlocking and both erase
// commands abort on the same flag.
void security_Freeze_Lock(SimDrive& drive, AtaExchange& exchange)
{
    if (drive.ata.security.locked)
    {
        exchange.abort();
        return;
    }
    drive.ata.security.frozen = true;
    refresh_Identify(drive);
}

void security_Disable_Password(SimDrive& drive, AtaExchange& exchange)
{
    AtaSecurityState& security = drive.ata.security;
    const std::span<const uint8_t> block = password_Block(exchange);
    if (block.empty() || security.frozen || security.locked || !password_Matches(drive, block))
    {
        exchange.abort();
        return;
    }
    security.enabled = false;
    // Emptying the user password keeps the old one from matching later. The master password stays
    // stored.
    security.userPassword.clear();
    refresh_Identify(drive);
}

// ---- Power modes and EPC ---------------------------------------------------------

template <uint8_t Mode>
void enter_Power_Mode(SimDrive& drive, AtaExchange&)
{
    // The stored value is the one CHECK POWER MODE returns in count, so STANDBY, STANDBY IMMEDIATE
    // and SLEEP, all registered with 0x00, look alike to the host.
    drive.ata.powerMode = Mode;
}

// Aborted while a sanitize runs.
void check_Power_Mode(SimDrive& drive, AtaExchange& exchange)
{
    // Only looks at the countdown; polling the power mode does not move a sanitize forward,
    // whereas its status command does.
    if (drive.ata.sanitizeReadsLeft > 0)
    {
        exchange.abort();
        return;
    }
    exchange.outCount = drive.ata.powerMode;
}

// Accepts single conditions only. The value for all conditions is left out because a drive can
// enter just one; epc adds it separately for the subcommands that change settings.
bool is_Power_Condition(uint8_t id)
{
    return id == ATA_POWER_CONDITION_STANDBY_Z || id == ATA_POWER_CONDITION_STANDBY_Y ||
           (id >= ATA_POWER_CONDITION_IDLE_A && id <= ATA_POWER_CONDITION_IDLE_C);
}

// A Power Conditions log (08h) shows a timer set by EPC as the condition's
// current timer (100 ms units) and its current enable flag.
void power_Conditions_Log_Follows(SimDrive& drive, uint8_t condition, bool minutes)
{
    const auto found = drive.spec.ataLogs.find(0x08);
    // Maps a condition to the byte offset of its 64-byte descriptor. The last two lie in the
    // second 512-byte page (896 is 512 + 384), hence the minimum of 1024 bytes below. A condition
    // without a row here leaves the log as it is.
    const std::map<uint8_t, size_t> offsets{{0x81, 0}, {0x82, 64}, {0x83, 128}, {0x01, 896}, {0x00, 960}};
    const auto offset = offsets.find(condition);
    if (found == drive.spec.ataLogs.end() || offset == offsets.end() || found->second.size() < 1024)
    {
        return;
    }
    Bytes& log = found->second;
    const size_t at = offset->second;
    // One minute is 600 units of 100 ms: 5 minutes become 3000, or 0x0BB8, stored as B8 0B 00 00.
    // The largest 16-bit timer times 600 still fits in 32 bits. The caller must have stored the
    // timer and state first, as both are read back here.
    const uint32_t timer = drive.ata.epcTimers[condition] * (minutes ? 600U : 1U);
    for (size_t index = 0; index < 4; ++index)
    {
        log[at + 12 + index] = static_cast<uint8_t>(timer >> (8 * index));
    }
    // Only bit 0x04 is replaced; the descriptor's other flags keep their values.
    log[at + 1] = static_cast<uint8_t>((log[at + 1] & ~0x04) | (drive.ata.epcStates[condition] ? 0x04 : 0));
}

void epc(SimDrive& drive, AtaExchange& exchange)
{
    AtaDriveState& state = drive.ata;
    const uint8_t condition = exchange.count;
    const bool conditionOk = is_Power_Condition(condition) || condition == ATA_POWER_CONDITION_ALL;
    // The low nibble of LBA 7:0 picks the subcommand, and the bits above it carry flags: 0x20
    // enables the condition and 0x80 gives the timer in minutes. The condition itself arrives in
    // count.
    switch (exchange.lbaLo & 0x0F)
    {
    case ATA_EPC_RESTORE_POWER_CONDITION_SETTINGS:
        if (!conditionOk)
        {
            exchange.abort();
            return;
        }
        state.epcTimers.clear();
        state.epcStates.clear();
        break;
    case ATA_EPC_GO_TO_POWER_CONDITION:
        if (!state.epcEnabled || !is_Power_Condition(condition))
        {
            exchange.abort();
            return;
        }
        // The condition's ID becomes the power mode, so CHECK POWER MODE returns it until another
        // command changes it.
        state.powerMode = condition;
        break;
    case ATA_EPC_SET_POWER_CONDITION_TIMER:
        if (!conditionOk)
        {
            exchange.abort();
            return;
        }
        // Kept as the raw number from LBA 23:8, without its unit; the minutes flag affects only
        // the value written to the log.
        state.epcTimers[condition] = static_cast<uint32_t>(exchange.lbaHi) << 8 | exchange.lbaMid;
        state.epcStates[condition] = (exchange.lbaLo & 0x20) != 0;
        power_Conditions_Log_Follows(drive, condition, (exchange.lbaLo & 0x80) != 0);
        break;
    case ATA_EPC_SET_POWER_CONDITION_STATE:
        if (!conditionOk)
        {
            exchange.abort();
            return;
        }
        state.epcStates[condition] = (exchange.lbaLo & 0x20) != 0;
        break;
    case ATA_EPC_ENABLE_EPC_FEATURE_SET:
        state.epcEnabled = true;
        break;
    case ATA_EPC_DISABLE_EPC_FEATURE_SET:
        state.epcEnabled = false;
        break;
    case ATA_EPC_SET_EPC_POWER_SOURCE:
        // Of the two low bits only 1 and 2 are valid, so 0 and 3 abort. Higher bits of count are
        // ignored.
        if ((exchange.count & 0x03) != 0x01 && (exchange.count & 0x03) != 0x02)
        {
            exchange.abort();
            return;
        }
        state.epcPowerSource = exchange.count & 0x03;
        break;
    default:
        exchange.abort();
        break;
    }
}

void set_Features(SimDrive& drive, AtaExchange& exchange)
{
    // The power condition feature has subcommands and is handled here. The rest goes to
    // ata_Setting_Command, whose return value is dropped, so the host learns the outcome only
    // through the exchange.
    if (exchange.feature == ATA_SF_EXTENDED_POWER_CONDITIONS)
    {
        epc(drive, exchange);
        return;
    }
    (void)ata_Setting_Command(drive, exchange);
}

void set_Date_And_Time(SimDrive& drive, AtaExchange& exchange)
{
    drive.ata.dateAndTime = exchange.lba48();
}

// SET MULTIPLE MODE: 0 or a power of two up to 128.
void set_Multiple_Mode(SimDrive& drive, AtaExchange& exchange)
{
    const uint8_t blocks = exchange.count;
    // Subtracting 1 and masking clears the lowest set bit, which leaves 0 for a power of two: 16 &
    // 15 is 0 and passes, 24 & 23 is 16 and aborts. Zero passes as well.
    if (blocks > 128 || (blocks & (blocks - 1)) != 0)
    {
        exchange.abort();
        return;
    }
    drive.ata.drqBlockSetting = blocks;
}

// ---- Sanitize ------------------------------------------------------------------------

void sanitize(SimDrive& drive, AtaExchange& exchange)
{
    // A run is measured in status reads, not in time. With sanitizeRunsFor at 2, the first two
    // status commands answer in progress, the second of them settles the outcome, and the third
    // reports the result.
    AtaDriveState& state = drive.ata;
    const uint16_t feature = feature_16(exchange);
    const uint64_t lba = exchange.lba48();
    switch (feature)
    {
    case ATA_SANITIZE_STATUS:
        if (state.sanitizeReadsLeft > 0)
        {
            --state.sanitizeReadsLeft;
            // The outcome is fixed on the last counted read, yet this read still answers in
            // progress; the host sees the result on its next one.
            if (state.sanitizeReadsLeft == 0)
            {
                state.sanitizeFailed = state.sanitizeFails;
                state.sanitizeCompleted = !state.sanitizeFails;
            }
            exchange.outCountExt = 0x40;   // in progress
            exchange.outLbaLo = 0x00;      // progress: half done
            exchange.outLbaMid = 0x80;
            return;
        }
        if (state.sanitizeFailed)
        {
            // The sanitize failed: the status says so until the failure mode is left.
            if ((exchange.count & 0x01) == 0)
            {
                exchange.abort();
                exchange.outLbaLo = state.sanitizeFailureReason;
                return;
            }
            // Bit 0 of count leaves the failure mode, and the same command then goes on to a
            // normal status. A run that failed has left sanitizeCompleted false, so bit 0x80 stays
            // clear there.
            state.sanitizeFailed = false;
        }
        exchange.outCountExt = static_cast<uint8_t>((state.sanitizeCompleted ? 0x80 : 0) |
                                                    (state.sanitizeFrozen ? 0x20 : 0) |
                                                    (state.sanitizeAntifreeze ? 0x10 : 0));
        exchange.outCount = 0;
        exchange.outLbaLo = 0xFF;   // progress: done
        exchange.outLbaMid = 0xFF;
        return;
    case ATA_SANITIZE_CRYPTO_SCRAMBLE:
    case ATA_SANITIZE_BLOCK_ERASE:
    case ATA_SANITIZE_OVERWRITE_ERASE:
    {
        // Each start needs its own signature, so a stray feature value erases nothing. Overwrite
        // compares only bits 47:32, because the low 32 bits of the LBA carry the overwrite
        // pattern.
        const bool signed_ = feature == ATA_SANITIZE_CRYPTO_SCRAMBLE  ? lba == ATA_SANITIZE_CRYPTO_SCRAMBLE_SIGNATURE
                             : feature == ATA_SANITIZE_BLOCK_ERASE     ? lba == ATA_SANITIZE_BLOCK_ERASE_SIGNATURE
                                                                      : (lba >> 32) == ATA_SANITIZE_OVERWRITE_SIGNATURE;
        if (!signed_ || state.sanitizeFrozen)
        {
            exchange.abort();
            return;
        }
        state.lastSanitize = feature;
        state.security = AtaSecurityState{};
        // The data goes at the start of the run and not at its end: blocks read as zeros from here
        // on, and earlier uncorrectable marks are gone too.
        drive.medium.clear();
        drive.uncorrectableBlocks.clear();
        state.sanitizeReadsLeft = state.sanitizeRunsFor;
        // A run length of 0 is complete at once, since no status read would ever count it down.
        state.sanitizeCompleted = state.sanitizeRunsFor == 0;
        return;
    }
    case ATA_SANITIZE_FREEZE_LOCK:
        // An earlier ANTIFREEZE LOCK makes the drive refuse the freeze. In the other order it does
        // not lift a freeze already in force.
        if (lba != ATA_SANITIZE_FREEZE_LOCK_SIGNATURE || state.sanitizeAntifreeze)
        {
            exchange.abort();
            return;
        }
        state.sanitizeFrozen = true;
        return;
    case ATA_SANITIZE_ANTI_FREEZE_LOCK:
        if (lba != ATA_SANITIZE_ANTI_FREEZE_LOCK_SIGNATURE)
        {
            exchange.abort();
            return;
        }
        state.sanitizeAntifreeze = true;
        return;
    default:
        exchange.abort();
        return;
    }
}

// ---- Zones ----------------------------------------------------------------------------

constexpr uint8_t ZONE_EMPTY = 0x1;
constexpr uint8_t ZONE_EXPLICITLY_OPEN = 0x3;
constexpr uint8_t ZONE_CLOSED = 0x4;
constexpr uint8_t ZONE_FULL = 0xE;
constexpr size_t ZONE_DESCRIPTOR = 64;

bool ensure_Zones(SimDrive& drive)
{
    const uint64_t size = drive.spec.zoneSizeLbas;
    // A zone size of 0 marks a drive without zones, and both zone commands abort on the false
    // result.
    if (size == 0)
    {
        return false;
    }
    // The zones are built once, by the first zone command, and kept so that their conditions and
    // write pointers survive from command to command. A later change of spec.maxLba does not
    // reshape them.
    if (drive.ata.zones.empty())
    {
        for (uint64_t start = 0; start <= drive.spec.maxLba; start += size)
        {
            SimZone zone;
            zone.start = start;
            // The last zone may be shorter. With 256-block zones and a last LBA of 599, zones
            // start at 0, 256 and 512, and the third is 600 - 512 = 88 blocks long.
            zone.length = std::min(size, drive.spec.maxLba + 1 - start);
            zone.writePointer = start;
            if (start == 0 && drive.spec.zoneConventionalFirst)
            {
                // Type 1 marks the conventional zone, which zone_Management_Out leaves alone.
                zone.type = 1;
                zone.condition = 0;
            }
            drive.ata.zones.push_back(zone);
        }
    }
    return true;
}

void put_Le64(Bytes& bytes, size_t offset, uint64_t value)
{
    for (size_t i = 0; i < 8; ++i)
    {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void report_Zones(SimDrive& drive, AtaExchange& exchange)
{
    const uint64_t locator = exchange.lba48();
    const uint32_t pages = count_16(exchange);
    if (pages == 0 || static_cast<uint64_t>(pages) * SECTOR != exchange.dataLength)
    {
        exchange.abort();
        return;
    }
    std::vector<const SimZone*> listed;
    for (const SimZone& zone : drive.ata.zones)
    {
        // Keeps zones that end after the locator, so the one containing it comes first: with
        // 256-block zones, locator 300 skips zone 0 and starts at zone 256.
        if (zone.start + zone.length > locator)
        {
            listed.push_back(&zone);
        }
    }
    Bytes reply(exchange.dataLength, 0);
    // Counts every matching zone, even those the reply has no room for, so the host can tell how
    // large a buffer it needs. Twenty zones give 1280, although one 512-byte page holds the
    // 64-byte header and seven descriptors.
    const uint32_t listLength = static_cast<uint32_t>(listed.size() * ZONE_DESCRIPTOR);
    for (size_t i = 0; i < 4; ++i)
    {
        reply[i] = static_cast<uint8_t>(listLength >> (8 * i));
    }
    put_Le64(reply, 8, drive.spec.maxLba);
    for (size_t i = 0; i < listed.size() && ZONE_DESCRIPTOR * (i + 2) <= reply.size(); ++i)
    {
        const size_t at = ZONE_DESCRIPTOR * (i + 1);
        reply[at] = listed[i]->type;
        // The condition belongs in the high nibble: a full zone, 0xE, is reported as 0xE0.
        reply[at + 1] = static_cast<uint8_t>(listed[i]->condition << 4);
        put_Le64(reply, at + 8, listed[i]->length);
        put_Le64(reply, at + 16, listed[i]->start);
        put_Le64(reply, at + 24, listed[i]->writePointer);
    }
    exchange.data_In(reply);
}

void zone_Management_In(SimDrive& drive, AtaExchange& exchange)
{
    if (!ensure_Zones(drive) || (exchange.feature & 0x1F) != ZM_ACTION_REPORT_ZONES)
    {
        exchange.abort();
        return;
    }
    report_Zones(drive, exchange);
}

void zone_Action(SimZone& zone, uint8_t action)
{
    switch (action)
    {
    case ZM_ACTION_OPEN_ZONE:
        // A full zone stays full when opened; it takes a reset to make it empty again.
        if (zone.condition != ZONE_FULL)
        {
            zone.condition = ZONE_EXPLICITLY_OPEN;
        }
        break;
    case ZM_ACTION_CLOSE_ZONE:
        if (zone.condition == ZONE_EXPLICITLY_OPEN || zone.condition == 0x2)
        {
            // Closing a zone with nothing written returns it to empty, because the closed
            // condition is kept for zones whose write pointer has moved.
            zone.condition = zone.writePointer == zone.start ? ZONE_EMPTY : ZONE_CLOSED;
        }
        break;
    case ZM_ACTION_FINISH_ZONE:
        // The write pointer ends one past the zone's last block, which is the next zone's start.
        zone.writePointer = zone.start + zone.length;
        zone.condition = ZONE_FULL;
        break;
    case ZM_ACTION_RESET_WRITE_POINTERS:
        zone.writePointer = zone.start;
        zone.condition = ZONE_EMPTY;
        break;
    default:
        break;
    }
}

void zone_Management_Out(SimDrive& drive, AtaExchange& exchange)
{
    const uint8_t action = exchange.feature & 0x1F;
    // The range test relies on the numeric order of the action codes, with CLOSE the lowest and
    // RESET the highest. ensure_Zones runs first, so the zones exist for the loops below.
    if (!ensure_Zones(drive) || action < ZM_ACTION_CLOSE_ZONE || action > ZM_ACTION_RESET_WRITE_POINTERS)
    {
        exchange.abort();
        return;
    }
    const bool all = (exchange.featureExt & 0x01) != 0;
    if (all)
    {
        for (SimZone& zone : drive.ata.zones)
        {
            // With the all bit the LBA is ignored and conventional zones are skipped without an
            // error. OPEN reaches only closed zones here, so empty ones are not opened in bulk.
            if (zone.type != 1 && (action != ZM_ACTION_OPEN_ZONE || zone.condition == ZONE_CLOSED))
            {
                zone_Action(zone, action);
            }
        }
        return;
    }
    const uint64_t id = exchange.lba48();
    // The address must be the exact start of a zone: with 256-block zones 256 is found and 257
    // aborts. Naming a conventional zone aborts as well.
    const auto zone = std::find_if(drive.ata.zones.begin(), drive.ata.zones.end(),
                                   [id](const SimZone& z) { return z.start == id; });
    if (zone == drive.ata.zones.end() || zone->type == 1)
    {
        exchange.abort();
        return;
    }
    zone_Action(*zone, action);
}

// ---- NCQ --------------------------------------------------------------------------------

// READ / WRITE FPDMA QUEUED: sectors in the feature (0: 65536); reads return zeros.
template <bool In>
void fpdma_Transfer(SimDrive& drive, AtaExchange& exchange)
{
    // FPDMA commands carry their sector count in the feature registers. With 512-byte blocks a
    // field of 0 therefore calls for a data phase of 65536 * 512 = 33554432 bytes.
    const uint32_t sectors = feature_16(exchange) == 0 ? 65536 : feature_16(exchange);
    const uint64_t bytes = static_cast<uint64_t>(sectors) * drive.spec.logicalBlockSize;
    if (!exchange.extend || exchange.lba48() + sectors > drive.spec.maxLba + 1 || bytes != exchange.dataLength)
    {
        exchange.abort();
        return;
    }
    if (In)
    {
        exchange.data_In(Bytes(bytes, 0));
    }
    else
    {
        // Written data is counted as transferred but does not go into drive.medium.
        exchange.transferred = exchange.dataLength;
    }
}

void ncq_Non_Data(SimDrive& drive, AtaExchange& exchange)
{
    const uint8_t subcommand = exchange.feature & 0x0F;
    if (subcommand != NCQ_NON_DATA_ABORT_NCQ_QUEUE && subcommand != NCQ_NON_DATA_DEADLINE_HANDLING &&
        subcommand != NCQ_NON_DATA_SET_FEATURES && subcommand != NCQ_NON_DATA_ZAC_MANAGEMENT_OUT)
    {
        exchange.abort();
        return;
    }
    // Accepted subcommands are only recorded, in order of arrival; they change no other state.
    drive.ata.ncqNonData.push_back(subcommand);
}

// RECEIVE FPDMA QUEUED: READ LOG DMA EXT (log in LBA 7:0, page in LBA 15:8 and 39:32).
void receive_Fpdma(SimDrive& drive, AtaExchange& exchange)
{
    const uint32_t blocks = feature_16(exchange) == 0 ? 65536 : feature_16(exchange);
    const auto log = drive.spec.ataLogs.find(exchange.lbaLo);
    if ((exchange.countExt & 0x1F) != NCQ_RECEIVE_READ_LOG_DMA_EXT || log == drive.spec.ataLogs.end() ||
        static_cast<uint64_t>(blocks) * SECTOR != exchange.dataLength)
    {
        exchange.abort();
        return;
    }
    const size_t start = (static_cast<size_t>(exchange.lbaMidExt) << 8 | exchange.lbaMid) * SECTOR;
    // The whole range must lie within the stored bytes. READ LOG EXT pads a partial last page with
    // zeros, while this command aborts on it. Log 0 is served only if the drive's logs contain it,
    // as no directory is built here.
    if (start + exchange.dataLength > log->second.size())
    {
        exchange.abort();
        return;
    }
    exchange.data_In(std::span<const uint8_t>(log->second).subspan(start, exchange.dataLength));
}

// Checks the subcommand and the length, then counts the data as taken without keeping it.
void send_Fpdma(SimDrive&, AtaExchange& exchange)
{
    const uint8_t subcommand = exchange.countExt & 0x1F;
    const uint32_t blocks = feature_16(exchange) == 0 ? 65536 : feature_16(exchange);
    if ((subcommand != NCQ_SEND_DATA_SET_MANAGEMENT && subcommand != NCQ_SEND_WRITE_LOG_DMA_EXT) ||
        static_cast<uint64_t>(blocks) * SECTOR != exchange.dataLength)
    {
        exchange.abort();
        return;
    }
    exchange.transferred = exchange.dataLength;
}

// ---- Legacy and remaining commands ----------------------------------------------------------

void no_Data(SimDrive&, AtaExchange&)
{
}

void refused(SimDrive&, AtaExchange& exchange)
{
    exchange.abort();
}

void identify_Dma(SimDrive& drive, AtaExchange& exchange)
{
    exchange.data_In(drive.spec.identify);
}

// READ LONG: one sector and its ECC bytes (zeros); WRITE LONG takes them. A
// drive with long-sector check bytes keeps its long sectors (sim_long_sectors.cpp).
template <bool In>
void long_Sector(SimDrive& drive, AtaExchange& exchange)
{
    if (drive.longSectorCheckBytes != 0)
    {
        In ? ata_Read_Long(drive, exchange) : ata_Write_Long(drive, exchange);
        return;
    }
    // The length may be anything from 512 bytes up, because the number of check bytes is not
    // fixed: a 516-byte read gets 516 zeros. The count must be exactly one sector.
    if (exchange.count != 1 || exchange.lba28() > drive.spec.maxLba || exchange.dataLength < SECTOR)
    {
        exchange.abort();
        return;
    }
    if (In)
    {
        exchange.data_In(Bytes(exchange.dataLength, 0));
    }
    else
    {
        exchange.transferred = exchange.dataLength;
    }
}

// Legacy WRITE SAME: 22h over count sectors at the address, DDh over the drive.
void write_Same(SimDrive& drive, AtaExchange& exchange)
{
    const bool range = exchange.feature == 0x22;
    // A count of 0 means 256 sectors. On a drive whose last LBA is 999, address 800 with count 0
    // would end at 1056 and aborts. The whole-drive form ignores both address and count.
    const uint32_t sectors = exchange.count == 0 ? 256 : exchange.count;
    if ((!range && exchange.feature != 0xDD) || exchange.dataLength == 0 ||
        (range && exchange.lba28() + sectors > drive.spec.maxLba + 1))
    {
        exchange.abort();
        return;
    }
    exchange.transferred = exchange.dataLength;
}

// DATA SET MANAGEMENT (XL): whole blocks of range entries. With the TRIM
// bit the listed ranges are dropped from the medium (they read as zeros);
// entries of length 0 are padding.
void data_Set_Management(SimDrive& drive, AtaExchange& exchange)
{
    const uint32_t blocks = count_16(exchange);
    if (blocks == 0 || static_cast<uint64_t>(blocks) * SECTOR != exchange.dataLength)
    {
        exchange.abort();
        return;
    }
    exchange.transferred = exchange.dataLength;
    // Without the TRIM bit the data is accepted and the ranges are not looked at.
    if ((exchange.feature & 0x01) == 0)
    {
        return;
    }
    const bool xl = exchange.command == 0x07;
    const std::span<const uint8_t> entries = exchange.data_Out();
    for (size_t offset = 0; offset + (xl ? 16 : 8) <= entries.size(); offset += xl ? 16 : 8)
    {
        const uint64_t value = le64_At(entries, offset);
        // A plain entry packs both values into 8 bytes, the LBA in bits 47:0 and the length above:
        // 0x0008000000001000 is 8 blocks from LBA 0x1000. An XL entry is 16 bytes, with a full
        // 64-bit value for each.
        const uint64_t lba = xl ? value : value & 0xFFFFFFFFFFFFULL;
        const uint64_t length = xl ? le64_At(entries, offset + 8) : value >> 48;
        if (length != 0)
        {
            // Erases the stored blocks from lba up to but not including lba + length. Going by key
            // range keeps a huge length cheap, since only blocks present in the map are visited.
            drive.medium.erase(drive.medium.lower_bound(lba), drive.medium.lower_bound(lba + length));
        }
    }
}

// Commands that need no media access while the drive is locked.
constexpr uint8_t LOCKED_ALLOWED[] = {
    0xEC, 0xA1, ATA_CMD_CHECK_POWER_MODE, ATA_CMD_CHECK_POWER_MODE_LEGACY, ATA_CMD_STANDBY_IMMEDIATE,
    ATA_CMD_IDLE_IMMEDIATE, ATA_CMD_STANDBY, ATA_CMD_IDLE, ATA_CMD_SLEEP, ATA_CMD_SET_FEATURES,
    ATA_CMD_SECURITY_UNLOCK, ATA_CMD_SECURITY_ERASE_PREPARE, ATA_CMD_SECURITY_ERASE_UNIT, 0x90, 0x2F, 0x47, 0xB0,
    0x0B, ATA_CMD_READ_NATIVE_MAX_ADDRESS, ATA_CMD_READ_NATIVE_MAX_ADDRESS_EXT, ATA_CMD_SANITIZE_DEVICE,
};
} // namespace

bool ata_Security_Refuses(const SimDrive& drive, uint8_t command)
{
    if (!drive.ata.security.locked)
    {
        return false;
    }
    // A command not listed is refused while locked, so a new command that must work then needs an
    // entry: 0x2F (READ LOG EXT) passes and 0x25 (READ DMA EXT) does not. SECURITY UNLOCK has to
    // stay listed, or the host could not unlock the drive.
    return std::find(std::begin(LOCKED_ALLOWED), std::end(LOCKED_ALLOWED), command) == std::end(LOCKED_ALLOWED);
}

void refresh_Identify(SimDrive& drive)
{
    Bytes& id = drive.spec.identify;
    // An IDENTIFY block of another size is left untouched, as the word offsets and the seal below
    // need all 512 bytes.
    if (id.size() != SECTOR)
    {
        return;
    }
    const uint64_t count = drive.spec.maxLba + 1;
    // Words 60-61 can express only 28-bit capacities, so larger drives show 0x0FFFFFFF there and
    // the true count in words 100-103. Both hold the number of sectors, one more than the last
    // LBA.
    const uint32_t lba28 = count > 0x0FFFFFFF ? 0x0FFFFFFF : static_cast<uint32_t>(count);
    put_Word(id, 60, static_cast<uint16_t>(lba28));
    put_Word(id, 61, static_cast<uint16_t>(lba28 >> 16));
    for (size_t word = 0; word < 4; ++word)
    {
        put_Word(id, 100 + word, static_cast<uint16_t>(count >> (16 * word)));
    }
    const AtaSecurityState& security = drive.ata.security;
    put_Word(id, 82, static_cast<uint16_t>(word_At(id, 82) | 0x0002));   // security supported
    put_Word(id, 85, static_cast<uint16_t>((word_At(id, 85) & ~0x0002) | (security.enabled ? 0x0002 : 0)));
    // Built from nothing on each call, whereas words 82 and 85 keep their other bits. Security
    // enabled and locked, at the high level with attempts left, gives 1 + 2 + 4 = 0x0007.
    put_Word(id, 128, static_cast<uint16_t>(0x0001 | (security.enabled ? 0x0002 : 0) | (security.locked ? 0x0004 : 0) |
                                            (security.frozen ? 0x0008 : 0) |
                                            (security.failedAttempts >= SECURITY_ATTEMPTS ? 0x0010 : 0) |
                                            (security.enabled && !security.masterHigh ? 0x0100 : 0)));
    // Must stay last: every word written above changes the checksum.
    seal_Block(id);
}

void add_Ata_Feature_Commands(std::map<uint8_t, AtaHandler>& table)
{
    const std::pair<uint8_t, AtaHandler> rows[] = {
        {ATA_CMD_READ_NATIVE_MAX_ADDRESS, read_Native_Max},
        {ATA_CMD_READ_NATIVE_MAX_ADDRESS_EXT, read_Native_Max},
        {ATA_CMD_SET_MAX_ADDRESS, set_Max_Address},
        {ATA_CMD_SET_MAX_ADDRESS_EXT, set_Max_Address_Ext},
        {ATA_CMD_ACCESSIBLE_MAX_ADDRESS_CONFIGURATION, accessible_Max_Address},
        {ATA_CMD_DEVICE_CONFIGURATION_OVERLAY, device_Configuration_Overlay},
        {ATA_CMD_SET_SECTOR_CONFIGURATION_EXT, ata_Set_Sector_Configuration},
        {ATA_CMD_SECURITY_SET_PASSWORD, security_Set_Password},
        {ATA_CMD_SECURITY_UNLOCK, security_Unlock},
        {ATA_CMD_SECURITY_ERASE_PREPARE, security_Erase_Prepare},
        {ATA_CMD_SECURITY_ERASE_UNIT, security_Erase_Unit},
        {ATA_CMD_SECURITY_FREEZE_LOCK, security_Freeze_Lock},
        {ATA_CMD_SECURITY_DISABLE_PASSWORD, security_Disable_Password},
        {ATA_CMD_CHECK_POWER_MODE, check_Power_Mode},
        {ATA_CMD_CHECK_POWER_MODE_LEGACY, check_Power_Mode},
        {ATA_CMD_STANDBY_IMMEDIATE, enter_Power_Mode<0x00>},
        {ATA_CMD_STANDBY, enter_Power_Mode<0x00>},
        {ATA_CMD_SLEEP, enter_Power_Mode<0x00>},
        {ATA_CMD_IDLE_IMMEDIATE, enter_Power_Mode<0x80>},
        {ATA_CMD_IDLE, enter_Power_Mode<0x80>},
        {ATA_CMD_SET_FEATURES, set_Features},
        {ATA_CMD_SET_DATE_AND_TIME_EXT, set_Date_And_Time},
        {ATA_CMD_SET_MULTIPLE_MODE, set_Multiple_Mode},
        {ATA_CMD_SANITIZE_DEVICE, sanitize},
        {ATA_CMD_ZONE_MANAGEMENT_IN, zone_Management_In},
        {ATA_CMD_ZONE_MANAGEMENT_OUT, zone_Management_Out},
        {ATA_CMD_READ_FPDMA_QUEUED, fpdma_Transfer<true>},
        {ATA_CMD_WRITE_FPDMA_QUEUED, fpdma_Transfer<false>},
        {ATA_CMD_NCQ_NON_DATA, ncq_Non_Data},
        {ATA_CMD_RECEIVE_FPDMA_QUEUED, receive_Fpdma},
        {ATA_CMD_SEND_FPDMA_QUEUED, send_Fpdma},
        {ATA_CMD_IDENTIFY_DMA, identify_Dma},
        {ATA_CMD_READ_LONG_RETRY, long_Sector<true>},
        {ATA_CMD_READ_LONG_NO_RETRY, long_Sector<true>},
        {ATA_CMD_WRITE_LONG_RETRY, long_Sector<false>},
        {ATA_CMD_WRITE_LONG_NO_RETRY, long_Sector<false>},
        {ATA_CMD_WRITE_SAME_LEGACY, write_Same},
        {ATA_CMD_SEEK, no_Data},
        {ATA_CMD_RECALIBRATE, no_Data},
        {ATA_CMD_DATA_SET_MANAGEMENT, data_Set_Management},
        {ATA_CMD_DATA_SET_MANAGEMENT_XL, data_Set_Management},
        {ATA_CMD_GET_PHYSICAL_ELEMENT_STATUS, ata_Get_Physical_Element_Status},
        {ATA_CMD_REMOVE_ELEMENT_AND_TRUNCATE, ata_Remove_Element_And_Truncate},
        {ATA_CMD_REMOVE_ELEMENT_AND_MODIFY_ZONES, ata_Remove_Element_And_Modify_Zones},
        {ATA_CMD_RESTORE_ELEMENTS_AND_REBUILD, ata_Restore_Elements_And_Rebuild},
        // A fixed-media drive without the queued, removable-media, NV cache
        // and format-track commands aborts them.
        {ATA_CMD_READ_DMA_QUEUED, refused},
        {ATA_CMD_WRITE_DMA_QUEUED, refused},
        {ATA_CMD_READ_DMA_QUEUED_EXT, refused},
        {ATA_CMD_WRITE_DMA_QUEUED_EXT, refused},
        {ATA_CMD_MEDIA_EJECT, refused},
        {ATA_CMD_GET_MEDIA_STATUS, refused},
        {ATA_CMD_MEDIA_LOCK, refused},
        {ATA_CMD_MEDIA_UNLOCK, refused},
        {ATA_CMD_NV_CACHE, refused},
        {ATA_CMD_FORMAT_TRACK, refused},
    };
    for (const auto& [code, handler] : rows)
    {
        // Assignment replaces a row that already exists, where insert would keep the old one.
        // ata_Command_Table calls this after filling in its own rows, so CHECK POWER MODE and SET
        // FEATURES end up with the handlers that use drive.ata.
        table[code] = handler;
    }
}
} // namespace sim

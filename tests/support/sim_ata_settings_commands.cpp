// SET FEATURES subcommands of the simulated SATA drives that change a drive
// setting: write cache, read look-ahead, APM, AAM, power-up in standby, the
// Serial ATA link power features, write-read-verify and free-fall control.
// The setting lives where the drive reports it, in its IDENTIFY words (the
// checksum kept right); a subcommand the drive's IDENTIFY does not claim is
// aborted, as a drive without the feature does.
#include "sim_drive.h"

#include "byte_order.h"

namespace sim
{
namespace
{
void put_Word(Bytes& block, size_t word, uint16_t value)
{
    block[word * 2] = static_cast<uint8_t>(value);
    block[word * 2 + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t word_At(const Bytes& block, size_t word)
{
    return le16_At(block, word * 2);
}

void set_Bit(Bytes& block, size_t word, uint16_t bit, bool on)
{
    const uint16_t value = word_At(block, word);
    put_Word(block, word, static_cast<uint16_t>(on ? value | bit : value & ~bit));
}

void set_Byte(Bytes& block, size_t word, bool high, uint8_t value)
{
    const uint16_t old = word_At(block, word);
    put_Word(block, word,
             high ? static_cast<uint16_t>((old & 0x00FF) | value << 8) : static_cast<uint16_t>((old & 0xFF00) | value));
}

void seal(Bytes& block)
{
    block[510] = 0xA5;
    uint8_t sum = 0;
    for (size_t index = 0; index < 511; ++index)
    {
        sum = static_cast<uint8_t>(sum + block[index]);
    }
    block[511] = static_cast<uint8_t>(0 - sum);
}

bool has(const Bytes& id, size_t word, uint16_t bit)
{
    return (word_At(id, word) & bit) != 0;
}

// One row per setting: the subcommands that turn it on and off, the
// IDENTIFY bit that claims it and the bit that reports it on.
struct settingRow
{
    uint8_t enable;
    uint8_t disable;
    uint8_t count;   // the SATA feature in the count register; 0: any
    size_t supportWord;
    uint16_t supportBit;
    size_t enabledWord;
    uint16_t enabledBit;
};

constexpr settingRow SETTINGS[] = {
    {0x02, 0x82, 0, 82, 0x0020, 85, 0x0020},    // write cache
    {0xAA, 0x55, 0, 82, 0x0040, 85, 0x0040},    // read look-ahead
    {0x05, 0x85, 0, 83, 0x0008, 86, 0x0008},    // APM
    {0x42, 0xC2, 0, 83, 0x0200, 86, 0x0200},    // AAM
    {0x06, 0x86, 0, 83, 0x0020, 86, 0x0020},    // power-up in standby
    {0x10, 0x90, 3, 78, 0x0008, 79, 0x0008},    // device-initiated power management
    {0x10, 0x90, 7, 76, 0x4000, 79, 0x0080},    // automatic partial to slumber
    {0x0B, 0x8B, 0, 119, 0x0002, 120, 0x0002},  // write-read-verify
    {0x41, 0xC1, 0, 119, 0x0020, 120, 0x0020},  // free-fall control
};
} // namespace

bool ata_Setting_Command(SimDrive& drive, AtaExchange& exchange)
{
    Bytes& id = drive.spec.identify;
    if (id.size() != 512)
    {
        return false;
    }
    for (const settingRow& row : SETTINGS)
    {
        const bool enable = exchange.feature == row.enable;
        if ((!enable && exchange.feature != row.disable) || (row.count != 0 && exchange.count != row.count))
        {
            continue;
        }
        if (!has(id, row.supportWord, row.supportBit))
        {
            exchange.abort();
            return true;
        }
        set_Bit(id, row.enabledWord, row.enabledBit, enable);
        if (enable)
        {
            switch (exchange.feature)
            {
            case 0x05:   // APM level (01h-FEh) in word 91
                if (exchange.count == 0 || exchange.count == 0xFF)
                {
                    exchange.abort();
                    return true;
                }
                set_Byte(id, 91, false, exchange.count);
                break;
            case 0x42:   // AAM level in word 94
                set_Byte(id, 94, false, exchange.count);
                break;
            case 0x0B:   // WRV mode in word 220
                set_Byte(id, 220, false, exchange.lbaLo);
                break;
            case 0x41:   // free-fall sensitivity in word 53
                set_Byte(id, 53, true, exchange.count);
                break;
            default:
                break;
            }
        }
        seal(id);
        return true;
    }
    if (exchange.feature == 0x07)   // PUIS spin-up
    {
        if (!has(id, 83, 0x0040))
        {
            exchange.abort();
        }
        return true;
    }
    return false;
}
} // namespace sim

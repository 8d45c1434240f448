// Long sectors: a sector's data with the check bytes the drive keeps after
// it, read and written by the SCSI and legacy ATA long commands.
#include "sim_drive.h"

#include <algorithm>

namespace sim
{
namespace
{
constexpr uint8_t DATA_BYTE = 0x5A;
constexpr uint8_t CHECK_BYTE = 0xEC;

// Blocks of one long sector: a physical sector with PBLOCK, else one block.
uint32_t long_Blocks(const SimDrive& drive, bool physicalBlock)
{
    // A block size of 0 counts as 512, which keeps the division defined. With 4096-byte physical
    // and 512-byte logical blocks the result is 8; a physical size below the logical one still
    // gives 1.
    const uint32_t logical = drive.spec.logicalBlockSize == 0 ? 512 : drive.spec.logicalBlockSize;
    return physicalBlock ? std::max<uint32_t>(1, drive.spec.physicalBlockSize / logical) : 1;
}

// CHECK CONDITION ILLEGAL REQUEST 24h/00h with ILI and INFORMATION = asked − real.
void wrong_Length(const SimDrive& drive, ScsiExchange& exchange, uint32_t asked, uint32_t real)
{
    // The sense data must exist before the code below patches it, so this call comes first.
    drive.check_Condition(exchange, 0x05, 0x24, 0x00);
    // Asking for 512 bytes of a 520-byte sector gives -8, stored as FFFFFFF8h.
    const uint32_t information = asked - real;   // two's complement when the sector is longer
    if (exchange.sense[0] == 0x70)
    {
        exchange.sense[0] = 0xF0;   // VALID
        exchange.sense[2] |= 0x20;  // ILI
        for (int index = 0; index < 4; ++index)
        {
            exchange.sense[3 + index] = static_cast<uint8_t>(information >> (24 - 8 * index));
        }
        return;
    }
    // Descriptor format: an information descriptor and a block-commands descriptor with ILI.
    const uint64_t wide = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(information)));
    Bytes descriptors = {0x00, 0x0A, 0x80, 0x00};
    // The difference was sign-extended to 64 bits, so -8 goes out as FFFFFFFFFFFFFFF8h, high byte
    // first.
    for (int index = 0; index < 8; ++index)
    {
        descriptors.push_back(static_cast<uint8_t>(wide >> (56 - 8 * index)));
    }
    descriptors.insert(descriptors.end(), {0x05, 0x02, 0x00, 0x20});
    exchange.sense.insert(exchange.sense.end(), descriptors.begin(), descriptors.end());
    // The additional length counts the descriptors just added: 4 + 8 + 4 = 16 bytes.
    exchange.sense[7] = static_cast<uint8_t>(descriptors.size());
}
} // namespace

// The check bytes follow the data once for the whole sector, not after each block: 8 blocks of 512
// bytes with 8 check bytes make 4104 bytes.
Bytes SimDrive::long_Sector(uint32_t blocks) const
{
    Bytes sector(static_cast<size_t>(blocks) * spec.logicalBlockSize, DATA_BYTE);
    sector.insert(sector.end(), longSectorCheckBytes, CHECK_BYTE);
    return sector;
}

void SimDrive::write_Long_Sector(uint64_t lba, uint32_t blocks, std::span<const uint8_t> bytes)
{
    // The write is recorded before it is judged, so intact writes show up in longWrites as well.
    longWrites.push_back({lba, Bytes(bytes.begin(), bytes.end())});
    const Bytes intact = long_Sector(blocks);
    // Any difference from what long_Sector builds, in length or content, marks every block of the
    // sector unreadable. An intact write adds no marks and removes none.
    if (!std::equal(bytes.begin(), bytes.end(), intact.begin(), intact.end()))
    {
        for (uint32_t index = 0; index < blocks; ++index)
        {
            unreadableLbas.insert(lba + index);
        }
    }
}

void scsi_Read_Long(SimDrive& drive, ScsiExchange& exchange, uint64_t lba, uint16_t length, bool physicalBlock)
{
    if (drive.longSectorCheckBytes == 0)
    {
        drive.invalid_Opcode(exchange);
        return;
    }
    if (lba > drive.spec.maxLba)
    {
        drive.check_Condition(exchange, 0x05, 0x21, 0x00);
        return;
    }
    if (length == 0)
    {
        return;   // nothing to move
    }
    const Bytes sector = drive.long_Sector(long_Blocks(drive, physicalBlock));
    // The length must match exactly; a mismatch transfers no data and reports the difference
    // instead.
    if (length != sector.size())
    {
        wrong_Length(drive, exchange, length, static_cast<uint32_t>(sector.size()));
        return;
    }
    exchange.data_In(sector, length);
}

void scsi_Write_Long(SimDrive& drive, ScsiExchange& exchange, uint64_t lba, uint16_t length, bool physicalBlock)
{
    if (drive.longSectorCheckBytes == 0)
    {
        drive.invalid_Opcode(exchange);
        return;
    }
    if (lba > drive.spec.maxLba)
    {
        drive.check_Condition(exchange, 0x05, 0x21, 0x00);
        return;
    }
    const uint32_t blocks = long_Blocks(drive, physicalBlock);
    // The sector is built here just for its size, so the length test and the later comparison in
    // write_Long_Sector rest on the same layout.
    const size_t real = drive.long_Sector(blocks).size();
    if (length != real)
    {
        wrong_Length(drive, exchange, length, static_cast<uint32_t>(real));
        return;
    }
    drive.write_Long_Sector(lba, blocks, exchange.data_Out());
}

void ata_Read_Long(SimDrive& drive, AtaExchange& exchange)
{
    // The ATA form has one refusal for both cases, an abort, and works on a single logical block.
    if (drive.longSectorCheckBytes == 0 || exchange.lba28() > drive.spec.maxLba)
    {
        exchange.abort();
        return;
    }
    exchange.data_In(drive.long_Sector(1));
}

void ata_Write_Long(SimDrive& drive, AtaExchange& exchange)
{
    if (drive.longSectorCheckBytes == 0 || exchange.lba28() > drive.spec.maxLba)
    {
        exchange.abort();
        return;
    }
    // No length is checked here: a buffer of another size fails the comparison in
    // write_Long_Sector and makes the block unreadable.
    drive.write_Long_Sector(exchange.lba28(), 1, exchange.data_Out());
}
} // namespace sim

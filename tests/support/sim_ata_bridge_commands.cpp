// The vendor CDBs of the legacy USB-to-ATA bridges in front of a simulated
// SATA drive: each family's command CDB is decoded into an ATA task file and
// run by the drive; the registers stay in the bridge until its read-back CDB
// asks for them (TI has none: it answers the command's status at once).
#include "sim_drive.h"

#include <algorithm>

namespace sim
{
namespace
{
// 48-bit command codes a bridge without a 48-bit marker recognises.
bool is_Extended_Command(uint8_t command)
{
    constexpr uint8_t codes[] = {0x24, 0x25, 0x27, 0x29, 0x2F, 0x34, 0x35, 0x37, 0x39, 0x3D, 0x3F, 0x42, 0x44,
                                 0x45, 0x47, 0x57, 0x78, 0xB4, 0xEA};
    return std::find(std::begin(codes), std::end(codes), command) != std::end(codes);
}

// Filled by position in the decoders below, so the order of the members is part of each CDB
// mapping. All but the last are plain bytes, and a reordering would still compile while sending
// bytes to the wrong registers.
struct tTaskFile
{
    uint8_t command, feature, count, lbaLo, lbaMid, lbaHi, device;
    uint8_t featureExt, countExt, lbaLoExt, lbaMidExt, lbaHiExt;
    bool extend;
};

// Runs one ATA command with the data phase of the CDB; the registers stay in the bridge.
void run(SimDrive& drive, ScsiExchange& exchange, const tTaskFile& t)
{
    AtaExchange ata;
    ata.command = t.command;
    ata.feature = t.feature;
    ata.count = t.count;
    ata.lbaLo = t.lbaLo;
    ata.lbaMid = t.lbaMid;
    ata.lbaHi = t.lbaHi;
    ata.device = t.device;
    ata.extend = t.extend;
    // The high-order bytes count only for a 48-bit command; for others whatever the decoder put
    // there is dropped.
    if (t.extend)
    {
        ata.featureExt = t.featureExt;
        ata.countExt = t.countExt;
        ata.lbaLoExt = t.lbaLoExt;
        ata.lbaMidExt = t.lbaMidExt;
        ata.lbaHiExt = t.lbaHiExt;
    }
    ata.data = exchange.data;
    ata.dataLength = exchange.dataLength;
    ata.dataIn = exchange.sgDirection == -3;   // SG_DXFER_FROM_DEV
    // The result registers start as the values sent, so a command that sets none of them reads
    // back its own inputs.
    ata.outCount = ata.count;
    ata.outLbaLo = ata.lbaLo;
    ata.outLbaMid = ata.lbaMid;
    ata.outLbaHi = ata.lbaHi;
    ata.outDevice = ata.device;
    drive.execute_Ata(ata);
    // When the fault ends the exchange, the bridge keeps the registers of the command before it.
    if (ata.transportFault != nullptr && drive.fail_Scsi(exchange, *ata.transportFault))
    {
        return;
    }
    exchange.transferred = ata.transferred;
    // The saved registers outlive this exchange, so they must not keep a pointer to its data
    // buffer.
    ata.data = nullptr;
    drive.bridgeRegisters = ata;
    // Bit 0 of the status is the ATA error bit. With no read-back CDB on this bridge, the sense
    // data is how the failure reaches the host.
    if (drive.spec.ataBridge == AtaBridge::TI && (ata.status & 0x01) != 0)
    {
        drive.check_Condition(exchange, 0x0B, 0x00, 0x00);   // ABORTED COMMAND
    }
}

// The registers a read-back answers, with the status lost when the bridge loses them.
AtaExchange kept_Registers(const SimDrive& drive)
{
    // Works on a copy: only the reported status is cleared, while the error, count and LBA
    // registers are still answered and the drive's saved set stays whole.
    AtaExchange r = drive.bridgeRegisters;
    if (drive.spec.bridgeLosesRegisters)
    {
        r.status = 0;
    }
    return r;
}

// Byte 2 tells the two uses of the opcode apart: 1 reads the registers back, other values run a
// command. The CDB is decoded as 28-bit only.
void cypress(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> c = exchange.cdb;
    if (c.size() < 16 || c[1] != 0x24)
    {
        drive.invalid_Field(exchange);
        return;
    }
    if (c[2] == 0x01)
    {
        const AtaExchange r = kept_Registers(drive);
        const Bytes reply = {0, r.error, r.outCount, r.outLbaLo, r.outLbaMid, r.outLbaHi, r.outDevice, r.status};
        exchange.data_In(reply, exchange.dataLength);
        return;
    }
    run(drive, exchange, tTaskFile{c[12], c[6], c[7], c[8], c[9], c[10], c[11], 0, 0, 0, 0, 0, false});
}

// Both opcodes share the 0x41 signature in byte 1. The command CDB has no 48-bit marker, so the
// command code decides: 0x25 is in the list and uses the high-order bytes c[4] to c[6] and c[10],
// while 0xB0 is not and runs without them.
void nec(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> c = exchange.cdb;
    if (c.size() < 16 || c[1] != 0x41)
    {
        drive.invalid_Field(exchange);
        return;
    }
    if (c[0] == 0xF1)
    {
        const AtaExchange r = kept_Registers(drive);
        // Runs from status down to error, the reverse of the Cypress reply.
        const Bytes reply = {r.status,      r.outDevice,   r.outLbaHiExt, r.outLbaMidExt, r.outLbaLoExt, r.outLbaHi,
                             r.outLbaMid,   r.outLbaLo,    r.outCountExt, r.outCount,     r.error};
        exchange.data_In(reply, exchange.dataLength);
        return;
    }
    run(drive, exchange,
        tTaskFile{c[2], c[12], c[11], c[9], c[8], c[7], c[3], 0, c[10], c[6], c[5], c[4], is_Extended_Command(c[2])});
}

// Reads c[0] before any length check, which holds because the dispatcher calls it only after
// matching an opcode in a non-empty CDB. A 48-bit command takes two CDBs: the first leaves the
// high-order bytes in bridgeExtended, the second carries the rest and runs.
void prolific(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> c = exchange.cdb;
    if (c[0] == 0xD7)
    {
        if (c.size() < 6 || c[4] != 0x06 || c[5] != 0x7B)
        {
            drive.invalid_Field(exchange);
            return;
        }
        const AtaExchange r = kept_Registers(drive);
        Bytes reply = {r.status,    r.error,       r.outCount, r.outCountExt, r.outLbaLo,  r.outLbaLoExt,
                       r.outLbaMid, r.outLbaMidExt, r.outLbaHi, r.outLbaHiExt, r.outDevice};
        // The eleven registers are padded with zeros to a 16-byte reply.
        reply.resize(16, 0);
        exchange.data_In(reply, exchange.dataLength);
        return;
    }
    if (c.size() < 16 || c[4] != 0x06 || c[5] != 0x7B)
    {
        drive.invalid_Field(exchange);
        return;
    }
    // With bits 0 and 2 of byte 1 both clear, the CDB only delivers high-order bytes: nothing runs
    // and the saved registers do not change.
    if ((c[1] & 0x05) == 0)
    {
        drive.bridgeExtended = {c[3], c[10], c[11], c[12], c[13]};   // kept for the command that follows
        return;
    }
    // Taken and cleared before the run, so the high-order bytes serve one command only. A
    // following command without its own first CDB finds the list empty and runs as 28-bit.
    const Bytes extended = drive.bridgeExtended;
    drive.bridgeExtended.clear();
    const bool extend = extended.size() == 5;
    run(drive, exchange,
        tTaskFile{c[15], c[3], c[10], c[11], c[12], c[13], c[14], extend ? extended[0] : uint8_t{0},
                  extend ? extended[1] : uint8_t{0}, extend ? extended[2] : uint8_t{0},
                  extend ? extended[3] : uint8_t{0}, extend ? extended[4] : uint8_t{0}, extend});
}

// The LBA bytes are not in sequence here: low is c[8], mid c[5] and high c[4].
void ti(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> c = exchange.cdb;
    if (c.size() < 16)
    {
        drive.invalid_Field(exchange);
        return;
    }
    run(drive, exchange, tTaskFile{c[9], c[6], c[7], c[8], c[5], c[4], c[3], 0, 0, 0, 0, 0, false});
}

// Byte 1 selects the action: 0x00 reads the registers back, 0x0C and 0x0F succeed without touching
// the drive, and other values carry an ATA command.
void psp(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> c = exchange.cdb;
    if (c.size() < 12)
    {
        drive.invalid_Field(exchange);
        return;
    }
    switch (c[1])
    {
    case 0x00:   // read-back
    {
        const AtaExchange r = kept_Registers(drive);
        const bool lost = drive.spec.bridgeLosesRegisters;
        // Byte 0 says whether the registers are valid, so lost ones show as 0 there as well as in
        // the cleared status. Byte 1 tells whether the last command was 48-bit.
        const Bytes reply = {static_cast<uint8_t>(lost ? 0 : 1), static_cast<uint8_t>(r.extend ? 1 : 0), r.error,
                             r.outCount, r.outLbaLo, r.outLbaMid, r.outLbaHi, r.outDevice, r.status, 0,
                             r.outCountExt, r.outLbaLoExt, r.outLbaMidExt, r.outLbaHiExt};
        exchange.data_In(reply, exchange.dataLength);
        return;
    }
    case 0x0C:   // enable, with the bridge's signature
    case 0x0F:   // disable
        return;
    default:
        break;
    }
    // The CDB length alone selects the form: 18 bytes or more is the 48-bit layout with the
    // command code in c[13], while 12 to 17 bytes is the 28-bit layout with it in c[8].
    if (c.size() >= 18)
    {
        run(drive, exchange, tTaskFile{c[13], 0, c[8], c[9], c[10], c[11], c[12], 0, c[3], c[4], c[5], c[6], true});
    }
    else
    {
        run(drive, exchange, tTaskFile{c[8], c[2], c[3], c[4], c[5], c[6], c[7], 0, 0, 0, 0, 0, false});
    }
}
} // namespace

// The bridge family is chosen before the opcode is judged, because 0xF0 belongs to both NEC and
// PSP with different layouts. An opcode foreign to the family falls out of the switch and is
// refused as invalid.
void legacy_Ata_Bridge_Command(SimDrive& drive, ScsiExchange& exchange)
{
    // An empty CDB counts as opcode 0, which no family accepts, so the decoders never see one.
    const uint8_t opcode = exchange.cdb.empty() ? 0 : exchange.cdb[0];
    switch (drive.spec.ataBridge)
    {
    case AtaBridge::Cypress:
        if (opcode == 0x24)
        {
            cypress(drive, exchange);
            return;
        }
        break;
    case AtaBridge::NEC:
        if (opcode == 0xF0 || opcode == 0xF1)
        {
            nec(drive, exchange);
            return;
        }
        break;
    case AtaBridge::Prolific:
        if (opcode == 0xD8 || opcode == 0xD7)
        {
            prolific(drive, exchange);
            return;
        }
        break;
    case AtaBridge::TI:
        if (opcode == 0x3C)
        {
            ti(drive, exchange);
            return;
        }
        break;
    case AtaBridge::PSP:
        if (opcode == 0xF0)
        {
            psp(drive, exchange);
            return;
        }
        break;
    case AtaBridge::None:
        break;
    }
    drive.invalid_Opcode(exchange);
}
} // namespace sim

// The vendor CDBs of USB-to-NVMe bridges: each bridge takes an NVMe command
// in one CDB (a 64-byte submission entry or a 512-byte packet), moves its
// data in the next, and hands the completion back in a third. The command
// itself is answered by the drive's NVMe tables.
#include "sim_bytes.h"
#include "sim_drive.h"

#include <algorithm>
#include <cstring>

namespace sim
{
namespace
{
// Runs the NVMe command the bridge took, on the data phase's buffer.
NvmeExchange run_Nvme(SimDrive& drive, bool admin, uint8_t opcode, uint32_t nsid, std::span<const uint8_t> dwords10To15,
                      ScsiExchange& exchange)
{
    NvmeExchange nvme;
    nvme.admin = admin;
    nvme.opcode = opcode;
    nvme.nsid = nsid;
    for (int index = 0; index < 6; ++index)
    {
        // Bytes 0-3 of the span become CDW10 and bytes 20-23 become CDW15, so callers must pass at
        // least 24 bytes.
        nvme.cdw[10 + index] = le32_At(dwords10To15, 4 * static_cast<size_t>(index));
    }
    // The NVMe command works directly on the SCSI command's buffer, so no data is copied between
    // the two exchanges.
    nvme.data = exchange.data;
    nvme.dataLength = exchange.dataLength;
    drive.execute_Nvme(nvme);
    // A command that reports no byte count is taken to have moved the whole data phase.
    exchange.transferred = nvme.transferred != 0 ? nvme.transferred : exchange.dataLength;
    return nvme;
}

// A 16-byte completion entry: dword 0 and the status field in dword 3.
Bytes completion_Entry(const NvmeExchange& nvme)
{
    Bytes entry(16, 0);
    put_Le(entry, 0, nvme.result, 4);
    // The shift by 17 leaves bit 16, the phase tag, at 0 and puts the status above it: status 0Bh
    // gives 16h in byte 14.
    put_Le(entry, 12, static_cast<uint32_t>(nvme.status) << 17, 4);
    return entry;
}

// Keeps the submission for the next CDB, padded with zeros or cut to exactly the given length; the
// data phases test that size to see whether a command is pending. The old completion is dropped so
// that it can't pass for the result of the new command.
void take_Submission(SimDrive& drive, ScsiExchange& exchange, size_t length)
{
    const std::span<const uint8_t> sent = exchange.data_Out();
    drive.bridgeCommand.assign(length, 0);
    std::copy_n(sent.begin(), std::min(sent.size(), length), drive.bridgeCommand.begin());
    drive.bridgeCompletion.clear();
    exchange.transferred = static_cast<uint32_t>(std::min(sent.size(), length));
}
} // namespace

// One NVMe command takes three calls, with bridgeCommand and bridgeCompletion carrying the state
// between them: 80h stores the entry, 81h runs it, 82h returns the completion.
void asmedia_Packet_Command(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> cdb = exchange.cdb;
    if (drive.spec.nvmeBridge != NvmeBridge::ASMedia || cdb.size() < 16 || cdb[1] != 0x5A)
    {
        drive.invalid_Opcode(exchange);
        return;
    }
    switch (cdb[2])
    {
    case 0x80:   // submission entry
        take_Submission(drive, exchange, 64);
        return;
    case 0x81:   // data
    {
        // A size other than 64 means that no entry was sent or that it has already run.
        if (drive.bridgeCommand.size() != 64)
        {
            drive.invalid_Field(exchange);
            return;
        }
        const std::span<const uint8_t> entry = drive.bridgeCommand;
        const NvmeExchange nvme =
            run_Nvme(drive, cdb[3] == 0, entry[0], le32_At(entry, 4), entry.subspan(40), exchange);
        drive.bridgeCompletion = completion_Entry(nvme);
        // This must follow run_Nvme, because entry is a view of these bytes. It also makes each
        // submission run only once.
        drive.bridgeCommand.clear();
        return;
    }
    case 0x82:   // completion; none pending reads as FFFFh in the last two bytes
    {
        Bytes completion = drive.bridgeCompletion;
        if (completion.empty())
        {
            completion.assign(16, 0);
            completion[14] = 0xFF;
            completion[15] = 0xFF;
        }
        exchange.data_In(completion, 16);
        // Reading a completion consumes it, so a second read gets the FFFFh answer.
        drive.bridgeCompletion.clear();
        return;
    }
    case 0x00:   // the bridge's resets
    case 0x01:
    case 0x04:
        // Nothing is changed here: a pending submission or completion survives the reset.
        return;
    default:
        drive.invalid_Field(exchange);
        return;
    }
}

// Does the whole job in one CDB and leaves bridgeCommand alone: the CDB fields are rearranged into
// CDW10-15, and byte 1 serves as the NVMe opcode. There is no completion to fetch, so a failure is
// reported as a SCSI error.
void asmedia_Basic_Command(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> cdb = exchange.cdb;
    if (drive.spec.nvmeBridge != NvmeBridge::ASMedia || cdb.size() < 16)
    {
        drive.invalid_Opcode(exchange);
        return;
    }
    uint8_t dwords[24] = {};
    uint32_t nsid = 0;
    if (cdb[1] == 0x06)
    {
        dwords[0] = cdb[3];
        // Only CNS 00h is about one namespace; other values go out with namespace ID 0.
        nsid = cdb[3] == 0x00 ? drive.spec.namespaceId : 0;
    }
    else if (cdb[1] == 0x02)
    {
        // CDW10 takes the log identifier from byte 3 and the dword count, less one, from bytes
        // 6-7: 00h 7Fh with log 02h gives 007F0002h, which asks for 128 dwords.
        put_Le(dwords, 0, static_cast<uint32_t>(cdb[6]) << 24 | static_cast<uint32_t>(cdb[7]) << 16 | cdb[3], 4);
        // Dword offset 8 is CDW12, the low half of the log offset, and 12 is CDW13, the high half.
        // The CDB holds both big-endian, with the high half first.
        put_Le(dwords, 8, static_cast<uint32_t>(cdb[12]) << 24 | static_cast<uint32_t>(cdb[13]) << 16 |
                                 static_cast<uint32_t>(cdb[14]) << 8 | cdb[15], 4);
        put_Le(dwords, 12, static_cast<uint32_t>(cdb[8]) << 24 | static_cast<uint32_t>(cdb[9]) << 16 |
                                  static_cast<uint32_t>(cdb[10]) << 8 | cdb[11], 4);
        nsid = 0xFFFFFFFF;
    }
    else
    {
        drive.invalid_Field(exchange);
        return;
    }
    const NvmeExchange nvme = run_Nvme(drive, true, cdb[1], nsid, dwords, exchange);
    // The mask keeps the status code and its type and ignores the flag bits above them.
    if ((nvme.status & 0x7FF) != 0)
    {
        drive.invalid_Field(exchange);
    }
}

// Bit 7 of byte 1 chooses admin or NVM, and the low seven bits choose the phase. The command
// packet and the completion are kept in the drive between calls.
void jmicron_Nvme_Command(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> cdb = exchange.cdb;
    const bool admin = (cdb[1] & 0x80) != 0;
    switch (cdb[1] & 0x7F)
    {
    case 0x00:   // command packet (or a reset packet)
        take_Submission(drive, exchange, 512);
        // The packet has been padded to 512 bytes by now, so the signature and byte 72 can be read
        // even if the host sent less.
        if (std::memcmp(drive.bridgeCommand.data(), "NVME", 4) != 0)
        {
            drive.bridgeCommand.clear();
            drive.invalid_Field(exchange);
        }
        else if (drive.bridgeCommand[72] != 0)
        {
            drive.bridgeCommand.clear();   // controller resets: nothing to run
        }
        return;
    case 0x01:   // no data
    case 0x02:   // data in
    case 0x03:   // data out
    {
        if (drive.bridgeCommand.size() != 512)
        {
            drive.invalid_Field(exchange);
            return;
        }
        const std::span<const uint8_t> packet = drive.bridgeCommand;
        // An admin opcode comes from the packet, an NVM opcode from the CDB. The submission entry
        // starts at packet byte 8, which puts the namespace ID at 8 + 4 = 12 and CDW10 at 8 + 40 =
        // 48.
        const uint8_t opcode = admin ? packet[8] : cdb[8];
        const NvmeExchange nvme = run_Nvme(drive, admin, opcode, le32_At(packet, 12), packet.subspan(48), exchange);
        Bytes completion(512, 0);
        std::memcpy(completion.data(), "NVME", 4);
        put_Le(completion, 8, nvme.result, 4);
        // The status is stored here without the one-bit shift that completion_Entry applies.
        completion[22] = static_cast<uint8_t>(nvme.status);
        completion[23] = static_cast<uint8_t>(nvme.status >> 8);
        drive.bridgeCompletion = completion;
        drive.bridgeCommand.clear();
        return;
    }
    case 0x0F:   // completion packet
        exchange.data_In(drive.bridgeCompletion, 512);
        drive.bridgeCompletion.clear();
        return;
    default:
        drive.invalid_Field(exchange);
        return;
    }
}

void realtek_Nvme_Command(SimDrive& drive, ScsiExchange& exchange)
{
    const std::span<const uint8_t> cdb = exchange.cdb;
    if (drive.spec.nvmeBridge != NvmeBridge::Realtek || cdb.size() < 16)
    {
        drive.invalid_Opcode(exchange);
        return;
    }
    switch (cdb[3])
    {
    case 0xF7:   // submission entry; byte 4 tells an NVM command from an admin one
        take_Submission(drive, exchange, 64);
        // The extra byte carries the admin or NVM choice over to the data phase and makes the
        // pending size 65.
        drive.bridgeCommand.push_back(cdb[4]);
        return;
    case 0xF8:   // data
    {
        if (drive.bridgeCommand.size() != 65)
        {
            drive.invalid_Field(exchange);
            return;
        }
        const std::span<const uint8_t> entry = drive.bridgeCommand;
        // The span from byte 40 includes the appended byte, but run_Nvme reads just the first 24
        // bytes of it.
        const NvmeExchange nvme =
            run_Nvme(drive, entry[64] == 0, entry[0], le32_At(entry, 4), entry.subspan(40), exchange);
        drive.bridgeCompletion = completion_Entry(nvme);
        drive.bridgeCommand.clear();
        return;
    }
    case 0xF9:   // completion
        // Fetching the completion also clears it, as on the other bridges.
        exchange.data_In(drive.bridgeCompletion, 16);
        drive.bridgeCompletion.clear();
        return;
    default:
        drive.invalid_Field(exchange);
        return;
    }
}
} // namespace sim

// READ BUFFER and WRITE BUFFER through the translator: the drive's data
// buffer, the echo buffer descriptor and firmware download.
#include "sat_test_bench.h"

#include "byte_order.h"

namespace
{
using sat_test::AtaSent;
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::no_Specific;
using sat_test::pattern;
using sat_test::Reply;

// The tests here send READ BUFFER (3Ch) and WRITE BUFFER (3Bh) CDBs to a simulated SATA drive and
// judge each command by its status, its sense and the ATA commands the drive logged. buffer_Cdb()
// builds the CDB, run() carries it with the caller's buffer, and ata_Sent() shows what came out of
// the translator. Opening a drive starts over with a new drive and log. An empty log proves a
// refusal only after clear_Log() or a fresh open, so that call has to come before the refused
// commands.
class SatBuffer : public sat_test::SatBench
{
protected:
    static Bytes buffer_Cdb(uint8_t opcode, uint8_t modeByte, uint8_t bufferId, uint32_t offset, uint32_t length)
    {
        Bytes cdb(10, 0);
        cdb[0] = opcode;
        cdb[1] = modeByte;
        cdb[2] = bufferId;
        // Offset and length are 24-bit big-endian fields in bytes 3-5 and 6-8. A length of 9 * 512
        // = 4608 = 001200h becomes 00 12 00, and byte 9 stays 0.
        put_Be(cdb, 3, offset, 3);
        put_Be(cdb, 6, length, 3);
        return cdb;
    }
    // A drive with segmented and deferred download.
    tDevice& open_Downloadable()
    {
        tDevice& dev = open_Sata([](sim::SimDriveSpec& spec) {
            set_Word(spec, 83, 0x7D09 | 0x0001);
            set_Word(spec, 119, 0x4010);
            // The smallest and largest segment, in blocks. The 8-block download that passes and
            // the 9-block one that is refused below both depend on these two words.
            set_Word(spec, 234, 1);
            set_Word(spec, 235, 8);
        });
        // The flag is set on the opened device, not in the drive's words. Mode 0Eh is refused at
        // its mode field on a drive opened without it.
        dev.drive_info.softSATFlags.deferredMicrocodeSupported = true;
        return dev;
    }
};

TEST_F(SatBuffer, DataBufferRoundTripAndTheEchoDescriptor)
{
    open_Sata();
    const Bytes data = pattern(512, 21);
    const Reply written = run(buffer_Cdb(0x3B, 0x02, 0, 0, 512), 0, data);
    EXPECT_EQ(written.status, STATUS_SUCCESS);
    EXPECT_EQ(drive->ata.dataBuffer, data);
    // The CDB asks for 100 bytes but the caller's buffer holds 512, so the remaining 412 bytes
    // must stay zero.
    const Reply read = run(buffer_Cdb(0x3C, 0x02, 0, 0, 100), 512);
    EXPECT_EQ(read.status, STATUS_SUCCESS);
    EXPECT_EQ(Bytes(read.data.begin(), read.data.begin() + 100), Bytes(data.begin(), data.begin() + 100));
    EXPECT_EQ(Bytes(read.data.begin() + 100, read.data.end()), Bytes(412, 0));
    const Reply echo = run(buffer_Cdb(0x3C, 0x03, 0, 0, 4), 4);
    EXPECT_EQ(echo.data, Bytes({0x09, 0x00, 0x00, 0x00}));
    // Only the first two commands are compared: E8h, the ATA WRITE BUFFER, then E4h, the ATA READ
    // BUFFER.
    const std::vector<uint8_t> commands{ata_Sent()[0].command, ata_Sent()[1].command};
    EXPECT_EQ(commands, (std::vector<uint8_t>{0xE8, 0xE4}));

    // The base's members come first in the flat initializers below: name, CDB, size of the input
    // buffer, size of the output buffer and status. The sense-key specific bytes follow.
    struct Case : sat_test::TransferCase
    {
        Bytes specific;
    };
    // field(byte, bit) is the place in the CDB the sense must point to. An unknown mode is
    // expected at bit 4 of byte 1 for WRITE BUFFER and at bit 5 for READ BUFFER.
    const Case cases[] = {
        {"read with a buffer ID", buffer_Cdb(0x3C, 0x02, 1, 0, 512), 512, 0, STATUS_NOT_SUPPORTED, field(2, 7)},
        {"read with an offset", buffer_Cdb(0x3C, 0x02, 0, 1, 512), 512, 0, STATUS_NOT_SUPPORTED, field(3, 7)},
        {"descriptor shorter than 4", buffer_Cdb(0x3C, 0x03, 0, 0, 3), 4, 0, STATUS_NOT_SUPPORTED, field(6, 7)},
        {"unknown read mode", buffer_Cdb(0x3C, 0x0A, 0, 0, 4), 4, 0, STATUS_NOT_SUPPORTED, field(1, 5)},
        {"write of 511 bytes", buffer_Cdb(0x3B, 0x02, 0, 0, 511), 0, 511, STATUS_NOT_SUPPORTED, field(6, 7)},
        // The length names 512 bytes but the caller's buffer holds fewer.
        {"write from a short buffer", buffer_Cdb(0x3B, 0x02, 0, 0, 512), 0, 100, STATUS_BAD_PARAMETER, field(6, 7)},
        {"unknown write mode", buffer_Cdb(0x3B, 0x0A, 0, 0, 512), 0, 512, STATUS_NOT_SUPPORTED, field(1, 4)},
        {"deferred download on a drive without it", buffer_Cdb(0x3B, 0x0E, 0, 0, 512), 0, 512, STATUS_NOT_SUPPORTED,
         field(1, 4)},
    };
    // The round trip above left commands in the log, which would hide whether a refused CDB
    // reached the drive.
    clear_Log();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, c.dataIn, c.dataOut != 0 ? pattern(c.dataOut, 1) : Bytes{});
        EXPECT_EQ(reply.status, c.status);
        // The short caller's buffer gives the same sense as an unsupported length; only the status
        // tells the two apart.
        expect_Sense(reply, 0x05, 0x24, 0x00, c.specific);
    }
    EXPECT_TRUE(ata_Sent().empty());

    // A buffer write the drive refuses is a failure with its sense.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xE8));
    const Reply refused = run(buffer_Cdb(0x3B, 0x02, 0, 0, 512), 0, data);
    EXPECT_EQ(refused.status, STATUS_FAILURE);
    // Error 04h is the ATA abort bit, hence sense key 0Bh, ABORTED COMMAND. No CDB byte is at
    // fault, so there is no field pointer.
    expect_Sense(refused, 0x0B, 0x00, 0x00, no_Specific());
}

TEST_F(SatBuffer, FirmwareDownloadsGoAsDownloadMicrocode)
{
    open_Downloadable();
    const Bytes image = pattern(1024, 5);
    const Reply first = run(buffer_Cdb(0x3B, 0x07, 0, 0, 1024), 0, image);
    EXPECT_EQ(first.status, STATUS_SUCCESS);
    expect_Sense(first, 0, 0, 0, no_Specific());
    // An offset of 1024 bytes is 2 blocks. The block offset sits above the low byte of the LBA, so
    // the log shows 2 << 8 = 200h.
    const Reply second = run(buffer_Cdb(0x3B, 0x0E, 0, 1024, 1024), 0, image);
    EXPECT_EQ(second.status, STATUS_SUCCESS);
    // Activation moves no data: length 0 and no buffer. The cases below refuse it with a length of
    // 512.
    const Reply activate = run(buffer_Cdb(0x3B, 0x0F, 0, 0, 0));
    EXPECT_EQ(activate.status, STATUS_SUCCESS);
    // Mode 07h goes out as subcommand 03h, while 0Eh and 0Fh keep their numbers. The third value
    // is the block count: 1024 / 512 = 2, and 0 for the activation.
    EXPECT_EQ(ata_Sent(), (std::vector<AtaSent>{{0x92, 0x03, 2, 0, 0x00},
                                                {0x92, 0x0E, 2, 0x200, 0x00},
                                                {0x92, 0x0F, 0, 0, 0x00}}));

    struct Case
    {
        const char* name;
        Bytes cdb;
        // The size of the caller's buffer, kept apart from the length in the CDB so that a case
        // can make the two disagree.
        uint32_t dataOut;
        opStatus status;
        Bytes specific;
    };
    // 1000 is 512 + 488, so not whole blocks, and 9 blocks exceed the limit of 8. CDh is 110b in
    // the top three bits and 0Dh in the low five, and the sense points to bit 7, where MODE
    // SPECIFIC starts.
    const Case cases[] = {
        {"1000 bytes are no whole blocks", buffer_Cdb(0x3B, 0x07, 0, 0, 1000), 1000, STATUS_NOT_SUPPORTED,
         field(6, 7)},
        {"more blocks than a segment may have", buffer_Cdb(0x3B, 0x07, 0, 0, 9 * 512), 9 * 512, STATUS_NOT_SUPPORTED,
         field(6, 7)},
        {"mode 0Dh with MODE SPECIFIC 110b", buffer_Cdb(0x3B, 0xCD, 0, 0, 512), 512, STATUS_NOT_SUPPORTED,
         field(1, 7)},
        {"an image longer than the buffer", buffer_Cdb(0x3B, 0x07, 0, 0, 1024), 512, STATUS_BAD_PARAMETER,
         field(6, 7)},
        {"activation with a length", buffer_Cdb(0x3B, 0x0F, 0, 0, 512), 512, STATUS_NOT_SUPPORTED, field(6, 7)},
    };
    clear_Log();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb, 0, pattern(c.dataOut, 1));
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, 0x05, 0x24, 0x00, c.specific);
    }
    EXPECT_TRUE(ata_Sent().empty());

    // Words 234 and 235 bound a segment: 1 to 8 blocks here.
    const Reply most = run(buffer_Cdb(0x3B, 0x07, 0, 0, 8 * 512), 0, pattern(8 * 512, 2));
    ASSERT_EQ(most.status, STATUS_SUCCESS);
    // back() on an empty vector is undefined, so the test stops here if nothing was sent.
    ASSERT_FALSE(ata_Sent().empty());
    EXPECT_EQ(ata_Sent().back().count, 8);
    open_Sata([](sim::SimDriveSpec& spec) {
        set_Word(spec, 83, 0x7D09 | 0x0001);
        set_Word(spec, 119, 0x4010);
        // A minimum of 2 makes the lower bound testable: two blocks pass and one is refused, with
        // the same sense as too many.
        set_Word(spec, 234, 2);
        set_Word(spec, 235, 8);
    });
    const Reply fewest = run(buffer_Cdb(0x3B, 0x07, 0, 0, 2 * 512), 0, pattern(2 * 512, 2));
    ASSERT_EQ(fewest.status, STATUS_SUCCESS);
    ASSERT_FALSE(ata_Sent().empty());
    EXPECT_EQ(ata_Sent().back().count, 2);
    clear_Log();
    const Reply tooFew = run(buffer_Cdb(0x3B, 0x07, 0, 0, 512), 0, pattern(512, 2));
    EXPECT_EQ(tooFew.status, STATUS_NOT_SUPPORTED);
    expect_Sense(tooFew, 0x05, 0x24, 0x00, field(6, 7));
    EXPECT_TRUE(ata_Sent().empty());
    // The downloads below are of one block, which the drive with a minimum of 2 would refuse.
    open_Downloadable();

    // 8Dh is MODE SPECIFIC 100b with mode 0Dh. It is accepted where 110b was not, and goes out
    // with the same subcommand as mode 0Eh. The image is longer than the 512 bytes named, which is
    // allowed.
    const Reply withSpecific = run(buffer_Cdb(0x3B, 0x8D, 0, 0, 512), 0, image);
    EXPECT_EQ(withSpecific.status, STATUS_SUCCESS);
    EXPECT_EQ(ata_Sent().back().feature, 0x0E);

    // A download the drive aborts is a failure, not a success with sense.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x92));
    const Reply aborted = run(buffer_Cdb(0x3B, 0x07, 0, 0, 512), 0, image);
    EXPECT_EQ(aborted.status, STATUS_FAILURE);
    expect_Sense(aborted, 0x0B, 0x00, 0x00, no_Specific());
}
TEST_F(SatBuffer, ErrorHistoryComesFromTheInternalStatusLogs)
{
    // Log 24h of 4 pages with data in area 3 and no saved data; log 25h of 2 pages.
    Bytes current = pattern(4 * 512, 3);
    // Bytes 12, 13 and 382 decide what the directory lists, so they are set by hand over whatever
    // pattern() put there.
    current[12] = 0x01;
    current[13] = 0x00;
    current[382] = 0x00;
    const Bytes saved = pattern(2 * 512, 9);
    tDevice& dev = open_Sata([&](sim::SimDriveSpec& spec) {
        spec.ataLogs[0x24] = current;
        spec.ataLogs[0x25] = saved;
    });
    dev.drive_info.softSATFlags.currentInternalStatusLogSupported = true;

    const Reply directory = run(buffer_Cdb(0x3C, 0x1C, 0x00, 0, 64), 64);
    EXPECT_EQ(directory.status, STATUS_SUCCESS);
    Bytes expected(64, 0);
    const Bytes vendor{'A', 'T', 'A', ' ', ' ', ' ', ' ', ' '};
    std::copy(vendor.begin(), vendor.end(), expected.begin());
    expected[9] = 0x06;
    // One entry of 8 bytes follows the header, so the directory ends at byte 40 and the rest of
    // the 64 bytes must be zero.
    expected[31] = 0x08;
    expected[32] = 0x10;
    expected[33] = 0x01;
    expected[34] = 0x04;
    put_Be(expected, 36, 0x800, 4);
    EXPECT_EQ(directory.data, expected);
    EXPECT_EQ(run(buffer_Cdb(0x3C, 0x1C, 0x03, 0, 64), 64).data[31], 0x08);   // 03h is a directory too

    // Buffer ID 01h asks the drive for a new snapshot first.
    clear_Log();
    const Reply snapshot = run(buffer_Cdb(0x3C, 0x1C, 0x01, 0, 64), 64);
    EXPECT_EQ(snapshot.data[34], 0x03);
    const std::vector<AtaSent> sent = ata_Sent();
    // Exactly three commands, and the checks below need the first to exist. That one carries
    // feature 0001h and log address 24h in the low LBA byte, so the snapshot is asked for before
    // anything else is sent.
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[0].feature, 0x0001);
    EXPECT_EQ(sent[0].lba & 0xFF, 0x24U);

    // Offset 200h is 512, the start of the log's second page, which is returned byte for byte.
    const Reply second = run(buffer_Cdb(0x3C, 0x1C, 0x10, 0x200, 512), 512);
    EXPECT_EQ(second.status, STATUS_SUCCESS);
    EXPECT_EQ(second.data, Bytes(current.begin() + 512, current.begin() + 1024));

    // The first page in SCSI byte order.
    const Reply first = run(buffer_Cdb(0x3C, 0x1C, 0x11, 0, 512), 512);
    EXPECT_EQ(first.status, STATUS_SUCCESS);
    // Only part of the first page is carried over. Bytes 4-7 are one reversed 32-bit value, bytes
    // 8-13 are three swapped 16-bit values, and bytes 14-382 are zero (383 - 14 = 369). The log's
    // own byte 382 therefore does not show, and bytes 383-511 are copied as they are.
    EXPECT_EQ(Bytes(first.data.begin(), first.data.begin() + 4), Bytes(4, 0));
    EXPECT_EQ(Bytes(first.data.begin() + 4, first.data.begin() + 8),
              Bytes({saved[7], saved[6], saved[5], saved[4]}));
    EXPECT_EQ(Bytes(first.data.begin() + 8, first.data.begin() + 14),
              Bytes({saved[9], saved[8], saved[11], saved[10], saved[13], saved[12]}));
    EXPECT_EQ(Bytes(first.data.begin() + 14, first.data.begin() + 383), Bytes(369, 0));
    EXPECT_EQ(Bytes(first.data.begin() + 383, first.data.end()), Bytes(saved.begin() + 383, saved.begin() + 512));

    clear_Log();
    const auto expect_Sequence_Error = [&](const Reply& reply) {
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
        // ASC 2Ch is COMMAND SEQUENCE ERROR, which names no CDB field, unlike the 24h refusals of
        // buffer IDs 12h and EFh.
        expect_Sense(reply, 0x05, 0x2C, 0x00, no_Specific());
    };
    // 100h is 256, not a multiple of the 512-byte page.
    expect_Sequence_Error(run(buffer_Cdb(0x3C, 0x1C, 0x10, 0x100, 512), 512));
    expect_Sequence_Error(run(buffer_Cdb(0x3C, 0x1C, 0x05, 0, 512), 512));
    // The buffer IDs at the edges of their ranges: 04h-0Fh and F0h-FDh are no
    // buffers, EFh is no known one, FEh answers nothing.
    for (const uint8_t id : {0x04, 0x0F, 0xF0, 0xFD})
    {
        expect_Sequence_Error(run(buffer_Cdb(0x3C, 0x1C, id, 0, 512), 512));
    }
    expect_Sense(run(buffer_Cdb(0x3C, 0x1C, 0xEF, 0, 512), 512), 0x05, 0x24, 0x00, field(2, 7));
    const Reply nothing = run(buffer_Cdb(0x3C, 0x1C, 0xFE, 0, 512), 512);
    EXPECT_EQ(nothing.status, STATUS_SUCCESS);
    EXPECT_EQ(nothing.data, Bytes(512, 0));
    expect_Sense(run(buffer_Cdb(0x3C, 0x1C, 0x12, 0, 512), 512), 0x05, 0x24, 0x00, field(2, 7));
    // The pages go only into as much buffer as the caller has.
    EXPECT_EQ(run(buffer_Cdb(0x3C, 0x1C, 0x10, 0, 1024), 512).status, STATUS_BAD_PARAMETER);
    // This covers everything since the last clear_Log(), including buffer ID FEh: its zeros are
    // answered without asking the drive.
    EXPECT_TRUE(ata_Sent().empty());
    // The logs are still on the drive, so the refusal that follows comes from this flag alone.
    dev.drive_info.softSATFlags.currentInternalStatusLogSupported = false;
    expect_Sequence_Error(run(buffer_Cdb(0x3C, 0x1C, 0x00, 0, 64), 64));
}

// The directory of the error history: a 32-byte header, then one 8-byte
// entry per buffer. Log 24h's first page says whether there is data (its
// bytes 12-13, the last page of data area 3) and whether saved data is
// available (byte 382): 0 names the current buffer 10h alone, 1 the saved
// buffer 11h beside it, any other value neither. Log 24h of 4 pages and log
// 25h of 2: buffer 10h's length 4 x 512 = 00000800h, 11h's 2 x 512 =
// 00000400h.
TEST_F(SatBuffer, ErrorHistoryDirectoryNamesTheSavedBufferWhenThereIsOne)
{
    // The 32-byte header and two entries of 8 bytes.
    Bytes full(48, 0);
    const Bytes vendor{'A', 'T', 'A', ' ', ' ', ' ', ' ', ' '};
    std::copy(vendor.begin(), vendor.end(), full.begin());
    full[9] = 0x06;
    full[31] = 0x10;   // DIRECTORY LENGTH 16
    const Bytes current{0x10, 0x01, 0x04, 0x00, 0x00, 0x00, 0x08, 0x00};
    const Bytes saved{0x11, 0x02, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00};
    std::copy(current.begin(), current.end(), full.begin() + 32);
    std::copy(saved.begin(), saved.end(), full.begin() + 40);
    // Only the current buffer's entry changes with the buffer ID; byte 42, in the saved buffer's
    // entry, stays 02h.
    Bytes snapshot = full;
    snapshot[34] = 0x03;   // an odd buffer ID: a new snapshot was asked for
    // With no entries the directory is the header alone, and its length field must say 0.
    Bytes header(full.begin(), full.begin() + 32);
    header[31] = 0x00;
    struct Case
    {
        const char* name;
        uint8_t lastPage;     // byte 12 of log 24h's first page (byte 13 is 0)
        uint8_t savedFlag;    // byte 382
        uint8_t bufferId;
        uint32_t allocation;
        Bytes answer;
    };
    // An allocation of 40 cuts off the saved entry, yet the length in byte 31 stays 16: it tells
    // the size of the whole directory, not of what was returned.
    const Case cases[] = {
        {"saved data available", 0x01, 0x01, 0x00, 64, full},
        {"saved data, new snapshot", 0x01, 0x01, 0x01, 64, snapshot},
        {"saved data, directory ID 02h", 0x01, 0x01, 0x02, 64, full},
        {"saved data, directory ID 03h", 0x01, 0x01, 0x03, 64, snapshot},
        {"saved data, 40 bytes asked", 0x01, 0x01, 0x00, 40, Bytes(full.begin(), full.begin() + 40)},
        {"saved flag 2", 0x01, 0x02, 0x00, 64, header},
        {"no data in area 3", 0x00, 0x01, 0x00, 64, header},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes currentLog = pattern(4 * 512, 5);
        currentLog[12] = c.lastPage;
        currentLog[13] = 0x00;
        currentLog[382] = c.savedFlag;
        tDevice& dev = open_Sata([&](sim::SimDriveSpec& spec) {
            spec.ataLogs[0x24] = currentLog;
            // Log 25h is there in every case, so a missing saved entry comes from the bytes of log
            // 24h and not from an absent log.
            spec.ataLogs[0x25] = pattern(2 * 512, 11);
        });
        dev.drive_info.softSATFlags.currentInternalStatusLogSupported = true;
        const Reply directory = run(buffer_Cdb(0x3C, 0x1C, c.bufferId, 0, c.allocation), 64);
        EXPECT_EQ(directory.status, STATUS_SUCCESS);
        Bytes expected = c.answer;
        // The caller's buffer is 64 bytes whatever the allocation, so shorter answers are padded
        // with zeros. In the 40-byte case this also checks that nothing was written past the
        // allocation.
        expected.resize(64, 0);
        EXPECT_EQ(directory.data, expected);
    }
}
} // namespace

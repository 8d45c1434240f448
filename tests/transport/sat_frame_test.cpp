// SCSI commands to a simulated SATA drive through the translator: the checks
// every CDB shares, the IDENTIFY data of each device and the sense of the
// returned registers.
#include "sat_test_bench.h"

#include "ata_identify.h"

#include <array>

namespace
{
using sat_test::AtaSent;
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::Reply;

// Each test opens a simulated drive with open_Sata and may then change the tDevice record it
// returns, because the translator takes its decisions from that record. Most tests pass a CDB to
// run, then compare the status and sense in the Reply and use ata_Sent to see which ATA commands
// reached the drive. Two tests bypass run: one calls translate_SCSI_Command with a context of its
// own, the other hands registers straight to set_Sense_Data_By_RTFRs.
class SatFrame : public sat_test::SatBench
{
};

TEST_F(SatFrame, RefusedCommandsAnswerIllegalRequestAndSendNothing)
{
    struct Case
    {
        const char* name;
        Bytes cdb;
        opStatus status;
        uint8_t asc;
        Bytes specific;
    };
    // Status and sense are separate results: a bad control byte returns STATUS_SUCCESS and an
    // unknown operation STATUS_NOT_SUPPORTED, yet both carry sense key 5. The field pointer gives
    // the byte and highest bit of the refused field: NACA is 04h in byte 5, so field(5, 2), while
    // a service action fills bits 4-0 of byte 1, so field(1, 4).
    const Case cases[] = {
        {"NACA in the control byte", {0x00, 0, 0, 0, 0, 0x04}, STATUS_SUCCESS, 0x24, field(5, 2)},
        {"control byte of 7Fh is byte 1", {0x7F, 0x04, 0, 0, 0, 0, 0, 0x18, 0x1F, 0xF0}, STATUS_SUCCESS, 0x24,
         field(1, 2)},
        {"control byte of 7Eh is byte 1", {0x7E, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, STATUS_SUCCESS, 0x24, field(1, 0)},
        {"operation code B6h", {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, STATUS_NOT_SUPPORTED, 0x20, field(0, 7)},
        {"SERVICE ACTION IN (16), 11h", {0x9E, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         STATUS_NOT_SUPPORTED, 0x24, field(1, 4)},
        {"SERVICE ACTION OUT (16), 12h", {0x9F, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         STATUS_NOT_SUPPORTED, 0x24, field(1, 4)},
    };
    open_Sata();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Reply reply = run(c.cdb);
        EXPECT_EQ(reply.status, c.status);
        expect_Sense(reply, 0x05, c.asc, 0x00, c.specific);
        // Fixed-format sense ends with the field pointer in bytes 15-17, so byte 18 must stay
        // zero.
        EXPECT_EQ(reply.sense[18], 0x00);
    }
    // The log is not cleared between cases, so this one check covers the whole table.
    EXPECT_TRUE(ata_Sent().empty());
}

TEST_F(SatFrame, EveryDeviceWithoutIdentifyDataIsIdentifiedOnItsFirstCommand)
{
    // The second round opens a drive again, so identification remembered per process instead of
    // per device would fail here.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        tDevice& dev = open_Sata();
        // Only the record's copy is wiped; the simulated drive can still answer IDENTIFY DEVICE
        // (ECh).
        std::fill(std::begin(dev.drive_info.IdentifyData.ata.rawData), std::end(dev.drive_info.IdentifyData.ata.rawData),
                  uint8_t{0});
        const Reply reply = run({0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}, 16);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        const std::vector<AtaSent> sent = ata_Sent();
        // Stops the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front().command, 0xEC);
        // Word 83 bit 10 (48-bit addressing) shows that the wiped record was filled again.
        EXPECT_EQ(dev.drive_info.IdentifyData.ata.Word[83] & 0x0400, 0x0400);
        // With the data present no second identification is sent.
        clear_Log();
        EXPECT_EQ(run({0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}, 16).status, STATUS_SUCCESS);
        EXPECT_TRUE(ata_Sent().empty());
    }
}

TEST_F(SatFrame, AFailedIdentificationIsAFailureWithoutSense)
{
    tDevice& dev = open_Sata();
    std::fill(std::begin(dev.drive_info.IdentifyData.ata.rawData), std::end(dev.drive_info.IdentifyData.ata.rawData),
              uint8_t{0});
    // Status 51h with error 04h is an abort, which elsewhere becomes sense key 0Bh; here the
    // failed command is the translator's own, so the sense stays all zero.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC));
    const Reply reply = run({0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}, 16);
    EXPECT_EQ(reply.status, STATUS_FAILURE);
    EXPECT_EQ(reply.sense, Bytes(SPC3_SENSE_LEN, 0));
}

// Until discovery hands its identification down, a drive without IDENTIFY
// data cannot be identified: the command fails without sense and sends nothing.
TEST_F(SatFrame, NoIdentificationHandedDownIsAFailureWithoutSense)
{
    tDevice& dev = open_Sata();
    std::fill(std::begin(dev.drive_info.IdentifyData.ata.rawData), std::end(dev.drive_info.IdentifyData.ata.rawData),
              uint8_t{0});
    clear_Log();
    set_SAT_Drive_Identification(nullptr);
    const Reply reply = run({0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0}, 16);
    // The setter takes no device, so the null would outlast this test; it is put back before the
    // results are checked.
    set_SAT_Drive_Identification(fill_In_ATA_Drive_Info);
    EXPECT_EQ(reply.status, STATUS_FAILURE);
    EXPECT_EQ(reply.sense, Bytes(SPC3_SENSE_LEN, 0));
    EXPECT_TRUE(ata_Sent().empty());
}

TEST_F(SatFrame, AtapiDrivesAreNotSupported)
{
    tDevice& dev = open_Sata();
    // Only the record's type changes, so the refusal comes from driveType and not from anything
    // the drive answers.
    dev.drive_info.driveType = ATAPI_DRIVE;
    const Reply reply = run({0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(reply.sense, Bytes(SPC3_SENSE_LEN, 0));
    EXPECT_TRUE(ata_Sent().empty());
}

TEST_F(SatFrame, NoSenseBufferFillsTheDevicesLastSense)
{
    tDevice& dev = open_Sata();
    // Zero-initialised, so the context has no sense buffer, and the size checked at the end must
    // have been set by the call.
    ScsiIoCtx ctx{};
    const std::array<uint8_t, 6> cdb{0x00, 0, 0, 0, 0, 0x01};
    std::copy(cdb.begin(), cdb.end(), ctx.cdb);
    ctx.cdbLength = 6;
    EXPECT_EQ(translate_SCSI_Command(&dev, &ctx), STATUS_SUCCESS);
    EXPECT_EQ(dev.drive_info.lastCommandSenseData[2], 0x05);
    EXPECT_EQ(dev.drive_info.lastCommandSenseData[12], 0x24);
    EXPECT_EQ(ctx.senseDataSize, SPC3_SENSE_LEN);
}

// The record's switch picks the format of every sense the translation builds:
// descriptor format carries the field pointer as a sense-key-specific
// descriptor after the 8-byte header.
TEST_F(SatFrame, DescriptorSenseWhenTheRecordAsksForIt)
{
    tDevice& dev = open_Sata();
    dev.drive_info.softSATFlags.senseDataDescriptorFormat = true;
    const Reply reply = run({0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
    // CFh is 80h (valid) + 40h (error in the CDB) + 08h (bit pointer valid) + 7, followed by byte
    // pointer 0000h. Header and descriptor take 16 bytes; the 17th shows that nothing follows
    // them.
    EXPECT_EQ(Bytes(reply.sense.begin(), reply.sense.begin() + 17),
              (Bytes{0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0x08, 0x02, 0x06, 0, 0, 0xCF, 0x00, 0x00, 0x00, 0x00}));
    dev.drive_info.softSATFlags.senseDataDescriptorFormat = false;
    // Same device with the switch off again: the format is chosen for each command, not fixed when
    // the drive is opened.
    expect_Sense(run({0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0x05, 0x20, 0x00, field(0, 7));
}

TEST_F(SatFrame, ReturnedRegistersBecomeSense)
{
    struct Case
    {
        const char* name;
        uint8_t status;
        uint8_t error;
        uint8_t key;
        uint8_t asc;
        uint8_t ascq;
        uint8_t responseCode;
    };
    // Several rows set more than one bit to pin the precedence: 61h has the device fault bit 20h,
    // which beats error 40h, and error 84h is CRC (80h) plus abort (04h), reported as CRC.
    // Response code F0h is 70h with the valid bit, set just for the row that reports an LBA.
    const Case cases[] = {
        {"device fault wins over the error register", 0x61, 0x40, 0x04, 0x44, 0x00, 0x70},
        {"unrecovered, with the LBA", 0x51, 0x40, 0x03, 0x11, 0x00, 0xF0},
        {"ID not found", 0x51, 0x10, 0x05, 0x21, 0x00, 0x70},
        {"interface CRC", 0x51, 0x84, 0x0B, 0x47, 0x03, 0x70},
        {"abort", 0x51, 0x04, 0x0B, 0x00, 0x00, 0x70},
        {"no error", 0x50, 0x00, 0x00, 0x00, 0x00, 0x70},
    };
    tDevice& dev = open_Sata();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ataReturnTFRs registers{};
        registers.status = c.status;
        registers.error = c.error;
        // Four different bytes, so a swapped register shows up: LBA 12345678h must appear in that
        // order in sense bytes 3-6.
        registers.lbaLoExt = 0x12;
        registers.lbaHi = 0x34;
        registers.lbaMid = 0x56;
        registers.lbaLo = 0x78;
        // The EEh fill makes a byte the function leaves unwritten differ from an expected 00h.
        Bytes sense(SPC3_SENSE_LEN, 0xEE);
        set_Sense_Data_By_RTFRs(&dev, &registers, sense.data(), SPC3_SENSE_LEN);
        EXPECT_EQ(sense[0], c.responseCode);
        EXPECT_EQ(sense[2], c.key);
        EXPECT_EQ(sense[12], c.asc);
        EXPECT_EQ(sense[13], c.ascq);
        if (c.responseCode == 0xF0)
        {
            EXPECT_EQ(Bytes(sense.begin() + 3, sense.begin() + 7), Bytes({0x12, 0x34, 0x56, 0x78}));
        }
    }
}
} // namespace

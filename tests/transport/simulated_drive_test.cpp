// The simulated drives through the real issue paths: what comes back is the
// drive's data byte for byte, and every injected failure turns into the
// status the send paths give it.
#include "command_route.h"
#include "linux_command_issue.h"
#include "linux_device_open.h"

#include "directory_security.h"
#include "os_info.h"
#include "scratch_dir.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
using sim::Bytes;

class SimulatedDrive : public testing::Test
{
protected:
    SimulatedDrive() : host(make_Test_Scratch_Dir()) {}

    // A record opened without commands on the node.
    std::unique_ptr<tDevice> open_Only(const char* node)
    {
        auto device = sim::new_Device_Record(0, OPEN_HANDLE_ONLY);
        EXPECT_EQ(get_Lin_Device(node, device.get()), STATUS_SUCCESS);
        return device;
    }

    struct tAnswer
    {
        opStatus status;
        ScsiIoCtx ctx;
        Bytes data;
        Bytes sense;
    };

    tAnswer send(tDevice* device, Bytes cdb, eDataTransferDirection direction, uint32_t length, uint32_t timeout = 15)
    {
        tAnswer answer{};
        answer.data.assign(length, 0);
        answer.sense.assign(SPC3_SENSE_LEN, 0);
        ScsiIoCtx& ctx = answer.ctx;
        ctx.device = device;
        memcpy(ctx.cdb, cdb.data(), cdb.size());
        ctx.cdbLength = static_cast<uint8_t>(cdb.size());
        ctx.direction = direction;
        ctx.pdata = length != 0 ? answer.data.data() : nullptr;
        ctx.dataLength = length;
        ctx.psense = answer.sense.data();
        ctx.senseDataSize = SPC3_SENSE_LEN;
        ctx.timeout = timeout;
        answer.status = send_IO(&ctx);
        return answer;
    }

    // ATA PASS-THROUGH (16) with PIO data in (IDENTIFY DEVICE) or non-data with CK_COND.
    static Bytes identify_Cdb() { return {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0}; }
    static Bytes check_Power_Cdb() { return {0x85, 0x06, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0xE5, 0}; }

    sim::SimHost host;
};

TEST_F(SimulatedDrive, SataDriveAnswersThroughTheTranslator)
{
    sim::SimDrive& disk = host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    auto device = open_Only("/dev/sg0");

    const tAnswer inquiry = send(device.get(), {0x12, 0, 0, 0, 96, 0}, XFER_DATA_IN, 96);
    ASSERT_EQ(inquiry.status, STATUS_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&inquiry.data[8]), 28), "ATA     ZQ4000VN006-3CW1SC60");

    const tAnswer identify = send(device.get(), identify_Cdb(), XFER_DATA_IN, 512);
    ASSERT_EQ(identify.status, STATUS_SUCCESS);
    EXPECT_EQ(identify.ctx.returnStatus.format, 0xFF);   // PIO in without CK_COND: no sense
    EXPECT_EQ(identify.data, disk.spec.identify);
    // The model stands in words 27-46 with the first character of each pair in the high byte.
    EXPECT_EQ(identify.data[54], 'Q');
    EXPECT_EQ(identify.data[55], 'Z');
    ASSERT_EQ(disk.log.size(), 3U);   // INQUIRY, the SAT CDB, the ATA command inside it
    EXPECT_EQ(disk.log.back().protocol, sim::Protocol::Ata);
    EXPECT_EQ(disk.log.back().opcode, 0xEC);
}

TEST_F(SimulatedDrive, CheckConditionReturnsRegistersInBothSenseFormats)
{
    sim::SimDriveSpec fixed = sim::sata_Drive("ZQ500VN001-2ZH1", "ZB2", "SC01");
    fixed.descriptorSense = false;
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60"));
    host.add_Drive(fixed);

    auto descriptorDevice = open_Only("/dev/sg0");
    const tAnswer descriptor = send(descriptorDevice.get(), check_Power_Cdb(), XFER_NO_DATA, 0);
    ASSERT_EQ(descriptor.status, STATUS_SUCCESS);
    EXPECT_EQ(descriptor.ctx.returnStatus.format, 0x72);
    EXPECT_EQ(descriptor.ctx.returnStatus.senseKey, 0x01);
    EXPECT_EQ(descriptor.ctx.returnStatus.asc, 0x00);
    EXPECT_EQ(descriptor.ctx.returnStatus.ascq, 0x1D);
    const Bytes statusReturn(descriptor.sense.begin() + 8, descriptor.sense.begin() + 22);
    EXPECT_EQ(statusReturn, (Bytes{0x09, 0x0C, 0x00, 0x00, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xA0, 0x50}));

    auto fixedDevice = open_Only("/dev/sg1");
    const tAnswer fixedAnswer = send(fixedDevice.get(), check_Power_Cdb(), XFER_NO_DATA, 0);
    ASSERT_EQ(fixedAnswer.status, STATUS_SUCCESS);
    EXPECT_EQ(fixedAnswer.sense[0], 0xF0);   // fixed, VALID
    EXPECT_EQ(fixedAnswer.sense[3], 0x00);   // error
    EXPECT_EQ(fixedAnswer.sense[4], 0x50);   // status
    EXPECT_EQ(fixedAnswer.sense[5], 0xA0);   // device
    EXPECT_EQ(fixedAnswer.sense[6], 0xFF);   // count
    EXPECT_EQ(fixedAnswer.sense[12], 0x00);
    EXPECT_EQ(fixedAnswer.sense[13], 0x1D);
}

TEST_F(SimulatedDrive, AtaErrorsComeBackAsAbortedCommandWithRegisters)
{
    sim::SimDrive& disk = host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60"));
    disk.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xEC));
    auto device = open_Only("/dev/sg0");
    const tAnswer identify = send(device.get(), identify_Cdb(), XFER_DATA_IN, 512);
    ASSERT_EQ(identify.status, STATUS_SUCCESS);   // the sense decides, above send_IO
    EXPECT_EQ(identify.ctx.returnStatus.senseKey, 0x0B);
    EXPECT_EQ(identify.sense[8 + 3], 0x04);    // error
    EXPECT_EQ(identify.sense[8 + 13], 0x51);   // status
    EXPECT_EQ(identify.data, Bytes(512, 0));

    // An unknown ATA command is aborted by the drive.
    Bytes unknown = check_Power_Cdb();
    unknown[14] = 0xFA;
    const tAnswer aborted = send(device.get(), unknown, XFER_NO_DATA, 0);
    EXPECT_EQ(aborted.sense[8 + 13], 0x51);
}

// The LBA an ATA error names comes back where the command's form puts it:
// all 48 bits in the LBA registers for an extended command; for a 28-bit
// command bits 23-0 there and bits 27-24 in the device register's low nibble.
TEST_F(SimulatedDrive, ErrorLbaInTheRegistersOfTheCommandsForm)
{
    sim::SimDrive& disk = host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60"));
    disk.add_Fault(sim::ata_Error_Fault(0x51, 0x40).on_Ata(0x40).naming(0x0ABCDEF1));
    disk.add_Fault(sim::ata_Error_Fault(0x51, 0x40).on_Ata(0x42).naming(UINT64_C(0x123456789A)));
    auto device = open_Only("/dev/sg0");
    // ATA PASS-THROUGH (16), non-data, CK_COND: READ VERIFY SECTORS of one
    // block at LBA 0 (device E0h), then READ VERIFY SECTORS EXT (EXTEND, device 40h).
    const Bytes verify28 = {0x85, 0x06, 0x20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xE0, 0x40, 0};
    const Bytes verify48 = {0x85, 0x07, 0x20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x40, 0x42, 0};
    const tAnswer short28 = send(device.get(), verify28, XFER_NO_DATA, 0);
    // Descriptor 09h: EXTEND, error, count (ext, low), LBA low/mid/high (ext, low each), device, status.
    EXPECT_EQ(Bytes(short28.sense.begin() + 8, short28.sense.begin() + 22),
              (Bytes{0x09, 0x0C, 0x00, 0x40, 0, 1, 0, 0xF1, 0, 0xDE, 0, 0xBC, 0xEA, 0x51}));
    const tAnswer long48 = send(device.get(), verify48, XFER_NO_DATA, 0);
    EXPECT_EQ(Bytes(long48.sense.begin() + 8, long48.sense.begin() + 22),
              (Bytes{0x09, 0x0C, 0x01, 0x40, 0, 1, 0x34, 0x9A, 0x12, 0x78, 0x00, 0x56, 0x40, 0x51}));
}

TEST_F(SimulatedDrive, InjectedFailuresMapToStatuses)
{
    struct Case
    {
        const char* name;
        sim::FaultRule rule;
        opStatus status;
        uint8_t senseKey;
        int recordedError;
    };
    const Case cases[] = {
        {"not ready", sim::sense_Fault(0x02, 0x04, 0x01), STATUS_SUCCESS, 0x02, 0},
        {"medium error", sim::sense_Fault(0x03, 0x11, 0x00), STATUS_SUCCESS, 0x03, 0},
        {"hardware error", sim::sense_Fault(0x04, 0x44, 0x00), STATUS_SUCCESS, 0x04, 0},
        {"illegal request", sim::sense_Fault(0x05, 0x24, 0x00), STATUS_SUCCESS, 0x05, 0},
        {"unit attention", sim::sense_Fault(0x06, 0x29, 0x00), STATUS_SUCCESS, 0x06, 0},
        {"data protect", sim::sense_Fault(0x07, 0x27, 0x00), STATUS_SUCCESS, 0x07, 0},
        {"aborted command", sim::sense_Fault(0x0B, 0x47, 0x03), STATUS_SUCCESS, 0x0B, 0},
        {"timeout", sim::timeout_Fault(), STATUS_OS_PASSTHROUGH_FAILURE, 0, 0},
        {"ioctl refused", sim::ioctl_Error_Fault(EIO), STATUS_OS_PASSTHROUGH_FAILURE, 0, EIO},
        {"adapter error", sim::transport_Fault(0x07, 0x00), STATUS_OS_PASSTHROUGH_FAILURE, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sim::SimHost& simHost = host;
        sim::SimDrive& drive = simHost.drives().empty()
                                   ? simHost.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SAS01", "K001"))
                                   : *simHost.drives().front();
        drive.faults.clear();
        drive.add_Fault(sim::FaultRule(c.rule).on_Scsi(0x12).times(1));
        auto device = open_Only("/dev/sg0");
        const uint64_t before = host.nowNs;
        const tAnswer answer = send(device.get(), {0x12, 0, 0, 0, 96, 0}, XFER_DATA_IN, 96, 7);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.ctx.returnStatus.senseKey, c.senseKey);
        EXPECT_EQ(device->os_info.lastRecordedError, c.recordedError);
        if (c.rule.action == sim::FaultRule::Action::Timeout)
        {
            // The command ran out its 7 seconds and more.
            EXPECT_GT(device->drive_info.lastCommandTimeNanoSeconds, UINT64_C(7000000000));
            EXPECT_GT(host.nowNs - before, UINT64_C(7000000000));
        }
        // The rule fired once: the next INQUIRY is answered.
        EXPECT_EQ(send(device.get(), {0x12, 0, 0, 0, 96, 0}, XFER_DATA_IN, 96).ctx.returnStatus.format, 0xFF);
    }
}

TEST_F(SimulatedDrive, ShortTransferAndFaultCounting)
{
    sim::SimDrive& disk = host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1", "SC60"));
    disk.add_Fault(sim::short_Transfer_Fault(100).on_Ata(0xEC).after(1).times(1));
    auto device = open_Only("/dev/sg0");
    EXPECT_EQ(send(device.get(), identify_Cdb(), XFER_DATA_IN, 512).data, disk.spec.identify);
    const tAnswer shortOne = send(device.get(), identify_Cdb(), XFER_DATA_IN, 512);
    EXPECT_EQ(shortOne.status, STATUS_SUCCESS);   // the SCSI layer only reports how much moved
    EXPECT_EQ(shortOne.ctx.residual, 412u);
    EXPECT_EQ(device->drive_info.lastCommandResidual, 412u);
    EXPECT_TRUE(std::equal(shortOne.data.begin(), shortOne.data.begin() + 100, disk.spec.identify.begin()));
    EXPECT_EQ(Bytes(shortOne.data.begin() + 100, shortOne.data.end()), Bytes(412, 0));
    EXPECT_EQ(send(device.get(), identify_Cdb(), XFER_DATA_IN, 512).data, disk.spec.identify);
}

// A SCSI drive takes a range only when it starts on the medium and ends on
// it: the last LBA is the last block, an LBA so large that adding the count
// wraps past zero is out of range, and WRITE SAME to the end of the medium
// (count 0) must start on it.
TEST_F(SimulatedDrive, ScsiRangesEndOnTheMedium)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    spec.writeSame = true;
    const uint64_t last = spec.maxLba;
    sim::SimDrive& disk = host.add_Drive(spec);
    auto device = open_Only("/dev/sg0");
    const auto read16 = [](uint64_t lba, uint32_t count) {
        Bytes cdb(16, 0);
        cdb[0] = 0x88;
        for (int i = 0; i < 8; ++i)
        {
            cdb[2 + i] = static_cast<uint8_t>(lba >> (56 - 8 * i));
        }
        for (int i = 0; i < 4; ++i)
        {
            cdb[10 + i] = static_cast<uint8_t>(count >> (24 - 8 * i));
        }
        return cdb;
    };
    struct Case
    {
        uint64_t lba;
        uint32_t count;
        bool inRange;
    };
    const Case reads[] = {{last, 1, true}, {last, 2, false}, {last + 1, 1, false}, {UINT64_MAX, 1, false}};
    for (const Case& c : reads)
    {
        SCOPED_TRACE(testing::Message() << "READ (16) of " << c.count << " at " << std::hex << c.lba);
        const tAnswer answer = send(device.get(), read16(c.lba, c.count), XFER_DATA_IN, c.count * 512);
        EXPECT_EQ(answer.ctx.returnStatus.senseKey == 0x05 && answer.ctx.returnStatus.asc == 0x21, !c.inRange);
    }
    const Case writeSames[] = {{last, 0, true}, {last + 1, 0, false}, {UINT64_MAX, 0, false}, {UINT64_MAX, 2, false}};
    for (const Case& c : writeSames)
    {
        SCOPED_TRACE(testing::Message() << "WRITE SAME (16) of " << c.count << " at " << std::hex << c.lba);
        Bytes cdb = read16(c.lba, c.count);
        cdb[0] = 0x93;
        disk.scsiWriteSames.clear();
        const tAnswer answer = send(device.get(), cdb, XFER_DATA_OUT, 512);   // one zeroed block
        EXPECT_EQ(answer.ctx.returnStatus.senseKey == 0x05 && answer.ctx.returnStatus.asc == 0x21, !c.inRange);
        EXPECT_EQ(disk.scsiWriteSames.size(), c.inRange ? 1U : 0U);
    }
}

// A USB bridge that shows other block sizes than its drive counts its own
// (face) blocks in every block command: the drive's LBAs are the face's
// converted, the data must be count x face bytes, a face range that covers
// no whole drive block is refused, a medium error names the face LBA, and
// the drive's record of writes stays in its own LBAs. Both ways: 4096-byte
// face blocks over a 512e drive (8 drive blocks each), 512-byte face blocks
// over a 4Kn drive (8 face blocks per drive block).
TEST_F(SimulatedDrive, TranslatingBridgeCountsItsFaceBlocks)
{
    enum class eAnswer
    {
        Good,
        InvalidField,   // ILLEGAL REQUEST, INVALID FIELD IN CDB
        OutOfRange,     // ILLEGAL REQUEST, LBA OUT OF RANGE
        MediumError,    // MEDIUM ERROR, UNRECOVERED READ ERROR, INFORMATION the face LBA
    };
    struct tCase
    {
        const char* name;
        Bytes cdb;
        eDataTransferDirection direction;
        uint32_t length;
        eAnswer answer;
        std::vector<std::pair<uint64_t, uint32_t>> writes;   // the drive's record, its own LBAs
        uint64_t information = 0;                            // the face LBA a medium error names
    };
    const auto cdb_Of = [](uint8_t opcode, uint64_t lba, uint32_t count) {
        const bool sixteen = opcode >= 0x88 && opcode <= 0x93;
        const bool twelve = opcode >= 0xA0 && opcode <= 0xBF;
        Bytes cdb(sixteen ? 16 : twelve ? 12 : 10, 0);
        cdb[0] = opcode;
        const size_t lbaBytes = sixteen ? 8 : 4;
        const size_t countAt = sixteen ? 10 : twelve ? 6 : 7;
        const size_t countBytes = sixteen || twelve ? 4 : 2;
        for (size_t i = 0; i < lbaBytes; ++i)
        {
            cdb[2 + i] = static_cast<uint8_t>(lba >> (8 * (lbaBytes - 1 - i)));
        }
        for (size_t i = 0; i < countBytes; ++i)
        {
            cdb[countAt + i] = static_cast<uint8_t>(count >> (8 * (countBytes - 1 - i)));
        }
        return cdb;
    };
    // VERIFY with BYTCHK (CDB byte 1 bits 2-1): 01b compares the count's
    // blocks sent, 11b one block sent against each; neither writes.
    const auto byte_Check = [](Bytes cdb, uint8_t byteCheck) {
        cdb[1] = static_cast<uint8_t>(byteCheck << 1);
        return cdb;
    };
    struct tBridge
    {
        const char* name;
        uint64_t driveLast;
        uint32_t driveBlock;
        uint32_t drivePhysical;
        uint64_t faceLast;
        uint32_t faceBlock;
        uint64_t unreadable;   // a drive LBA that reads bad
        std::vector<tCase> cases;
    };
    // 8 TB 512e (last LBA 15628053167) as 4096-byte blocks: face last LBA
    // 15628053168 / 8 - 1 = 1953506645. Face LBA 2000 is drive LBAs 16000-16007.
    // 1 TB 4Kn (last LBA 244190645) as 512-byte blocks: face last LBA
    // 244190646 x 8 - 1 = 1953525167. Face LBAs 16000-16007 are drive LBA 2000.
    // The INFORMATION field: fixed sense with VALID (bytes 3-6), or the
    // descriptor sense's information descriptor (type 00h, VALID).
    const auto information_Of = [](const Bytes& sense) -> std::optional<uint64_t> {
        uint64_t value = 0;
        if (sense[0] == 0xF0)
        {
            for (size_t i = 3; i < 7; ++i)
            {
                value = value << 8 | sense[i];
            }
            return value;
        }
        if (sense[0] == 0x72 && sense[7] >= 12 && sense[8] == 0x00 && sense[9] == 0x0A && (sense[10] & 0x80) != 0)
        {
            for (size_t i = 12; i < 20; ++i)
            {
                value = value << 8 | sense[i];
            }
            return value;
        }
        return std::nullopt;
    };
    const std::vector<tBridge> bridges = {
        {"4096-byte face over a 512e drive", 15628053167, 512, 4096, 1953506645, 4096, 16011,
         {
             {"WRITE (10) of 1 at 2000", cdb_Of(0x2A, 2000, 1), XFER_DATA_OUT, 4096, eAnswer::Good, {{16000, 8}}},
             {"WRITE (16) of 8 at 2000", cdb_Of(0x8A, 2000, 8), XFER_DATA_OUT, 32768, eAnswer::Good, {{16000, 64}}},
             {"WRITE (12) of 2 at 1953506644", cdb_Of(0xAA, 1953506644, 2), XFER_DATA_OUT, 8192, eAnswer::Good,
              {{15628053152, 16}}},
             {"WRITE (10) of 8 with 8 x 512 bytes", cdb_Of(0x2A, 2000, 8), XFER_DATA_OUT, 4096, eAnswer::InvalidField,
              {}},
             {"WRITE (10) of 1 with 4097 bytes", cdb_Of(0x2A, 2000, 1), XFER_DATA_OUT, 4097, eAnswer::InvalidField, {}},
             {"READ (10) of 8 with 8 x 512 bytes", cdb_Of(0x28, 2000, 8), XFER_DATA_IN, 4096, eAnswer::InvalidField,
              {}},
             {"READ (16) of 1 at the face's last LBA", cdb_Of(0x88, 1953506645, 1), XFER_DATA_IN, 4096,
              eAnswer::Good, {}},
             {"READ (16) of 1 past the face's last LBA", cdb_Of(0x88, 1953506646, 1), XFER_DATA_IN, 4096,
              eAnswer::OutOfRange, {}},
             {"READ (12) over the bad drive LBA", cdb_Of(0xA8, 2000, 2), XFER_DATA_IN, 8192, eAnswer::MediumError,
              {}, 2001},
             {"VERIFY (10) over the bad drive LBA", cdb_Of(0x2F, 1999, 3), XFER_NO_DATA, 0, eAnswer::MediumError, {},
              2001},
             {"VERIFY (12) beside the bad drive LBA", cdb_Of(0xAF, 2000, 1), XFER_NO_DATA, 0, eAnswer::Good, {}},
             {"VERIFY (16) of 2 comparing 2 face blocks", byte_Check(cdb_Of(0x8F, 2003, 2), 1), XFER_DATA_OUT, 8192,
              eAnswer::Good, {}},
             {"VERIFY (10) of 2 comparing 2 drive blocks", byte_Check(cdb_Of(0x2F, 2000, 2), 1), XFER_DATA_OUT, 1024,
              eAnswer::InvalidField, {}},
             {"VERIFY (10) of 8 against one face block", byte_Check(cdb_Of(0x2F, 2002, 8), 3), XFER_DATA_OUT, 4096,
              eAnswer::Good, {}},
             {"VERIFY (16) of 2 ending past the face", cdb_Of(0x8F, 1953506645, 2), XFER_NO_DATA, 0,
              eAnswer::OutOfRange, {}},
             {"WRITE SAME (16) of 2 at 2000, one face block", cdb_Of(0x93, 2000, 2), XFER_DATA_OUT, 4096,
              eAnswer::Good, {}},
             {"WRITE SAME (10) with a drive block", cdb_Of(0x41, 2000, 2), XFER_DATA_OUT, 512, eAnswer::InvalidField,
              {}},
             {"SYNCHRONIZE CACHE (10) of the whole face", cdb_Of(0x35, 0, 0), XFER_NO_DATA, 0, eAnswer::Good, {}},
             {"SYNCHRONIZE CACHE (16) past the face", cdb_Of(0x91, 1953506646, 0), XFER_NO_DATA, 0,
              eAnswer::OutOfRange, {}},
         }},
        {"512-byte face over a 4Kn drive", 244190645, 4096, 4096, 1953525167, 512, 2001,
         {
             {"WRITE (10) of 8 at 16000", cdb_Of(0x2A, 16000, 8), XFER_DATA_OUT, 4096, eAnswer::Good, {{2000, 1}}},
             {"WRITE (16) of 16 at the face's last drive blocks", cdb_Of(0x8A, 1953525152, 16), XFER_DATA_OUT, 8192,
              eAnswer::Good, {{244190644, 2}}},
             {"WRITE (10) of 8 at 16001: half of two drive blocks", cdb_Of(0x2A, 16001, 8), XFER_DATA_OUT, 4096,
              eAnswer::InvalidField, {}},
             {"WRITE (10) of 7 at 16000: part of a drive block", cdb_Of(0x2A, 16000, 7), XFER_DATA_OUT, 3584,
              eAnswer::InvalidField, {}},
             {"WRITE (12) of 1 with a drive block", cdb_Of(0xAA, 16000, 1), XFER_DATA_OUT, 4096,
              eAnswer::InvalidField, {}},
             {"READ (16) of 8 with 8 x 4096 bytes", cdb_Of(0x88, 16000, 8), XFER_DATA_IN, 32768,
              eAnswer::InvalidField, {}},
             {"READ (10) of 8 at the face's last drive block", cdb_Of(0x28, 1953525160, 8), XFER_DATA_IN, 4096,
              eAnswer::Good, {}},
             {"READ (16) of 8 past the face's last LBA", cdb_Of(0x88, 1953525168, 8), XFER_DATA_IN, 4096,
              eAnswer::OutOfRange, {}},
             {"VERIFY (16) over the bad drive LBA", cdb_Of(0x8F, 16000, 16), XFER_NO_DATA, 0, eAnswer::MediumError,
              {}, 16008},
             {"VERIFY (12) of 4: part of a drive block", cdb_Of(0xAF, 16008, 4), XFER_NO_DATA, 0,
              eAnswer::InvalidField, {}},
             {"VERIFY (10) beside the bad drive LBA", cdb_Of(0x2F, 16000, 8), XFER_NO_DATA, 0, eAnswer::Good, {}},
             {"VERIFY (12) of 8 comparing 8 face blocks", byte_Check(cdb_Of(0xAF, 16000, 8), 1), XFER_DATA_OUT, 4096,
              eAnswer::Good, {}},
             {"VERIFY (16) of 8 against one drive block", byte_Check(cdb_Of(0x8F, 16000, 8), 3), XFER_DATA_OUT, 4096,
              eAnswer::InvalidField, {}},
             {"WRITE SAME (16) of 8 at 16000, one face block", cdb_Of(0x93, 16000, 8), XFER_DATA_OUT, 512,
              eAnswer::Good, {}},
             {"WRITE SAME (16) of 8 at 16004", cdb_Of(0x93, 16004, 8), XFER_DATA_OUT, 512, eAnswer::InvalidField, {}},
             {"SYNCHRONIZE CACHE (16) from 16003 to the end", cdb_Of(0x91, 16003, 0), XFER_NO_DATA, 0,
              eAnswer::InvalidField, {}},
             {"SYNCHRONIZE CACHE (10) of 8 at 16000", cdb_Of(0x35, 16000, 8), XFER_NO_DATA, 0, eAnswer::Good, {}},
         }},
    };
    for (size_t index = 0; index < bridges.size(); ++index)
    {
        const tBridge& b = bridges[index];
        sim::SimDriveSpec spec = sim::usb_Sata_Drive("ZQ8000VN004-3CP101", "ZA1FACE01", "SC60", 0x152D, 0x0578);
        spec.maxLba = b.driveLast;
        spec.logicalBlockSize = b.driveBlock;
        spec.physicalBlockSize = b.drivePhysical;
        spec.writeSame = true;
        spec.bridgeCapacity = sim::SimDriveSpec::BridgeCapacity{b.faceLast, b.faceBlock, b.faceBlock};
        sim::SimDrive& disk = host.add_Drive(spec);
        auto device = open_Only(("/dev/sg" + std::to_string(index)).c_str());
        for (const tCase& c : b.cases)
        {
            SCOPED_TRACE(std::string(b.name) + ": " + c.name);
            disk.writes.clear();
            disk.scsiWriteSames.clear();
            disk.unreadableLbas = {b.unreadable};
            const tAnswer answer = send(device.get(), c.cdb, c.direction, c.length);
            const auto& sense = answer.ctx.returnStatus;
            switch (c.answer)
            {
            case eAnswer::Good:
                EXPECT_EQ(answer.sense[0], 0x00) << "sense key " << int{sense.senseKey};
                break;
            case eAnswer::InvalidField:
                EXPECT_EQ(std::make_pair(sense.senseKey, sense.asc), std::make_pair(uint8_t{0x05}, uint8_t{0x24}));
                break;
            case eAnswer::OutOfRange:
                EXPECT_EQ(std::make_pair(sense.senseKey, sense.asc), std::make_pair(uint8_t{0x05}, uint8_t{0x21}));
                break;
            case eAnswer::MediumError:
                EXPECT_EQ(std::make_pair(sense.senseKey, sense.asc), std::make_pair(uint8_t{0x03}, uint8_t{0x11}));
                EXPECT_EQ(information_Of(answer.sense), c.information);
                break;
            }
            std::vector<std::pair<uint64_t, uint32_t>> writes;
            for (const auto& write : disk.writes)
            {
                writes.emplace_back(write.lba, write.blocks);
            }
            EXPECT_EQ(writes, c.writes);
            const bool writeSame = c.cdb[0] == 0x41 || c.cdb[0] == 0x93;
            EXPECT_EQ(disk.scsiWriteSames.size(), writeSame && c.answer == eAnswer::Good ? 1U : 0U);
            if (writeSame && c.answer == eAnswer::Good)
            {
                // In the drive's blocks: face 2000 x 2 is drive 16000 x 16; face 16000 x 8 is drive 2000 x 1.
                const uint64_t perFace = b.faceBlock / b.driveBlock;
                const uint64_t lba = perFace != 0 ? 2000 * perFace : 2000;
                const uint64_t count = perFace != 0 ? 2 * perFace : 1;
                EXPECT_EQ(std::make_pair(disk.scsiWriteSames[0].lba, disk.scsiWriteSames[0].count),
                          std::make_pair(lba, count));
            }
        }
        // The mode data's block descriptor counts the face's blocks too:
        // MODE SENSE (10), LLBAA, page 00h: the number of blocks at bytes
        // 8-15, the block length at bytes 20-23.
        SCOPED_TRACE(std::string(b.name) + ": the long-LBA block descriptor");
        const tAnswer mode = send(device.get(), {0x5A, 0x10, 0x00, 0, 0, 0, 0, 0, 24, 0}, XFER_DATA_IN, 24);
        ASSERT_EQ(mode.status, STATUS_SUCCESS);
        ASSERT_EQ(mode.data[7], 16) << "block descriptor length";
        uint64_t count = 0;
        for (size_t i = 8; i < 16; ++i)
        {
            count = count << 8 | mode.data[i];
        }
        const uint32_t length = uint32_t{mode.data[20]} << 24 | uint32_t{mode.data[21]} << 16 |
                                uint32_t{mode.data[22]} << 8 | mode.data[23];
        EXPECT_EQ(std::make_pair(count, length), std::make_pair(b.faceLast + 1, b.faceBlock));
    }
}

TEST_F(SimulatedDrive, UnknownOpcodeAndSasDriveWithoutPassThrough)
{
    host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001"));
    auto device = open_Only("/dev/sg0");
    for (const Bytes& cdb : {Bytes{0xC7, 0, 0, 0, 0, 0}, identify_Cdb()})
    {
        const tAnswer answer = send(device.get(), cdb, XFER_NO_DATA, 0);
        EXPECT_EQ(answer.status, STATUS_SUCCESS);
        EXPECT_EQ(answer.ctx.returnStatus.format, 0x70);
        EXPECT_EQ(answer.ctx.returnStatus.senseKey, 0x05);
        EXPECT_EQ(answer.ctx.returnStatus.asc, 0x20);
    }
}

TEST_F(SimulatedDrive, NVMeDriveAnswersAdminAndIoCommands)
{
    sim::SimDrive& drive = host.add_Drive(sim::nvme_Drive("QEMU NVMe Ctrl", "NVTEST0001", "1.0"));
    drive.add_Fault(sim::nvme_Status_Fault(1, 0x09, true).on_Nvme_Admin(0x02, 0xC0));
    auto device = open_Only("/dev/nvme0n1");
    ASSERT_EQ(device->drive_info.interfaceType, NVME_INTERFACE);
    alignas(8) uint8_t data[4096] = {};

    nvmeCmdCtx identify{};
    identify.device = device.get();
    identify.commandType = NVM_ADMIN_CMD;
    identify.cmd.adminCmd.opcode = 0x06;
    identify.cmd.adminCmd.cdw10 = 1;
    identify.cmd.adminCmd.addr = reinterpret_cast<uintptr_t>(data);
    identify.ptrData = data;
    identify.dataSize = sizeof(data);
    ASSERT_EQ(send_NVMe_IO(&identify), STATUS_SUCCESS);
    EXPECT_EQ(Bytes(data, data + 4096), drive.spec.nvmeIdentifyController);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[4]), 10), "NVTEST0001");

    nvmeCmdCtx vendorLog = identify;
    vendorLog.cmd.adminCmd.opcode = 0x02;
    vendorLog.cmd.adminCmd.cdw10 = 0x007F00C0;
    vendorLog.commandCompletionData = {};
    EXPECT_EQ(send_NVMe_IO(&vendorLog), STATUS_COMMAND_FAILURE);
    EXPECT_EQ(vendorLog.commandCompletionData.dw3, (0x4000U | 0x100U | 0x09U) << 17);

    device->drive_info.deviceBlockSize = 512;
    nvmeCmdCtx read{};
    read.device = device.get();
    read.commandType = NVM_CMD;
    read.cmd.nvmCmd.opcode = 0x02;
    read.cmd.nvmCmd.cdw12 = 7;
    read.ptrData = data;
    read.dataSize = sizeof(data);
    EXPECT_EQ(send_NVMe_IO(&read), STATUS_SUCCESS);
    EXPECT_EQ(drive.log.back().protocol, sim::Protocol::NvmeIo);
}
} // namespace

// Whoever runs the tests, the simulated host gives the programs root's
// rights as a run through sudo by that user would: the privilege test
// passes and the user's own folders count for the secure-path rule. Root
// keeps the real services.
TEST_F(SimulatedDrive, TheHostGivesRootsRightsAsSudoWould)
{
    const bool realRoot = geteuid() == 0;
    EXPECT_EQ(host.simulates_Root(), !realRoot);
    EXPECT_TRUE(is_Running_As_Root());
    EXPECT_EQ(host_Services().getEuid(), 0U);
    if (!realRoot)
    {
        EXPECT_EQ(host_Services().getUid(), 0U);
        ASSERT_NE(host_Services().getEnv("SUDO_UID"), nullptr);
        EXPECT_EQ(std::string(host_Services().getEnv("SUDO_UID")), std::to_string(getuid()));
    }
    char* message = nullptr;
    EXPECT_TRUE(os_Is_Directory_Secure(host.root().c_str(), &message)) << (message != nullptr ? message : "");
    std::free(message);

    // A run without elevated privileges keeps the user's own.
    host.use_Real_Privileges();
    EXPECT_FALSE(host.simulates_Root());
    EXPECT_EQ(is_Running_As_Root(), realRoot);
    EXPECT_EQ(host_Services().getEuid(), geteuid());
}

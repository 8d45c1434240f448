// The services drive information calls, against simulated drives: the SMART
// health checks, the self-test logs, the firmware download modes and the
// native capacity.
#include "dst_operations.h"
#include "firmware_download.h"
#include "informational_exceptions.h"
#include "set_max_lba.h"
#include "smart_operations.h"

#include "ata_log_addresses.h"
#include "scratch_dir.h"
#include "scsi_cmds.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Runs the drive information calls against simulated drives and checks their status, the records
// they fill and, where it matters, the commands they sent. A test describes a drive with a
// SimDriveSpec, opens it through the bench and calls the operation on the tDevice it gets back.
// There are two places to change an answer: the identify data held in the opened tDevice, which
// steers what a call decides to send, and the spec or faults of the simulated drive, which steer
// what comes back. The drive's log ties the two together, showing whether a call was stopped
// before it sent a command.
class Services : public testing::Test, public sim::DeviceBench
{
protected:
    Services() : sim::DeviceBench(make_Test_Scratch_Dir()) {}

    using sim::DeviceBench::open;
    // Serves tests that need a single drive, at the first node. Tests that open several pass each
    // handle themselves. Without the using-declaration above, this overload would hide the ones of
    // the base.
    tDevice& open(sim::SimDriveSpec spec) { return open(std::move(spec), "/dev/sg0"); }

    // Compares the protocol as well as the opcode, because the same opcode byte means different
    // commands in ATA and SCSI. It counts over the whole log, so a caller interested in one call
    // clears the log first.
    size_t count_Of(sim::Protocol protocol, uint8_t opcode) const
    {
        return static_cast<size_t>(std::count_if(drive->log.begin(), drive->log.end(), [&](const sim::CommandRecord& r) {
            return r.protocol == protocol && r.opcode == opcode;
        }));
    }
};

} // namespace

TEST_F(Services, AtaSmartCheckJudgesEveryAttributeAgainstItsThreshold)
{
    struct attributeRow
    {
        uint8_t id;
        uint16_t flags;   // bit 0: pre-fail
        uint8_t value;
        uint8_t worst;
        uint8_t threshold;
    };
    struct checkCase
    {
        const char* what;
        std::vector<attributeRow> rows;
        opStatus status;
        // The exact text expected in the trip record, empty when nothing trips.
        std::string reason;
    };
    const std::vector<checkCase> cases {
        {"all above their thresholds", {{5, 0x33, 100, 100, 10}, {194, 0x22, 36, 30, 0}}, STATUS_SUCCESS, ""},
        {"pre-fail at its threshold", {{5, 0x33, 100, 100, 10}, {1, 0x0F, 6, 6, 6}}, STATUS_FAILURE,
         "Read Error Rate [1] tripped! Worst Ever Value 6 below Threshold 6"},
        // The drive reports its threshold exceeded: an advisory attribute
        // fills the record but does not turn that into a warning.
        {"advisory at its threshold", {{190, 0x22, 40, 40, 45}}, STATUS_FAILURE,
         "Airflow Temperature [190] is warning! Worst Ever Value 40 below Threshold 45"},
        {"worst below, current above", {{3, 0x27, 90, 5, 20}}, STATUS_FAILURE,
         "Spin Up Time [3] tripped! Worst Ever Value 5 below Threshold 20"},
        {"test trip threshold", {{7, 0x0F, 100, 100, 0xFF}}, STATUS_FAILURE, "Seek Error Rate [7] set to test trip!"},
        {"current value at the threshold, no name", {{251, 0x01, 20, 90, 20}}, STATUS_FAILURE,
         "Attribute 251 tripped! Current Value 20 below Threshold 20"},
        // Threshold 0 always passes, FEh is not a threshold; 0, 254 and 255 are no values.
        {"no threshold", {{9, 0x33, 1, 1, 0}, {10, 0x33, 1, 1, 0xFE}}, STATUS_SUCCESS, ""},
        {"values outside 1-253", {{12, 0x33, 0, 254, 50}}, STATUS_SUCCESS, ""},
    };
    for (const checkCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        // Zeroed sectors replace the fixture's own attributes, so only the rows of the case can
        // decide the verdict.
        spec.smartData.assign(512, 0);
        spec.smartThresholds.assign(512, 0);
        for (size_t row = 0; row < c.rows.size(); ++row)
        {
            const attributeRow& a = c.rows[row];
            // Attribute entries are 12 bytes long and start at byte 2, in the data and in the
            // thresholds alike. Row 1 therefore starts at 14: its id there, flags in 15-16, value
            // at 17 and worst at 18, with its threshold at byte 15 of the other sector.
            const size_t at = 2 + row * 12;
            spec.smartData[at] = a.id;
            sim::put_Le_Bytes(spec.smartData, at + 1, a.flags, 2);
            spec.smartData[at + 3] = a.value;
            spec.smartData[at + 4] = a.worst;
            spec.smartThresholds[at] = a.id;
            spec.smartThresholds[at + 1] = a.threshold;
        }
        // The handle comes from the position of the case, so c must stay a reference into the
        // vector; a copy would make the subtraction meaningless.
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(&c - cases.data()));
        smartTripInfo trip{};
        EXPECT_EQ(ata_SMART_Check(&dev, &trip), c.status);
        // Building the string from the stored length checks that length together with the text.
        EXPECT_EQ(std::string(trip.reasonString, trip.reasonStringLength), c.reason);
        // Without a trip record the same verdict.
        EXPECT_EQ(ata_SMART_Check(&dev, nullptr), c.status);
    }
}

TEST_F(Services, AtaSmartCheckGatesAndFallsBack)
{
    tDevice& dev = open(sim::nas_Sata_Hdd());
    // SMART off in IDENTIFY word 85: not usable, nothing sent.
    dev.drive_info.IdentifyData.ata.rawData[85 * 2] &= static_cast<uint8_t>(~0x01);
    // The bit was cleared only in this tDevice's copy of the identify data, so opening the drive
    // again below brings SMART back.
    EXPECT_EQ(ata_SMART_Check(&dev, nullptr), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->log.empty());
    // RETURN STATUS and the attributes unreadable: the SCT status decides (C24Fh: good).
    tDevice& again = open("/dev/sg0");
    // B0h is the ATA SMART command, and 51h with error 04h reports it aborted. The fault has no
    // limit on its uses, so it also covers the two later checks, which change only the SCT status.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0));
    EXPECT_EQ(ata_SMART_Check(&again, nullptr), STATUS_SUCCESS);
    // An SCT status saying "exceeded".
    drive->spec.ataLogs[0xE0][214] = 0xF4;
    // The two bytes are stored low byte first: F4h, 2Ch reads as 2CF4h.
    drive->spec.ataLogs[0xE0][215] = 0x2C;
    EXPECT_EQ(ata_SMART_Check(&again, nullptr), STATUS_FAILURE);
    // Neither signature: undetermined.
    drive->spec.ataLogs[0xE0][214] = 0x12;
    // Only the low byte was changed, so the value is now 2C12h, which matches neither C24Fh nor
    // 2CF4h.
    EXPECT_EQ(ata_SMART_Check(&again, nullptr), STATUS_UNKNOWN);
}

TEST_F(Services, ScsiSmartCheckFromTheExceptionsLogOrRequestSense)
{
    struct ieCase
    {
        const char* what;
        uint8_t asc;
        uint8_t ascq;
        opStatus status;
        // Set for a warning too, although its status is not a failure.
        bool tripDataValid;
    };
    const std::vector<ieCase> cases {
        {"no exception", 0x00, 0x00, STATUS_SUCCESS, false},
        {"failure prediction threshold exceeded", 0x5D, 0x10, STATUS_FAILURE, true},
        {"warning", 0x0B, 0x01, STATUS_IN_PROGRESS, true},
    };
    for (const ieCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        sim::Bytes& log = spec.scsiLogPages[0x2F00];
        // The 4-byte page header and the 4-byte parameter header come first, which puts the sense
        // code at byte 8 and its qualifier at byte 9.
        log[8] = c.asc;
        log[9] = c.ascq;
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(&c - cases.data()));
        smartTripInfo trip{};
        EXPECT_EQ(scsi_SMART_Check(&dev, &trip), c.status);
        EXPECT_EQ(trip.tripDataValid, c.tripDataValid);
        if (c.tripDataValid)
        {
            EXPECT_EQ(trip.additionalInformationType, SMART_TRIP_INFO_TYPE_SCSI);
            EXPECT_EQ(trip.additionalInformation.scsiSenseCode.asc, c.asc);
            EXPECT_GT(trip.reasonStringLength, 0);
        }
    }
    // No exceptions log and reporting off (MRIE 0): SMART is not usable.
    sim::SimDriveSpec off = sim::nas_Sas_Hdd();
    off.scsiLogPages.erase(0x2F00);
    off.modePages[0x1C00][3] = 0x00;
    // The cases above took sg0 to sg2, so their count names the next node.
    tDevice& dev = open(off, "/dev/sg" + std::to_string(cases.size()));
    EXPECT_EQ(scsi_SMART_Check(&dev, nullptr), STATUS_NOT_SUPPORTED);
}

// The exceptions log counts only when its first parameter is 0000h: a page
// whose first parameter is another one says nothing of the drive's state.
TEST_F(Services, ExceptionsLogOnlyFromParameterZero)
{
    struct Row
    {
        uint8_t codeHigh;
        uint8_t codeLow;
        bool valid;
    };
    // Each of the two bad rows is wrong in one byte of the code, so a check of only the high or
    // only the low byte would let one of them through.
    const Row rows[] = {{0x00, 0x00, true}, {0x00, 0x01, false}, {0x01, 0x00, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << int(row.codeHigh) << " " << int(row.codeLow));
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        // A page of length 8 with one parameter: code, control byte 03h, length 4, then sense code
        // 5Dh, qualifier 12h, temperature 41 and a zero byte.
        spec.scsiLogPages[0x2F00] = {0x2F, 0x00, 0x00, 0x08, row.codeHigh, row.codeLow, 0x03, 0x04,
                                     0x5D, 0x12, 41, 0x00};
        tDevice& dev = open(spec, "/dev/sg" + std::to_string(&row - rows));
        informationalExceptionsControl control{};
        informationalExceptionsLog log{};
        // The call succeeds for a log it does not accept as well, so the caller has to look at
        // isValid and not just at the status.
        ASSERT_EQ(get_SCSI_Informational_Exceptions_Info(&dev, MPC_CURRENT_VALUES, &control, &log), STATUS_SUCCESS);
        EXPECT_EQ(log.isValid, row.valid);
        EXPECT_EQ(log.additionalSenseCode, row.valid ? 0x5D : 0);
        EXPECT_EQ(log.additionalSenseCodeQualifier, row.valid ? 0x12 : 0);
        EXPECT_EQ(log.mostRecentTemperatureReading, row.valid ? 41 : 0);
    }
}

TEST_F(Services, SelfTestLogsNewestFirst)
{
    // Extended log of one page: the newest descriptor is the 3rd; the walk goes
    // back to the 1st and on around the end of the log to the 19th.
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::Bytes selfTests(512, 0);
    selfTests[0] = 0x01;
    // Indexes count from 1, as in the log. Descriptors are 26 bytes from byte 4, so the 19th
    // starts at 472 and ends before 498, inside the 512-byte page.
    const auto descriptor = [&](size_t index, uint8_t test, uint8_t status, uint16_t hours) {
        const size_t at = 4 + (index - 1) * 26;
        selfTests[at] = test;
        selfTests[at + 1] = status;
        sim::put_Le_Bytes(selfTests, at + 2, hours, 2);
        // The high half of the status is the result. Zero means completed without error, and the
        // LBA field is then all ones; any other result here carries LBA 123456.
        sim::put_Le_Bytes(selfTests, at + 5, status >> 4 == 0 ? UINT64_C(0xFFFFFFFFFFFF) : 123456, 6);
    };
    descriptor(19, 0x01, 0x00, 100);
    descriptor(1, 0x02, 0x00, 200);
    descriptor(2, 0x01, 0x73, 300);   // read failure at LBA 123456
    descriptor(3, 0x02, 0x00, 400);
    selfTests[2] = 3;
    // Sealing comes after the last edit of the page, and is done again below once the index has
    // changed.
    sim::seal_Page(selfTests);
    spec.ataLogs[ATA_LOG_EXTENDED_SMART_SELF_TEST] = selfTests;
    host.add_Drive(spec);
    tDevice& dev = open("/dev/sg0");
    dstLogEntries entries{};
    ASSERT_EQ(get_DST_Log_Entries(&dev, &entries), STATUS_SUCCESS);
    EXPECT_EQ(entries.logType, DST_LOG_TYPE_ATA);
    std::vector<uint64_t> hours;
    for (uint8_t i = 0; i < entries.numberOfEntries; ++i)
    {
        hours.push_back(entries.dstEntry[i].powerOnHours);
    }
    // The walk visits 3, 2, 1 and 19; the descriptors before the 19th are empty and add no
    // entries.
    EXPECT_EQ(hours, (std::vector<uint64_t> {400, 300, 200, 100}));
    const dstLogEntry& failed = entries.dstEntry[1];
    EXPECT_EQ(failed.lba, 123456U);
    // Result 7 of status 73h comes out as sense key 3h, medium error, with qualifier 87h.
    EXPECT_EQ(failed.senseKey, 0x03);
    EXPECT_EQ(failed.ascq, 0x87);
    // The 48-bit all-ones field is widened to the 64-bit "no LBA" value, not passed on as
    // FFFFFFFFFFFFh.
    EXPECT_EQ(entries.dstEntry[0].lba, UINT64_MAX);

    // An index past the log's descriptors names nothing: no entries, no read past the log.
    drive->spec.ataLogs[ATA_LOG_EXTENDED_SMART_SELF_TEST][2] = 20;
    sim::seal_Page(drive->spec.ataLogs[ATA_LOG_EXTENDED_SMART_SELF_TEST]);
    dstLogEntries none{};
    EXPECT_EQ(get_DST_Log_Entries(&dev, &none), STATUS_SUCCESS);
    EXPECT_EQ(none.numberOfEntries, 0);
}

TEST_F(Services, SelfTestLogsOfEachCommandSet)
{
    host.add_Drive(sim::nas_Sata_Ssd());   // SMART self-test log only
    host.add_Drive(sim::nas_Sas_Hdd());
    host.add_Drive(sim::nvme_Ssd());
    struct logCase
    {
        const char* handle;
        int32_t type;
        uint64_t newestHours;
    };
    // The sg numbers follow the order in which the drives were added, while the NVMe drive is
    // opened by its namespace node.
    for (const logCase& c : {logCase {"/dev/sg0", DST_LOG_TYPE_ATA, 700}, logCase {"/dev/sg1", DST_LOG_TYPE_SCSI, 20000},
                             logCase {"/dev/nvme0n1", DST_LOG_TYPE_NVME, 3900}})
    {
        SCOPED_TRACE(c.handle);
        tDevice& dev = open(c.handle);
        dstLogEntries entries{};
        ASSERT_EQ(get_DST_Log_Entries(&dev, &entries), STATUS_SUCCESS);
        EXPECT_EQ(entries.logType, c.type);
        // An assertion, because the next line reads the first entry.
        ASSERT_GE(entries.numberOfEntries, 1);
        EXPECT_EQ(entries.dstEntry[0].powerOnHours, c.newestHours);
    }
}

// The modes of each command set show in the drive-information reports; here
// the record handed over.
TEST_F(Services, DownloadModesIntoAWholeRecord)
{
    tDevice& sata = open(sim::nas_Sata_Hdd());
    supportedDLModes modes{};
    // The caller says which record it hands over.
    EXPECT_EQ(get_Supported_FWDL_Modes(&sata, &modes), STATUS_BAD_PARAMETER);
    modes.version = SUPPORTED_FWDL_MODES_VERSION;
    modes.size = SUPPORTED_FWDL_MODES_MINIMUM_SIZE - 1;
    // The version is now right and the size one byte too small, which shows that the size is
    // checked in its own right.
    EXPECT_EQ(get_Supported_FWDL_Modes(&sata, &modes), STATUS_BAD_PARAMETER);
    modes.size = sizeof(modes);
    ASSERT_EQ(get_Supported_FWDL_Modes(&sata, &modes), STATUS_SUCCESS);
    EXPECT_TRUE(modes.downloadSupported);
    EXPECT_TRUE(modes.fullSupported);
    EXPECT_TRUE(modes.deferredSupported);   // IDENTIFY DEVICE data log, page 3
    EXPECT_EQ(modes.recommendedMode, FWDL_MODE_DEFERRED_PLUS_ACTIVATE);
}

TEST_F(Services, NativeMaxLbaThroughAccessibleMaxAddressOrTheProtectedArea)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    // Both maximums stay below 2^28, so the 28-bit command can report the native one as well, and
    // the three supported cases share one expected value.
    spec.maxLba = 200000000;   // within 28-bit addressing
    spec.nativeMaxLba = 200001000;
    tDevice& dev = open(spec);
    uint8_t* identify = dev.drive_info.IdentifyData.ata.rawData;
    // Identify words are stored low byte first: word 82 set to 0400h puts 00h in byte 164 and 04h
    // in byte 165.
    const auto set_Word = [identify](size_t word, uint16_t value) {
        identify[word * 2] = static_cast<uint8_t>(value);
        identify[word * 2 + 1] = static_cast<uint8_t>(value >> 8);
    };
    struct nativeCase
    {
        const char* what;
        uint16_t word82;
        uint16_t word119;
        bool extended;
        opStatus status;
        uint64_t nativeMax;
        // An int, so that -1 stays apart from every opcode.
        int command;   // -1: none sent
    };
    // Bit 10 of word 82 offers the protected area and bit 8 of word 119 the accessible max
    // address. The first case offers both and expects 78h, so the newer command wins; without it,
    // the 48-bit option chooses between 27h and F8h.
    const std::vector<nativeCase> cases {
        {"accessible max address", 0x0400, 0x4100, true, STATUS_SUCCESS, 200001000, 0x78},
        {"protected area, 48-bit", 0x0400, 0x4000, true, STATUS_SUCCESS, 200001000, 0x27},
        {"protected area, 28-bit", 0x0400, 0x4000, false, STATUS_SUCCESS, 200001000, 0xF8},
        {"neither", 0x0000, 0x4000, true, STATUS_NOT_SUPPORTED, UINT64_MAX, -1},
    };
    set_Word(86, 0x8000 | 0x0400);   // words 119-120 valid, 48-bit enabled
    for (const nativeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        set_Word(82, c.word82);
        set_Word(119, c.word119);
        dev.drive_info.ata_Options.fortyEightBitAddressSupported = c.extended;
        // Drops the commands of the earlier cases, so the count and the empty check below speak
        // for this call alone.
        drive->log.clear();
        uint64_t nativeMax = 0;
        EXPECT_EQ(get_Native_Max_LBA(&dev, &nativeMax), c.status);
        // The variable starts at 0, so the unsupported case shows that UINT64_MAX is written even
        // though the call reports no support.
        EXPECT_EQ(nativeMax, c.nativeMax);
        if (c.command < 0)
        {
            EXPECT_TRUE(drive->log.empty());
        }
        else
        {
            EXPECT_EQ(count_Of(sim::Protocol::Ata, static_cast<uint8_t>(c.command)), 1U);
        }
    }
    // A failed read leaves the caller's value alone.
    set_Word(82, 0x0400);
    // Word 119 still holds 4000h from the last case, so with the protected area and 48-bit
    // addressing back on, the call takes the 27h path that the fault is set on.
    dev.drive_info.ata_Options.fortyEightBitAddressSupported = true;
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x27));
    uint64_t nativeMax = 12345;
    // Only the fact of failure is required here, not a particular status.
    EXPECT_NE(get_Native_Max_LBA(&dev, &nativeMax), STATUS_SUCCESS);
    EXPECT_EQ(nativeMax, 12345U);
}

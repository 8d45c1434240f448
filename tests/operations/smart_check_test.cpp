// SMART health checks of ATA, SCSI and NVMe drives against simulated drives:
// the verdicts, the trip records, and the SCSI check leaving the drive's
// informational-exceptions settings as it found them.
#include <gtest/gtest.h>

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "smart_check_support.h"
#include "smart_operations.h"

#include <string>

namespace
{
using sm2_builder::attributeValues;

// One attribute list fills both the SMART data and the threshold sector, so each attribute's
// current, worst and threshold values come from the same table row and cannot disagree about which
// id they belong to.
sim::SimDriveSpec sata_With(const std::vector<attributeValues>& attributes)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    spec.smartData = sim::smart_Data_Sector(attributes);
    spec.smartThresholds = sim::smart_Threshold_Sector(attributes);
    return spec;
}

// The informational-exceptions control page (1Ch) with these fields.
sim::Bytes ie_Page(uint8_t flags, uint8_t mrie, uint32_t interval, uint32_t reportCount)
{
    // Twelve bytes in all: page code 1Ch, a page length of 0Ah for the ten bytes that follow it,
    // then the fields. Both 32-bit values go in most significant byte first, so an interval of
    // 01020304h becomes 01 02 03 04 in bytes 4 to 7.
    return {0x1C,
            0x0A,
            flags,
            mrie,
            static_cast<uint8_t>(interval >> 24),
            static_cast<uint8_t>(interval >> 16),
            static_cast<uint8_t>(interval >> 8),
            static_cast<uint8_t>(interval),
            static_cast<uint8_t>(reportCount >> 24),
            static_cast<uint8_t>(reportCount >> 16),
            static_cast<uint8_t>(reportCount >> 8),
            static_cast<uint8_t>(reportCount)};
}


// For tests that need a single drive. The table tests build their own host for each row instead. A
// test must call open() before it uses drive or mode_Selects(), because drive is null until then.
class SmartCheck : public testing::Test
{
protected:
    SmartCheck() : host(make_Test_Scratch_Dir()) {}

    // The drive has to be on the host before get_Lin_Device looks for its device node, and the
    // drive kind picks which node name that is. EXPECT_EQ is used because ASSERT_EQ cannot appear
    // in a function that returns a value, so a failed open is reported but the record still goes
    // back to the test.
    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(drive->spec.kind == sim::DriveKind::Nvme ? "/dev/nvme0n1" : "/dev/sg0",
                                 device.get()),
                  STATUS_SUCCESS);
        return device;
    }

    // Counts both sizes of MODE SELECT in the drive's command log. Zero shows that a check wrote
    // no mode page at all, which is stronger than finding the page unchanged afterwards.
    size_t mode_Selects() const
    {
        return sim::commands_Sent(drive->log, sim::Protocol::Scsi, {0x15, 0x55});   // MODE SELECT (6), (10)
    }

    sim::SimHost host;
    // Not owned. Tests change pages and add faults through it after the open, and the next check
    // sees the change.
    sim::SimDrive* drive = nullptr;
};
} // namespace

TEST(SmartCheckAta, VerdictsAndTripRecords)
{
    // Retired sectors (5) pre-fail, power-on hours (9) not pre-fail.
    struct row
    {
        const char* name;
        // Bit 0 of flags marks a pre-fail attribute: 33h has it, 32h does not. Reaching the
        // threshold already counts as a trip although the message says "below": 10 against 10
        // fails, 11 against 10 passes. The worst value counts too, so worst 9 trips the attribute
        // while current is still 11.
        std::vector<attributeValues> attributes;
        // Makes SMART RETURN STATUS fail, leaving the attributes as the only evidence. The same
        // attribute 9 at 20 of 20 is then a warning, STATUS_IN_PROGRESS, instead of
        // STATUS_FAILURE.
        bool returnStatusFails;
        opStatus expected;
        // The whole message, compared exactly; it is empty when the check passes.
        const char* reason;
    } rows[] = {
        {"healthy",
         {{.id = 5, .flags = 0x33, .current = 100, .worst = 100, .threshold = 10},
          {.id = 9, .flags = 0x32, .current = 90, .worst = 90, .threshold = 0}},
         false, STATUS_SUCCESS, ""},
        {"pre-fail at its threshold (current)",
         {{.id = 5, .flags = 0x33, .current = 10, .worst = 11, .threshold = 10}},
         false, STATUS_FAILURE, "Retired Sectors Count [5] tripped! Current Value 10 below Threshold 10"},
        {"worst value one below",
         {{.id = 5, .flags = 0x33, .current = 11, .worst = 9, .threshold = 10}},
         false, STATUS_FAILURE, "Retired Sectors Count [5] tripped! Worst Ever Value 9 below Threshold 10"},
        {"one above the threshold passes",
         {{.id = 5, .flags = 0x33, .current = 11, .worst = 11, .threshold = 10}},
         false, STATUS_SUCCESS, ""},
        // The drive itself says exceeded; a failing attribute that is not
        // pre-fail does not make that a warning.
        {"exceeded with a non-pre-fail attribute",
         {{.id = 9, .flags = 0x32, .current = 20, .worst = 20, .threshold = 20}},
         false, STATUS_FAILURE, "Power On Hours [9] is warning! Worst Ever Value 20 below Threshold 20"},
        {"no verdict from the drive, non-pre-fail attribute",
         {{.id = 9, .flags = 0x32, .current = 20, .worst = 20, .threshold = 20}},
         true, STATUS_IN_PROGRESS, "Power On Hours [9] is warning! Worst Ever Value 20 below Threshold 20"},
        {"test trip",
         {{.id = 9, .flags = 0x32, .current = 100, .worst = 100, .threshold = 0xFF}},
         false, STATUS_FAILURE, "Power On Hours [9] set to test trip!"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // A new host for each row puts the row's drive at /dev/sg0 again and keeps a fault added
        // for one row out of the next.
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDrive& disk = fresh.add_Drive(sata_With(r.attributes));
        if (r.returnStatusFails)
        {
            // Command B0h with feature DAh is SMART RETURN STATUS. The fault is limited to that
            // feature, so reading the attributes and thresholds still works.
            disk.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xDA));
        }
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        smartTripInfo trip{};
        EXPECT_EQ(run_SMART_Check(device.get(), &trip), r.expected);
        EXPECT_EQ(std::string(trip.reasonString), r.reason);
        // The recorded length leaves out the terminating null.
        EXPECT_EQ(trip.reasonStringLength, std::string(r.reason).size());
    }
}

TEST_F(SmartCheck, ScsiLogPageDecidesWithoutTouchingTheSettings)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
    // A four-byte header with page length 8, then parameter 0000h with its own length of 4: ASC
    // 5Dh in byte 8, ASCQ 00h in byte 9 and a temperature of 38 in byte 10.
    spec.scsiLogPages[0x2F00] = {0x2F, 0, 0, 8, 0, 0, 0x03, 4, 0x5D, 0x00, 38, 0};
    spec.modePages[0x1C00] = ie_Page(0x10, 4, 0, 0);
    auto device = open(spec);
    smartTripInfo trip{};
    EXPECT_EQ(run_SMART_Check(device.get(), &trip), STATUS_FAILURE);
    EXPECT_TRUE(trip.tripDataValid);
    EXPECT_EQ(trip.additionalInformationType, SMART_TRIP_INFO_TYPE_SCSI);
    EXPECT_EQ(std::string(trip.reasonString), "Failure Prediction Threshold Exceeded");
    // The log page alone gave the verdict, so the check had no reason to change page 1Ch.
    EXPECT_EQ(mode_Selects(), 0u);

    // ASC 0Bh is the warning class, not a predicted failure, so the same page now gives
    // STATUS_IN_PROGRESS. Passing null also shows that the verdict does not depend on having a
    // trip record to fill.
    drive->spec.scsiLogPages[0x2F00][8] = 0x0B;
    drive->spec.scsiLogPages[0x2F00][9] = 0x01;
    EXPECT_EQ(run_SMART_Check(device.get(), nullptr), STATUS_IN_PROGRESS);
}

TEST(SmartCheckScsi, ArmsReportingAndRestoresTheSettings)
{
    // DEXCPT turns exception reporting off, so a check that needs the drive to report has to
    // change this page for a while and then put it back.
    const sim::Bytes original = ie_Page(0x08, 4, 0, 0);   // DEXCPT, MRIE 4
    struct row
    {
        const char* name;
        // When set, the check can read the current values but not the saved ones, and must still
        // reach a verdict and leave both copies as they were.
        bool savedUnreadable;
        uint8_t asc;
        uint8_t ascq;
        opStatus expected;
        const char* reason;
    } rows[] = {
        {"threshold exceeded", false, 0x5D, 0x12, STATUS_FAILURE, "Hardware Impending Failure - Data Error Rate Too High"},
        {"no exception", false, 0, 0, STATUS_SUCCESS, ""},
        {"saved values unreadable", true, 0x5D, 0x00, STATUS_FAILURE, "Failure Prediction Threshold Exceeded"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.modePages[0x1C00] = original;
        sim::SimDrive& disk = fresh.add_Drive(spec);
        // What the simulated drive reports as its informational exception; 0 and 0 mean there is
        // none.
        disk.informationalExceptionAsc = r.asc;
        disk.informationalExceptionAscq = r.ascq;
        if (r.savedUnreadable)
        {
            // The first MODE SENSE (current values) answers; every later one fails.
            disk.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x5A).after(1));
            // 1Ah is MODE SENSE (6). It has to fail as well, or the saved values could still be
            // read through the shorter command.
            disk.add_Fault(sim::sense_Fault(0x05, 0x24, 0x00).on_Scsi(0x1A));
        }
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        smartTripInfo trip{};
        // Calls the SCSI check directly, not through run_SMART_Check, so the mode page and sense
        // path is what gets tested.
        EXPECT_EQ(scsi_SMART_Check(device.get(), &trip), r.expected);
        EXPECT_EQ(std::string(trip.reasonString), r.reason);
        EXPECT_EQ(disk.spec.modePages[0x1C00], original);
        const auto saved = disk.spec.savedModePages.find(0x1C00);
        // Must stop the test here when the entry is absent, because the next line dereferences the
        // iterator.
        ASSERT_NE(saved, disk.spec.savedModePages.end());
        // The saved copy matters as much as the current one: a changed saved page would come back
        // into force after a power cycle.
        EXPECT_EQ(saved->second, original);
    }
}

TEST_F(SmartCheck, ScsiWithoutInformationalExceptions)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
    // MRIE 0 means the drive has no method of reporting informational exceptions. The check has to
    // give up before it sends any MODE SELECT.
    spec.modePages[0x1C00] = ie_Page(0, 0, 0, 0);   // MRIE 0
    auto device = open(spec);
    EXPECT_EQ(scsi_SMART_Check(device.get(), nullptr), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(mode_Selects(), 0u);
}

TEST_F(SmartCheck, NvmeCriticalWarning)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE ZP2000NM", "ZNV0001", "NV01");
    // Log page 02h is the SMART / Health log, and its byte 0 holds the critical warning bits. All
    // zero means no warning, so the first check passes and leaves the trip record invalid.
    spec.nvmeLogPages[0x02] = sim::Bytes(512, 0);
    auto device = open(spec);
    smartTripInfo trip{};
    EXPECT_EQ(run_SMART_Check(device.get(), &trip), STATUS_SUCCESS);
    EXPECT_FALSE(trip.tripDataValid);

    // 89h is 1000 1001 in binary: bits 0, 3 and 7 are set, while bit 1, temperature, stays clear.
    drive->spec.nvmeLogPages[0x02][0] = 0x89;   // spare, read-only media, reserved bit 7
    EXPECT_EQ(run_SMART_Check(device.get(), &trip), STATUS_FAILURE);
    EXPECT_TRUE(trip.tripDataValid);
    EXPECT_EQ(trip.additionalInformationType, SMART_TRIP_INFO_TYPE_NVME);
    const auto& bits = trip.additionalInformation.nvmeCriticalWarning;
    EXPECT_TRUE(bits.spareSpaceBelowThreshold);
    EXPECT_FALSE(bits.temperatureExceedsThreshold);
    EXPECT_TRUE(bits.mediaReadOnly);
    EXPECT_TRUE(bits.reservedBit7);
    // Several bits are set, yet the reason names only the read-only media; the other conditions
    // are found in the bit fields.
    EXPECT_EQ(std::string(trip.reasonString), "Media has been placed in read only mode");

    // Admin opcode 02h is Get Log Page. A health log that cannot be read must give STATUS_UNKNOWN,
    // not a pass.
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x09).on_Nvme_Admin(0x02));
    EXPECT_EQ(nvme_SMART_Check(device.get(), nullptr), STATUS_UNKNOWN);
}

// The SCSI check's verdict is the ASC and ASCQ REQUEST SENSE returned (fixed
// format bytes 12-13): an answer cut before them, or a request that failed,
// is no "no failure". The settings are put back whatever the answer.
TEST(SmartCheckScsi, VerdictOnlyFromReturnedSenseBytes)
{
    const sim::Bytes original = ie_Page(0x08, 4, 0, 0);
    const struct
    {
        const char* name;
        // The ASC is byte 12 and the ASCQ byte 13, so 14 returned bytes are just enough. 13 lack
        // the ASCQ and 12 lack both, and then a zero in the buffer says nothing about the drive's
        // health.
        int returned;   // -1 all, -2 the request fails
        uint8_t asc;
        opStatus expected;
    } rows[] = {
        {"whole, threshold exceeded", -1, 0x5D, STATUS_FAILURE},
        {"up to the ASCQ, threshold exceeded", 14, 0x5D, STATUS_FAILURE},
        {"whole, no exception", -1, 0, STATUS_SUCCESS},
        {"one byte short of the ASCQ", 13, 0x5D, STATUS_UNKNOWN},
        {"one byte short of the ASC, no exception", 12, 0, STATUS_UNKNOWN},
        {"nothing", 0, 0, STATUS_UNKNOWN},
        {"the request fails", -2, 0, STATUS_UNKNOWN},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        spec.modePages[0x1C00] = original;
        sim::SimDrive& disk = fresh.add_Drive(spec);
        disk.informationalExceptionAsc = r.asc;
        // Stays 12h even in the rows whose ASC is 0, so the passing row shows that ASC 0 means no
        // exception whatever the ASCQ.
        disk.informationalExceptionAscq = 0x12;
        if (r.returned >= 0)
        {
            // 03h is REQUEST SENSE. Only this answer is cut short, so the mode page commands
            // before and after it still work.
            disk.add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(r.returned)).on_Scsi(0x03));
        }
        else if (r.returned == -2)
        {
            disk.add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Scsi(0x03));
        }
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        smartTripInfo trip{};
        EXPECT_EQ(scsi_SMART_Check(device.get(), &trip), r.expected);
        // Only a real trip may fill in the record; an unknown verdict must not leave one marked
        // valid.
        EXPECT_EQ(trip.tripDataValid, r.expected == STATUS_FAILURE);
        EXPECT_EQ(disk.spec.modePages[0x1C00], original);
    }
}

// Without the informational-exceptions log, the check is supported when the
// control page 1Ch came back with a page length above 9.
TEST(SmartCheckScsi, SupportFromTheReturnedControlPage)
{
    const struct
    {
        const char* name;
        uint8_t pageCode;
        uint8_t pageLength;
        // Counts the whole MODE SENSE (10) answer, with -1 for no cut. The mode header takes 8
        // bytes, so byte 8 is the page code and byte 9 the page length: 10 bytes reach the length,
        // 9 stop right after the page code.
        int returned;
        bool supported;
    } rows[] = {
        {"whole", 0x1C, 0x0A, -1, true},
        {"up to the page length", 0x1C, 0x0A, 10, true},
        {"one byte short of the page length", 0x1C, 0x0A, 9, false},
        {"header only", 0x1C, 0x0A, 8, false},
        {"page length 9", 0x1C, 0x09, -1, false},
        {"another page", 0x1D, 0x0A, -1, false},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZT8000NM001", "ZAS0001", "E004");
        // With the log page present, support could be decided from it and the control page would
        // not be tested.
        spec.scsiLogPages.erase(0x2F00);
        sim::Bytes page = ie_Page(0x08, 4, 0, 0);
        page[0] = r.pageCode;
        page[1] = r.pageLength;
        // Keeps the page's real size in step with its stated length: 12 bytes for 0Ah, 11 for 09h.
        page.resize(2 + r.pageLength, 0);
        spec.modePages[0x1C00] = page;
        sim::SimDrive& disk = fresh.add_Drive(spec);
        if (r.returned >= 0)
        {
            disk.add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(r.returned)).on_Scsi(0x5A));
        }
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        EXPECT_EQ(is_SMART_Check_Supported(device.get()), r.supported);
    }
}

// The SCT status answers the check only in format version 3 (version 2 has
// no SMART status field, and a version no standard defines has no layout to
// read): bytes 214-215 2CF4h is a trip, C24Fh a pass, anything else unknown. The drive's own SMART RETURN
// STATUS registers come back empty and its attributes cannot be read, so the
// SCT status decides.
TEST(SmartCheckAta, SctStatusOfEachFormatVersion)
{
    const struct
    {
        // Compared as a full 16-bit value. 0103h has 3 in its low byte but is not version 3, so it
        // must be turned down like the others.
        uint16_t version;
        // F42Ch and 4FC2h are the trip and pass values with their bytes swapped. They must give
        // STATUS_UNKNOWN, which pins down the byte order in which the field is read.
        uint16_t state;
        opStatus expected;
    } rows[] = {
        {2, 0x2CF4, STATUS_NOT_SUPPORTED}, {2, 0xC24F, STATUS_NOT_SUPPORTED}, {3, 0x2CF4, STATUS_FAILURE},
        {3, 0xC24F, STATUS_SUCCESS},       {3, 0xF42C, STATUS_UNKNOWN},       {3, 0x4FC2, STATUS_UNKNOWN},
        {4, 0x2CF4, STATUS_NOT_SUPPORTED}, {4, 0xC24F, STATUS_NOT_SUPPORTED}, {0x0103, 0xC24F, STATUS_NOT_SUPPORTED},
        {0xFFFF, 0x2CF4, STATUS_NOT_SUPPORTED}, {0, 0x2CF4, STATUS_NOT_SUPPORTED}, {1, 0xC24F, STATUS_NOT_SUPPORTED},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "version " << r.version << " state " << std::hex << r.state);
        sim::SimHost host(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();   // SCT supported (IDENTIFY word 206 bit 0)
        spec.emptyReturnedRegisters = true;
        sim::Bytes status(512, 0);
        // The version is in bytes 0-1, low byte first: 0103h is stored as 03 01.
        sim::put_Le_Bytes(status, 0, r.version, 2);
        status[200] = 40;   // current temperature
        sim::put_Le_Bytes(status, 214, r.state, 2);
        // Log address E0h is the SCT status log, which is where the check finds the version and
        // state written above.
        spec.ataLogs[0xE0] = status;
        sim::SimDrive& drive = host.add_Drive(spec);
        drive.add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD0));   // SMART READ DATA
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        EXPECT_EQ(ata_SMART_Check(device.get(), nullptr), r.expected);
    }
}

// Self-test reports and the lists around them: the self-test log table, the
// progress printout, the off-line data collection countdown on the simulated
// clock, the background-scan results, the pending-list printout and the SMART
// check's support test.
#include <gtest/gtest.h>

#include "background_scan.h"
#include "defect_list_views.h"
#include "dst_reports.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "smart_check_support.h"

#include <string>
#include <vector>

namespace
{
// One second in nanoseconds, the unit of the simulated host's sleeps, so a sleep can be compared
// with it directly.
constexpr uint64_t SECOND = UINT64_C(1000000000);

// Runs the action with standard output captured and returns what it wrote. GoogleTest allows one
// stdout capture at a time, so an action must not call printed() itself. An expectation that fails
// inside the action reports into the captured text, so the outer comparison fails as well and
// shows it.
template <typename Action>
std::string printed(Action action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// Fixture for the tests that go through an opened device. A test calls open() or open_Sata()
// first; until then drive and device are null. Afterwards the test steers the simulated drive
// through drive and passes device to the code under test.
class DstReports : public testing::Test
{
protected:
    DstReports() : host(make_Test_Scratch_Dir()) {}

    // Adds the drive to the host before opening the node, since the node has to lead to a drive.
    // ASSERT_EQ in a helper returns only from the helper: after a failed open the test body still
    // goes on.
    void open(sim::SimDriveSpec spec, const char* node = "/dev/sg0")
    {
        drive = &host.add_Drive(std::move(spec));
        device = sim::new_Device_Record(1);
        ASSERT_EQ(get_Lin_Device(node, device.get()), STATUS_SUCCESS);
    }

    // Opens a SATA drive whose SMART data sector carries the given off-line status and capability
    // bytes. The defaults describe a drive that offers the immediate off-line routine (capability
    // bit 0) and suspends it on an interrupting command (bit 2 clear).
    void open_Sata(uint8_t offlineStatus = 0x02, uint8_t offlineCapability = 0x5B)
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.smartData =
            sim::smart_Data_Sector({{.id = 9, .flags = 0x32, .current = 90, .worst = 90}}, offlineCapability);
        spec.smartData[362] = offlineStatus;
        spec.smartData[364] = 3;   // seconds of off-line data collection
        // The sector's 512 bytes must add up to 0 modulo 256. Bytes 362 and 364 have just been
        // changed, so the checksum is worked out after them: a sum of 30h over the first 511 bytes
        // gives D0h, and a sum of 0 gives 100h, which the cast brings back to 0.
        uint8_t sum = 0;
        for (size_t index = 0; index < 511; ++index)
        {
            sum = static_cast<uint8_t>(sum + spec.smartData[index]);
        }
        spec.smartData[511] = static_cast<uint8_t>(0x100 - sum);
        open(spec);
    }

    // The host is declared before device, so it is destroyed after it: the simulated system is
    // still there while the record goes away. The drive pointer refers to what add_Drive returned
    // and owns nothing.
    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};

// Builds a valid log entry. The braces zero the other fields, so unless a test sets them the sense
// triple is 00/00/00 and the NVMe status code and type count as not valid.
dstLogEntry entry(uint8_t test, uint8_t status, uint64_t hours, uint64_t lba, uint8_t checkpoint)
{
    dstLogEntry e{};
    e.descriptorValid = true;
    e.selfTestRun = test;
    e.selfTestExecutionStatus = status;
    e.powerOnHours = hours;
    e.lba = lba;
    e.checkPointByte = checkpoint;
    return e;
}
} // namespace

TEST(DstLogPrinter, AtaLogTable)
{
    dstLogEntries log{};
    log.logType = DST_LOG_TYPE_ATA;
    log.numberOfEntries = 3;
    // Status 73h splits into result 7 (read failure) and 3 tenths remaining, printed as 30%. The
    // checkpoint 12h is printed in hex without a suffix, while hours and LBA are decimal.
    log.dstEntry[0] = entry(0x01, 0x73, 1234, 5000, 0x12);
    log.dstEntry[0].senseKey = 0x03;
    log.dstEntry[0].asc = 0x40;
    log.dstEntry[0].ascq = 0x87;
    // Test 82h is the extended test (2) with the captive bit 7 set. An LBA of all ones means that
    // no failing address is known and prints as None.
    log.dstEntry[1] = entry(0x82, 0x00, 1000, UINT64_MAX, 0);
    // Test 40h has no name in the table and prints as vendor specific with its number. Result 9 is
    // reserved, and with 0 tenths remaining no percentage follows it.
    log.dstEntry[2] = entry(0x40, 0x90, 7, UINT64_MAX, 0);
    EXPECT_EQ(printed([&] { EXPECT_EQ(print_DST_Log_Entries(&log), STATUS_SUCCESS); }),
              "\n===DST Log===\n"
              " # Test                   Timestamp  Execution Status            Error LBA       Checkpoint  Sense Info\n"
              " 1 Short (offline)        1234       Read Failure (30%)          5000            12          03/40/87 \n"
              " 2 Extended (captive)     1000       Success                     None            0           00/00/00 \n"
              " 3 Vendor Specific - 40h  7          Reserved                    None            0           00/00/00 \n"
              "NOTE: DST Log entries are printed out in order from newest to oldest based ATA/SCSI/NVMe\n"
              "      specifications on where to find the latest entry.\n\n");
}

TEST(DstLogPrinter, NvmeLogAndEmptyLog)
{
    dstLogEntries log{};
    log.logType = DST_LOG_TYPE_NVME;
    log.numberOfEntries = 1;
    // For NVMe the last argument is the segment number: it fills the Segment# column and is also
    // named in the status text, as result 7 means a failed segment.
    log.dstEntry[0] = entry(2, 0x70, 42, 9, 3);
    // Type and code have separate valid flags. Only the type's flag is set, so the column reads
    // 02/NA although a code of 81h is stored.
    log.dstEntry[0].statusCodeTypeValid = true;
    log.dstEntry[0].statusCodeType = 0x02;
    log.dstEntry[0].statusCode = 0x81;   // not valid: NA
    const std::string out = printed([&] { EXPECT_EQ(print_DST_Log_Entries(&log), STATUS_SUCCESS); });
    EXPECT_NE(out.find(" # Test                   Timestamp  Execution Status            Error LBA       Segment#    "
                       "Status Info\n"
                       " 1 Extended               42         Failed on segment 3         9               3           "
                       "02/NA    \n"),
              std::string::npos)
        << out;

    // A zeroed log has no entries and prints one sentence in place of the table, without headings
    // or the closing note. That is still a success; only the null pointer is a bad parameter.
    dstLogEntries empty{};
    EXPECT_EQ(printed([&] { EXPECT_EQ(print_DST_Log_Entries(&empty), STATUS_SUCCESS); }),
              "\n===DST Log===\nDST Has never been run/no DST entries found.\n");
    EXPECT_EQ(print_DST_Log_Entries(nullptr), STATUS_BAD_PARAMETER);
}

// A failed result stamped at power-on hour 0 is a result like any other: the
// log table lists it with its test, its status and its LBA on every command set.
TEST(DstLogPrinter, FailedResultAtHourZeroOnEveryCommandSet)
{
    const std::string NOTE = "NOTE: DST Log entries are printed out in order from newest to oldest based ATA/SCSI/NVMe\n"
                             "      specifications on where to find the latest entry.\n\n";
    const std::string ATA_SCSI_HEADING =
        " # Test                   Timestamp  Execution Status            Error LBA       Checkpoint  Sense Info\n";
    // Each of the three drives gets the same newest result in its own layout: failed, hour 0, LBA
    // 5000. Hour 0 is the point of the test, as a reader that took it for an unused entry would
    // drop the row.
    sim::SimDriveSpec sata = sim::nas_Sata_Hdd();
    // The first descriptor starts at byte 4 of this page: test, status, two bytes of hours,
    // checkpoint, then six bytes of LBA, numbers little-endian. The reference edits the page
    // inside the drive's spec.
    sim::Bytes& extended = sata.ataLogs[0x07];
    extended[4] = 0x01;   // short, off-line
    extended[5] = 0x70;   // read element failed
    sim::put_Le_Bytes(extended, 6, 0, 2);
    extended[8] = 0x2A;
    sim::put_Le_Bytes(extended, 9, 5000, 6);
    // The page's checksum has to be renewed after the last edit, or it would no longer match the
    // contents.
    sim::seal_Page(extended);

    sim::SimDriveSpec sas = sim::nas_Sas_Hdd();
    // A 4-byte page header with length 14h (20), then the header of parameter 0001h with length
    // 10h (16). The page is therefore 4 + 20 = 24 bytes, which the resize fills with zeros; bytes
    // 10-11, the hours, stay 0.
    sim::Bytes page = {0x10, 0x00, 0x00, 0x14, 0x00, 0x01, 0x03, 0x10};
    page.resize(24, 0);
    // 27h holds test code 1 in bits 7-5 and result 7 in bits 3-0.
    page[8] = 0x27;   // short (background), read element failed
    page[9] = 0x2B;
    sim::put_Be_Bytes(page, 12, 5000, 8);
    page[20] = 0x03;
    page[21] = 0x11;
    // The key has the page code in its high byte and the subpage in its low byte: page 10h,
    // subpage 00h.
    sas.scsiLogPages[0x1000] = page;

    sim::SimDriveSpec nvme = sim::nvme_Ssd();
    // The newest result starts at byte 4, behind the 4-byte header. Its hours are at bytes 8-15
    // and its failing LBA at 20-27, little-endian. Byte 6 marks only the LBA as valid, so the
    // status column is expected to read NA/NA.
    sim::Bytes& results = nvme.nvmeLogPages[0x06];
    results[4] = 0x27;   // extended, failed segment
    results[5] = 3;
    results[6] = 0x02;   // failing LBA valid
    sim::put_Le_Bytes(results, 8, 0, 8);
    sim::put_Le_Bytes(results, 20, 5000, 8);

    // Table is the part of the printout that differs between the command sets; the title before it
    // and the note after it are the same for each row.
    struct Row
    {
        const char* name;
        sim::SimDriveSpec spec;
        const char* handle;
        std::string table;
    };
    const Row rows[] = {
        {"ATA", sata, "/dev/sg0",
         ATA_SCSI_HEADING +
             " 1 Short (offline)        0          Read Failure                5000            2A          03/40/87 \n"},
        {"SCSI", sas, "/dev/sg0",
         ATA_SCSI_HEADING +
             " 1 Short (background)     0          Read Failure                5000            2B          03/11/00 \n"},
        {"NVMe", nvme, "/dev/nvme0n1",
         " # Test                   Timestamp  Execution Status            Error LBA       Segment#    Status Info\n"
         " 1 Extended               0          Failed on segment 3         5000            3           NA/NA    \n"},
    };
    // Each row gets a host of its own, so /dev/sg0 names the SATA drive in one pass and the SAS
    // drive in the next.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimHost host(make_Test_Scratch_Dir());
        host.add_Drive(row.spec);
        auto device = sim::new_Device_Record(1);
        ASSERT_EQ(get_Lin_Device(row.handle, device.get()), STATUS_SUCCESS);
        dstLogEntries log{};
        ASSERT_EQ(get_DST_Log_Entries(device.get(), &log), STATUS_SUCCESS);
        EXPECT_EQ(printed([&] { EXPECT_EQ(print_DST_Log_Entries(&log), STATUS_SUCCESS); }),
                  "\n===DST Log===\n" + row.table + NOTE);
        (void)close_Device_Handle(device.get());
    }
}

// The sense column of a SCSI self-test result shows each byte of the triple
// (bytes 16-18 of its parameter, the sense key in bits 3-0 of byte 16) where
// the result's own length holds it, and NA where it does not: never 00 for a
// byte the drive did not send.
TEST(DstLogPrinter, ScsiSenseOnlyWhereTheResultHoldsIt)
{
    // Four short background tests whose read element failed; result n at
    // hour 4000 + n, first failure 6000 + n, number 10h + n.
    const auto result_Of = [](uint16_t code, size_t length) {
        // The length is that of the result after its 4-byte parameter header. The sense byte E3h
        // has bits set above the key, so the expected 03 also shows that only bits 3-0 are
        // printed.
        return sim::scsi_Self_Test_Result(code,
                                          {0x27, static_cast<uint8_t>(0x10 + code), static_cast<uint16_t>(4000 + code),
                                           6000u + code, 0xE3, 0x11, 0x01, 0x91},
                                          length);
    };
    sim::SimDriveSpec sas = sim::nas_Sas_Hdd();
    // With the header, lengths 16, 14, 13 and 12 end the result at bytes 19, 17, 16 and 15. The
    // sense bytes 16-18 are thus all there, then lack the last, then the last two, then all three.
    // The LBA in bytes 8-15 is whole even in the shortest.
    sas.scsiLogPages[0x1000] =
        sim::scsi_Log_Page(0x10, 0x00, {result_Of(1, 16), result_Of(2, 14), result_Of(3, 13), result_Of(4, 12)});
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(sas);
    auto device = sim::new_Device_Record(1);
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    dstLogEntries log{};
    ASSERT_EQ(get_DST_Log_Entries(device.get(), &log), STATUS_SUCCESS);
    EXPECT_EQ(printed([&] { EXPECT_EQ(print_DST_Log_Entries(&log), STATUS_SUCCESS); }),
              "\n===DST Log===\n"
              " # Test                   Timestamp  Execution Status            Error LBA       Checkpoint  Sense Info\n"
              " 1 Short (background)     4001       Read Failure                6001            11          03/11/01 \n"
              " 2 Short (background)     4002       Read Failure                6002            12          03/11/NA \n"
              " 3 Short (background)     4003       Read Failure                6003            13          03/NA/NA \n"
              " 4 Short (background)     4004       Read Failure                6004            14          NA/NA/NA \n"
              "NOTE: DST Log entries are printed out in order from newest to oldest based ATA/SCSI/NVMe\n"
              "      specifications on where to find the latest entry.\n\n");
    (void)close_Device_Handle(device.get());
}

// Checks status and text together: running, aborted, failed and unreadable. A test that has ended
// shows 100% whatever its result, so the status is what tells success from failure.
TEST_F(DstReports, ProgressPrintout)
{
    open_Sata();
    drive->selfTestStarted = true;
    // The high nibble Fh means in progress and the low nibble counts the tenths left: 3 gives 30%
    // left, hence 70% done.
    drive->selfTestScript = {0xF3};   // running, 30 % left
    EXPECT_EQ(printed([&] { EXPECT_EQ(print_DST_Progress(device.get()), STATUS_IN_PROGRESS); }),
              "\tTest Progress = 70%\nSelf-test in progress.\n");
    drive->selfTestScript = {0x10};
    // The printout before has already read the drive, so the read count is set back along with the
    // new script.
    drive->selfTestReads = 0;
    EXPECT_EQ(printed([&] { EXPECT_EQ(print_DST_Progress(device.get()), STATUS_ABORTED); }),
              "\tTest Progress = 100%\nThe self-test routine was aborted by the host.\n");
    drive->selfTestScript = {0x70};
    drive->selfTestReads = 0;
    EXPECT_EQ(printed([&] { EXPECT_EQ(print_DST_Progress(device.get()), STATUS_FAILURE); }),
              "\tTest Progress = 100%\nThe previous self-test completed having the read element of the test failed.\n");
    // A progress read that fails prints no percent at all.
    drive->add_Fault(sim::sense_Fault(0x04, 0x44, 0x00).on_Ata(0xB0, 0xD0));
    // The fault hits SMART READ DATA (command B0h, feature D0h), from which the status byte comes.
    // The whole output is compared, so any percentage before the error message would fail the
    // test.
    const std::string out = printed([&] { EXPECT_NE(print_DST_Progress(device.get()), STATUS_SUCCESS); });
    EXPECT_EQ(out, "An error occured while trying to retrieve DST Progress\n");
}

// The progress printout's status at each edge of the result table: 1 and 2
// aborted, 3 to 8 failures, the reserved 9 to 14 read like a success, 15 in
// progress.
TEST_F(DstReports, ProgressStatusAtEachResultEdge)
{
    // The byte is the one at offset 363 of the SMART data: result in the high nibble, tenths
    // remaining in the low one.
    struct edgeCase
    {
        uint8_t byte363;
        opStatus status;
        const char* printed;
    };
    // The values sit on the borders between groups: 3 and 8 are the first and last failure, 9 and
    // 14 the first and last reserved result. F9h also checks the percentage: 9 tenths left is 90%,
    // so 10% is done.
    const std::vector<edgeCase> cases {
        {0x00, STATUS_SUCCESS,
         "\tTest Progress = 100%\nThe previous self-test routine completed without error or no self-test has ever been "
         "run.\n"},
        {0x20, STATUS_ABORTED,
         "\tTest Progress = 100%\nThe self-test routine was interrupted by the host with a hardware or software "
         "reset.\n"},
        {0x30, STATUS_FAILURE,
         "\tTest Progress = 100%\nA fatal error or unknown test error occurred while the device was executing its "
         "self-test routine and the device was unable to complete the self-test routine.\n"},
        {0x80, STATUS_FAILURE,
         "\tTest Progress = 100%\nThe previous self-test completed having a test element that failed and the device is "
         "suspected of having handling damage.\n"},
        {0x90, STATUS_SUCCESS, "\tTest Progress = 100%\nReserved Status.\n"},
        {0xE0, STATUS_SUCCESS, "\tTest Progress = 100%\nReserved Status.\n"},
        {0xF9, STATUS_IN_PROGRESS, "\tTest Progress = 10%\nSelf-test in progress.\n"},
    };
    open_Sata();
    drive->selfTestStarted = true;
    for (const edgeCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.byte363));
        drive->selfTestScript = {c.byte363};
        drive->selfTestReads = 0;
        EXPECT_EQ(printed([&] { EXPECT_EQ(print_DST_Progress(device.get()), c.status); }), c.printed);
    }
}

TEST_F(DstReports, OfflineDataCollectionCountsDownOnTheClock)
{
    open_Sata();
    // Both variables start with values other than the expected ones, so the test passes only if
    // the call writes them.
    bool aborts = true;
    uint16_t seconds = 0;
    ASSERT_TRUE(get_SMART_Offline_Data_Collection_Info(device.get(), &aborts, &seconds));
    EXPECT_FALSE(aborts);
    EXPECT_EQ(seconds, 3);
    const std::string out = printed([&] { EXPECT_EQ(run_SMART_Offline_Data_Collection(device.get()), STATUS_SUCCESS); });
    // A search from the back limited to position 0 is a starts-with test. The expected text stops
    // before the completion time, which is not fixed here.
    EXPECT_EQ(out.rfind("Data Collection time:  0 hours,  0 minutes,  3 seconds\n"
                        "\tInterrupting commands will cause data collection to suspend and will restart after a "
                        "vendor specific event.\n"
                        "\tEstimated completion Time : sometime after ",
                        0),
              0u)
        << out;
    // Everything from the first countdown line to the end is compared, which skips the completion
    // time. Three seconds give four lines, 3 down to 0.
    const size_t countdown = out.find("\r 0 hours,  0 minutes,  3 seconds remaining");
    ASSERT_NE(countdown, std::string::npos) << out;
    EXPECT_EQ(out.substr(countdown), "\r 0 hours,  0 minutes,  3 seconds remaining"
                                     "\r 0 hours,  0 minutes,  2 seconds remaining"
                                     "\r 0 hours,  0 minutes,  1 seconds remaining"
                                     "\r 0 hours,  0 minutes,  0 seconds remaining\n"
                                     "\nSMART Off-line data collection completed without error\n");
    // Subcommand 00h is the off-line routine, and it must be sent exactly once.
    EXPECT_EQ(drive->selfTestCommands, std::vector<uint8_t>{0x00});
    // Counts only sleeps of exactly one second, each comparison adding 1 or 0, so waits of another
    // length do not matter. Three seconds must cost three such sleeps, not a fourth after the 0
    // line.
    size_t wholeSeconds = 0;
    for (uint64_t sleep : host.sleeps)
    {
        wholeSeconds += sleep == SECOND;
    }
    EXPECT_EQ(wholeSeconds, 3u);
}

TEST_F(DstReports, OfflineDataCollectionNeedsItsCapability)
{
    // 5Ah is the default 5Bh with bit 0 cleared. The request must be turned down before anything
    // is sent, which the empty command list shows.
    open_Sata(0x02, 0x5A);   // EXECUTE OFF-LINE IMMEDIATE not offered
    EXPECT_EQ(run_SMART_Offline_Data_Collection(device.get()), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(drive->selfTestCommands.empty());
}

// Builds a background scan page by hand and reads it twice, first as full scan results and then as
// a list of pending defects, so both must agree on which parameters count.
TEST_F(DstReports, BackgroundScanResults)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001");
    // The page length in bytes 2-3 stays 0 until the results are appended. The scan status
    // parameter (code 0000h) takes 4 + 0Ch = 16 bytes and must not be counted as a result.
    sim::Bytes page = {0x15, 0x00, 0x00, 0x00,
                       // scan status
                       0x00, 0x00, 0x03, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Appends one 24-byte result: a 4-byte header with length 14h (20), minutes in bytes 4-7,
    // reassign status and sense key sharing byte 8, then the additional sense code, a fixed
    // qualifier of 01h, and the LBA in bytes 16-23, big-endian.
    const auto result = [&page](uint16_t code, uint32_t minutes, uint8_t statusAndKey, uint8_t asc, uint64_t lba) {
        const sim::Bytes parameter = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), 0x03, 0x14,
                                      static_cast<uint8_t>(minutes >> 24), static_cast<uint8_t>(minutes >> 16),
                                      static_cast<uint8_t>(minutes >> 8), static_cast<uint8_t>(minutes),
                                      statusAndKey, asc, 0x01, 0, 0, 0, 0, 0,
                                      static_cast<uint8_t>(lba >> 56), static_cast<uint8_t>(lba >> 48),
                                      static_cast<uint8_t>(lba >> 40), static_cast<uint8_t>(lba >> 32),
                                      static_cast<uint8_t>(lba >> 24), static_cast<uint8_t>(lba >> 16),
                                      static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba)};
        page.insert(page.end(), parameter.begin(), parameter.end());
    };
    // 13h splits into reassign status 1 and sense key 3.
    result(0x0001, 125, 0x13, 0x11, 777777);
    result(0x0002, 59, 0x24, 0x15, 0x123456789A);
    result(0x8000, 1, 0x13, 0x11, 5);   // a vendor's parameter, no result: passed over
    result(0x0003, 1, 0x13, 0x11, 6);
    result(0x0801, 1, 0x13, 0x11, 8);   // past the last result code: passed over
    result(0x0800, 1, 0x13, 0x11, 7);   // the last result code
    // The length leaves out the 4-byte header: 16 bytes of scan status and six results of 24 make
    // 160, so bytes 2-3 become 00h and A0h. This must follow the last append and precede the copy
    // into the spec.
    page[2] = static_cast<uint8_t>((page.size() - 4) >> 8);
    page[3] = static_cast<uint8_t>(page.size() - 4);
    spec.scsiLogPages[0x1500] = page;
    open(spec);

    // There is room for six results, one for each appended, so the count of 4 comes from the two
    // codes passed over and not from a full array.
    backgroundResults results[6] = {};
    uint16_t count = 0;
    ASSERT_EQ(get_SCSI_Background_Scan_Results(device.get(), results, &count, 6), STATUS_SUCCESS);
    ASSERT_EQ(count, 4);
    // LBAs 6 and 7 stand behind the skipped parameters on the page: skipping must go on to the
    // next parameter, not end the reading, and must leave no gap in the array.
    EXPECT_EQ(results[2].lba, 6u);
    EXPECT_EQ(results[3].lba, 7u);
    EXPECT_EQ(results[0].accumulatedPowerOnMinutes, 125u);
    EXPECT_EQ(results[0].reassignStatus, 1);
    EXPECT_EQ(results[0].senseKey, 3);
    EXPECT_EQ(results[0].additionalSenseCode, 0x11);
    EXPECT_EQ(results[0].additionalSenseCodeQualifier, 0x01);
    EXPECT_EQ(results[0].lba, 777777u);
    EXPECT_EQ(results[1].reassignStatus, 2);
    EXPECT_EQ(results[1].senseKey, 4);

    pendingDefect list[6] = {};
    uint32_t listCount = 0;
    ASSERT_EQ(get_LBAs_From_SCSI_Background_Scan_Log(device.get(), list, &listCount, 6), STATUS_SUCCESS);
    ASSERT_EQ(listCount, 4u);
    // Minutes are divided by 60 and rounded down: 125 gives 2 hours and 59 gives 0.
    EXPECT_EQ(list[0].powerOnHours, 2u);   // 125 minutes
    EXPECT_EQ(list[1].powerOnHours, 0u);
    // This LBA needs more than 32 bits, so it would come back changed if its upper bytes were
    // lost.
    EXPECT_EQ(list[1].lba, UINT64_C(0x123456789A));
    // The caller's capacity holds.
    ASSERT_EQ(get_LBAs_From_SCSI_Background_Scan_Log(device.get(), list, &listCount, 1), STATUS_SUCCESS);
    EXPECT_EQ(listCount, 1u);
}

TEST(BackgroundScan, OtherDrivesHaveNone)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001"));
    pendingDefect list[2] = {};
    for (const char* node : {"/dev/sg0", "/dev/sg1"})
    {
        SCOPED_TRACE(node);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device(node, device.get()), STATUS_SUCCESS);
        // The count starts at 7 to show that it is set to 0 even when the log is not supported; a
        // caller that ignores the status then finds no entries.
        uint32_t count = 7;
        EXPECT_EQ(get_LBAs_From_SCSI_Background_Scan_Log(device.get(), list, &count), STATUS_NOT_SUPPORTED);
        EXPECT_EQ(count, 0u);
    }
}

TEST(DefectListViews, PendingListPrintout)
{
    // The initializers give the hours first and the LBA second, while the printout shows them the
    // other way round. LBA 0 is a real entry and is listed.
    const pendingDefect list[] = {{12, 0}, {3000, 123456789}};
    EXPECT_EQ(printed([&] { print_Pending_List(list, 2); }),
              "Pending Defects:\n================\n #\tLBA\t\t\tTimestamp\n0\t0\t\t\t12\n1\t123456789\t\t\t3000\n");
    EXPECT_EQ(printed([&] { print_Pending_List(list, 0); }),
              "Pending Defects:\n================\nNo items in pending defect list.\n");
}

TEST(DefectListViews, FindInErrorList)
{
    // The last entry is LBA 0, so the search must go by the count and not treat 0 as the end.
    // Looking for 0 gives index 2 with a count of 3, and UINT32_MAX, meaning not found, with a
    // count of 2.
    const errorLBA errors[] = {{5, NOT_REPAIRED}, {9, SUCCESSFULLY_REPAIRED}, {0, NOT_REPAIRED}};
    EXPECT_EQ(find_LBA_In_Error_List(errors, 3, 9), 1u);
    EXPECT_EQ(find_LBA_In_Error_List(errors, 3, 0), 2u);
    EXPECT_EQ(find_LBA_In_Error_List(errors, 2, 0), UINT32_MAX);   // past the count
    EXPECT_EQ(find_LBA_In_Error_List(errors, 0, 5), UINT32_MAX);
    EXPECT_EQ(find_LBA_In_Error_List(nullptr, 3, 5), UINT32_MAX);
}

// A SCSI drive qualifies through either log page 2Fh or a complete mode page 1Ch; the first two
// drives have one each. The NVMe drive needs no page added here.
TEST(SmartCheckSupport, ByDriveType)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    sim::SimDriveSpec withLog = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SAS1", "E001");
    withLog.scsiLogPages[0x2F00] = {0x2F, 0x00, 0x00, 0x08, 0x00, 0x00, 0x03, 0x04, 0x00, 0x00, 0x28, 0x00};
    sim::SimDriveSpec withPage = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SAS2", "E001");
    withPage.modePages[0x1C00] = {0x1C, 0x0A, 0x00, 0x06, 0, 0, 0, 1, 0, 0, 0, 0};
    sim::SimDriveSpec shortPage = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SAS3", "E001");
    // Its length byte is 09h and it holds 11 bytes, one less than the page of the drive before.
    // That alone makes the expected answer false.
    shortPage.modePages[0x1C00] = {0x1C, 0x09, 0x00, 0x06, 0, 0, 0, 1, 0, 0, 0};
    host.add_Drive(withLog);
    host.add_Drive(withPage);
    host.add_Drive(shortPage);
    host.add_Drive(sim::nvme_Drive("NVME DRIVE", "NV01", "1.0"));
    // The SCSI nodes are numbered in the order the drives were added, so the rows must keep that
    // order; the NVMe drive has a node name of its own.
    const std::pair<const char*, bool> rows[] = {
        {"/dev/sg0", true}, {"/dev/sg1", true}, {"/dev/sg2", false}, {"/dev/nvme0n1", true}};
    for (const auto& [node, expected] : rows)
    {
        SCOPED_TRACE(node);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device(node, device.get()), STATUS_SUCCESS);
        EXPECT_EQ(is_SMART_Check_Supported(device.get()), expected);
    }
}

TEST(SmartCheckSupport, AtaNeedsSmartEnabled)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    auto device = sim::new_Device_Record(0);
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    EXPECT_TRUE(is_SMART_Check_Supported(device.get()));
    // The word is changed in the device record after opening, so the answer comes from the stored
    // identify data. FFFFh has the SMART enabled bit (bit 0) set, yet must not count as enabled.
    device->drive_info.IdentifyData.ata.Word[85] = 0xFFFF;   // not a valid word
    EXPECT_FALSE(is_SMART_Check_Supported(device.get()));
    // An ordinary value with bit 0 clear: SMART is present on the drive but switched off.
    device->drive_info.IdentifyData.ata.Word[85] = 0x7468;
    EXPECT_FALSE(is_SMART_Check_Supported(device.get()));
}

// The flag changes only the name of the medium, true for SSD and false for HDD; the advice around
// it is the same.
TEST(ImminentFailureWarning, ByMedia)
{
    EXPECT_EQ(printed([] { print_Imminent_Failure_Warning(true); }),
              "WARNING: Immediately back-up your data and replace your\n"
              "SSD (Solid State Drive). A failure may be imminent.\n");
    EXPECT_EQ(printed([] { print_Imminent_Failure_Warning(false); }),
              "WARNING: Immediately back-up your data and replace your\n"
              "HDD (Hard Disk Drive). A failure may be imminent.\n");
}

// The three answers of the log pages behind the SCSI health check, the
// drive's manufacture date and its self-test log: a field past the bytes that
// came back could not be read; a field past the end of a whole page (or of a
// whole parameter) is not reported, and the reading goes on; a placeholder
// (an unused slot, week 00) is no value.
#include <gtest/gtest.h>

#include "dst_operations.h"
#include "informational_exceptions.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "scsi_cmds.h"
#include "scsi_drive_info.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"
#include "smart_operations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr int WHOLE = -1;   // every byte of the page comes back

struct tBench
{
    tBench() : host(make_Test_Scratch_Dir()) {}
    ~tBench()
    {
        if (device)
        {
            (void)close_Device_Handle(device.get());
        }
    }

    // The drive, its LOG SENSE of page cut after `returned` bytes (every
    // time). The bytes of the buffer past the drive's answer read EEh: a
    // field read from them shows.
    tDevice* open(const sim::SimDriveSpec& spec, uint8_t page, int returned)
    {
        drive = &host.add_Drive(spec);
        const uint32_t moved = returned == WHOLE ? UINT32_MAX : static_cast<uint32_t>(returned);
        drive->add_Fault(sim::short_Transfer_Fault(moved).on_Log_Sense(page, 0).poisoned(0xEE));
        device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        drive->log.clear();
        return device.get();
    }

    // The log step of the SCSI gather (-i) on a drive of SPC-4.
    driveInformationSAS_SATA gathered()
    {
        scsiIdentifyInfo scsi{};
        scsi.version = 6;
        driveInformationSAS_SATA info{};
        get_SCSI_Log_Data(device.get(), &info, &scsi);
        return info;
    }

    size_t mode_Selects() const
    {
        return sim::commands_Sent(drive->log, sim::Protocol::Scsi, {0x15, 0x55});   // MODE SELECT (6), (10)
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};

sim::SimDriveSpec sas_Drive_Without_Temperature_Page()
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.scsiLogPages.erase(0x0D00);   // the temperature the gather shows then comes from page 2Fh
    // Reporting of informational exceptions on request, MRIE 4: the check
    // arms it (a MODE SELECT) and puts it back (another) when the log page
    // gives no answer.
    spec.modePages[0x1C00] = {0x1C, 0x0A, 0x08, 0x04, 0, 0, 0, 0, 0, 0, 0, 0};
    return spec;
}
} // namespace

// Page 2Fh: its general parameter 0000h holds the ASC and ASCQ (parameter
// bytes 4-5) and, when its length reaches byte 6, the temperature (FFh: no
// valid temperature). The check
// decides from the page, with nothing changed on the drive, whenever ASC and
// ASCQ came back; otherwise it arms reporting on request, asks the drive with
// REQUEST SENSE and puts the settings back (two MODE SELECTs).
TEST(PageReaderAnswers, InformationalExceptionsLog)
{
    const sim::Bytes lengthThree = {0x2F, 0x00, 0x00, 0x07, 0x00, 0x00, 0x03, 0x03, 0x5D, 0x12, 41};
    const struct
    {
        const char* what;
        sim::Bytes page;
        int returned;
        uint8_t askedAsc;   // what REQUEST SENSE reports once reporting is armed
        bool logValid;
        uint8_t asc;
        uint8_t ascq;
        uint8_t temperature;   // 0: no reading
        opStatus check;
        size_t modeSelects;
        uint8_t gatheredStatus;   // the gather's smartStatus: 0 good, 1 tripped, 2 unknown
        int gatheredTemperature;  // -1: none
    } rows[] = {
        {"length 3: ASC, ASCQ and the temperature", lengthThree, WHOLE, 0x00, true, 0x5D, 0x12, 41, STATUS_FAILURE,
         0, 1, 41},
        // FFh is no valid temperature: no reading, in the record or in -i; FEh is one.
        {"length 3, the temperature FFh", {0x2F, 0x00, 0x00, 0x07, 0x00, 0x00, 0x03, 0x03, 0x5D, 0x12, 0xFF}, WHOLE,
         0x00, true, 0x5D, 0x12, 0, STATUS_FAILURE, 0, 1, -1},
        {"length 3, the temperature FEh", {0x2F, 0x00, 0x00, 0x07, 0x00, 0x00, 0x03, 0x03, 0x5D, 0x12, 0xFE}, WHOLE,
         0x00, true, 0x5D, 0x12, 0xFE, STATUS_FAILURE, 0, 1, 0xFE},
        {"length 2: ASC and ASCQ, the temperature not reported",
         {0x2F, 0x00, 0x00, 0x06, 0x00, 0x00, 0x03, 0x02, 0x5D, 0x12}, WHOLE, 0x00, true, 0x5D, 0x12, 0,
         STATUS_FAILURE, 0, 1, -1},
        {"length 2, no exception", {0x2F, 0x00, 0x00, 0x06, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00}, WHOLE, 0x5D, true,
         0x00, 0x00, 0, STATUS_SUCCESS, 0, 0, -1},
        {"length 1: the ASCQ not reported", {0x2F, 0x00, 0x00, 0x05, 0x00, 0x00, 0x03, 0x01, 0x5D}, WHOLE, 0x5D,
         false, 0, 0, 0, STATUS_FAILURE, 2, 1, -1},
        {"length 3 cut after the ASCQ", lengthThree, 10, 0x00, true, 0x5D, 0x12, 0, STATUS_FAILURE, 0, 1, -1},
        {"length 3 cut before the ASCQ", lengthThree, 9, 0x5D, false, 0, 0, 0, STATUS_FAILURE, 2, 1, -1},
        {"length 3 cut before the ASCQ, the drive asked reports none", lengthThree, 9, 0x00, false, 0, 0, 0,
         STATUS_SUCCESS, 2, 1, -1},
        {"length 3 cut before the ASC", lengthThree, 8, 0x00, false, 0, 0, 0, STATUS_SUCCESS, 2, 2, -1},
        {"a whole page without parameters", {0x2F, 0x00, 0x00, 0x00}, WHOLE, 0x5D, false, 0, 0, 0, STATUS_FAILURE,
         2, 2, -1},
        {"length 8, the page longer than asked",
         {0x2F, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x03, 0x08, 0x5D, 0x12, 41, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, WHOLE, 0x00,
         true, 0x5D, 0x12, 41, STATUS_FAILURE, 0, 1, 41},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sas_Drive_Without_Temperature_Page();
        spec.scsiLogPages[0x2F00] = row.page;
        const sim::Bytes settings = spec.modePages[0x1C00];
        tBench bench;
        tDevice* device = bench.open(spec, 0x2F, row.returned);
        bench.drive->informationalExceptionAsc = row.askedAsc;
        bench.drive->informationalExceptionAscq = 0x12;

        informationalExceptionsControl control{};
        informationalExceptionsLog log{};
        ASSERT_EQ(get_SCSI_Informational_Exceptions_Info(device, MPC_CURRENT_VALUES, &control, &log), STATUS_SUCCESS);
        EXPECT_EQ(log.isValid, row.logValid);
        EXPECT_EQ(log.additionalSenseCode, row.asc);
        EXPECT_EQ(log.additionalSenseCodeQualifier, row.ascq);
        EXPECT_EQ(log.mostRecentTemperatureReading, row.temperature);

        bench.drive->log.clear();
        smartTripInfo trip{};
        EXPECT_EQ(scsi_SMART_Check(device, &trip), row.check);
        EXPECT_EQ(bench.mode_Selects(), row.modeSelects);
        EXPECT_EQ(std::string(trip.reasonString),
                  row.check == STATUS_FAILURE ? "Hardware Impending Failure - Data Error Rate Too High" : "");
        EXPECT_EQ(bench.drive->spec.modePages[0x1C00], settings);

        const driveInformationSAS_SATA info = bench.gathered();
        EXPECT_EQ(info.smartStatus, row.gatheredStatus);
        EXPECT_EQ(info.temperatureData.temperatureDataValid, row.gatheredTemperature >= 0);
        EXPECT_EQ(info.temperatureData.currentTemperature, row.gatheredTemperature >= 0 ? row.gatheredTemperature : 0);
    }
}

// Page 0Eh read whole from its first parameter; the date of manufacture is
// parameter 0001h (four ASCII digits of the year, two of the week) wherever
// it stands. A whole page that holds no such parameter reports no date and
// the drive is taken as one without a date; so does a whole page whose own
// length ends inside the date. A date the answer cut short, or an answer cut
// before the date was seen (it may stand after any parameter), could not be
// read.
TEST(PageReaderAnswers, StartStopCycleCounterLog)
{
    const sim::Bytes date = {0x0E, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x03, 0x06, '2', '0', '2', '1', '0', '7'};
    const struct
    {
        const char* what;
        sim::Bytes page;
        int returned;
        uint16_t year;   // 0: no date
        uint8_t week;
        bool unreadable;
    } rows[] = {
        {"the date", date, WHOLE, 2021, 7, false},
        // The date is in the page itself: a header naming a subpage holds none.
        {"the date under a header naming subpage 01h without the subpage form",
         {0x0E, 0x01, 0x00, 0x0A, 0x00, 0x01, 0x03, 0x06, '2', '0', '2', '1', '0', '7'}, WHOLE, 0, 0, false},
        {"the date in the subpage form of subpage 00h",
         {0x4E, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x03, 0x06, '2', '0', '2', '1', '0', '7'}, WHOLE, 2021, 7, false},
        {"a whole page whose own length ends inside the date",
         {0x0E, 0x00, 0x00, 0x08, 0x00, 0x01, 0x03, 0x06, '2', '0', '2', '1'}, WHOLE, 0, 0, false},
        {"a whole page whose own length ends one byte short of the week",
         {0x0E, 0x00, 0x00, 0x09, 0x00, 0x01, 0x03, 0x06, '2', '0', '2', '1', '0'}, WHOLE, 0, 0, false},
        {"the date after another parameter",
         {0x0E, 0x00, 0x00, 0x14, 0x00, 0x00, 0x03, 0x06, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x03, 0x06, '2', '0', '2',
          '1', '0', '7'},
         WHOLE, 2021, 7, false},
        {"the date after a later parameter",
         {0x0E, 0x00, 0x00, 0x14, 0x00, 0x02, 0x03, 0x06, '2', '0', '2', '2', '1', '0', 0x00, 0x01, 0x03, 0x06, '2',
          '0', '2', '1', '0', '7'},
         WHOLE, 2021, 7, false},
        {"the date, the allocation filled by it",
         {0x0E, 0x00, 0x00, 0x14, 0x00, 0x01, 0x03, 0x06, '2', '0', '2', '1', '0', '7', 0x00, 0x02, 0x03, 0x06, '2',
          '0', '2', '0', '5', '1'},
         WHOLE, 2021, 7, false},
        {"the date cut one byte short of the week", date, 13, 0, 0, true},
        {"cut inside the date's header", date, 7, 0, 0, true},
        {"header only", date, 4, 0, 0, true},
        {"a whole page with parameter 0004h only",
         {0x0E, 0x00, 0x00, 0x08, 0x00, 0x04, 0x03, 0x04, 0x00, 0x00, 0x00, 0x32}, WHOLE, 0, 0, false},
        {"a page without the date, longer than asked",
         {0x0E, 0x00, 0x00, 0x1A, 0x00, 0x02, 0x03, 0x06, '2', '0', '2', '2', '1', '0', 0x00, 0x03, 0x03, 0x04, 0x00,
          0x00, 0x27, 0x10, 0x00, 0x04, 0x03, 0x04, 0x00, 0x00, 0x00, 0x32},
         WHOLE, 0, 0, false},
        {"cut after the header of parameter 0002h", {0x0E, 0x00, 0x00, 0x0A, 0x00, 0x02, 0x03, 0x06, '2', '0', '2',
                                                     '2', '1', '0'},
         8, 0, 0, true},
        {"cut inside the header of parameter 0002h", {0x0E, 0x00, 0x00, 0x0A, 0x00, 0x02, 0x03, 0x06, '2', '0', '2',
                                                      '2', '1', '0'},
         7, 0, 0, true},
        // The byte after the 5 (35h, the code of the next parameter) is no part of the date.
        {"a date parameter of 5 bytes",
         {0x0E, 0x00, 0x00, 0x0D, 0x00, 0x01, 0x03, 0x05, '2', '0', '2', '1', '0', 0x35, 0x00, 0x03, 0x00}, WHOLE, 0,
         0, false},
        {"a date parameter of 8 bytes cut after the date",
         {0x0E, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x03, 0x08, '2', '0', '2', '1', '0', '7', 0x00, 0x00}, 14, 2021, 7,
         false},
        {"a date parameter of 8 bytes cut before the week's end",
         {0x0E, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x03, 0x08, '2', '0', '2', '1', '0', '7', 0x00, 0x00}, 13, 0, 0, true},
        {"a whole page whose length ends inside parameter 0000h",
         {0x0E, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x03, 0x08, 0, 0, 0, 0, 0, 0}, WHOLE, 0, 0, false},
        {"a whole page without parameters", {0x0E, 0x00, 0x00, 0x00}, WHOLE, 0, 0, false},
        {"week 00", {0x0E, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x03, 0x06, '2', '0', '2', '1', '0', '0'}, WHOLE, 0, 0, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x0E00] = row.page;
        tBench bench;
        bench.open(spec, 0x0E, row.returned);
        const driveInformationSAS_SATA info = bench.gathered();
        EXPECT_EQ(info.dateOfManufactureValid, row.year != 0);
        EXPECT_EQ(info.manufactureYear, row.year);
        EXPECT_EQ(info.manufactureWeek, row.week);
        EXPECT_EQ(info.dateOfManufactureUnreadable, row.unreadable);
    }
}

// Page 10h: results newest first (parameter 0001h), each read from its own
// parameter up to the page length. A result cut short could not be read and
// ends the log read there: the newer results, whole before it, are the log.
// A page cut before its first whole result is no log, for the gather too (it
// takes the newest entry as the log reader finds it); a whole page that ends
// inside a result ends that result's fields (the vendor byte past the end is
// absent); a whole page without results is a log without entries; an
// all-zero result is unused, and a cut after it hides the newest entry.
TEST(PageReaderAnswers, SelfTestResultsLog)
{
    // Results n = 1-3: a short background test whose read element failed,
    // at 1000 + n hours, first failure at LBA 5000 + n.
    const auto results = [](uint16_t pageLength, size_t emptyAt = 0) {
        sim::Bytes page(4 + 3 * 20, 0);
        page[0] = 0x10;
        sim::put_Be_Bytes(page, 2, pageLength, 2);
        for (size_t number = 1; number <= 3; ++number)
        {
            const size_t at = 4 + (number - 1) * 20;
            sim::put_Be_Bytes(page, at, number, 2);
            page[at + 2] = 0x03;
            page[at + 3] = 0x10;
            if (number != emptyAt)
            {
                page[at + 4] = 0x27;
                page[at + 5] = static_cast<uint8_t>(number);
                sim::put_Be_Bytes(page, at + 6, 1000 + number, 2);
                sim::put_Be_Bytes(page, at + 8, 5000 + number, 8);
                page[at + 16] = 0x03;
                page[at + 17] = 0x11;
                page[at + 19] = static_cast<uint8_t>(0xA0 + number);
            }
        }
        page.resize(std::min<size_t>(page.size(), 4 + pageLength));
        return page;
    };
    const sim::Bytes three = results(60);
    const struct
    {
        const char* what;
        sim::Bytes page;
        int returned;
        opStatus status;
        std::vector<uint64_t> hours;   // of the entries, newest first
        bool gathered;   // the gather read the log (the newest result, or none)
        size_t vendorAbsent = 0;   // the entry (from 1) whose vendor byte the page's own length ends
    } rows[] = {
        {"three whole results", three, WHOLE, STATUS_SUCCESS, {1001, 1002, 1003}, true},
        {"the last result one byte short", three, 63, STATUS_SUCCESS, {1001, 1002}, true},
        {"cut at the end of the second", three, 44, STATUS_SUCCESS, {1001, 1002}, true},
        {"cut inside the third's header", three, 46, STATUS_SUCCESS, {1001, 1002}, true},
        {"cut at the end of the first", three, 24, STATUS_SUCCESS, {1001}, true},
        {"the first result one byte short", three, 23, STATUS_FAILURE, {}, false},
        {"the first result one byte short of its failing LBA's end", three, 19, STATUS_FAILURE, {}, false},
        {"header only", three, 4, STATUS_FAILURE, {}, false},
        {"a whole page without results", results(0), WHOLE, STATUS_SUCCESS, {}, true},
        {"a whole page that ends at the second's end", results(40), WHOLE, STATUS_SUCCESS, {1001, 1002}, true},
        {"a whole page that ends one byte short of the second's end", results(39), WHOLE, STATUS_SUCCESS,
         {1001, 1002}, true, 2},
        {"the second slot unused", results(60, 2), WHOLE, STATUS_SUCCESS, {1001, 1003}, true},
        {"the first slot unused, cut inside the second", results(60, 1), 43, STATUS_FAILURE, {}, false},
        {"the first slot unused, cut at the end of the second", results(60, 1), 44, STATUS_SUCCESS, {1002}, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x1000] = row.page;
        tBench bench;
        tDevice* device = bench.open(spec, 0x10, row.returned);
        dstLogEntries entries{};
        EXPECT_EQ(get_DST_Log_Entries(device, &entries), row.status);
        std::vector<uint64_t> hours;
        for (uint8_t index = 0; index < entries.numberOfEntries; ++index)
        {
            const dstLogEntry& entry = entries.dstEntry[index];
            hours.push_back(entry.powerOnHours);
            // Every field of the result from its own place.
            const uint64_t number = entry.powerOnHours - 1000;
            EXPECT_EQ(entry.selfTestExecutionStatus, 0x70);
            EXPECT_EQ(entry.selfTestRun, 1);
            EXPECT_EQ(entry.checkPointByte, number);
            EXPECT_EQ(entry.lba, 5000 + number);
            EXPECT_EQ(entry.senseKey, 0x03);
            EXPECT_EQ(entry.asc, 0x11);
            EXPECT_EQ(entry.ataVendorSpecificData[0], row.vendorAbsent == index + 1u ? 0u : 0xA0 + number);
        }
        EXPECT_EQ(hours, row.hours);

        const driveInformationSAS_SATA info = bench.gathered();
        EXPECT_EQ(info.dstInfo.dstInfoValid, row.gathered);
        EXPECT_EQ(info.dstInfo.entryFound, !row.hours.empty());
        EXPECT_EQ(info.dstInfo.failingLBA, !row.gathered       ? 0u
                                           : row.hours.empty() ? UINT64_MAX
                                                               : row.hours.front() + 4000);
    }
}

// The newest self-test entry of the gather, as the self-test log reader finds
// it: parameter 0001h, or the next result that holds an entry when 0001h is
// an unused (all-zero) slot or too short for its test and time stamp
// (parameter bytes 4-7). A failed entry stamped at hour 0 is an entry, and so
// is a default test that passed with number 0 (its first two bytes zero); a
// log without any holds none. A SCSI stamp saturates at FFFFh. Every field of
// the entry read differs from the other entry's.
TEST(PageReaderAnswers, NewestSelfTestEntryOfTheGather)
{
    // A result parameter of `length` bytes: test and result, number, stamp,
    // first failure, sense key, ASC, ASCQ, vendor byte.
    const auto result_Of = [](uint16_t code, uint8_t testAndResult, uint16_t stamp, uint64_t lba, size_t length = 16) {
        return sim::scsi_Self_Test_Result(code, {testAndResult, 0x05, stamp, lba, 0x03, 0x11, 0x00, 0x99}, length);
    };
    const auto page_Of = [](std::initializer_list<sim::Bytes> parameters) {
        return sim::scsi_Log_Page(0x10, 0x00, parameters);
    };
    const sim::Bytes older = result_Of(0x0002, 0x41, 20000, UINT64_MAX);   // extended, aborted by the host
    const sim::Bytes unused(20, 0);
    sim::Bytes unusedFirst = unused;
    unusedFirst[1] = 0x01;
    unusedFirst[2] = 0x03;
    unusedFirst[3] = 0x10;
    sim::Bytes unusedSecond = unusedFirst;
    unusedSecond[1] = 0x02;
    const struct
    {
        const char* name;
        sim::Bytes page;
        bool entry;
        uint8_t status, test;
        uint64_t hours, lba;
    } rows[] = {
        {"a failed test at hour 0", page_Of({result_Of(0x0001, 0x27, 0, 5000), older}), true, 7, 1, 0, 5000},
        {"a default test that passed, numbered 0, at hour 1234",
         page_Of({sim::scsi_Self_Test_Result(0x0001, {0x00, 0x00, 1234, UINT64_MAX, 0, 0, 0, 0}), older}), true, 0, 0,
         1234, UINT64_MAX},
        {"the newest result an unused slot", page_Of({unusedFirst, older}), true, 1, 2, 20000, UINT64_MAX},
        {"every result an unused slot", page_Of({unusedFirst, unusedSecond}), false, 0, 0, 0, UINT64_MAX},
        {"no result", page_Of({}), false, 0, 0, 0, UINT64_MAX},
        {"the newest result one byte short of its stamp", page_Of({result_Of(0x0001, 0x27, 0x1234, 5000, 3), older}),
         true, 1, 2, 20000, UINT64_MAX},
        {"the newest result with its stamp, one byte short of its failure",
         page_Of({result_Of(0x0001, 0x27, 0x1234, 5000, 11), older}), true, 7, 1, 0x1234, UINT64_MAX},
        {"the newest result with its failure, no sense",
         page_Of({result_Of(0x0001, 0x27, 0x1234, 5000, 12), older}), true, 7, 1, 0x1234, 5000},
        {"a stamp of FFFEh", page_Of({result_Of(0x0001, 0x10, 0xFFFE, UINT64_MAX), older}), true, 0, 0, 0xFFFE,
         UINT64_MAX},
        {"a stamp of FFFFh", page_Of({result_Of(0x0001, 0x10, 0xFFFF, UINT64_MAX), older}), true, 0, 0, 0xFFFF,
         UINT64_MAX},
        {"the newest result placed after the older one", page_Of({older, result_Of(0x0001, 0x27, 300, 5000)}), true, 7,
         1, 300, 5000},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x1000] = row.page;
        tBench bench;
        bench.open(spec, 0x10, WHOLE);
        const lastDSTInformation dst = bench.gathered().dstInfo;
        EXPECT_TRUE(dst.dstInfoValid);
        EXPECT_EQ(dst.entryFound, row.entry);
        EXPECT_EQ(dst.stampWidth, DST_STAMP_SATURATES_16);
        EXPECT_EQ(dst.testStatus, row.status);
        EXPECT_EQ(dst.testCode, row.test);
        EXPECT_EQ(dst.testPowerOnHours, row.hours);
        EXPECT_EQ(dst.failingLBA, row.lba);
    }
}

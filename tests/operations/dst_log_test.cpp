// Self-test logs walked from the newest entry back around the end of the
// log, the failing LBA forms of each log, and the extended self-test time of
// each command set at its edges.
#include <gtest/gtest.h>

#include "defect_repair.h"
#include "dst_operations.h"
#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <string>
#include <vector>

namespace
{
constexpr size_t PAGE = 512;

// An extended self-test log of some pages: the newest descriptor's index and
// descriptors (numbered from 1 across the pages) whose power-on hours are
// their number.
sim::Bytes extended_Log(size_t pages, uint16_t newest, const std::vector<size_t>& filled)
{
    sim::Bytes log(pages * PAGE, 0);
    log[0] = 0x01;
    sim::put_Le_Bytes(log, 2, newest, 2);
    for (size_t number : filled)
    {
        const size_t at = (number - 1) / 19 * PAGE + 4 + (number - 1) % 19 * 26;
        log[at] = 0x01;
        log[at + 1] = 0x00;
        sim::put_Le_Bytes(log, at + 2, number, 2);
        sim::put_Le_Bytes(log, at + 5, UINT64_C(0xFFFFFFFFFFFF), 6);
    }
    for (size_t page = 0; page < pages; ++page)   // each page closes with its checksum
    {
        uint8_t sum = 0;
        for (size_t index = 0; index < PAGE - 1; ++index)
        {
            sum = static_cast<uint8_t>(sum + log[page * PAGE + index]);
        }
        log[page * PAGE + PAGE - 1] = static_cast<uint8_t>(0 - sum);
    }
    return log;
}

// A SMART self-test log: 21 descriptors of 24 bytes from byte 2, the newest
// index at byte 508.
sim::Bytes smart_Log(uint8_t newest, const std::vector<size_t>& filled, uint32_t lba = 0xFFFFFFFF)
{
    sim::Bytes log(PAGE, 0);
    log[0] = 0x01;
    for (size_t number : filled)
    {
        const size_t at = 2 + (number - 1) * 24;
        log[at] = 0x01;
        log[at + 1] = 0x70;   // read failure
        sim::put_Le_Bytes(log, at + 2, number, 2);
        sim::put_Le_Bytes(log, at + 5, lba, 4);
    }
    log[508] = newest;
    sim::seal_Page(log);
    return log;
}

std::vector<uint64_t> hours_Of(const dstLogEntries& entries)
{
    std::vector<uint64_t> hours;
    for (uint8_t index = 0; index < entries.numberOfEntries; ++index)
    {
        hours.push_back(entries.dstEntry[index].powerOnHours);
    }
    return hours;
}
} // namespace

TEST(SelfTestLogWalk, ExtendedLogFromTheNewestAroundTheEnd)
{
    struct walkCase
    {
        const char* what;
        size_t pages;
        uint16_t newest;
        std::vector<size_t> filled;
        std::vector<uint64_t> read;
    };
    std::vector<size_t> all;
    for (size_t number = 1; number <= 38; ++number)
    {
        all.push_back(number);
    }
    const std::vector<walkCase> cases {
        // Index 21 of two pages: page 1 offset 30, then offset 4, then page 0
        // from 472 down to 4, then page 1 from 472 back towards the start.
        {"two pages, index 21", 2, 21, {21, 20, 1, 38, 22}, {21, 20, 1, 38, 22}},
        {"two pages, full: 21 entries", 2, 21, all,
         {21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"one page, the last descriptor newest", 1, 19, {19, 2, 1}, {19, 2, 1}},
        {"two pages, the last descriptor newest", 2, 38, {38, 20, 19, 1}, {38, 20, 19, 1}},
        {"one page, index 20: none", 1, 20, {19, 1}, {}},
        {"two pages, index 39: none", 2, 39, {38, 1}, {}},
        {"index 0: none", 1, 0, {1}, {}},
    };
    for (const walkCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        spec.ataLogs[0x07] = extended_Log(c.pages, c.newest, c.filled);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        dstLogEntries entries {};
        ASSERT_EQ(get_DST_Log_Entries(bench.device.get(), &entries), STATUS_SUCCESS);
        EXPECT_EQ(hours_Of(entries), c.read);
        for (uint8_t index = 0; index < entries.numberOfEntries; ++index)
        {
            EXPECT_EQ(entries.dstEntry[index].lba, UINT64_MAX);
        }
    }
}

TEST(SelfTestLogWalk, SmartLogFromTheNewestAroundTheEnd)
{
    struct walkCase
    {
        const char* what;
        uint8_t newest;
        std::vector<size_t> filled;
        std::vector<uint64_t> read;
    };
    const std::vector<walkCase> cases {
        // Index 12 starts at offset 266; index 1 at 2, then 482.
        {"index 12", 12, {12, 1, 21, 13}, {12, 1, 21, 13}},
        {"index 1", 1, {1, 21, 2}, {1, 21, 2}},
        {"index 21", 21, {21, 20, 1}, {21, 20, 1}},
        {"index 22: none", 22, {21, 1}, {}},
    };
    for (const walkCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Ssd();
        spec.ataLogs[0x06] = smart_Log(c.newest, c.filled);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        dstLogEntries entries {};
        ASSERT_EQ(get_DST_Log_Entries(bench.device.get(), &entries), STATUS_SUCCESS);
        EXPECT_EQ(hours_Of(entries), c.read);
    }
}

// The failing LBA of a SMART log entry: 28 bits in 32, FFFFFFFFh and
// 0FFFFFFFh naming none.
TEST(SelfTestLogWalk, SmartLogFailingLba)
{
    const std::vector<std::pair<uint32_t, uint64_t>> cases {
        {0x0FFFFFFE, 0x0FFFFFFE}, {0x0FFFFFFF, UINT64_MAX}, {0xFFFFFFFE, 0xFFFFFFFE}, {0xFFFFFFFF, UINT64_MAX},
    };
    for (const auto& [field, lba] : cases)
    {
        SCOPED_TRACE(field);
        sim::SimDriveSpec spec = sim::nas_Sata_Ssd();
        spec.ataLogs[0x06] = smart_Log(1, {1}, field);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        dstLogEntries entries {};
        ASSERT_EQ(get_DST_Log_Entries(bench.device.get(), &entries), STATUS_SUCCESS);
        ASSERT_EQ(entries.numberOfEntries, 1);
        EXPECT_EQ(entries.dstEntry[0].lba, lba);
        errorLBA named {};
        EXPECT_EQ(get_Error_LBA_From_DST_Log(bench.device.get(), &named), lba != UINT64_MAX);
        EXPECT_EQ(named.errorAddress, lba);
    }
}

// SCSI self-test results: parameters of 20 bytes from byte 4, at most 20,
// up to the page length; an all-zero parameter is skipped. A page length
// that ends inside a result ends its fields there: it is an entry while it
// holds its test and time stamp (parameter bytes 4-7).
TEST(SelfTestLogWalk, ScsiParametersUpToThePageLength)
{
    struct pageCase
    {
        const char* what;
        size_t parameters;     // parameters written
        uint16_t pageLength;
        size_t emptyAt;        // a parameter left all zero (0: none)
        bool firstResultOnly;  // the first parameter holds its code and result alone
        size_t entries;
    };
    const std::vector<pageCase> cases {
        {"20 parameters", 20, 400, 0, false, 20},
        {"20 parameters, the 5th empty", 20, 400, 5, false, 19},
        {"20 parameters, the 1st with its result alone", 20, 400, 0, true, 20},
        {"a page length that ends inside the 3rd (its vendor byte)", 20, 59, 0, false, 3},
        {"a page length that ends inside the 3rd's sense key", 20, 56, 0, false, 3},
        {"a page length that ends inside the 3rd's failure address", 20, 51, 0, false, 3},
        {"a page length that ends inside the 3rd's time stamp", 20, 47, 0, false, 2},
        {"a page length that ends at the 3rd", 20, 60, 0, false, 3},
    };
    for (const pageCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::Bytes page(4 + 20 * c.parameters, 0);
        page[0] = 0x10;
        sim::put_Be_Bytes(page, 2, c.pageLength, 2);
        for (size_t number = 1; number <= c.parameters; ++number)
        {
            if (number == c.emptyAt)
            {
                continue;
            }
            const size_t at = 4 + (number - 1) * 20;
            sim::put_Be_Bytes(page, at, number, 2);
            page[at + 2] = 0x03;
            page[at + 3] = 0x10;
            page[at + 4] = 0x21;   // short background test, aborted by the host
            if (number != 1 || !c.firstResultOnly)
            {
                sim::put_Be_Bytes(page, at + 6, 1000 + number, 2);
            }
        }
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x1000] = page;
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        dstLogEntries entries {};
        ASSERT_EQ(get_DST_Log_Entries(bench.device.get(), &entries), STATUS_SUCCESS);
        ASSERT_EQ(entries.numberOfEntries, c.entries);
        EXPECT_EQ(entries.dstEntry[0].powerOnHours, c.firstResultOnly ? 0u : 1001u);
        EXPECT_EQ(entries.dstEntry[0].selfTestRun, 1);
        EXPECT_EQ(entries.dstEntry[0].selfTestExecutionStatus, 0x10);
    }
}

// The extended self-test time as hours and minutes: ATA SMART data byte 373
// in minutes (FFh: bytes 375-376), SCSI the control page's seconds (FFFFh:
// the Extended INQUIRY page's minutes), NVMe EDSTT in minutes.
TEST(ExtendedSelfTestTime, EachCommandSetAtItsEdges)
{
    enum class kind
    {
        ata,
        sas,
        nvme
    };
    struct timeCase
    {
        const char* what;
        kind drive;
        uint32_t field;   // ATA byte 373 << 16 | bytes 375-376; SCSI seconds; NVMe minutes
        uint8_t hours;
        uint8_t minutes;
    };
    const std::vector<timeCase> cases {
        {"ATA 254 minutes", kind::ata, 0xFE0000 | 0x0300, 4, 14},
        {"ATA FFh: 768 minutes from bytes 375-376", kind::ata, 0xFF0000 | 0x0300, 12, 48},
        {"SCSI 3599 seconds", kind::sas, 3599, 0, 59},
        {"SCSI 3600 seconds", kind::sas, 3600, 1, 0},
        {"SCSI FFFEh seconds", kind::sas, 0xFFFE, 18, 12},
        {"SCSI FFFFh: 125 minutes from the Extended INQUIRY page", kind::sas, 0xFFFF, 2, 5},
        {"NVMe 59 minutes", kind::nvme, 59, 0, 59},
        {"NVMe 60 minutes", kind::nvme, 60, 1, 0},
    };
    for (const timeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        switch (c.drive)
        {
        case kind::ata:
        {
            sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
            spec.smartData[373] = static_cast<uint8_t>(c.field >> 16);
            sim::put_Le_Bytes(spec.smartData, 375, c.field & 0xFFFF, 2);
            sim::seal_Page(spec.smartData);
            bench.open(spec, "/dev/sg0");
            break;
        }
        case kind::sas:
        {
            sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
            sim::Bytes control = spec.modePages[0x0A00];
            sim::put_Be_Bytes(control, 10, c.field, 2);
            spec.defaultModePages[0x0A00] = control;
            sim::Bytes& extended = spec.vpdPages[0x86];
            sim::put_Be_Bytes(extended, 10, 125, 2);
            bench.open(spec, "/dev/sg0");
            break;
        }
        case kind::nvme:
        {
            sim::SimDriveSpec spec = sim::nvme_Ssd();
            sim::put_Le_Bytes(spec.nvmeIdentifyController, 316, c.field, 2);
            bench.open(spec, "/dev/nvme0n1");
            break;
        }
        }
        uint8_t hours = 99;
        uint8_t minutes = 99;
        EXPECT_EQ(get_Long_DST_Time(bench.device.get(), &hours, &minutes), STATUS_SUCCESS);
        EXPECT_EQ(hours, c.hours);
        EXPECT_EQ(minutes, c.minutes);
    }
}

// A self-test log the drive keeps but that cannot be read is a failure, not
// an absent log: for the extended log and for the SMART log alike.
TEST(SelfTestLogWalk, KeptLogThatCannotBeReadIsAFailure)
{
    struct unreadableCase
    {
        const char* what;
        uint8_t address;   // the log the drive keeps
        std::vector<sim::FaultRule> faults;
        opStatus status;
    };
    const std::vector<unreadableCase> cases {
        {"SMART log read", 0x06, {}, STATUS_SUCCESS},
        {"SMART log read times out", 0x06, {sim::timeout_Fault().on_Ata(0xB0, 0xD5)}, STATUS_FAILURE},
        {"SMART log read aborted", 0x06, {sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD5)}, STATUS_FAILURE},
        {"extended log read", 0x07, {}, STATUS_SUCCESS},
        {"extended log read aborted", 0x07, {sim::ata_Error_Fault(0x51, 0x04).on_Log(0x07)}, STATUS_FAILURE},
    };
    for (const unreadableCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::SimDriveSpec spec = sim::nas_Sata_Ssd();
        spec.ataLogs[c.address] = c.address == 0x06 ? smart_Log(1, {1}) : extended_Log(1, 1, {1});
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        for (const sim::FaultRule& fault : c.faults)
        {
            bench.drive->add_Fault(fault);
        }
        dstLogEntries entries {};
        EXPECT_EQ(get_DST_Log_Entries(bench.device.get(), &entries), c.status);
    }
}

// The self-test results page cut inside a later parameter its length names:
// the results whole before the cut are the log. Cut inside the first, inside
// its header, or naming another page: the log could not be read. A page of
// length 0 is an empty log.
TEST(SelfTestLogWalk, ScsiLogOnlyFromTheReturnedPage)
{
    const struct
    {
        const char* what;
        uint8_t pageCode;
        uint16_t pageLength;
        int returned;   // -1: all
        opStatus status;
        size_t entries;
    } rows[] = {
        {"three whole parameters", 0x10, 60, -1, STATUS_SUCCESS, 3},
        {"up to the end of the third", 0x10, 60, 64, STATUS_SUCCESS, 3},
        {"one byte short of the third's end", 0x10, 60, 63, STATUS_SUCCESS, 2},
        {"one byte short of the first's end", 0x10, 60, 23, STATUS_FAILURE, 0},
        {"header only", 0x10, 60, 4, STATUS_FAILURE, 0},
        {"part of the header", 0x10, 60, 3, STATUS_FAILURE, 0},
        {"an empty page, header only", 0x10, 0, 4, STATUS_SUCCESS, 0},
        {"another page", 0x2F, 60, -1, STATUS_FAILURE, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::Bytes page(64, 0);
        page[0] = row.pageCode;
        sim::put_Be_Bytes(page, 2, row.pageLength, 2);
        for (size_t number = 1; number <= 3; ++number)
        {
            const size_t at = 4 + (number - 1) * 20;
            sim::put_Be_Bytes(page, at, number, 2);
            page[at + 2] = 0x03;
            page[at + 3] = 0x10;
            page[at + 4] = 0x27;   // short background test, read element failed
            sim::put_Be_Bytes(page, at + 6, 1000 + number, 2);
            page[at + 19] = static_cast<uint8_t>(0xA0 + number);   // vendor byte, the parameter's last
        }
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x1000] = page;
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        if (row.returned >= 0)
        {
            bench.drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(row.returned)).on_Log_Sense(0x10));
        }
        dstLogEntries entries {};
        EXPECT_EQ(get_DST_Log_Entries(bench.device.get(), &entries), row.status);
        ASSERT_EQ(entries.numberOfEntries, row.entries);
        if (row.entries == 3)
        {
            EXPECT_EQ(entries.dstEntry[2].powerOnHours, 1003u);
            EXPECT_EQ(entries.dstEntry[2].ataVendorSpecificData[0], 0xA3);
        }
    }
}

// The extended self-test time of a SAS drive read only where it came back:
// the control page's seconds (page bytes 10-11: 5430 s = 1 h 30 min) by
// MODE SENSE (10), else (6), else the Extended INQUIRY page's minutes
// (bytes 10-11: 91 min = 1 h 31 min). A cut answer counts as no answer.
TEST(ExtendedSelfTestTime, ScsiTimeOnlyFromReturnedBytes)
{
    const struct
    {
        const char* what;
        int modeSense10;   // bytes returned; -1 all, -2 refused
        int modeSense6;
        int inquiry;
        opStatus status;
        uint8_t hours, minutes;
    } rows[] = {
        {"MODE SENSE (10) whole", -1, -1, -1, STATUS_SUCCESS, 1, 30},
        {"MODE SENSE (10) up to the time", 20, -2, -1, STATUS_SUCCESS, 1, 30},
        {"MODE SENSE (10) one byte short of the time", 19, -2, -1, STATUS_SUCCESS, 1, 31},
        {"MODE SENSE (10) header only", 8, -2, -1, STATUS_SUCCESS, 1, 31},
        {"MODE SENSE (6) up to the time", -2, 16, -1, STATUS_SUCCESS, 1, 30},
        {"MODE SENSE (6) one byte short of the time", -2, 15, -1, STATUS_SUCCESS, 1, 31},
        {"the INQUIRY page up to the minutes", -2, -2, 12, STATUS_SUCCESS, 1, 31},
        {"the INQUIRY page one byte short of the minutes", -2, -2, 11, STATUS_NOT_SUPPORTED, 99, 99},
        {"the INQUIRY page header only", -2, -2, 4, STATUS_NOT_SUPPORTED, 99, 99},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        sim::Bytes control = spec.modePages[0x0A00];
        sim::put_Be_Bytes(control, 10, 5430, 2);
        spec.defaultModePages[0x0A00] = control;
        sim::put_Be_Bytes(spec.vpdPages[0x86], 10, 91, 2);
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        const auto answer = [&](int returned, uint8_t opcode) {
            if (returned == -2)
            {
                bench.drive->add_Fault(sim::sense_Fault(0x05, 0x20, 0x00).on_Scsi(opcode));
            }
            else if (returned >= 0)
            {
                bench.drive->add_Fault(sim::short_Transfer_Fault(static_cast<uint32_t>(returned)).on_Scsi(opcode));
            }
        };
        answer(row.modeSense10, 0x5A);
        answer(row.modeSense6, 0x1A);
        answer(row.inquiry, 0x12);
        uint8_t hours = 99;
        uint8_t minutes = 99;
        EXPECT_EQ(get_Long_DST_Time(bench.device.get(), &hours, &minutes), row.status);
        EXPECT_EQ(hours, row.hours);
        EXPECT_EQ(minutes, row.minutes);
    }
}

// One self-test result parameter whose fields all differ: the failing LBA
// big-endian in bytes 8-15, the result (8, handling damage) in bits 3-0 of
// byte 4, the sense triple in bytes 16-18.
TEST(SelfTestLogWalk, ScsiParameterFieldsEachFromTheirPlace)
{
    sim::Bytes page = {0x10, 0x00, 0x00, 0x14, 0x00, 0x01, 0x03, 0x10,
                       0x48, 0x05, 0x12, 0x34, 0x00, 0x00, 0x01, 0x02,
                       0x03, 0x04, 0x05, 0x06, 0x04, 0x40, 0x88, 0x77};
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    spec.scsiLogPages[0x1000] = page;
    sim::DeviceBench bench(make_Test_Scratch_Dir());
    bench.open(spec, "/dev/sg0");
    dstLogEntries entries {};
    ASSERT_EQ(get_DST_Log_Entries(bench.device.get(), &entries), STATUS_SUCCESS);
    ASSERT_EQ(entries.numberOfEntries, 1);
    const dstLogEntry& entry = entries.dstEntry[0];
    EXPECT_EQ(entry.selfTestRun, 2);   // extended, background
    EXPECT_EQ(entry.selfTestExecutionStatus, 0x80);
    EXPECT_EQ(entry.checkPointByte, 5);
    EXPECT_EQ(entry.powerOnHours, 0x1234u);
    EXPECT_EQ(entry.lba, UINT64_C(0x0000010203040506));
    EXPECT_EQ(entry.senseKey, 4);
    EXPECT_EQ(entry.asc, 0x40);
    EXPECT_EQ(entry.ascq, 0x88);
    EXPECT_EQ(entry.ataVendorSpecificData[0], 0x77);
}

// SCSI self-test results found by their codes (0001h the newest, to 0014h),
// whatever the page's order and whatever else it holds, each field where its
// own parameter's length holds it: a result too short for its test and time
// stamp (bytes 4-7) or of length 0 names no entry and the next one still
// counts; a failure address it does not hold is none, a sense byte it does
// not hold is not reported (its field 0), a vendor byte it does not hold is 0.
TEST(SelfTestLogWalk, ScsiResultsByTheirCodesEachFieldByItsLength)
{
    // Result `code`: a short background test whose read element failed at
    // 1000 + code hours, first failure 5000 + code, sense 03h/11h/code,
    // vendor byte A0h + code; cut to `length` bytes.
    const auto result_Of = [](uint16_t code, size_t length = 16) {
        const auto low = static_cast<uint8_t>(code);
        return sim::scsi_Self_Test_Result(
            code, {0x27, low, static_cast<uint16_t>(1000 + code), 5000u + code, 0x03, 0x11, low,
                   static_cast<uint8_t>(0xA0 + code)},
            length);
    };
    const auto page_Of = [](std::initializer_list<sim::Bytes> parameters) {
        return sim::scsi_Log_Page(0x10, 0x00, parameters);
    };
    const sim::Bytes vendor = {0x80, 0x00, 0x03, 0x02, 0x27, 0x27};
    struct tExpected
    {
        uint64_t hours;
        uint64_t lba;
        uint8_t ascq;
        uint8_t vendorByte;
    };
    const struct
    {
        const char* name;
        sim::Bytes page;
        std::vector<tExpected> entries;
    } rows[] = {
        {"three results in order", page_Of({result_Of(1), result_Of(2), result_Of(3)}),
         {{1001, 5001, 1, 0xA1}, {1002, 5002, 2, 0xA2}, {1003, 5003, 3, 0xA3}}},
        {"three results in reverse order", page_Of({result_Of(3), result_Of(2), result_Of(1)}),
         {{1001, 5001, 1, 0xA1}, {1002, 5002, 2, 0xA2}, {1003, 5003, 3, 0xA3}}},
        {"a vendor parameter between them", page_Of({result_Of(1), vendor, result_Of(2)}),
         {{1001, 5001, 1, 0xA1}, {1002, 5002, 2, 0xA2}}},
        {"the first of length 0", page_Of({result_Of(1, 0), result_Of(2)}), {{1002, 5002, 2, 0xA2}}},
        {"the first one byte short of its stamp", page_Of({result_Of(1, 3), result_Of(2)}), {{1002, 5002, 2, 0xA2}}},
        {"the first with its stamp alone", page_Of({result_Of(1, 4), result_Of(2)}),
         {{1001, UINT64_MAX, 0, 0}, {1002, 5002, 2, 0xA2}}},
        {"the first one byte short of its failure address", page_Of({result_Of(1, 11), result_Of(2)}),
         {{1001, UINT64_MAX, 0, 0}, {1002, 5002, 2, 0xA2}}},
        {"the first one byte short of its ASCQ", page_Of({result_Of(1, 14), result_Of(2)}),
         {{1001, 5001, 0, 0}, {1002, 5002, 2, 0xA2}}},
        {"the first one byte short of its vendor byte", page_Of({result_Of(1, 15), result_Of(2)}),
         {{1001, 5001, 1, 0}, {1002, 5002, 2, 0xA2}}},
        {"a result code past the twentieth", page_Of({result_Of(1), result_Of(0x15)}), {{1001, 5001, 1, 0xA1}}},
        {"the twentieth result", page_Of({result_Of(1), result_Of(0x14)}),
         {{1001, 5001, 1, 0xA1}, {1020, 5020, 0x14, 0xB4}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x1000] = row.page;
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        dstLogEntries entries{};
        ASSERT_EQ(get_DST_Log_Entries(bench.device.get(), &entries), STATUS_SUCCESS);
        ASSERT_EQ(entries.numberOfEntries, row.entries.size());
        for (size_t index = 0; index < row.entries.size(); ++index)
        {
            const dstLogEntry& entry = entries.dstEntry[index];
            const tExpected& expected = row.entries[index];
            EXPECT_EQ(entry.powerOnHours, expected.hours) << index;
            EXPECT_EQ(entry.lba, expected.lba) << index;
            EXPECT_EQ(entry.selfTestExecutionStatus, 0x70) << index;
            EXPECT_EQ(entry.selfTestRun, 1) << index;
            EXPECT_EQ(entry.senseKey, expected.lba == UINT64_MAX ? 0 : 3) << index;
            EXPECT_EQ(entry.senseKeyNotReported, expected.lba == UINT64_MAX) << index;
            EXPECT_EQ(entry.ascq, expected.ascq) << index;
            EXPECT_EQ(entry.ascqNotReported, expected.ascq == 0) << index;
            EXPECT_EQ(entry.ataVendorSpecificData[0], expected.vendorByte) << index;
        }
    }
}

// A SCSI self-test result is unused only when all of its bytes 4-19 are
// zero: a default self-test that completed without error at power-on hour 0
// (bytes 4-7 zero) is an entry, and so is a result whose only non-zero byte
// is its last (the vendor byte) or the failure address's last. An unused
// 0001h names no entry; the result after it still counts.
TEST(SelfTestLogWalk, ScsiResultUnusedOnlyWhenEveryByteIsZero)
{
    const auto result_Of = [](uint16_t code, uint64_t lba, uint8_t vendor) {
        return sim::scsi_Self_Test_Result(code, {0x00, 0x00, 0x0000, lba, 0x00, 0x00, 0x00, vendor});
    };
    const sim::Bytes older = sim::scsi_Self_Test_Result(0x0002, {0x27, 0x01, 1500, 7000, 0x03, 0x11, 0x00, 0x00});
    const struct
    {
        const char* name;
        sim::Bytes newest;
        std::vector<uint64_t> hours;
        uint64_t newestLba;
    } rows[] = {
        {"every byte zero", result_Of(0x0001, 0, 0), {1500}, 7000},
        {"a passed test at hour 0 without a failure address", result_Of(0x0001, UINT64_MAX, 0), {0, 1500},
         UINT64_MAX},
        {"only the failure address's last byte", result_Of(0x0001, 1, 0), {0, 1500}, 1},
        {"only the vendor byte", result_Of(0x0001, 0, 0x01), {0, 1500}, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x1000] = sim::scsi_Log_Page(0x10, 0x00, {row.newest, older});
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        dstLogEntries entries{};
        ASSERT_EQ(get_DST_Log_Entries(bench.device.get(), &entries), STATUS_SUCCESS);
        EXPECT_EQ(hours_Of(entries), row.hours);
        ASSERT_GT(entries.numberOfEntries, 0);
        EXPECT_EQ(entries.dstEntry[0].lba, row.newestLba);
    }
}

// A self-test results page out of code order, cut inside a result: the
// results are the log up to the first one (by code) that did not come back
// whole. The newest cut after an older one that came back is a log that
// could not be read, never the older one shown as the newest; so is a cut
// after results that name no entry (of length 0, or unused): the entry the
// cut hid is unknown, never a log without entries. The clean's list of failed
// tests is read, or fails, with the log.
TEST(SelfTestLogWalk, ScsiLogCutInsideAResultOutOfOrder)
{
    const auto result_Of = [](uint16_t code) {
        return sim::scsi_Self_Test_Result(code, {0x27, static_cast<uint8_t>(code), static_cast<uint16_t>(1000 + code),
                                                 5000u + code, 0x03, 0x11, 0x00, 0x00});
    };
    const sim::Bytes empty = {0x00, 0x01, 0x03, 0x00};
    const sim::Bytes unused = sim::scsi_Self_Test_Result(0x0001, {});
    const auto page_Of = [](std::initializer_list<sim::Bytes> parameters) {
        return sim::scsi_Log_Page(0x10, 0x00, parameters);
    };
    const struct
    {
        const char* name;
        sim::Bytes page;
        uint32_t returned;
        opStatus status;
        std::vector<uint64_t> hours;
    } rows[] = {
        {"the newest cut after the older", page_Of({result_Of(2), result_Of(1)}), 4 + 20 + 19, STATUS_FAILURE, {}},
        {"the second cut after the third", page_Of({result_Of(1), result_Of(3), result_Of(2)}), 4 + 40 + 19,
         STATUS_SUCCESS, {1001}},
        {"all three whole out of order", page_Of({result_Of(1), result_Of(3), result_Of(2)}), 4 + 60, STATUS_SUCCESS,
         {1001, 1002, 1003}},
        {"the newest of length 0, the next cut one byte short", page_Of({empty, result_Of(2)}), 4 + 4 + 19,
         STATUS_FAILURE, {}},
        {"the newest of length 0, the next whole", page_Of({empty, result_Of(2)}), 4 + 4 + 20, STATUS_SUCCESS, {1002}},
        {"the newest unused, the next cut one byte short", page_Of({unused, result_Of(2)}), 4 + 20 + 19,
         STATUS_FAILURE, {}},
        {"the newest unused, the next whole", page_Of({unused, result_Of(2)}), 4 + 20 + 20, STATUS_SUCCESS, {1002}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
        spec.scsiLogPages[0x1000] = row.page;
        sim::DeviceBench bench(make_Test_Scratch_Dir());
        bench.open(spec, "/dev/sg0");
        bench.drive->add_Fault(sim::short_Transfer_Fault(row.returned).on_Log_Sense(0x10));
        dstLogEntries entries{};
        EXPECT_EQ(get_DST_Log_Entries(bench.device.get(), &entries), row.status);
        EXPECT_EQ(hours_Of(entries), row.hours);
        // Each result failed on a read at LBA 5000 + its code (its hours less 4000).
        std::vector<uint64_t> lbas;
        for (const uint64_t hours : row.hours)
        {
            lbas.push_back(hours + 4000);
        }
        std::vector<pendingDefect> list(MAX_DST_ENTRIES);
        uint32_t count = 0;
        EXPECT_EQ(get_LBAs_From_DST_Log(bench.device.get(), list.data(), &count, MAX_DST_ENTRIES), row.status);
        std::vector<uint64_t> listed;
        for (uint32_t index = 0; index < count; ++index)
        {
            listed.push_back(list[index].lba);
        }
        EXPECT_EQ(listed, lbas);
    }
}

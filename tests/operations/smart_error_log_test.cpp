// The ATA error-log readers against simulated drives (slot walks, limits,
// indexes outside the log, refusals) and the report printed from records.
#include "smart_error_log.h"

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_error_logs.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// An entry told apart by its life time stamp (hours = 100 + slot).
sim::errorLogEntry entry_For_Slot(size_t slot)
{
    sim::errorLogEntry entry;
    entry.commands = {{.command = 0xC8, .count = 1, .lba = slot, .device = 0xE0, .timestamp = 1000}};
    entry.status = 0x51;
    entry.error = 0x40;
    // Slot 3 reads back as 103 hours, so a list of life times shows directly which slots were read
    // and in what order.
    entry.lifeHours = static_cast<uint16_t>(100 + slot);
    return entry;
}

// Slots are numbered from 1, like the index in the logs. A slot that is not named here gets no
// entry, which is how the tests build a partly filled log.
sim::errorLogSlots slots_Of(std::initializer_list<size_t> slots)
{
    sim::errorLogSlots out;
    for (const size_t slot : slots)
    {
        out[slot] = entry_For_Slot(slot);
    }
    return out;
}

// One simulated host serves a whole test, and open() may be called repeatedly on it. The earlier
// drives stay on the host, while drive and device move on to the newest one. Any tDevice pointer
// returned before that is dangling, because device owned the record it pointed to.
class ErrorLogReaders : public testing::Test
{
protected:
    ErrorLogReaders() : host(make_Test_Scratch_Dir()) {}

    tDevice* open(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        device = sim::new_Device_Record(0);
        // The path comes from the node of the drive just added, so a second or third drive in the
        // same test is opened and not the first again. The check is an EXPECT because gtest's
        // ASSERT macros need a function that returns void.
        EXPECT_EQ(get_Lin_Device(("/dev/" + drive->spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
        return device.get();
    }

    // Pages of log 03h the drive was asked for, in order.
    std::vector<unsigned> ext_Pages_Read() const
    {
        std::vector<unsigned> pages;
        for (const sim::CommandRecord& record : drive->log)
        {
            // 2Fh and 47h are READ LOG EXT and its DMA form, and either may be used for the same
            // page. The size test comes before bytes[3] and bytes[4] are touched, since the drive
            // also records commands with other layouts.
            if (record.protocol == sim::Protocol::Ata && (record.opcode == 0x2F || record.opcode == 0x47) &&
                record.bytes.size() > 4 && record.bytes[3] == 0x03)
            {
                pages.push_back(record.bytes[4]);
            }
        }
        return pages;
    }

    // Members are destroyed in reverse order, so the device record goes before the host whose
    // drive it was opened on. Keep host declared first.
    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};

// The loop runs as far as numberOfEntries says, so pass a record that a reader filled and not one
// whose count was set by hand.
std::vector<uint16_t> summary_Lives(const summarySMARTErrorLog& log)
{
    std::vector<uint16_t> lives;
    for (size_t entry = 0; entry < log.numberOfEntries; ++entry)
    {
        lives.push_back(log.smartError[entry].error.lifeTimestamp);
    }
    return lives;
}

// extLog tells which of the two arrays the reader filled. Both log forms come out as the same kind
// of list, so the tests can compare them alike.
std::vector<uint16_t> ext_Lives(const comprehensiveSMARTErrorLog& log)
{
    std::vector<uint16_t> lives;
    for (size_t entry = 0; entry < log.numberOfEntries; ++entry)
    {
        lives.push_back(log.extLog ? log.extSmartError[entry].extError.lifeTimestamp
                                   : log.smartError[entry].error.lifeTimestamp);
    }
    return lives;
}
} // namespace

// The index names the slot of the newest error, and the walk goes down from there, from slot 1 to
// slot 5. With index 2 and seven errors it visits 2, 1, 5, 4, 3 and stops, since five slots are
// all there are. Empty slots add nothing: index 2 with count 9 and two filled slots gives 102,
// 101. An index of 0 or 6 still returns success, with no entries.
TEST_F(ErrorLogReaders, SummaryWalksFromTheIndexBackwards)
{
    struct row
    {
        const char* name;
        uint8_t index;
        uint16_t count;
        // The array behind this list lives as long as rows, because rows is brace-initialised in
        // place. A copy of the list must not be used after rows is gone.
        std::initializer_list<size_t> filled;
        std::vector<uint16_t> lives;
    } rows[] = {
        {"index 3, three errors", 3, 3, {1, 2, 3}, {103, 102, 101}},
        {"index 2, seven errors: wraps to slot 5", 2, 7, {1, 2, 3, 4, 5}, {102, 101, 105, 104, 103}},
        {"index 5 first", 5, 2, {1, 2, 3, 4, 5}, {105, 104}},
        {"count above the entries: each slot once", 2, 9, {1, 2}, {102, 101}},
        {"count 2 stops the walk at two", 4, 2, {1, 2, 3, 4}, {104, 103}},
        {"index 0: no entries", 0, 3, {1, 2, 3}, {}},
        {"index 6 lies outside the log", 6, 3, {1, 2, 3, 4, 5}, {}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        spec.ataLogs[0x01] = sim::summary_Error_Log(r.index, r.count, slots_Of(r.filled));
        // The record has to start zeroed. The reader does not reset numberOfEntries, as the case
        // with a full record in RefusalsAndFailures shows.
        summarySMARTErrorLog log{};
        ASSERT_EQ(get_ATA_Summary_SMART_Error_Log(open(spec), &log), STATUS_SUCCESS);
        EXPECT_EQ(summary_Lives(log), r.lives);
        // The error count is passed on as the drive states it, even when it exceeds the entries
        // found: 9 stays 9 beside two entries.
        EXPECT_EQ(log.deviceErrorCount, r.count);
        EXPECT_TRUE(log.checksumsValid);
        EXPECT_EQ(log.version, 1);
    }
}

// Every register of an entry holds its own value: a field read from the
// wrong byte shows.
TEST_F(ErrorLogReaders, EntryFieldsComeFromTheirBytes)
{
    sim::errorLogEntry entry;
    // No two bytes of a multi-byte value are equal, so swapped halves show up. The LBA
    // 0A0B0C0D0E0Fh splits into low, mid and high 0F, 0E, 0D and their Ext halves 0C, 0B, 0A.
    entry.commands = {{.command = 0x25, .feature = 0x0102, .count = 0x0304, .lba = 0x0A0B0C0D0E0F, .device = 0x40,
                       .deviceControl = 0x08, .timestamp = 0x11223344},
                      {.command = 0x61, .feature = 0x0506, .count = 0x0708, .lba = 0x1A1B1C1D1E1F, .device = 0x41,
                       .deviceControl = 0x09, .timestamp = 0x55667788}};
    entry.status = 0x51;
    entry.error = 0x84;
    entry.count = 0x2122;
    entry.lba = 0x2A2B2C2D2E2F;
    entry.device = 0x43;
    entry.transportSpecific = 0x33;
    entry.vendorBytes = {0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
                         0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0xA1, 0xA2};
    entry.state = 0x34;
    entry.lifeHours = 0x3536;

    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    // The same entry goes into both logs, so the checks below show what the summary form drops and
    // the extended form keeps.
    spec.ataLogs[0x01] = sim::summary_Error_Log(1, 1, {{1, entry}});
    spec.ataLogs[0x03] = sim::ext_Comprehensive_Error_Log(1, 1, 1, {{1, entry}});
    tDevice* handle = open(spec);

    summarySMARTErrorLog summary{};
    ASSERT_EQ(get_ATA_Summary_SMART_Error_Log(handle, &summary), STATUS_SUCCESS);
    ASSERT_EQ(summary.numberOfEntries, 1);
    const smartErrorEntry& small = summary.smartError[0];
    EXPECT_EQ(small.numberOfCommands, 2);
    EXPECT_FALSE(small.extEntry);
    // Commands fill the five places from the end: with two of them, the older is in command[3],
    // the newest in command[4], and places 0 to 2 are empty.
    EXPECT_EQ(small.command[2].commandOpCode, 0);   // empty slots stay zero
    const smartErrorCommand& c4 = small.command[3];
    // The summary form has room for the low bytes alone. Feature 0102h arrives as 02h, count 0304h
    // as 04h, and the upper three LBA bytes 0A, 0B, 0C appear nowhere.
    EXPECT_EQ(std::vector<int>({c4.deviceControl, c4.feature, c4.count, c4.lbaLow, c4.lbaMid, c4.lbaHi, c4.device,
                                c4.commandOpCode}),
              std::vector<int>({0x08, 0x02, 0x04, 0x0F, 0x0E, 0x0D, 0x40, 0x25}));
    EXPECT_EQ(c4.timestamp, 0x11223344u);
    EXPECT_EQ(small.command[4].commandOpCode, 0x61);
    const smartErrorRegisters& e = small.error;
    // The first value is 0 although the entry carries 33h as transportSpecific: the summary form
    // has no such field, and its reserved byte must not pick the value up.
    EXPECT_EQ(std::vector<int>({e.reserved, e.error, e.count, e.lbaLow, e.lbaMid, e.lbaHi, e.device, e.status, e.state}),
              std::vector<int>({0x00, 0x84, 0x22, 0x2F, 0x2E, 0x2D, 0x43, 0x51, 0x34}));
    EXPECT_EQ(e.extendedErrorInformation[0], 0x90);
    // The nineteen vendor bytes run from 90h to A2h, so checking both ends shows a run that starts
    // or stops a byte off.
    EXPECT_EQ(e.extendedErrorInformation[18], 0xA2);
    EXPECT_EQ(e.lifeTimestamp, 0x3536);

    comprehensiveSMARTErrorLog ext{};
    // Passing false lets the reader use the extended log 03h, while true forces the 28-bit log
    // 02h.
    ASSERT_EQ(get_ATA_Comprehensive_SMART_Error_Log(handle, &ext, false), STATUS_SUCCESS);
    // Fatal, because the checks below read extSmartError, which is the array to use just when
    // extLog is set.
    ASSERT_TRUE(ext.extLog);
    ASSERT_EQ(ext.numberOfEntries, 1);
    const extSmartErrorEntry& big = ext.extSmartError[0];
    EXPECT_TRUE(big.extEntry);
    EXPECT_EQ(big.numberOfCommands, 2);
    const smartExtErrorCommand& x = big.command[4];
    // Here the high bytes are kept as well: feature 0506h becomes 06 and 05, and LBA 1A1B1C1D1E1Fh
    // becomes the pairs 1F/1C, 1E/1B and 1D/1A.
    EXPECT_EQ(std::vector<int>({x.deviceControl, x.feature, x.featureExt, x.count, x.countExt, x.lbaLow, x.lbaLowExt,
                                x.lbaMid, x.lbaMidExt, x.lbaHi, x.lbaHiExt, x.device, x.commandOpCode}),
              std::vector<int>({0x09, 0x06, 0x05, 0x08, 0x07, 0x1F, 0x1C, 0x1E, 0x1B, 0x1D, 0x1A, 0x41, 0x61}));
    EXPECT_EQ(x.timestamp, 0x55667788u);
    const smartExtErrorRegisters& r = big.extError;
    EXPECT_EQ(std::vector<int>({r.transportSpecific, r.error, r.count, r.countExt, r.lbaLow, r.lbaLowExt, r.lbaMid,
                                r.lbaMidExt, r.lbaHi, r.lbaHiExt, r.device, r.status, r.state}),
              std::vector<int>({0x33, 0x84, 0x22, 0x21, 0x2F, 0x2C, 0x2E, 0x2B, 0x2D, 0x2A, 0x43, 0x51, 0x34}));
    EXPECT_EQ(r.extendedErrorInformation[0], 0x90);
    EXPECT_EQ(r.extendedErrorInformation[18], 0xA2);
    EXPECT_EQ(r.lifeTimestamp, 0x3536);
    EXPECT_EQ(ext.deviceErrorCount, 1);
}

// Page 0 is read first for the index and the count. A page of this log holds four slots, so slot 6
// is on page 1, as (6 - 1) / 4 = 1. The walk for index 6 therefore takes 6 and 5 from page 1, 4 to
// 1 from page 0, then 8 and 7 from page 1 again. The count of 500 cannot take it round a second
// time.
TEST_F(ErrorLogReaders, ExtendedLogWalksPagesInsideTheLog)
{
    struct row
    {
        const char* name;
        size_t pages;
        uint16_t index;
        uint16_t count;
        std::initializer_list<size_t> filled;
        std::vector<uint16_t> lives;
        std::vector<unsigned> pagesRead;
    } rows[] = {
        {"one page, two errors", 1, 2, 2, {1, 2}, {102, 101}, {0}},
        // Newest first; the older entries of the newest page come last.
        {"two full pages", 2, 6, 500, {1, 2, 3, 4, 5, 6, 7, 8}, {106, 105, 104, 103, 102, 101, 108, 107}, {0, 1, 0, 1}},
        {"index beyond the last slot", 2, 9, 5, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {0}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        spec.ataLogs[0x03] = sim::ext_Comprehensive_Error_Log(r.pages, r.index, r.count, slots_Of(r.filled));
        comprehensiveSMARTErrorLog log{};
        ASSERT_EQ(get_ATA_Comprehensive_SMART_Error_Log(open(spec), &log, false), STATUS_SUCCESS);
        EXPECT_TRUE(log.extLog);
        EXPECT_EQ(ext_Lives(log), r.lives);
        // The list pins down how pages are reused. When the newest slot is on page 0, the page
        // already read for the index serves the walk too, so the first row expects a single read.
        EXPECT_EQ(ext_Pages_Read(), r.pagesRead);
    }
}

// 25 pages of one hundred and twenty-five slots, all full: the record holds 25.
TEST_F(ErrorLogReaders, TwentyEightBitLogKeepsAtMostTwentyFive)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::errorLogSlots slots;
    // 255 is the highest slot that the 28-bit log's one-byte index can name, and it makes 51 pages
    // of five slots.
    for (size_t slot = 1; slot <= 255; ++slot)
    {
        slots[slot] = entry_For_Slot(slot);
    }
    spec.ataLogs[0x02] = sim::comprehensive_Error_Log(51, 30, 1000, slots);
    // Log 03h is there too, so extLog being false below proves that the last argument, and not a
    // lack of choice, led to log 02h.
    spec.ataLogs[0x03] = sim::ext_Comprehensive_Error_Log(1, 1, 1, slots_Of({1}));
    comprehensiveSMARTErrorLog log{};
    ASSERT_EQ(get_ATA_Comprehensive_SMART_Error_Log(open(spec), &log, true), STATUS_SUCCESS);
    EXPECT_FALSE(log.extLog);
    ASSERT_EQ(log.numberOfEntries, 25);
    EXPECT_EQ(log.smartError[0].error.lifeTimestamp, 130);
    // The walk starts at slot 30 and goes down by one, so the 25th entry is slot 6, with 106
    // hours. The 1000 errors reported do not lift the limit.
    EXPECT_EQ(log.smartError[24].error.lifeTimestamp, 106);

    comprehensiveSMARTErrorLog outside{};
    // The log is exchanged in the open drive. Two pages hold ten slots, so index 11 lies just past
    // the end: the read succeeds and delivers no entries.
    drive->spec.ataLogs[0x02] = sim::comprehensive_Error_Log(2, 11, 5, slots);   // 10 slots
    ASSERT_EQ(get_ATA_Comprehensive_SMART_Error_Log(device.get(), &outside, true), STATUS_SUCCESS);
    EXPECT_EQ(outside.numberOfEntries, 0);
}

// The newest error in the last slot of a log (the summary log's fifth, the
// last of a page or of the whole comprehensive log) is read first, and a
// newest error in slot 1 wraps to the log's last slot after it; the report
// prints the entries in the order read. Two pages for the comprehensive
// logs: ten slots of 02h, eight of 03h. Every entry holds its own LBA,
// time stamp and life hours.
TEST_F(ErrorLogReaders, NewestInTheLastSlotAndTheWrapAfterIt)
{
    enum class form
    {
        summary,
        smart,
        extended
    };
    struct row
    {
        const char* name;
        form log;
        uint16_t index;
        // Slots in the whole log, all filled. It also serves as the drive's error count, so the
        // walk has to go once round and stop.
        size_t slots;
        std::vector<size_t> order;
        std::vector<unsigned> pagesRead;   // log 03h only
    } rows[] = {
        {"summary, newest in slot 5", form::summary, 5, 5, {5, 4, 3, 2, 1}, {}},
        {"summary, slot 1 after slot 5", form::summary, 1, 5, {1, 5, 4, 3, 2}, {}},
        {"02h, newest in page 0's last slot", form::smart, 5, 10, {5, 4, 3, 2, 1, 10, 9, 8, 7, 6}, {}},
        {"02h, newest in page 1's first slot", form::smart, 6, 10, {6, 5, 4, 3, 2, 1, 10, 9, 8, 7}, {}},
        {"02h, newest in the log's last slot", form::smart, 10, 10, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {}},
        {"02h, slot 1 after the last", form::smart, 1, 10, {1, 10, 9, 8, 7, 6, 5, 4, 3, 2}, {}},
        {"03h, newest in page 0's last slot", form::extended, 4, 8, {4, 3, 2, 1, 8, 7, 6, 5}, {0, 1}},
        {"03h, newest in page 1's first slot", form::extended, 5, 8, {5, 4, 3, 2, 1, 8, 7, 6}, {0, 1, 0, 1}},
        {"03h, newest in the log's last slot", form::extended, 8, 8, {8, 7, 6, 5, 4, 3, 2, 1}, {0, 1, 0}},
        {"03h, slot 1 after the last", form::extended, 1, 8, {1, 8, 7, 6, 5, 4, 3, 2}, {0, 1, 0}},
    };
    // Slot k: READ DMA of one block at LBA 200 + k, k seconds after power-on,
    // that failed uncorrectable at the same LBA, 100 + k hours into the
    // drive's life (4 days and 4 + k hours).
    auto entry_Of = [](size_t slot) {
        sim::errorLogEntry entry;
        entry.commands = {{.command = 0xC8, .count = 1, .lba = 200 + slot, .device = 0xE0,
                           .timestamp = static_cast<uint32_t>(slot * 1000)}};
        entry.status = 0x51;
        entry.error = 0x40;
        entry.lba = 200 + slot;
        entry.device = 0xE0;
        entry.state = 0x03;
        entry.lifeHours = static_cast<uint16_t>(100 + slot);
        return entry;
    };
    // The number is the entry's place in the report, the slot is where it came from. The leading 5
    // is the place of the lone command, the last of five. The fixed "4 days" holds while 4 + slot
    // stays below 24; slot 10 gives 14 hours.
    auto entry_Text = [](size_t number, size_t slot) {
        return "\n===============================================\nError " + std::to_string(number) +
               " - Drive State: Active/Idle Life Timestamp:  4 days " + std::to_string(4 + slot) +
               " hours \n5 - 0D:0H:0M:" + std::to_string(slot) + "S:0MS - Read DMA - LBA: " +
               std::to_string(200 + slot) + " Count: 1\n" +
               "Error: Status: Error Reg Valid\tError: Uncorrectable Data\tLBA: " + std::to_string(200 + slot) +
               "\tDevice: E0\n";
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        sim::errorLogSlots filled;
        for (size_t slot = 1; slot <= r.slots; ++slot)
        {
            filled[slot] = entry_Of(slot);
        }
        const auto count = static_cast<uint16_t>(r.slots);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        std::string title;
        std::vector<uint16_t> lives;
        // Capture begins before the log is read, so output from the readers themselves would also
        // break the exact comparison. The checks up to the end of the capture are EXPECTs: an
        // early return would leave stdout captured for the tests that follow.
        testing::internal::CaptureStdout();
        if (r.log == form::summary)
        {
            spec.ataLogs[0x01] = sim::summary_Error_Log(static_cast<uint8_t>(r.index), count, filled);
            summarySMARTErrorLog log{};
            EXPECT_EQ(get_ATA_Summary_SMART_Error_Log(open(spec), &log), STATUS_SUCCESS);
            lives = summary_Lives(log);
            print_ATA_Summary_SMART_Error_Log(&log, false);
            title = "SMART Summary Error Log- Version 1:\n";
        }
        else
        {
            const bool extended = r.log == form::extended;
            if (extended)
            {
                spec.ataLogs[0x03] = sim::ext_Comprehensive_Error_Log(2, r.index, count, filled);
            }
            else
            {
                spec.ataLogs[0x02] = sim::comprehensive_Error_Log(2, static_cast<uint8_t>(r.index), count, filled);
            }
            comprehensiveSMARTErrorLog log{};
            EXPECT_EQ(get_ATA_Comprehensive_SMART_Error_Log(open(spec), &log, !extended), STATUS_SUCCESS);
            EXPECT_EQ(log.extLog, extended);
            lives = ext_Lives(log);
            print_ATA_Comprehensive_SMART_Error_Log(&log, false);
            title = extended ? "SMART Comprehensive Error Log (EXT)- Version 1:\n"
                             : "SMART Comprehensive Error Log- Version 1:\n";
        }
        // Ending the capture before the comparisons lets their failure messages reach the console.
        const std::string printed = testing::internal::GetCapturedStdout();
        std::vector<uint16_t> expectedLives;
        // The first number is the entries in the record and the second is the drive's own count.
        // They agree here because count was set to the number of slots.
        std::string expected = title + "\tFound " + std::to_string(r.slots) + " errors! Total Error Count: " +
                               std::to_string(r.slots) + "\n";
        for (size_t number = 1; number <= r.order.size(); ++number)
        {
            expectedLives.push_back(static_cast<uint16_t>(100 + r.order[number - 1]));
            expected += entry_Text(number, r.order[number - 1]);
        }
        EXPECT_EQ(lives, expectedLives);
        EXPECT_EQ(printed, expected);
        if (r.log == form::extended)
        {
            EXPECT_EQ(ext_Pages_Read(), r.pagesRead);
        }
    }
}

TEST_F(ErrorLogReaders, RefusalsAndFailures)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    spec.ataLogs[0x01] = sim::summary_Error_Log(1, 1, slots_Of({1}));
    spec.ataLogs[0x03] = sim::ext_Comprehensive_Error_Log(2, 5, 5, slots_Of({1, 2, 3, 4, 5}));
    tDevice* handle = open(spec);
    EXPECT_EQ(get_ATA_Summary_SMART_Error_Log(handle, nullptr), STATUS_BAD_PARAMETER);
    EXPECT_EQ(get_ATA_Comprehensive_SMART_Error_Log(handle, nullptr, false), STATUS_BAD_PARAMETER);

    // No log 02h: forcing the 28-bit log finds none.
    comprehensiveSMARTErrorLog none{};
    EXPECT_EQ(get_ATA_Comprehensive_SMART_Error_Log(handle, &none, true), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(none.numberOfEntries, 0);

    // The first page cannot be read.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD5).on_Log(0x01).times(1));
    summarySMARTErrorLog failed{};
    EXPECT_EQ(get_ATA_Summary_SMART_Error_Log(handle, &failed), STATUS_FAILURE);

    // Page 0 of log 03h (slots 1-4) cannot be read on the walk: its entries
    // are left out, the read still succeeds.
    drive->faults.clear();
    // after(1) lets the first read of page 0 through, which supplies index 5. Slot 5 then comes
    // from page 1, and the second read of page 0, for slots 4 to 1, fails. That leaves 105 alone.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Log(0x03, 0).after(1));
    comprehensiveSMARTErrorLog skipped{};
    ASSERT_EQ(get_ATA_Comprehensive_SMART_Error_Log(handle, &skipped, false), STATUS_SUCCESS);
    EXPECT_EQ(ext_Lives(skipped), std::vector<uint16_t>({105}));

    // A page whose checksum is wrong is read, and the record says so.
    drive->faults.clear();
    // Byte 511 is the checksum byte of the sector, so flipping one bit there spoils the sum and
    // leaves the entries as they were.
    drive->spec.ataLogs[0x01][511] ^= 0x01;
    summarySMARTErrorLog checksum{};
    ASSERT_EQ(get_ATA_Summary_SMART_Error_Log(handle, &checksum), STATUS_SUCCESS);
    EXPECT_FALSE(checksum.checksumsValid);
    EXPECT_EQ(checksum.numberOfEntries, 1);

    // A record handed over already full takes no more entries.
    drive->spec.ataLogs[0x01] = sim::summary_Error_Log(1, 1, slots_Of({1}));
    summarySMARTErrorLog full{};
    full.numberOfEntries = 200;
    ASSERT_EQ(get_ATA_Summary_SMART_Error_Log(handle, &full), STATUS_SUCCESS);
    EXPECT_EQ(full.numberOfEntries, 200);
    // Still zero: besides keeping the count, the reader must not write an entry into the record.
    EXPECT_EQ(full.smartError[0].error.lifeTimestamp, 0);

    // SMART switched off, and a drive that is not ATA.
    sim::SimDriveSpec off = sim::nas_Sata_Hdd();
    sim::complete_Images(off);
    // Bit 0 of word 85 is the SMART-enabled bit, and it is clear in 7468h. The word is changed
    // after complete_Images and before seal_Identify; keep that order.
    sim::set_Identify_Word(off.identify, 85, 0x7468);   // SMART supported, not enabled
    sim::seal_Identify(off.identify);
    // The log is present, so the refusal comes from SMART being off and not from an absent log.
    off.ataLogs[0x01] = sim::summary_Error_Log(1, 1, slots_Of({1}));
    summarySMARTErrorLog disabled{};
    // This open() replaces the device record, so handle must not be used from here on.
    EXPECT_EQ(get_ATA_Summary_SMART_Error_Log(open(off), &disabled), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(disabled.numberOfEntries, 0);
    summarySMARTErrorLog scsi{};
    EXPECT_EQ(get_ATA_Summary_SMART_Error_Log(open(sim::nas_Sas_Hdd()), &scsi), STATUS_NOT_SUPPORTED);
}

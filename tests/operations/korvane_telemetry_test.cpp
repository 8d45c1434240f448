// The maker's power telemetry log and the extended SMART log of its NVMe
// drives, against simulated drives.
#include "korvane_extended_smart.h"
#include "korvane_power_telemetry.h"

#include "drive_family.h"
#include "nvme_opcodes.h"
#include "product_identity_data.h"
#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// Places hand-made log pages in simulated drives, has the telemetry and extended SMART code read
// them, and compares decoded fields and printed text with expected values. telemetry_Log lays out
// the telemetry bytes, the fixture opens a drive over them, and the captured standard output is
// matched whole. REPORT_HEADER repeats values that telemetry_Log writes, so the two have to change
// together. The bench's drive member stands for the drive opened last, and its log holds the
// commands that reached it. Captures must not nest, since gtest allows one stdout capture at a
// time.
std::string capture_Stdout(const std::function<void()>& body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

// A telemetry log of one page: header with the fields at their offsets, then
// 6-byte samples from offset 64.
sim::Bytes telemetry_Log(uint8_t type, std::initializer_list<std::pair<uint16_t, uint16_t>> samples)
{
    sim::Bytes log(512, 0);
    const std::string serial = "ZA1TEST1";
    // The serial number has exactly 8 characters and fills bytes 0-7; a longer one would run into
    // the power cycle count at byte 8.
    std::copy(serial.begin(), serial.end(), log.begin());
    sim::put_Le_Bytes(log, 8, 321, 2);        // power cycles
    sim::put_Le_Bytes(log, 10, 5000, 6);      // requested start
    sim::put_Le_Bytes(log, 16, 9000, 6);      // free-running start
    log[22] = 1;
    log[23] = 2;
    sim::put_Le_Bytes(log, 32, 60, 2);        // measurement time
    sim::put_Le_Bytes(log, 34, 512, 2);       // end of the measurement area
    // The count includes samples of zeros, so it can be higher than the number of samples the
    // reader copies.
    sim::put_Le_Bytes(log, 36, static_cast<uint64_t>(samples.size()), 2);
    sim::put_Le_Bytes(log, 38, 64, 2);        // first measurement
    log[40] = type;
    log[41] = 38;
    sim::put_Le_Bytes(log, 42, 100, 2);       // window, ms
    size_t at = 64;
    for (const auto& [five, twelve] : samples)
    {
        sim::put_Le_Bytes(log, at, five, 2);
        sim::put_Le_Bytes(log, at + 2, twelve, 2);
        // The two rails take 4 bytes and the last 2 of each sample stay 0. With 64 as the start,
        // sample 1 is at 70 and sample 3 at 82.
        at += 6;
    }
    return log;
}

class KorvaneTelemetry : public testing::Test, public sim::DeviceBench
{
protected:
    KorvaneTelemetry() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    unsigned next = 0;
    // The counter gives every drive of a test its own node, /dev/sg0, then /dev/sg1, so several
    // can be opened side by side.
    tDevice& open_Drive(sim::SimDriveSpec spec) { return open(std::move(spec), "/dev/sg" + std::to_string(next++)); }
};

// The values come from telemetry_Log: revision 1.2 from bytes 22 and 23, temperature 38 from byte
// 41, then the cycle count, time and window.
const std::string REPORT_HEADER = "Power Telemetry\n\tSerial Number: ZA1TEST1\n\tRevision: 1.2\n\tTemperature (C): 38\n"
                                  "\tPower Cycle Count: 321\n\tMeasurement Time (seconds): 60\n"
                                  "\tMeasurement Window (ms): 100\n\nIndividual Power Measurements\n"
                                  "    #\t     Time       \t  5V Pwr (W)\t  12V Pwr (W)\t  Total (W)\n";
} // namespace

TEST_F(KorvaneTelemetry, AtaLogIsReadAndReported)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    // The third sample is all zeros and the fourth is not, which tells a reader that stops at an
    // empty sample from one that skips it.
    spec.ataLogs[0xB4] = telemetry_Log(0, {{2000, 4000}, {3000, 5000}, {0, 0}, {7000, 7000}});
    tDevice& dev = open_Drive(spec);
    ASSERT_TRUE(power_Telemetry_Available(&dev));
    korvanePwrTelemetry telemetry {};
    ASSERT_EQ(get_Power_Telemetry_Data(&dev, &telemetry), STATUS_SUCCESS);
    // This is the header's count, left at 4 although only two samples were copied.
    EXPECT_EQ(telemetry.numberOfMeasurements, 4);
    EXPECT_EQ(telemetry.measurements[1].twelveVoltMilliWatts, 5000);
    EXPECT_EQ(telemetry.measurements[3].fiveVoltMilliWatts, 0);   // copying stopped at the empty sample
    // Times start at the requested start, 5000, and rise by the 100 ms window. The averages divide
    // by the two samples printed, (2.000 + 3.000) / 2 = 2.500, and the empty sample does not pull
    // the minimum down to 0.
    EXPECT_EQ(capture_Stdout([&] { print_Power_Telemetry(&telemetry); }),
              REPORT_HEADER + "    0\t     5000.000000\t       2.000\t        4.000\t      6.000\n"
                              "    1\t     5100.000000\t       3.000\t        5.000\t      8.000\n\n"
                              " 5 Volt Power (W):\tAverage:  2.500 \tMinimum:  2.000 \tMaximum:  3.000\n"
                              "12 Volt Power (W):\tAverage:  4.500 \tMinimum:  4.000 \tMaximum:  5.000\n");

    // A first sample of zeros: header and column line only.
    korvanePwrTelemetry empty = telemetry;
    empty.measurements[0] = {};
    // With no sample to print, the average, minimum and maximum lines are left out too, and a
    // single newline ends the report.
    EXPECT_EQ(capture_Stdout([&] { print_Power_Telemetry(&empty); }), REPORT_HEADER + "\n");
    // 12 V only.
    korvanePwrTelemetry twelve = telemetry;
    // The copy still holds 2000 mW for 5 V. Type 12 makes that column N/A and keeps it out of the
    // total, which is 4.000 and not 6.000.
    twelve.measurementType = 12;
    twelve.numberOfMeasurements = 1;
    EXPECT_EQ(capture_Stdout([&] { print_Power_Telemetry(&twelve); }),
              REPORT_HEADER + "    0\t     5000.000000\t         N/A\t        4.000\t      4.000\n\n"
                              "12 Volt Power (W):\tAverage:  4.000 \tMinimum:  4.000 \tMaximum:  4.000\n");
}

// The header's two start times are 6-byte little-endian fields at 10 and 16,
// beside the 2-byte power cycle count at 8.
TEST_F(KorvaneTelemetry, HeaderStartTimesAreSixBytesEach)
{
    sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
    sim::Bytes log = telemetry_Log(0, {{2000, 4000}});
    // Bytes 10-21 become 01h to 0Ch in order, so a wrong offset, width or byte order in either
    // field changes the value read.
    sim::put_Le_Bytes(log, 10, 0x060504030201, 6);
    sim::put_Le_Bytes(log, 16, 0x0C0B0A090807, 6);
    spec.ataLogs[0xB4] = log;
    tDevice& dev = open_Drive(spec);
    korvanePwrTelemetry telemetry {};
    ASSERT_EQ(get_Power_Telemetry_Data(&dev, &telemetry), STATUS_SUCCESS);
    EXPECT_EQ(telemetry.powerCycleCount, 321);
    EXPECT_EQ(telemetry.requestedStartTime, UINT64_C(0x060504030201));
    EXPECT_EQ(telemetry.freeRunningStartTime, UINT64_C(0x0C0B0A090807));
}

// Samples are copied from the first-measurement offset while a whole 6-byte
// sample lies before the end offset, and no more than the count names.
TEST_F(KorvaneTelemetry, SamplesEndAtTheEndOffsetAndTheCount)
{
    struct Row
    {
        uint16_t endOffset;
        uint16_t count;
        int copied;
    };
    // Two samples from offset 64 need 64 + 2 * 6 = 76 bytes. In every row the log itself holds
    // both samples, so only the two limits decide how many are copied.
    const Row rows[] = {
        {76, 2, 2},   // the second sample ends exactly at the end offset
        {75, 2, 1},   // one byte short of it
        {100, 1, 1},  // the count stops first
        {64, 2, 0},   // the end offset is the first sample's offset
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "end " << row.endOffset << ", count " << row.count);
        sim::SimDriveSpec spec = sim::nas_Sata_Hdd();
        sim::Bytes log = telemetry_Log(0, {{2000, 4000}, {3000, 5000}});
        sim::put_Le_Bytes(log, 34, row.endOffset, 2);
        sim::put_Le_Bytes(log, 36, row.count, 2);
        spec.ataLogs[0xB4] = log;
        tDevice& dev = open_Drive(spec);
        korvanePwrTelemetry telemetry {};
        // Copying no sample at all is still a success, as the row with end offset 64 shows.
        ASSERT_EQ(get_Power_Telemetry_Data(&dev, &telemetry), STATUS_SUCCESS);
        EXPECT_EQ(telemetry.measurements[0].fiveVoltMilliWatts, row.copied > 0 ? 2000 : 0);
        EXPECT_EQ(telemetry.measurements[1].twelveVoltMilliWatts, row.copied > 1 ? 5000 : 0);
    }
}

TEST_F(KorvaneTelemetry, MeasurementRequestAndMissingLog)
{
    tDevice& dev = open_Drive(sim::nas_Sata_Hdd());
    EXPECT_FALSE(power_Telemetry_Available(&dev));
    korvanePwrTelemetry telemetry {};
    EXPECT_EQ(get_Power_Telemetry_Data(&dev, &telemetry), STATUS_NOT_SUPPORTED);
    // This drive has no telemetry log, yet the answer is BAD PARAMETER: a null result pointer
    // takes precedence over the missing log.
    EXPECT_EQ(get_Power_Telemetry_Data(&dev, nullptr), STATUS_BAD_PARAMETER);
    // The write of the request page is refused by a drive without the log.
    EXPECT_NE(start_Power_Measurement(&dev, 30, 5), STATUS_SUCCESS);

    sim::SimDriveSpec sas = sim::nas_Sas_Hdd();
    tDevice& scsi = open_Drive(sas);
    // Clears what opening the drive may have sent, so that front() below is the first command of
    // the measurement request.
    drive->log.clear();
    (void)start_Power_Measurement(&scsi, 0x1234, 12);
    // Has to stop the test here, because front() on an empty log is undefined.
    ASSERT_FALSE(drive->log.empty());
    const sim::CommandRecord& diagnostic = drive->log.front();
    // 1Dh is SEND DIAGNOSTIC, the SCSI route for the request; byte 4 below is the low byte of its
    // parameter list length.
    EXPECT_EQ(diagnostic.opcode, 0x1D);
    EXPECT_EQ(diagnostic.bytes[1] & 0x10, 0x10);   // PF
    EXPECT_EQ(diagnostic.bytes[4], 16);
}

TEST(KorvaneExtendedSmart, RawValuesByVersion)
{
    // Byte 4 holds AAh to tell the versions apart: version 1 starts at byte 5 and gives 1, version
    // 2 starts at byte 4 and gives 1AAh.
    const uint8_t entry[12] = {9, 0, 0, 0, 0xAA, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(get_Extended_SMART_Attribute_Raw_Value(1, entry), 1u);
    EXPECT_EQ(get_Extended_SMART_Attribute_Raw_Value(2, entry), 0x1AAu);
    EXPECT_STREQ(get_Ext_Smart_Attribute_Name(250), "LSB of Trim count");
    // An identifier without a name yields a fixed text and not a null pointer, so callers can
    // print the result directly.
    EXPECT_STREQ(get_Ext_Smart_Attribute_Name(2), "Un-Known");
}

TEST_F(KorvaneTelemetry, ExtendedSmartLogJoinsCounterPairs)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("SSDD0000001", "NVTEST02", "NV02");
    spec.adapter.vendorId = product_Identity_Data().makerPciVendorID;
    sim::Bytes log(512, 0);
    log[0] = 2;   // version 2: raw value in bytes 4-11
    // Entries are 12 bytes long and start at byte 2, so index 3 begins at 38 and its raw value
    // fills bytes 42-49.
    auto put = [&](size_t index, uint8_t identifier, uint64_t raw) {
        log[2 + 12 * index] = identifier;
        sim::put_Le_Bytes(log, 2 + 12 * index + 4, raw, 8);
    };
    put(0, 9, 0x1234);
    put(1, 100, 5);
    // Index 2 stays zero on purpose: the entry after the gap must still be found, or the upper
    // half of the pair would print as 0.
    put(3, 101, 1);
    spec.nvmeLogPages[NVME_LOG_VENDOR_EXTENDED_SMART] = log;
    tDevice& dev = open(spec, "/dev/nvme0n1");
    ASSERT_EQ(get_Korvane_Family(&dev), KORVANE_SSD_LIST_D);
    const std::string text = capture_Stdout([&] { EXPECT_EQ(get_Ext_Smrt_Log(&dev), STATUS_SUCCESS); });
    // The field must not be longer than the width, because the unsigned subtraction would wrap to
    // a huge length.
    auto padded = [](std::string field, size_t width) { return field + std::string(width - field.size(), ' '); };
    const std::string header = padded("Description", 39) + " " + padded("Ext-Smart-Id", 15) + " " +
                               padded("Ext-Smart-Value", 19) + " \n" + std::string(80, '-') + "\n";
    // Pairs the log does not contain are still printed, with 32 zero digits.
    const std::string laterPairs =
        padded("Physical (NAND) bytes written", 40) + padded("60137", 15) + " 0x" + std::string(32, '0') + "\n" +
        padded("Physical (HOST) bytes written", 40) + padded("62193", 15) + " 0x" + std::string(32, '0') + "\n" +
        padded("Physical (NAND) bytes read", 40) + padded("62707", 15) + " 0x" + std::string(32, '0') + "\n" +
        padded("Trim count", 40) + padded("64506", 15) + " 0x" + std::string(32, '0') + "\n\n";
    std::string expected = header;
    expected += padded("Power On Hours", 40) + padded("9", 15) + " 0x0000000000001234\n";
    // A pair's printed id joins both identifiers, 101 * 256 + 100 = 25956. Its value is 128 bits
    // wide, with entry 101 as the upper 64 bits and entry 100 as the lower.
    expected += padded("Flash GB erased", 40) + padded("25956", 15) + " 0x00000000000000010000000000000005\n";
    EXPECT_EQ(text, expected + laterPairs);

    // Version 1: the raw value is the 56 bits of entry bytes 5-11, byte 4 left out.
    log.assign(512, 0);
    log[0] = 1;
    log[2] = 9;
    // Stored little-endian, AAh lands in byte 4 and is dropped, which leaves 34h and 12h in bytes
    // 5 and 6, that is 1234h.
    sim::put_Le_Bytes(log, 2 + 4, 0x1234AA, 8);
    spec.nvmeLogPages[NVME_LOG_VENDOR_EXTENDED_SMART] = log;
    tDevice& older = open(spec, "/dev/nvme1n1");
    expected = header + padded("Power On Hours", 40) + padded("9", 15) + " 0x0000000000001234\n";
    expected += padded("Flash GB erased", 40) + padded("25956", 15) + " 0x" + std::string(32, '0') + "\n";
    EXPECT_EQ(capture_Stdout([&] { EXPECT_EQ(get_Ext_Smrt_Log(&older), STATUS_SUCCESS); }), expected + laterPairs);

    tDevice& other = open(sim::nvme_Drive("OTHER NVME", "NVTEST03", "NV03"), "/dev/nvme2n1");
    EXPECT_EQ(get_Ext_Smrt_Log(&other), STATUS_NOT_SUPPORTED);
    // The family is checked before any log page is requested, so a foreign drive receives no
    // command.
    EXPECT_TRUE(drive->log.empty());
}

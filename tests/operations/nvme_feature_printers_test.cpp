// NVMe feature, log page reports and log sizes against a simulated controller.
#include "nvme_feature_printers.h"

#include "nvme_opcodes.h"
#include "scratch_dir.h"
#include "sim_device_bench.h"
#include "sim_drive_info_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>

namespace
{
// Runs the NVMe log-size, log-page and feature printers on a simulated controller and compares the
// printed text, the status and the commands the drive recorded. A test puts log pages and features
// into a drive spec, opens it through the fixture and runs the printer inside capture_Stdout. The
// bench's drive then stands for the drive opened last, so its log and spec belong to that one.
// Tests that look at command bytes empty the log just before the call, so that entry 0 is the
// command under test.
std::string capture_Stdout(const std::function<void()>& body)
{
    // GoogleTest allows one stdout capture at a time, so body must not start a capture of its own.
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

// The rule under the heading of the feature reports; the expected texts match it character for
// character, so its length counts.
const std::string EQUALS_45(45, '=');

// One bench serves a whole test, and a test may open several drives on it. Every drive therefore
// needs its own node path, which the counter supplies.
class NvmePrinters : public testing::Test, public sim::DeviceBench
{
protected:
    NvmePrinters() : sim::DeviceBench(make_Test_Scratch_Dir()) {}
    // Number of the next node; it goes up with each open, so the paths do not repeat within a
    // test.
    unsigned next = 0;
    // Takes the spec by value: a test can pass its own spec and go on using it, while the copy is
    // moved into the bench.
    tDevice& open_Nvme(sim::SimDriveSpec spec)
    {
        // The post-increment makes the first drive /dev/nvme0n1 and the second /dev/nvme1n1.
        return open(std::move(spec), "/dev/nvme" + std::to_string(next++) + "n1");
    }
    // For tests that need no special logs or features.
    tDevice& open_Nvme() { return open_Nvme(sim::nvme_Drive("KORVANE NV1000", "NVTEST01", "NV01")); }
};
} // namespace

TEST_F(NvmePrinters, LogSizes)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE NV1000", "NVTEST01", "NV01");
    spec.nvmeLogPages[0x07] = sim::Bytes(512, 0);   // Data Area 3 Last Block 0
    tDevice& dev = open_Nvme(spec);
    // Both limits are set in the opened record, not in the spec, because the sizes of logs 01h and
    // 0Bh are worked out from the record. ELPE counts from zero: 63 means 64 entries.
    dev.drive_info.IdentifyData.nvme.ctrl.elpe = 63;
    dev.drive_info.IdentifyData.nvme.ctrl.nsetidmax = 3;
    struct sizeCase
    {
        uint8_t id;
        uint64_t size;
    };
    // Log 01h: (63 + 1) entries x 64 bytes = 4096. Log 06h: 4 + 20 x 28 = 564. Log 0Bh: 8 + 2 x 3
    // sets = 14. Log 07h: (0 + 1) x 512 = 512. Size 0 still comes with success, as for the vendor
    // log C0h and for 08h, which this spec does not fill.
    for (const sizeCase& c : {sizeCase {0x01, 4096}, sizeCase {0x06, 564}, sizeCase {0x0E, 0}, sizeCase {0x81, 512},
                              sizeCase {0xC0, 0}, sizeCase {0x07, 512}, sizeCase {0x08, 0}, sizeCase {0x0B, 14},
                              sizeCase {0x12, 1024}, sizeCase {0x05, 4096}})
    {
        SCOPED_TRACE(static_cast<int>(c.id));
        // 99 is none of the expected sizes, so an answer of 0 must really have been written and
        // not just left in place.
        uint64_t size = 99;
        EXPECT_EQ(nvme_Get_Log_Size(&dev, c.id, &size), STATUS_SUCCESS);
        EXPECT_EQ(size, c.size);
    }
    // Without a place for the size the call is refused, even for a log whose size is known.
    EXPECT_EQ(nvme_Get_Log_Size(&dev, 0x01, nullptr), STATUS_BAD_PARAMETER);

    // Telemetry headers whose three last-block fields (bytes 8-9, 10-11,
    // 12-13) all differ: the size is (Data Area 3 Last Block + 1) x 512.
    sim::SimDriveSpec telemetry = sim::nvme_Drive("KORVANE NV1000", "NVTEST02", "NV01");
    for (const auto& [logId, lastBlocks] :
         {std::pair<uint8_t, std::array<uint16_t, 3>> {0x07, {0x0011, 0x0022, 0x0123}},
          std::pair<uint8_t, std::array<uint16_t, 3>> {0x08, {0x0005, 0x0006, 0x0007}}})
    {
        sim::Bytes header(512, 0);
        for (size_t area = 0; area < lastBlocks.size(); ++area)
        {
            // Areas 0, 1 and 2 go to bytes 8, 10 and 12, low byte first: 0123h is stored as 23h
            // 01h at bytes 12 and 13.
            sim::put_Le_Bytes(header, 8 + 2 * area, lastBlocks[area], 2);
        }
        telemetry.nvmeLogPages[logId] = header;
    }
    tDevice& withTelemetry = open_Nvme(telemetry);
    // 0123h is 291, so log 07h has 292 x 512 = 149504 bytes; log 08h has 8 x 512 = 4096. Using the
    // field of another area would give a different size.
    for (const sizeCase& c : {sizeCase {0x07, (0x123 + 1) * 512}, sizeCase {0x08, (7 + 1) * 512}})
    {
        SCOPED_TRACE(static_cast<int>(c.id));
        drive->log.clear();
        uint64_t size = 99;
        EXPECT_EQ(nvme_Get_Log_Size(&withTelemetry, c.id, &size), STATUS_SUCCESS);
        EXPECT_EQ(size, c.size);
        // The header is read for all namespaces, keeping the event (RAE, CDW10 bit 15).
        ASSERT_EQ(drive->log.size(), 1u);
        // The record holds the 64-byte submission entry: the namespace ID is in bytes 4 to 7 and
        // CDW10 starts at byte 40, with the log identifier in its lowest byte.
        const sim::Bytes& command = drive->log[0].bytes;
        EXPECT_EQ(command[40], c.id);
        EXPECT_EQ(command[41] & 0x80, 0x80);
        EXPECT_EQ(sim::Bytes(command.begin() + 4, command.begin() + 8), sim::Bytes(4, 0xFF));
    }
}

// The commands supported and effects log: admin dwords from byte 0, I/O
// dwords from byte 1024; only dwords with CSUPP are listed, each flag and
// the submission restriction read from its own bits.
TEST_F(NvmePrinters, CommandsSupportedAndEffects)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE NV1000", "NVTEST01", "NV01");
    sim::Bytes effects(4096, 0);
    // Bit 0 is CSUPP, bits 1 to 4 are LBCC, NCC, NIC and CCC, and bits 18:16 hold the restriction.
    // 0002000Bh thus gives CSUPP, LBCC, NIC and restriction 2. The entry for 09h has other flags
    // but CSUPP clear, so it must not be listed.
    const std::pair<size_t, uint32_t> admin[] = {
        {0x00, 0x00000001}, {0x06, 0x00000001}, {0x09, 0x0003001E}, {0x80, 0x0002000B}, {0x84, 0x00030015}};
    // Opcode 05h again has flags without CSUPP. FFh is the last entry of the I/O table and has no
    // known name, which covers the end of the loop and the fallback name.
    const std::pair<size_t, uint32_t> io[] = {
        {0x01, 0x00010003}, {0x02, 0x00000001}, {0x05, 0x0001001E}, {0xFF, 0x0000001F}};
    for (const auto& [opcode, dword] : admin)
    {
        // Each opcode owns one dword: 84h lands at byte 528, and 80h at byte 512.
        sim::put_Le_Bytes(effects, 4 * opcode, dword, 4);
    }
    for (const auto& [opcode, dword] : io)
    {
        sim::put_Le_Bytes(effects, 1024 + 4 * opcode, dword, 4);
    }
    spec.nvmeLogPages[0x05] = effects;
    tDevice& dev = open_Nvme(spec);
    const std::string text = capture_Stdout([&] { EXPECT_EQ(nvme_Print_CmdSptEfft_Log_Page(&dev), STATUS_SUCCESS); });
    // Comparing the whole text also proves what is absent: no row for admin opcode 09h or I/O
    // opcode 05h. Row labels show the opcode in decimal, so 84h appears as ACS132.
    EXPECT_EQ(text,
              "Admin Command Set\n"
              "ACS0     [Delete I/O Submission Queue     ] 00000001"
              "  CSUPP+  LBCC-  NCC-  NIC-  CCC-  No command restriction\n"
              "ACS6     [Identify                        ] 00000001"
              "  CSUPP+  LBCC-  NCC-  NIC-  CCC-  No command restriction\n"
              "ACS128   [Format NVM                      ] 0002000B  CSUPP+  LBCC+  NCC-  NIC+  CCC-"
              "  No other command for any namespace\n"
              "ACS132   [Sanitize                        ] 00030015  CSUPP+  LBCC-  NCC+  NIC-  CCC+  Reserved CSE\n"
              "\nNVM Command Set\n"
              "IOCS1    [Write                           ] 00010003  CSUPP+  LBCC+  NCC-  NIC-  CCC-"
              "  No other command for same namespace\n"
              "IOCS2    [Read                            ] 00000001"
              "  CSUPP+  LBCC-  NCC-  NIC-  CCC-  No command restriction\n"
              "IOCS255  [Unknown                         ] 0000001F"
              "  CSUPP+  LBCC+  NCC+  NIC+  CCC+  No command restriction\n");
}

TEST_F(NvmePrinters, SingleFeatureReports)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE NV1000", "NVTEST01", "NV01");
    // Four different bytes, so that two fields read in the wrong order would show: burst 1, low 2,
    // medium 3 and high priority weight 4, from the lowest byte up.
    spec.nvmeFeatures[0x01] = 0x04030201;
    // Bit 0 is Disable Normal; set, it is reported as Enabled together with the explanation.
    spec.nvmeFeatures[0x0A] = 0x1;
    tDevice& dev = open_Nvme(spec);
    std::string text = capture_Stdout([&] { EXPECT_EQ(nvme_Print_Feature_By_Identifier(&dev, 0x01, 0), STATUS_SUCCESS); });
    EXPECT_EQ(text, "\n\tArbitration & Command Processing Feature\n" + EQUALS_45 +
                        "\nHi  Priority Weight (HPW) :\t\t0x04\nMed Priority Weight (MPW) :\t\t0x03\n"
                        "Low Priority Weight (LPW) :\t\t0x02\nArbitration Burst    (AB) :\t\t0x01\n");
    text = capture_Stdout([&] { EXPECT_EQ(nvme_Print_Feature_By_Identifier(&dev, 0x0A, 0), STATUS_SUCCESS); });
    EXPECT_EQ(text, "\n\tWrite Atomicity Normal Feature Details\n" + EQUALS_45 +
                        "\nDisable Normal (DN) :\tEnabled\n\n Host specifies that AWUN & NAWUN are not required\n"
                        " & controller shall only honor AWUPF & NAWUPF\n");
    // A feature the controller refuses prints nothing and passes the failure on.
    text = capture_Stdout([&] { EXPECT_NE(nvme_Print_Feature_By_Identifier(&dev, 0x02, 0), STATUS_SUCCESS); });
    EXPECT_EQ(text, "");
    // For identifier 03h only the status is checked: the single-feature report answers not
    // supported.
    EXPECT_EQ(nvme_Print_Feature_By_Identifier(&dev, 0x03, 0), STATUS_NOT_SUPPORTED);
}

// Power management (02h): Workload Hint in bits 7:5, Power State in bits
// 4:0 of dword 0. Values whose two fields differ, so a field read from the
// other's bits or shifted by one shows; one with every bit above the fields
// set and all five Power State bits set.
TEST_F(NvmePrinters, PowerManagementFeatureFields)
{
    // The expected fields are kept as text, because the width and the upper-case digits of the
    // print are part of the check.
    struct powerCase
    {
        uint32_t value;
        const char* workloadHint;
        const char* powerState;
    };
    // 43h is 010 00011 in binary: hint 2, state 3. E1h is 111 00001: hint 7, state 1. BEh is 101
    // 11110: hint 5, state 1Eh. FFFFFF1Fh must print hint 0, so nothing from bit 8 upward may leak
    // in.
    const powerCase cases[] = {
        {0x00000043, "0x02", "0x03"},
        {0x000000E1, "0x07", "0x01"},
        {0xFFFFFF1F, "0x00", "0x1F"},
        {0x000000BE, "0x05", "0x1E"},
    };
    for (const powerCase& c : cases)
    {
        SCOPED_TRACE(c.value);
        sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE NV1000", "NVTEST01", "NV01");
        spec.nvmeFeatures[0x02] = c.value;
        tDevice& dev = open_Nvme(spec);
        // Leaves only the commands of the print below for the count of one.
        drive->log.clear();
        const std::string text =
            capture_Stdout([&] { EXPECT_EQ(nvme_Print_Feature_By_Identifier(&dev, 0x02, 2), STATUS_SUCCESS); });
        EXPECT_EQ(text, "\n\tPower Management Feature Details\n" + EQUALS_45 + "\nWorkload Hint  (WH) :\t\t" +
                            c.workloadHint + "\nPower State    (PS) :\t\t" + c.powerState + "\n");
        // One Get Features (0Ah) of identifier 02h with the caller's select (CDW10 bits 10:8).
        ASSERT_EQ(drive->log.size(), 1u);
        const sim::Bytes& command = drive->log[0].bytes;
        EXPECT_EQ(command[0], 0x0A);
        EXPECT_EQ(command[40], 0x02);
        // The select value 2 passed in the call sits in bits 10:8 of CDW10, which are the low bits
        // of its second byte.
        EXPECT_EQ(command[41], 0x02);
    }
}

TEST_F(NvmePrinters, TemperatureThresholdsWithoutExtraSensors)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE NV1000", "NVTEST01", "NV01");
    // The key has the feature identifier in its upper 32 bits and CDW11 in the lower. Bit 20 of
    // CDW11 selects the threshold, 0 for over and 1 for under, and sensor 0 in bits 19:16 is the
    // composite temperature.
    spec.nvmeFeatureVariants[UINT64_C(0x04) << 32 | 0x000000] = 0x0157;
    spec.nvmeFeatureVariants[UINT64_C(0x04) << 32 | 0x100000] = 0x0110;
    tDevice& dev = open_Nvme(spec);
    opStatus status = STATUS_SUCCESS;
    // The status is kept in a variable, so the text can be compared first and the failure judged
    // afterwards.
    const std::string text = capture_Stdout([&] { status = nvme_Print_Feature_By_Identifier(&dev, 0x04, 0); });
    // The thresholds are printed as the raw Kelvin numbers in hexadecimal, and refused sensors
    // leave no line.
    EXPECT_EQ(text, "\n\tTemperature Threshold Feature\n" + EQUALS_45 +
                        "\nComposite Temperature : \t0x0157\tOver  Temp. Threshold\n"
                        "Composite Temperature : \t0x0110\tUnder Temp. Threshold\n");
    EXPECT_NE(status, STATUS_SUCCESS);   // the sensor-8 command failed
    // The composite temperature and sensors 1 to 8 make 9 selections, each asked for over and
    // under: 18 commands. A refused sensor therefore does not end the loop early.
    EXPECT_EQ(drive->log.size(), 18u);
}

TEST_F(NvmePrinters, AllFeatureIdentifiers)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE NV1000", "NVTEST01", "NV01");
    for (uint8_t id = 0x01; id <= 0x0B; ++id)
    {
        // Each feature holds its own number, so a row that shows the value of another feature
        // would be noticed.
        spec.nvmeFeatures[id] = id;
    }
    tDevice& dev = open_Nvme(spec);
    std::string text = capture_Stdout([&] { EXPECT_EQ(nvme_Print_All_Feature_Identifiers(&dev, 0), STATUS_SUCCESS); });
    // The section titles are drawn with dashes; with no feature from the command set or vendor
    // ranges, neither title may appear.
    EXPECT_EQ(text.find("---"), std::string::npos);
    EXPECT_NE(text.find("    0Bh    \t0x0000000B\n"), std::string::npos);
    // Changed on the drive that is already open: the second print has to ask the controller again
    // to see these values.
    drive->spec.nvmeFeatures[0x80] = 1;
    drive->spec.nvmeFeatures[0xC0] = 2;
    text = capture_Stdout([&] { EXPECT_EQ(nvme_Print_All_Feature_Identifiers(&dev, 0), STATUS_SUCCESS); });
    // Each title comes directly before the first feature of its range, and a rule of 31 equals
    // signs follows the last row.
    EXPECT_NE(text.find("------Command Set Specific-----\n    80h    \t0x00000001\n"
                        "---------Vendor Unique---------\n    C0h    \t0x00000002\n" +
                        std::string(31, '=') + "\n"),
              std::string::npos);
}

TEST_F(NvmePrinters, FeatureIdentifierTableRows)
{
    // The table is static text, so no drive is opened.
    const std::string text = capture_Stdout([] { print_NVMe_Feature_Identifier_Table(); });
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // output begins with the heading.
    EXPECT_EQ(text.rfind("\n" + std::string(52, '=') + "\n Feature\t O/M \tPersistent\tDescription\n", 0), 0u);
    // The leading newline ties the match to the start of a row, and the two rows in one search
    // string prove that they are neighbours.
    EXPECT_NE(text.find("\n00h       \t   \t            \tReserved\n01h       \t M \t   NO       \tArbitration\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n03h       \t O \t   YES      \tLBA Range Type\n"), std::string::npos);
    // A reserved range is one row, not one per identifier; the spaces after the word are part of
    // the output.
    EXPECT_NE(text.find("\n19h-77h   \t   \t            \tReserved          \n"), std::string::npos);
    EXPECT_NE(text.find("of known feature IDs as of NVMe 1.4\n"), std::string::npos);
}

TEST_F(NvmePrinters, SelfTestFirmwareSlotAndErrorLogs)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE NV1000", "NVTEST01", "NV01");
    // 4 bytes of header and 20 results of 28 bytes make 564.
    sim::Bytes selfTest(564, 0);
    for (size_t index = 0; index < 20; ++index)
    {
        // Result code Fh marks an unused entry. All 20 are marked first and two are then
        // overwritten; the other way round the loop would wipe them.
        selfTest[4 + 28 * index] = 0x0F;
    }
    // The high half of the byte is the test code and the low half the result: 27h is code 2,
    // result 7.
    selfTest[4] = 0x27;         // extended test, failed segment
    selfTest[5] = 3;
    // Result 6 says that the failed segment is not known, so the report must leave out the segment
    // line for this entry.
    selfTest[4 + 28] = 0x16;    // short test, unknown segment
    // Bit 1 of the valid flags says that the failing LBA field counts; without it the LBA written
    // below would carry no meaning.
    selfTest[4 + 28 + 2] = 0x02;
    sim::put_Le_Bytes(selfTest, 4 + 28 + 4, 0x8877665544332211, 8);   // power-on hours, every byte its own
    sim::put_Le_Bytes(selfTest, 4 + 28 + 16, 0x1000, 8);
    spec.nvmeLogPages[0x06] = selfTest;
    sim::Bytes slots(512, 0);
    // Bits 2:0 name the running slot, here 1. Bits 6:4 name the slot for the next reset; they are
    // 0, which prints as None.
    slots[0] = 0x01;
    std::string revision = "NV01ABCD";
    // Slot 1 has its 8-character revision in bytes 8 to 15. The other slots stay zero and get no
    // line.
    std::copy(revision.begin(), revision.end(), slots.begin() + 8);
    spec.nvmeLogPages[0x03] = slots;
    // 32 entries of 64 bytes, of which only entry 2 has an error count other than 0. The empty
    // ones before and after it must be skipped, not taken as the end.
    sim::Bytes errors(64 * 32, 0);
    // Fields within the entry: error count at 0, queue at 8, command at 10, status at 12 and LBA
    // at 16. The location at 14 stays 0 and prints as 0x00.
    sim::put_Le_Bytes(errors, 64 * 2, 7, 8);
    sim::put_Le_Bytes(errors, 64 * 2 + 8, 1, 2);
    sim::put_Le_Bytes(errors, 64 * 2 + 10, 9, 2);
    sim::put_Le_Bytes(errors, 64 * 2 + 12, 0x4004, 2);
    sim::put_Le_Bytes(errors, 64 * 2 + 16, 1234, 8);
    spec.nvmeLogPages[0x01] = errors;
    tDevice& dev = open_Nvme(spec);

    std::string text = capture_Stdout([&] { EXPECT_EQ(nvme_Print_DevSelfTest_Log_Page(&dev), STATUS_SUCCESS); });
    EXPECT_NE(text.find("Result[0]:\n  Test Result                  : 0x7 Operation completed with one or more failed"),
              std::string::npos);
    EXPECT_NE(text.find("  Test Code                    : 0x2 Extended device self-test operation\n"
                        "  Segment number               : 0x3\n"),
              std::string::npos);
    const size_t second = text.find("Result[1]:");
    // Stops here when the second result is missing, since its position is where the following
    // searches begin.
    ASSERT_NE(second, std::string::npos);
    // Searched from the second result onward, because the first one does print a segment number.
    EXPECT_EQ(text.find("Segment number", second), std::string::npos);
    EXPECT_NE(text.find("  Power on hours (POH)         : 0x8877665544332211\n", second), std::string::npos);
    EXPECT_NE(text.find("  Failing LBA                  : 0x1000\n", second), std::string::npos);
    EXPECT_EQ(text.find("Result[2]"), std::string::npos);

    text = capture_Stdout([&] { EXPECT_EQ(nvme_Print_FWSLOTS_Log_Page(&dev), STATUS_SUCCESS); });
    EXPECT_EQ(text, "\nFirmware slot actively running firmware: 1\n"
                    "Firmware slot to be activated at next reset: None\n\n Slot 1 : NV01ABCD\n");

    drive->log.clear();
    text = capture_Stdout([&] { EXPECT_EQ(nvme_Print_ERROR_Log_Page(&dev, 0), STATUS_SUCCESS); });
    EXPECT_EQ(text, "Err #\tLBA\t\tSQ ID\tCMD ID\tStatus\tLocation\n" + std::string(55, '=') +
                        "\n7\t1234\t1\t9\t0x4004\t0x00\n");
    ASSERT_EQ(drive->log.size(), 1u);
    // Bytes 42 and 43 are the upper half of CDW10, the low part of the dword count. It counts from
    // zero: 511 stands for 512 dwords, or 2048 bytes.
    const uint32_t dwords = static_cast<uint32_t>(drive->log[0].bytes[42] | drive->log[0].bytes[43] << 8);
    EXPECT_EQ(dwords + 1, 2048u / 4);   // NUMDL: 32 entries of 64 bytes
    // The low 32 bits of this count are 0, and 0 is accepted above, so the refusal shows that the
    // value is not cut down before it is checked.
    EXPECT_EQ(nvme_Print_ERROR_Log_Page(&dev, UINT64_C(1) << 40), STATUS_BAD_PARAMETER);
}

// A log the controller refuses is no report: the printer answers the
// controller's status (Invalid Log Page: not supported) and prints nothing.
TEST_F(NvmePrinters, RefusedLogPrintsNothing)
{
    // The three printers share one signature and can be called through a pointer. The error log
    // printer takes a count as well and so does not fit this table.
    const struct
    {
        const char* name;
        uint8_t logId;
        opStatus (*print)(tDevice*);
    } rows[] = {
        {"firmware slots", 0x03, nvme_Print_FWSLOTS_Log_Page},
        {"commands supported and effects", 0x05, nvme_Print_CmdSptEfft_Log_Page},
        {"device self-test", 0x06, nvme_Print_DevSelfTest_Log_Page},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new drive for each row keeps the fault of one row out of the next.
        tDevice& dev = open_Nvme();
        // Status code type 1 with code 09h is Invalid Log Page. The fault is bound to Get Log Page
        // and this log number, so other commands still work.
        drive->add_Fault(sim::nvme_Status_Fault(1, 0x09).on_Nvme_Admin(NVME_ADMIN_GET_LOG_PAGE, row.logId));
        const std::string text = capture_Stdout([&] { EXPECT_EQ(row.print(&dev), STATUS_NOT_SUPPORTED); });
        EXPECT_EQ(text, "");
    }
}

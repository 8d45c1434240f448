// The NVMe health printers against simulated NVMe drives: the standard
// SMART / Health log, and the maker's temperature and PCIe statistics.
#include <gtest/gtest.h>

#include "drive_family.h"
#include "linux_device_open.h"
#include "nvme_health.h"
#include "scratch_dir.h"
#include "sim_host.h"

#include <string>

namespace
{
// Prints the health, temperature and PCIe logs of simulated NVMe drives and compares the output
// with text worked out by hand. health_Log fills the bytes of the standard log and health_Text
// holds the print that belongs to them, so a change to one needs the same change in the other. The
// fixture's open must run before capture, because it sets the drive and the device record that the
// printers use. Tests may then replace log pages in the drive's spec, and the next print reads the
// new bytes.
void put16(sim::Bytes& log, size_t at, uint16_t value)
{
    log[at] = static_cast<uint8_t>(value);
    log[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Stores the low byte first, as NVMe logs do: DEADh becomes AD DE 00 00. The log must already
// reach to at + 3, since the index is not checked.
void put32(sim::Bytes& log, size_t at, uint32_t value)
{
    for (size_t index = 0; index < 4; ++index)
    {
        log[at + index] = static_cast<uint8_t>(value >> (8 * index));
    }
}

// A health log whose fields all differ.
sim::Bytes health_Log(uint16_t compositeKelvin)
{
    // The full 512 bytes, all zero, so a field that is not set below reads as not reported or 0.
    sim::Bytes log(512, 0);
    // Bits 0 and 2, which give the spare and reliability warnings.
    log[0] = 0x05;
    // The temperature starts at the odd byte 1 and is in Kelvin: 318 prints as 318 - 273 = 45 C.
    put16(log, 1, compositeKelvin);
    log[3] = 97;
    log[4] = 10;
    log[5] = 3;
    // Bit 2 of the endurance group summary; it differs from byte 0, so mixing up the two bytes
    // would show.
    log[6] = 0x04;
    // Ten counters of 16 bytes each, from byte 32 to byte 191. They get 11 to 20, so each printed
    // line can be traced to one counter.
    for (size_t counter = 0; counter < 10; ++counter)
    {
        log[32 + 16 * counter] = static_cast<uint8_t>(11 + counter);
    }
    // Sets the second byte of counter 6, which proves that more than the lowest byte of a counter
    // is used: 256 + 17 = 273.
    log[32 + 16 * 6 + 1] = 0x01;   // power-on hours 256 + 17
    put32(log, 192, 21);
    put32(log, 196, 22);
    // The sensors have 2 bytes each from byte 200 on, so sensor 3 is at 204. The zero at 202
    // leaves a gap that the print must skip without renumbering.
    put16(log, 200, 310);   // sensor 1: 37 C
    put16(log, 204, 300);   // sensor 3: 27 C; sensor 2 not reported
    // The four thermal management values follow the eight sensors, which end at byte 215: first
    // the two transition counts, then the two total times.
    put32(log, 216, 23);
    put32(log, 220, 24);
    put32(log, 224, 25);
    put32(log, 228, 26);
    return log;
}

// The whole print of health_Log(318) with these Critical Warnings and
// Endurance Group Critical Warnings lines (each the value's line and the
// lines of its bits).
std::string health_Text(const std::string& criticalPart, const std::string& endurancePart)
{
    // Only the two warning parts vary. Sensors 2 and 4 to 8 are 0 in the log and therefore have no
    // line here.
    return criticalPart +
           "Temperature                         : 45 C\n"
           "Available Spare                     : 97%\n"
           "Available Spare Threshold           : 10%\n"
           "Percentage Used                     : 3%\n" +
           endurancePart +
           "Data Units Read                     : 11\n"
           "Data Units Written                  : 12\n"
           "Host Read Commands                  : 13\n"
           "Host Write Commands                 : 14\n"
           "Controller Busy Time                : 15\n"
           "Power Cycles                        : 16\n"
           "Power On Hours (POH)                : 273\n"
           "Unsafe Shutdowns                    : 18\n"
           "Media Errors                        : 19\n"
           "Num. Of Error Info. Log             : 20\n"
           "Warning Composite Temperature Time  : 21\n"
           "Critical Composite Temperature Time : 22\n"
           "Temperature Sensor 1                : 37 C\n"
           "Temperature Sensor 3                : 27 C\n"
           "Thermal Management T1 Trans Count   : 23\n"
           "Thermal Management T2 Trans Count   : 24\n"
           "Thermal Management T1 Total Time    : 25\n"
           "Thermal Management T2 Total Time    : 26\n";
}

// Holds one simulated host, one drive and one device record per test. Every test opens its drive
// first, and the printers then run on that record.
class NvmeHealth : public testing::Test
{
protected:
    NvmeHealth() : host(make_Test_Scratch_Dir()) {}

    // Returns nothing because a fatal assertion can be used only in a void function. Such a
    // failure leaves this helper, not the calling test.
    void open(sim::SimDriveSpec spec)
    {
        // The host owns the drive; the pointer lets a test change logs and add faults after
        // opening.
        drive = &host.add_Drive(std::move(spec));
        device = sim::new_Device_Record(1);
        // The path is that of the host's first NVMe drive, so this helper is meant for one drive
        // per test.
        ASSERT_EQ(get_Lin_Device("/dev/nvme0n1", device.get()), STATUS_SUCCESS);
    }

    // One of the maker's drives of the SSD list D.
    void open_Maker_Drive()
    {
        // The model text and the vendor ID set below are what the family lookup has to work with.
        sim::SimDriveSpec spec = sim::nvme_Drive("SSDD0000001", "NV01", "1.0");
        spec.adapter.vendorId = 0xF1A0;
        // A composite temperature of 0 K, for the tests of the lower limit; the sensors keep their
        // values.
        spec.nvmeLogPages[0x02] = health_Log(0);
        open(spec);
        // Checks the precondition of the maker's printers here, so a wrong family is reported as
        // such and not as missing output.
        ASSERT_EQ(get_Korvane_Family(device.get()), KORVANE_SSD_LIST_D);
    }

    // Runs one printer on the open device and returns its text. A wrong status is not fatal, so
    // the capture is ended in that case too.
    std::string capture(opStatus (*printer)(tDevice*), opStatus expected)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(printer(device.get()), expected);
        return testing::internal::GetCapturedStdout();
    }

    // Declared before the record, so it is destroyed after it and the simulated drive outlives the
    // device that was opened on it.
    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};
} // namespace

TEST_F(NvmeHealth, HealthLogFieldByField)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("NVME DRIVE", "NV01", "1.0");
    spec.nvmeLogPages[0x02] = health_Log(318);
    open(spec);
    // 5h has bits 0 and 2 set, which gives two lines in bit order. The summary 4h has bit 2 alone
    // and uses the same reliability sentence.
    EXPECT_EQ(capture(show_NVMe_Health, STATUS_SUCCESS),
              health_Text("Critical Warnings                   : 0x5\n"
                          "\tSpare Capacity has fallen below the threshold.\n"
                          "\tNVM Subsystem reliability has been degraded due to media errors or internal errors.\n",
                          "Endurance Group Critical Warnings   : 0x4\n"
                          "\tNVM Subsystem reliability has been degraded due to media errors or internal errors.\n"));
}

TEST_F(NvmeHealth, ZeroKelvinAndUnreadableLog)
{
    open_Maker_Drive();
    // 0 K less 273 as an unsigned 32-bit number.
    EXPECT_NE(capture(show_NVMe_Health, STATUS_SUCCESS).find("Temperature                         : 4294967023 C\n"),
              std::string::npos);
    // Opcode 02h is Get Log Page and the second 02h the health log. Added after the first print,
    // so the same device first succeeds and then fails.
    drive->add_Fault(sim::nvme_Status_Fault(0, 0x09).on_Nvme_Admin(0x02, 0x02));
    // Captured by hand, because the helper compares with one exact status and here any failure
    // will do.
    testing::internal::CaptureStdout();
    EXPECT_NE(show_NVMe_Health(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error retreiving the NVMe health log. \n");
}

TEST_F(NvmeHealth, MakerTemperatures)
{
    open_Maker_Drive();
    sim::Bytes extended(512, 0);
    // Each entry takes 12 bytes from byte 2 on, with its identifier in the first byte and the
    // value in bytes 4 to 7. The last 4 bytes of each entry stay 0, so the upper half of the value
    // adds nothing.
    put16(extended, 0, 2);   // version 2: the value is last4 << 32 | first8 >> 32
    extended[2] = 0xC2;
    put32(extended, 2 + 4, 330);        // first8 bits 63-32 hold 330
    extended[2 + 12] = 0xFD;
    put32(extended, 2 + 12 + 4, 350);
    // The same identifier as the first entry: both must be printed, in the order of the log, and
    // neither may replace the other.
    extended[2 + 24] = 0xC2;
    put32(extended, 2 + 24 + 4, 340);
    drive->spec.nvmeLogPages[0xC4] = extended;
    sim::Bytes superCap(512, 0);
    // A value of 0 has to print as 0 C, without subtracting 273.
    put16(superCap, 0, 0);     // not reported
    put16(superCap, 2, 313);
    drive->spec.nvmeLogPages[0xCF] = superCap;
    // 330, 350 and 340 K become 57, 77 and 67 C, and 313 K becomes 40 C. The 37 C equals sensor
    // 1's 310 K in the health log. Its composite temperature of 0 gives 0 C here, while
    // show_NVMe_Health prints the wrapped number.
    EXPECT_EQ(capture(nvme_Print_Temp_Statistics, STATUS_SUCCESS),
              "Current Temperature  : 0 C\n"
              "Current PCB Temperature : 37 C\n"
              "Current SOC Temperature : 0 C\n"
              "Highest Temperature  : 57 C\n"
              "Max SOC Temperature  : 77 C\n"
              "Highest Temperature  : 67 C\n"
              "Super-cap Current Temperature : 0 C\n"
              "Super-cap Max Temperature : 40 C\n");
}

TEST_F(NvmeHealth, MakerPcieCounters)
{
    open_Maker_Drive();
    // One leading dword and 18 counters: 4 + 18 x 4 = 76 bytes.
    sim::Bytes counters(76, 0);
    put32(counters, 0, 0xDEAD);   // not printed
    for (uint32_t index = 0; index < 18; ++index)
    {
        // Counter values 1 to 18 in log order, so each line of the output names the position it
        // was read from.
        put32(counters, 4 + 4 * index, index + 1);
    }
    // Replaces the 18 in the last counter and so has to come after the loop.
    put32(counters, 72, 0xFFFFFFFF);   // the un-correctable sum wraps at 32 bits
    drive->spec.nvmeLogPages[0xCB] = counters;
    const std::string out = capture(nvme_Print_PCI_Statistics, STATUS_SUCCESS);
    // Pads the label to 45 columns as the printer does. A longer label would be cut by the resize,
    // so labels must stay within that width.
    const auto line = [](const char* label, const char* value) {
        std::string text(label);
        text.resize(45, ' ');
        return text + " : " + value + "\n";
    };
    // Correctable: 1+2+3+4+5; un-correctable: 6+...+17 + FFFFFFFFh.
    EXPECT_EQ(out, line("PCIe Correctable Error Count", "15") + line("PCIe Un-Correctable Error Count", "137") +
                       line("Unsupported Request Error Status (URES)", "14") +
                       line("ECRC Error Status (ECRCES)", "15") + line("Malformed TLP Status (MTS)", "16") +
                       line("Receiver Overflow Status (ROS)", "9") + line("Unexpected Completion Status(UCS)", "10") +
                       line("Completion Timeout Status (CTS)", "8") +
                       line("Flow Control Protocol Error Status (FCPES)", "6") +
                       line("Poisoned TLP Status (PTS)", "4294967295") +
                       line("Data Link Protocol Error Status(DLPES)", "7") +
                       line("Replay Timer Timeout Status(RTS)", "4") + line("Replay_NUM Rollover Status(RRS)", "5") +
                       line("Bad DLLP Status (BDS)", "1") + line("Bad TLP Status (BTS)", "2") +
                       line("Receiver Error Status (RES)", "3") +
                       line("Cpl TLP Unsupported Request Error Count", "11") +
                       line("Cpl TLP Completion Abort Error Count", "12") +
                       line("Cpl TLP Poisoned Error Count", "17") +
                       line("Request Completion Abort Error Count", "13") +
                       line("Advisory Non-Fatal Error Status(ANFES)", "Not Supported") +
                       line("Completer Abort Status (CAS)", "Not Supported"));
}

TEST_F(NvmeHealth, OtherFamiliesGetNothing)
{
    // A valid NVMe drive, but not of the maker's family: both printers must refuse it and write
    // nothing, not even a heading.
    open(sim::nvme_Drive("NVME DRIVE", "NV01", "1.0"));
    EXPECT_EQ(capture(nvme_Print_Temp_Statistics, STATUS_NOT_SUPPORTED), "");
    EXPECT_EQ(capture(nvme_Print_PCI_Statistics, STATUS_NOT_SUPPORTED), "");
}

// Stands outside the fixture because the drive is reached as /dev/sg0, while the fixture opens an
// NVMe path.
TEST(NvmeHealthOtherDrives, AtaDriveIsNotServed)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    auto device = sim::new_Device_Record(1);
    ASSERT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    // The status must be not supported and not a read failure; the empty text confirms that the
    // error message of a failed log read does not appear either.
    EXPECT_EQ(show_NVMe_Health(device.get()), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The warning lines of the health log's Critical Warning (byte 0: bits 0-5,
// bits 6-7 reserved) and Endurance Group Critical Warning Summary (byte 6:
// bit 0 spare, bit 2 reliability, bit 3 read only; bits 1 and 4-7
// reserved), a row per bit, all bits and none; the other byte is 0. The
// value is printed with %#x: 0 alone, else 0x and lower-case digits.
TEST_F(NvmeHealth, WarningLinesOfEachBit)
{
    // The sentences are shared by both bytes where the bits mean the same, so they are written
    // once and joined per row.
    const std::string spare = "\tSpare Capacity has fallen below the threshold.\n";
    const std::string temperature = "\tTemperature >= over temperature threshold or <= under temperature threshold.\n";
    const std::string reliability =
        "\tNVM Subsystem reliability has been degraded due to media errors or internal errors.\n";
    const std::string readOnly = "\tMedia in Read Only mode\n";
    const std::string backup = "\tVolatile memory backup device has failed.\n";
    const std::string memoryRegion = "\tPersistent Memory Region has become read-only or unreliable.\n";
    const std::string critical = "Critical Warnings                   : ";
    const std::string endurance = "Endurance Group Critical Warnings   : ";
    // A reserved bit changes the number but adds no line, as 40h in byte 0 or 02h in byte 6. With
    // all bits set the lines follow from the lowest bit up: six for byte 0 and three for byte 6.
    const struct
    {
        size_t byte;
        uint8_t value;
        std::string criticalPart;    // the Critical Warnings line and its lines
        std::string endurancePart;   // the Endurance Group line and its lines
    } rows[] = {
        {0, 0x00, critical + "0\n", endurance + "0\n"},
        {0, 0x01, critical + "0x1\n" + spare, endurance + "0\n"},
        {0, 0x02, critical + "0x2\n" + temperature, endurance + "0\n"},
        {0, 0x04, critical + "0x4\n" + reliability, endurance + "0\n"},
        {0, 0x08, critical + "0x8\n" + readOnly, endurance + "0\n"},
        {0, 0x10, critical + "0x10\n" + backup, endurance + "0\n"},
        {0, 0x20, critical + "0x20\n" + memoryRegion, endurance + "0\n"},
        {0, 0x40, critical + "0x40\n", endurance + "0\n"},
        {0, 0x80, critical + "0x80\n", endurance + "0\n"},
        {0, 0xFF, critical + "0xff\n" + spare + temperature + reliability + readOnly + backup + memoryRegion,
         endurance + "0\n"},
        {6, 0x00, critical + "0\n", endurance + "0\n"},
        {6, 0x01, critical + "0\n", endurance + "0x1\n" + spare},
        {6, 0x02, critical + "0\n", endurance + "0x2\n"},
        {6, 0x04, critical + "0\n", endurance + "0x4\n" + reliability},
        {6, 0x08, critical + "0\n", endurance + "0x8\n" + readOnly},
        {6, 0x10, critical + "0\n", endurance + "0x10\n"},
        {6, 0x20, critical + "0\n", endurance + "0x20\n"},
        {6, 0x40, critical + "0\n", endurance + "0x40\n"},
        {6, 0x80, critical + "0\n", endurance + "0x80\n"},
        {6, 0xFF, critical + "0\n", endurance + "0xff\n" + spare + reliability + readOnly},
    };
    sim::SimDriveSpec spec = sim::nvme_Drive("NVME DRIVE", "NV01", "1.0");
    // It has to be 318 K, because health_Text has the 45 C line built in.
    spec.nvmeLogPages[0x02] = health_Log(318);
    open(spec);
    for (const auto& row : rows)
    {
        // The value is converted to unsigned, since a uint8_t would be streamed as a character.
        // The switch to hexadecimal comes after the byte number, which stays decimal.
        SCOPED_TRACE(testing::Message() << "byte " << row.byte << " " << std::hex << unsigned{row.value});
        // A reference to the page of the open drive, so every row works on the same device without
        // opening it again.
        sim::Bytes& log = drive->spec.nvmeLogPages[0x02];
        // Both bytes are cleared first: they still hold the value of the row before, or in the
        // first round the 05h and 04h from health_Log.
        log[0] = 0x00;
        log[6] = 0x00;
        log[row.byte] = row.value;
        // The whole print is compared each time, so a warning bit that changed some other line
        // would be found as well.
        EXPECT_EQ(capture(show_NVMe_Health, STATUS_SUCCESS), health_Text(row.criticalPart, row.endurancePart));
    }
}

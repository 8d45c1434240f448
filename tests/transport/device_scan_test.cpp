// The scan listing over a simulated host with drives of every kind.
#include "device_scan.h"

#include "scratch_dir.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// Builds a table line with the column widths the listing is expected to use. The widths are
// minimums: short fields are padded and long ones are not cut, so a test that expects a shortened
// serial number must pass it already shortened.
std::string row(const char* vendor, const char* handle, const char* model, const char* serial, const char* revision)
{
    char text[256];
    snprintf(text, sizeof(text), "%-8s %-12s %-23s %-22s %-10s\n", vendor, handle, model, serial, revision);
    return text;
}

const std::string header = row("Vendor", "Handle", "Model Number", "Serial Number", "FwRev");

// GoogleTest builds a new fixture for each test, so drives added in one test never show up in
// another.
class Scan : public testing::Test
{
protected:
    Scan() : host(make_Test_Scratch_Dir()) {}

    std::string scan(uint32_t flags)
    {
        testing::internal::CaptureStdout();
        scan_And_Print_Devs(flags, 0);
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    // The order matters for the handles expected later: the SATA, SSD, SAS and USB drives become
    // sg0 to sg3. The NVMe drive takes no sg number, so the USB drive is sg3 although it is added
    // fifth.
    void add_Every_Kind()
    {
        host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
        sim::SimDriveSpec ssd = sim::sata_Drive("ZQ500VN001-2ZH1", "ZB2TEST02", "SU01");
        // In ATA identify data a rotation rate of 1 means non-rotating media, which makes this
        // drive an SSD.
        ssd.rotationRate = 1;
        host.add_Drive(ssd);
        host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001"));
        host.add_Drive(sim::nvme_Drive("QEMU NVMe Ctrl", "NVTEST0001", "8.0.0"));
        host.add_Drive(sim::usb_Scsi_Drive("QEMU", "QEMU HARDDISK", "USBTEST01", "2.5+", 0x46F4, 0x0001));
    }

    sim::SimHost host;
};

TEST_F(Scan, FiltersByProductLineDriveTypeAndInterface)
{
    add_Every_Kind();
    const std::string sata = row("ATA", "/dev/sg0", "ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    const std::string ssd = row("ATA", "/dev/sg1", "ZQ500VN001-2ZH1", "ZB2TEST02", "SU01");
    // The drive was added with serial SASTEST01; the listing shows its first eight characters.
    const std::string sas = row("KORVANE", "/dev/sg2", "ZQ4000NE0001", "SASTEST0", "K001");
    const std::string usb = row("QEMU", "/dev/sg3", "QEMU HARDDISK", "USBTEST01", "2.5+");
    const std::string nvme = row("NVMe", "/dev/nvme0n1", "QEMU NVMe Ctrl", "NVTEST0001", "8.0.0");
    // The NVMe row comes last although that drive was added before the USB one.
    EXPECT_EQ(scan(0), header + sata + ssd + sas + usb + nvme);
    EXPECT_EQ(scan(scan_flag::NAS_LINE_ONLY), header + sata + ssd + sas);
    EXPECT_EQ(scan(scan_flag::NVME_DRIVES), header + nvme);
    // Type flags add up: a drive is listed if it matches either of them.
    EXPECT_EQ(scan(scan_flag::USB_DRIVES | scan_flag::SCSI_DRIVES), header + sas + usb);
    EXPECT_EQ(scan(scan_flag::USB_INTERFACE_DRIVES), header + usb);
    EXPECT_EQ(scan(scan_flag::SCSI_INTERFACE_DRIVES | scan_flag::NVME_INTERFACE_DRIVES), header + sas + nvme);
    // The SATA drives count as IDE interface, which is why the SCSI interface filter above leaves
    // them out.
    EXPECT_EQ(scan(scan_flag::IDE_INTERFACE_DRIVES), header + sata + ssd);
    EXPECT_EQ(scan(scan_flag::MAKER_FAMILY_ONLY), header + sata + ssd + sas);
    // A filter that matches none of the drives still prints the column header.
    EXPECT_EQ(scan(scan_flag::SURVEILLANCE_OR_ENTERPRISE_ONLY), header);
    // Checked after nine scans, so a descriptor left open by any of them is caught here.
    EXPECT_EQ(host.open_Descriptors(), 0U);
}

TEST_F(Scan, HandleForms)
{
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    EXPECT_EQ(scan(scan_flag::SHOW_BLOCK_HANDLE),
              header + row("ATA", "/dev/sda", "ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    // With both flags set, the two node names are joined and lose their /dev/ prefix.
    EXPECT_EQ(scan(scan_flag::SHOW_BLOCK_HANDLE | scan_flag::SHOW_BOTH_HANDLES),
              header + row("ATA", "sg0<->sda", "ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
}

TEST_F(Scan, SerialNumbersOfTheMakersScsiDrivesShowEightCharacters)
{
    // All three serials have 20 characters. The maker's SCSI drive is cut to SAS01234, while the
    // maker's ATA drive and another vendor's SCSI drive keep theirs whole, so both the maker and
    // the drive type decide.
    host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SAS0123456789ABCDEFG", "K001"));
    host.add_Drive(sim::sata_Drive("ZQ4000VN006-3CW101", "ATA0123456789ABCDEFG", "SC60"));
    host.add_Drive(sim::sas_Drive("OTHER", "DISK", "OTH0123456789ABCDEFG", "0001"));
    EXPECT_EQ(scan(0), header + row("KORVANE", "/dev/sg0", "ZQ4000NE0001", "SAS01234", "K001") +
                           row("ATA", "/dev/sg1", "ZQ4000VN006-3CW101", "ATA0123456789ABCDEFG", "SC60") +
                           row("OTHER", "/dev/sg2", "DISK", "OTH0123456789ABCDEFG", "0001"));
}

TEST_F(Scan, NothingToList)
{
    // Three different outcomes are kept apart: a host without drives gives a message, drives that
    // are all filtered out give the header alone, and a failed list gives no output.
    EXPECT_EQ(scan(0), "No devices found\n");
    host.add_Drive(sim::sas_Drive("KORVANE", "ZQ8000SK001", "S1", "K001"));   // another line of the maker
    EXPECT_EQ(scan(scan_flag::NAS_LINE_ONLY), header);
    host.deny_Open("/dev/sg0", EACCES);
    EXPECT_EQ(scan(0), "");   // the list failed: no table
}
} // namespace

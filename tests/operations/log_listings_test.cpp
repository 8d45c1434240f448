// Listings of the logs a drive offers, against simulated drives, compared
// whole where the listing is short and by its lines otherwise.
#include <gtest/gtest.h>

#include <string>

#include "linux_device_open.h"
#include "log_listings.h"
#include "scratch_dir.h"
#include <optional>

#include "sim_bytes.h"
#include "sim_host.h"

namespace
{
using sim::Bytes;

// Keeps the status next to the text, so a test can stop on a failed listing before it compares
// what was printed.
struct listing
{
    opStatus status;
    std::string out;
};

class LogListings : public testing::Test
{
protected:
    // GoogleTest builds a new fixture for each TEST_F, so a test starts with a host that holds no
    // drives from an earlier one.
    LogListings() : host(make_Test_Scratch_Dir()) {}

    // Adds the drive to the simulated host, opens it through its device node and returns what
    // print_Supported_Logs gave back and printed. Changes to a spec must be made before this call,
    // because the drive is added and listed in one go.
    listing list(const sim::SimDriveSpec& spec)
    {
        sim::SimDrive& drive = host.add_Drive(spec);
        // An NVMe drive is opened by its block node, the others by their generic node.
        const std::string node = "/dev/" + (drive.is_Nvme() ? drive.spec.blockNode : drive.spec.genericNode);
        auto device = sim::new_Device_Record(0);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a listing cannot do.
        EXPECT_EQ(get_Lin_Device(node.c_str(), device.get()), STATUS_SUCCESS);
        // The capture starts after the device is opened, so text printed while opening does not
        // end up in the compared output.
        testing::internal::CaptureStdout();
        const opStatus status = print_Supported_Logs(device.get());
        return {status, testing::internal::GetCapturedStdout()};
    }

    sim::SimHost host;
};
} // namespace

TEST(LogAccess, TextsAndMarks)
{
    struct row
    {
        uint8_t log;
        bool smart;
        bool gpl;
        const char* text;
        bool marked;
    };
    // The mark depends on the log address together with the access flags. 06h is plain through SL
    // alone and marked once GPL is added; 03h is plain through GPL alone and marked once SL is
    // added. 80h may have both, while 13h is marked with SL alone although 17h is not.
    const row rows[] = {
        {0x06, true, false, "SL", false},     {0x06, true, true, "SL, GPL !", true},
        {0x03, false, true, "GPL", false},     {0x03, true, true, "SL, GPL !", true},
        {0x80, true, true, "SL, GPL", false},  {0x13, true, false, "SL !", true},
        {0x17, true, false, "SL", false},
    };
    for (const row& r : rows)
    {
        // Zero-filled and one byte longer than the constant, so a text of that full length still
        // ends in a NUL.
        char text[ATA_LOG_ACCESS_STRING_LENGTH + 1] = {};
        // Starts as the opposite of the expected value, so a formatter that leaves the flag
        // untouched fails the row.
        bool marked = !r.marked;
        format_ATA_Log_Access(r.log, r.smart, r.gpl, text, &marked);
        // The cast makes the failure message show a number; a uint8_t would be streamed as a
        // character.
        EXPECT_STREQ(text, r.text) << int(r.log);
        EXPECT_EQ(marked, r.marked) << int(r.log);
    }
    EXPECT_STREQ(error_History_Data_Format(2), "Saved ISL");
    EXPECT_STREQ(error_History_Data_Format(9), "Reserved");
}

TEST_F(LogListings, AtaDirectoriesWithALogWhereItDoesNotBelong)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    // One 512-byte page. The drive offers it through both access ways, which is the marked
    // combination for 06h in TextsAndMarks; 30h and A2h below are offered both ways without a
    // mark.
    spec.ataLogs[0x06] = Bytes(512, 0);
    spec.ataLogs[0x30] = Bytes(8 * 512, 0);
    spec.ataLogs[0xA2] = Bytes(4 * 512, 0);
    const listing result = list(spec);
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    EXPECT_NE(result.out.find("\n  Log Address  :   # of Pages   :  Size (Bytes) :   Access\n"
                              "---------------:----------------:---------------:-------------\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("     6 (06h)   :     1          :    512        :   SL, GPL ! \n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("    48 (30h)   :     8          :    4096       :   SL, GPL   \n"), std::string::npos)
        << result.out;
    // The heading and the A2h row are one search string, so the row has to follow the vendor
    // heading directly. Its size is 4 pages * 512 = 2048 bytes.
    EXPECT_NE(result.out.find("\tDEVICE VENDOR SPECIFIC LOGS\n\t\t------------------\n"
                              "   162 (A2h)   :     4          :    2048       :   SL, GPL   \n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\nWARNING - At least one log was reported in a non-standard way"), std::string::npos);
}

TEST_F(LogListings, ScsiPagesWithTheVendorAndReservedFramesOnce)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    // The key is the page code in the high byte and the subpage in the low byte. Bytes 2-3 of the
    // page hold the length after the 4-byte header, so the listed size is 4 + 4 = 8.
    spec.scsiLogPages[0x0D00] = {0x0D, 0x00, 0x00, 0x04, 0, 0, 0, 0};
    spec.scsiLogPages[0x3000] = {0x30, 0x00, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};
    // A length of zero is listed as Unknown, not as the 4 bytes of the header.
    spec.scsiLogPages[0x3100] = {0x31, 0x00, 0x00, 0x00};
    spec.scsiLogPages[0x3F00] = {0x3F, 0x00, 0x00, 0x02, 0, 0};
    const listing result = list(spec);
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    // The list names itself first: page 00h with its 5 pages, and with its 6
    // (page, subpage) pairs.
    EXPECT_EQ(result.out, "\n  Page Code  :  Subpage Code  :  Size (Bytes)\n"
                          "    0 (00h)  :     0 (00h)    :   9\n"
                          "    0 (00h)  :   255 (FFh)    :   16\n"
                          "   13 (0Dh)  :     0 (00h)    :   8\n"
                          "\t\t------------------\n\tDEVICE VENDOR SPECIFIC LOGS\n\t\t------------------\n"
                          "   48 (30h)  :     0 (00h)    :   12\n"
                          "   49 (31h)  :     0 (00h)    :   Unknown\n"
                          "\t\t------------------\n\tRESERVED LOGS\n\t\t------------------\n"
                          "   63 (3Fh)  :     0 (00h)    :   6\n");
}

TEST_F(LogListings, NVMeListDeducedFromIdentify)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("Korvane NVMe 1TB", "NVMTEST01", "N001");
    // Called before the identify bytes are set, so that the values below are the last ones written
    // before the drive is added.
    sim::complete_Images(spec);
    // Bit 3 brings in pages 07h and 08h. The assignment replaces the whole byte and so clears bit
    // 1, the command effects log, which is why the expected list goes from 4 to 6.
    spec.nvmeIdentifyController[261] = 0x08;              // LPA: telemetry
    // Bit 4 brings in page 06h.
    spec.nvmeIdentifyController[256] = 0x10;              // OACS: self-test
    // Bit 5 brings in page 80h, listed under the I/O command set frame.
    spec.nvmeIdentifyController[520] = 0x20;              // ONCS: reservations
    // Bit 8 of this four-byte little-endian field brings in page 04h.
    put_Le(spec.nvmeIdentifyController, 92, 1U << 8, 4);   // OAES: namespace notices
    const listing result = list(spec);
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    // One search string from the heading to 80h, so a page missing or added in between fails the
    // test.
    EXPECT_NE(result.out.find("\n  Log Pages  (Generated based on identify data) \n   1 (01h)\n   2 (02h)\n"
                              "   3 (03h)\n   4 (04h)\n   6 (06h)\n   7 (07h)\n   8 (08h)\n"
                              "\t\t------------------\n\tIO Command Set Specific Logs\n\t\t------------------\n"
                              " 128 (80h)\n"),
              std::string::npos)
        << result.out;
}

TEST_F(LogListings, ErrorHistoryDirectory)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    spec.errorHistory[0x10] = Bytes(4096, 1);
    // Not a multiple of 512, which shows that the size is listed in exact bytes.
    spec.errorHistory[0x20] = Bytes(300, 2);
    sim::SimDrive& drive = host.add_Drive(spec);
    auto device = sim::new_Device_Record(0);
    ASSERT_EQ(get_Lin_Device(("/dev/" + drive.spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    ASSERT_EQ(print_Supported_SCSI_Error_History_Buffer_IDs(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "======Vendor Specific Error History Buffer IDs========\n Vendor = KORVANE \n Version = 0\n"
              "    Buffer ID    :    Data Format    :    Size (Bytes)\n"
              "   16 (10h)      :  Vendor Specific  :    4096\n"
              "   32 (20h)      :  Vendor Specific  :    300\n");
}

namespace
{
// The drive of the cut tests: page 0Dh with 8 bytes in total and vendor page 30h with 12, next to
// the two lists of page 00h.
sim::SimDriveSpec listed_Sas()
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    spec.scsiLogPages[0x0D00] = {0x0D, 0x00, 0x00, 0x04, 0, 0, 0, 0};
    spec.scsiLogPages[0x3000] = {0x30, 0x00, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0};
    return spec;
}

constexpr const char* LIST_HEAD = "\n  Page Code  :  Subpage Code  :  Size (Bytes)\n";
constexpr const char* VENDOR_FRAME = "\t\t------------------\n\tDEVICE VENDOR SPECIFIC LOGS\n\t\t------------------\n";
} // namespace

// Only the entries that came back are listed, and a size only from a page
// header that came back naming the page (flag bits masked off).
TEST(LogListingsCut, ScsiListAndSizesOnlyFromWhatCameBack)
{
    struct tRow
    {
        const char* name;
        // Without a fault the drive answers whole, and the row tests the first byte of page 30h
        // instead.
        std::optional<sim::FaultRule> fault;
        uint8_t page30Byte0;
        std::string out;
    };
    // Three pages give 4 + 3 = 7 bytes, four pairs give 4 + 4 * 2 = 12.
    const std::string first = std::string(LIST_HEAD) + "    0 (00h)  :     0 (00h)    :   7\n"
                                                       "    0 (00h)  :   255 (FFh)    :   12\n";
    // Ten bytes are the 4-byte header and three pairs, so 30h is lost and the vendor frame with
    // it. In the next two rows the list still names 30h, but its header is incomplete or names
    // another page, so the size is Unknown. F0h without its two top bits is 30h, so the last row
    // keeps 12.
    const tRow rows[] = {
        {"the pair list cut after its third pair", sim::short_Transfer_Fault(10).on_Log_Sense(0x00, 0xFF).times(1),
         0x30, first + "   13 (0Dh)  :     0 (00h)    :   8\n"},
        {"page 30h's header one byte short", sim::short_Transfer_Fault(3).on_Log_Sense(0x30, 0).times(1), 0x30,
         first + "   13 (0Dh)  :     0 (00h)    :   8\n" + VENDOR_FRAME + "   48 (30h)  :     0 (00h)    :   Unknown\n"},
        {"page 30h answering as page 31h", std::nullopt, 0x31,
         first + "   13 (0Dh)  :     0 (00h)    :   8\n" + VENDOR_FRAME + "   48 (30h)  :     0 (00h)    :   Unknown\n"},
        {"page 30h with every flag bit set", std::nullopt, 0xF0,
         first + "   13 (0Dh)  :     0 (00h)    :   8\n" + VENDOR_FRAME + "   48 (30h)  :     0 (00h)    :   12\n"},
    };
    for (const tRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new host for each row keeps drives and unspent faults away from the next one.
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = listed_Sas();
        // The map key stays 3000h, so the drive goes on listing page 30h whatever its header says.
        spec.scsiLogPages[0x3000][0] = row.page30Byte0;
        sim::SimDrive& drive = fresh.add_Drive(spec);
        auto device = sim::new_Device_Record(0);
        ASSERT_EQ(get_Lin_Device(("/dev/" + drive.spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
        if (row.fault)
        {
            // Added after the device is opened, so that a LOG SENSE sent while opening cannot use
            // up the single cut.
            drive.add_Fault(*row.fault);
        }
        testing::internal::CaptureStdout();
        const opStatus status = print_Supported_Logs(device.get());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.out);
        EXPECT_EQ(status, STATUS_SUCCESS);
    }
}

// Both lists cut inside their header: no list is printed, and the listing fails.
TEST_F(LogListings, ScsiListsWithoutTheirHeaderListNothing)
{
    sim::SimDrive& drive = host.add_Drive(listed_Sas());
    auto device = sim::new_Device_Record(0);
    ASSERT_EQ(get_Lin_Device(("/dev/" + drive.spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
    // Three bytes are one short of the 4-byte header. The rule names no subpage and applies twice,
    // so it can cut the list with subpages and the plain one.
    drive.add_Fault(sim::short_Transfer_Fault(3).on_Log_Sense(0x00).times(2));
    testing::internal::CaptureStdout();
    // Not fatal, so the capture is still ended by the next line.
    EXPECT_EQ(print_Supported_Logs(device.get()), STATUS_FAILURE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The error-history directory cut inside its header lists nothing; cut one
// byte short of its second entry, it lists the first only.
TEST_F(LogListings, ErrorHistoryDirectoryOnlyFromWhatCameBack)
{
    sim::SimDriveSpec spec = sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001");
    spec.errorHistory[0x10] = Bytes(4096, 1);
    spec.errorHistory[0x20] = Bytes(300, 2);
    sim::SimDrive& drive = host.add_Drive(spec);
    auto device = sim::new_Device_Record(0);
    ASSERT_EQ(get_Lin_Device(("/dev/" + drive.spec.genericNode).c_str(), device.get()), STATUS_SUCCESS);
    // Whichever READ BUFFER form reads it.
    drive.add_Fault(sim::short_Transfer_Fault(31).on_Scsi(0x3C).times(1));
    // The directory has a 32-byte header, so 31 bytes leave it incomplete.
    drive.add_Fault(sim::short_Transfer_Fault(31).on_Scsi(0x9B).times(1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_Supported_SCSI_Error_History_Buffer_IDs(device.get()), STATUS_FAILURE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // 47 bytes are the 32-byte header, the first 8-byte entry and 7 bytes of the second. New rules
    // are needed because the earlier cut was good for one command.
    drive.add_Fault(sim::short_Transfer_Fault(47).on_Scsi(0x3C).times(1));
    drive.add_Fault(sim::short_Transfer_Fault(47).on_Scsi(0x9B).times(1));
    testing::internal::CaptureStdout();
    ASSERT_EQ(print_Supported_SCSI_Error_History_Buffer_IDs(device.get()), STATUS_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "======Vendor Specific Error History Buffer IDs========\n Vendor = KORVANE \n Version = 0\n"
              "    Buffer ID    :    Data Format    :    Size (Bytes)\n"
              "   16 (10h)      :  Vendor Specific  :    4096\n");
}

// A page longer than 255 bytes: its size is both bytes of the page length.
TEST_F(LogListings, ScsiPageSizeFromBothBytesOfItsLength)
{
    sim::SimDriveSpec spec = listed_Sas();
    // 0104h is 260, so the page has 264 bytes with its header. The assignment also zeroes the
    // header, so the page code and length are written again below.
    spec.scsiLogPages[0x3000].assign(4 + 0x0104, 0);
    spec.scsiLogPages[0x3000][0] = 0x30;
    spec.scsiLogPages[0x3000][2] = 0x01;
    spec.scsiLogPages[0x3000][3] = 0x04;
    const listing result = list(spec);
    ASSERT_EQ(result.status, STATUS_SUCCESS);
    // Taking the low length byte alone would give 4 + 4 = 8 for page 30h instead of 264.
    EXPECT_EQ(result.out, std::string(LIST_HEAD) + "    0 (00h)  :     0 (00h)    :   7\n"
                                                   "    0 (00h)  :   255 (FFh)    :   12\n"
                                                   "   13 (0Dh)  :     0 (00h)    :   8\n" +
                              VENDOR_FRAME + "   48 (30h)  :     0 (00h)    :   264\n");
}

// The routines every gatherer fills the record with: the list appenders, the
// supported-security-protocol list and the manufacture date digits.
#include "drive_info.h"

#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_drive_info_fixtures.h"
#include "sim_host.h"

#include <gtest/gtest.h>

#include <string>

// The record starts zeroed, so both counts begin at 0 and each append must succeed until its list
// is full. The same name is appended every time, so duplicates take a slot of their own. The loops
// assert rather than expect, because the capacity checks after them mean nothing once an append
// has failed.
TEST(DriveInfoLists, AppendersStopAtTheirCapacityAndCutLongNames)
{
    driveInformationSAS_SATA info{};
    for (int index = 0; index < MAX_SUPPORTED_SPECIFICATIONS; ++index)
    {
        ASSERT_TRUE(add_Specification_To_Supported_List(info.specificationsSupported,
                                                        &info.numberOfSpecificationsSupported, "SPC"));
    }
    EXPECT_FALSE(add_Specification_To_Supported_List(info.specificationsSupported,
                                                     &info.numberOfSpecificationsSupported, "one too many"));
    EXPECT_EQ(info.numberOfSpecificationsSupported, MAX_SUPPORTED_SPECIFICATIONS);

    for (int index = 0; index < MAX_SUPPORTED_FEATURES; ++index)
    {
        ASSERT_TRUE(
            add_Feature_To_Supported_List(info.featuresSupported, &info.numberOfFeaturesSupported, "GPL"));
    }
    EXPECT_FALSE(add_Feature_To_Supported_List(info.featuresSupported, &info.numberOfFeaturesSupported, "more"));
    EXPECT_EQ(info.numberOfFeaturesSupported, MAX_SUPPORTED_FEATURES);

    // A second record is needed here: the feature list of the first is full, so it would refuse
    // the long name for lack of room and not show the cut.
    driveInformationSAS_SATA fresh{};
    const std::string longName(80, 'x');
    EXPECT_TRUE(add_Feature_To_Supported_List(fresh.featuresSupported, &fresh.numberOfFeaturesSupported,
                                              longName.c_str()));
    // One character of the entry is left for the terminator, so the 80-character name comes back
    // as its first MAX_FEATURE_LENGTH - 1 characters.
    EXPECT_EQ(std::string(fresh.featuresSupported[0]), std::string(MAX_FEATURE_LENGTH - 1, 'x'));
    EXPECT_FALSE(add_Feature_To_Supported_List(fresh.featuresSupported, &fresh.numberOfFeaturesSupported, nullptr));
    EXPECT_FALSE(add_Feature_To_Supported_List(nullptr, &fresh.numberOfFeaturesSupported, "x"));
    // Only the long name was counted; the two refused calls with a null name and a null list left
    // the count alone.
    EXPECT_EQ(fresh.numberOfFeaturesSupported, 1);
}

TEST(DriveInfoDates, OnlyDecimalDigitsMakeADate)
{
    struct
    {
        const char* text;
        bool valid;
        uint16_t value;
    } const cases[] = {
        {"23", true, 23},   {"07", true, 7},   {"2021", true, 2021},
        {"1A", false, 0},   // not week 26
        {" 7", false, 0},   {"0x", false, 0},
    };
    for (const auto& row : cases)
    {
        // 99 is no row's expected value, so a refused text such as "1A" passes only if the parser
        // itself writes 0 over it.
        uint16_t value = 99;
        const std::string text(row.text);
        EXPECT_EQ(parse_Manufacture_Date_Digits(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &value),
                  row.valid)
            << row.text;
        EXPECT_EQ(value, row.value) << row.text;
    }
}

namespace
{
// A SCSI drive that answers SECURITY PROTOCOL IN; the list under test is
// handed to the parser directly.
class SecurityProtocolList : public testing::Test
{
protected:
    SecurityProtocolList() : host(make_Test_Scratch_Dir()) {}

    // Adds the drive before opening it, since /dev/sg0 has to exist in the host by then. The
    // fixture keeps the record and the caller only borrows the pointer. Call it once per test,
    // because the destructor closes just the record held last.
    tDevice* open(sim::SimDriveSpec spec)
    {
        host.add_Drive(std::move(spec));
        device = sim::new_Device_Record();
        EXPECT_EQ(get_Lin_Device("/dev/sg0", device.get()), STATUS_SUCCESS);
        return device.get();
    }

    // The body runs before the members are destroyed, so the handle is closed while the simulated
    // host still exists. A test that opened no drive leaves the pointer null.
    ~SecurityProtocolList() override
    {
        if (device)
        {
            (void)close_Device_Handle(device.get());
        }
    }

    // Builds a 512-byte list with its length in bytes 6 and 7 and the protocols from byte 8 on,
    // which leaves room for 504. The length is not derived from the protocols, so a test can make
    // the two disagree.
    static sim::Bytes list(uint8_t lengthHigh, uint8_t lengthLow, std::initializer_list<uint8_t> protocols)
    {
        sim::Bytes bytes(512, 0);
        bytes[6] = lengthHigh;
        bytes[7] = lengthLow;
        size_t at = 8;
        for (const uint8_t protocol : protocols)
        {
            bytes[at++] = protocol;
        }
        return bytes;
    }

    sim::SimHost host;
    std::unique_ptr<tDevice> device;
};
} // namespace

TEST_F(SecurityProtocolList, LengthReadBothWaysTheSmallerWins)
{
    tDevice* drive = open(sim::nas_Sas_Hdd());
    // The first list reads as 5 big-endian and 1280 byte-swapped, the second the other way round.
    // Taking the smaller gives 5 for both, which covers exactly the entries present.
    for (const auto& bytes : {list(0x00, 0x05, {0x00, 0x01, 0x04, 0xEB, 0xEE}),
                              list(0x05, 0x00, {0x00, 0x01, 0x04, 0xEB, 0xEE})})
    {
        securityProtocolInfo info{};
        ASSERT_EQ(fill_Security_Protocol_Info(drive, &info, bytes.data()), STATUS_SUCCESS);
        EXPECT_TRUE(info.securityProtocolInfoValid);
        EXPECT_TRUE(info.tcg);
        EXPECT_TRUE(info.scsa);
        EXPECT_TRUE(info.ieee1667);
        EXPECT_FALSE(info.cbcs);
    }
    securityProtocolInfo empty{};
    // Protocol 01h sits in the first entry, but a length of 0 keeps it from being read: the call
    // succeeds and the record stays not valid.
    const sim::Bytes zeroLength = list(0, 0, {0x01});
    EXPECT_EQ(fill_Security_Protocol_Info(drive, &empty, zeroLength.data()), STATUS_SUCCESS);
    EXPECT_FALSE(empty.securityProtocolInfoValid);
    EXPECT_FALSE(empty.tcg);
    EXPECT_EQ(fill_Security_Protocol_Info(drive, nullptr, zeroLength.data()), STATUS_BAD_PARAMETER);
    EXPECT_EQ(fill_Security_Protocol_Info(nullptr, &empty, zeroLength.data()), STATUS_BAD_PARAMETER);
}

TEST_F(SecurityProtocolList, AListLongerThanTheBufferStopsAtItsEnd)
{
    tDevice* drive = open(sim::nas_Sas_Hdd());
    // 0707h is 1799 in either byte order, so choosing the smaller reading does not help; only the
    // 504 bytes after the header can be entries.
    sim::Bytes bytes(512, 0x07);   // every entry protocol 07h, the length 0707h
    securityProtocolInfo info{};
    ASSERT_EQ(fill_Security_Protocol_Info(drive, &info, bytes.data()), STATUS_SUCCESS);
    EXPECT_TRUE(info.cbcs);
}

TEST_F(SecurityProtocolList, AtaDeviceServerPasswordPage)
{
    sim::SimDriveSpec spec = sim::nas_Sas_Hdd();
    sim::Bytes page(16, 0);
    page[1] = 0x0E;
    sim::put_Be_Bytes(page, 2, 60, 2);    // normal erase
    sim::put_Be_Bytes(page, 4, 120, 2);   // enhanced erase
    sim::put_Be_Bytes(page, 6, 0xFFFE, 2);
    page[8] = 0x01;    // master password capability: maximum
    // 2Bh is 0010 1011b: bits 0, 1, 3 and 5 are set. Bit 2 is clear, which is why the drive must
    // not be reported as locked.
    page[9] = 0x2B;    // enhanced erase, frozen, enabled, supported
    // Both pages have to be in the spec before open() copies it into the host.
    spec.securityProtocolPages[0x00] = list(0, 2, {0x00, 0xEF});
    spec.securityProtocolPages[0xEF] = page;
    tDevice* drive = open(spec);
    securityProtocolInfo info{};
    const sim::Bytes bytes = list(0, 2, {0x00, 0xEF});
    ASSERT_EQ(fill_Security_Protocol_Info(drive, &info, bytes.data()), STATUS_SUCCESS);
    EXPECT_TRUE(info.ataDeviceServerSecurity);
    const ataSecurityStatus& security = info.ataSecurityInfo;
    EXPECT_EQ(security.securityEraseUnitTimeMinutes, 60);
    EXPECT_EQ(security.enhancedSecurityEraseUnitTimeMinutes, 120);
    EXPECT_EQ(security.masterPasswordIdentifier, 0xFFFE);
    EXPECT_TRUE(security.masterPasswordCapability);
    EXPECT_TRUE(security.enhancedEraseSupported);
    EXPECT_TRUE(security.securityFrozen);
    EXPECT_TRUE(security.securityEnabled);
    EXPECT_TRUE(security.securitySupported);
    EXPECT_FALSE(security.securityLocked);
}

TEST_F(SecurityProtocolList, AnUnreadableAtaSecurityPageStillMarksTheProtocol)
{
    tDevice* drive = open(sim::nas_Sas_Hdd());   // keeps no security pages
    securityProtocolInfo info{};
    // The protocol flag comes from this list and the details from a page read off the drive, so a
    // failed read leaves the details zeroed but neither clears the flag nor fails the call.
    const sim::Bytes bytes = list(0, 1, {0xEF});
    ASSERT_EQ(fill_Security_Protocol_Info(drive, &info, bytes.data()), STATUS_SUCCESS);
    EXPECT_TRUE(info.ataDeviceServerSecurity);
    EXPECT_FALSE(info.ataSecurityInfo.securitySupported);
}

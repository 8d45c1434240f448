// INQUIRY and its VPD pages through the translator, for a 512-byte-sector
// drive and a 4K-sector host-aware drive with EPC and TRIM: each page's
// bytes are written here from the page layouts and the drives' IDENTIFY data
// and logs (sim_sat_fixtures.cpp).
#include "sat_page_bench.h"

namespace
{
using sat_test::Bytes;
using sat_test::expect_Sense;
using sat_test::field;
using sat_test::first;
using sat_test::put_Bytes;
using sat_test::put_Text;
using sat_test::Reply;

class SatInquiry : public sat_test::SatPageBench
{
protected:
    Reply vpd(uint8_t page, uint32_t length = 1024) { return run({0x12, 0x01, page, 0x04, 0x00, 0x00}, length); }
};

// 96 bytes: the additional length counts the 91 bytes after byte 4 (5Bh).
// Product identification and revision are ASCII fields padded with blanks.
Bytes standard_Data(const std::string& model16, const std::string& revision, const std::string& serial, bool zoned)
{
    Bytes data(96, 0);
    put_Bytes(data, 0, {0x00, 0x00, 0x07, 0x12, 0x5B});
    put_Text(data, 8, "ATA     ");
    put_Text(data, 16, model16, 16);
    put_Text(data, 32, revision, 4);
    put_Text(data, 36, serial);
    put_Bytes(data, 58, {0x00, 0xC0, 0x1F, 0x00, 0x05, 0xC0, 0x06, 0x00});
    // Word 80 = 0FF0h: bit 10 is the highest of bits 5-10 -> 1767h.
    if (zoned)
    {
        put_Bytes(data, 66, {0x06, 0x20, 0x17, 0x67});
    }
    else
    {
        put_Bytes(data, 66, {0x17, 0x67});
    }
    return data;
}

TEST_F(SatInquiry, StandardDataOfBothDrives)
{
    open_Hdd();
    Reply reply = run({0x12, 0, 0, 0, 96, 0}, 96);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    expect_Sense(reply, 0, 0, 0, sat_test::no_Specific());
    // A four-character firmware revision fills bytes 32-35 whole.
    EXPECT_EQ(reply.data, standard_Data("ZQ2000NM001-2KS1", "SN04", "ZB5SAT512", false));

    open_Zoned();
    reply = run({0x12, 0, 0, 0, 96, 0}, 96);
    ASSERT_EQ(reply.status, STATUS_SUCCESS);
    // Eight characters: the last four; host aware: the ZBC descriptor first.
    EXPECT_EQ(reply.data, standard_Data("ZQ8000HA002-3ZN1", "23AB", "ZC4KN0001", true));
}

TEST_F(SatInquiry, ProductAndRevisionFieldsAreBlankPadded)
{
    struct Case
    {
        const char* model;      // IDENTIFY words 27-46
        const char* firmware;   // words 23-26
        std::string product;    // bytes 16-31
        std::string revision;   // bytes 32-35
    };
    const Case cases[] = {
        {"ZQ500VN", "2.5", "ZQ500VN         ", "2.5 "},
        {"ZQ2000NM001-2KS1", "SN04", "ZQ2000NM001-2KS1", "SN04"},   // both fields filled whole
        {"ZQ2000NM001-2KS10", "SN045", "ZQ2000NM001-2KS1", "5   "}, // one character more
        {"", "", "                ", "    "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model);
        open_Hdd();
        sim::put_Ata_String(drive->spec.identify, 27 * 2, 40, c.model);
        sim::put_Ata_String(drive->spec.identify, 23 * 2, 8, c.firmware);
        sim::seal_Identify(drive->spec.identify);
        const Reply reply = run({0x12, 0, 0, 0, 96, 0}, 96);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        EXPECT_EQ(std::string(reply.data.begin() + 16, reply.data.begin() + 32), c.product);
        EXPECT_EQ(std::string(reply.data.begin() + 32, reply.data.begin() + 36), c.revision);
        EXPECT_EQ(reply.data[4], 0x5B);
    }
}

TEST_F(SatInquiry, AtaVersionDescriptorFromTheHighestMajorVersion)
{
    struct Case
    {
        uint16_t word80;
        Bytes descriptor;
    };
    const Case cases[] = {
        {0x07F0, {0x17, 0x67}}, {0x01F0, {0x17, 0x61}}, {0x0070, {0x16, 0x00}},
        {0x0010, {0x00, 0x00}}, {0xFFFF, {0x00, 0x00}},   // none of bits 5-10; not valid
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.word80);
        open_Hdd();
        sim::set_Identify_Word(drive->spec.identify, 80, c.word80);
        sim::seal_Identify(drive->spec.identify);
        const Reply reply = run({0x12, 0, 0, 0, 96, 0}, 96);
        EXPECT_EQ(Bytes(reply.data.begin() + 66, reply.data.begin() + 68), c.descriptor);
    }
}

TEST_F(SatInquiry, RefusedFieldsAndShortBuffers)
{
    open_Hdd();
    struct Case
    {
        Bytes cdb;
        uint16_t fieldPointer;
        uint8_t bit;
    };
    const Case cases[] = {
        {{0x12, 0x02, 0x00, 0, 96, 0}, 1, 1},   // CMDDT
        {{0x12, 0x80, 0x00, 0, 96, 0}, 1, 7},
        {{0x12, 0x00, 0x80, 0, 96, 0}, 2, 7},   // a page without EVPD
        {{0x12, 0x01, 0x8A, 0, 96, 0}, 2, 7},   // no EPC
        {{0x12, 0x01, 0xB2, 0, 96, 0}, 2, 7},   // no TRIM
        {{0x12, 0x01, 0xB6, 0, 96, 0}, 2, 7},   // not zoned
        {{0x12, 0x01, 0x81, 0, 96, 0}, 2, 7},
    };
    for (const Case& c : cases)
    {
        const Reply reply = run(c.cdb, 96);
        EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
        expect_Sense(reply, 0x05, 0x24, 0x00, field(c.fieldPointer, c.bit));
        EXPECT_EQ(reply.data, Bytes(96, 0));
    }
    // Ten bytes of any page; no buffer at all is still a success.
    const Reply shortReply = run({0x12, 0x01, 0x80, 0, 96, 0}, 10);
    EXPECT_EQ(shortReply.data, Bytes({0x00, 0x80, 0x00, 0x14, 'Z', 'B', '5', 'S', 'A', 'T'}));
    EXPECT_EQ(run({0x12, 0x01, 0x83, 0, 96, 0}, 0).status, STATUS_SUCCESS);
}

TEST_F(SatInquiry, SupportedPagesFollowTheDrive)
{
    open_Hdd();
    EXPECT_EQ(sat_test::first(vpd(0x00).data, 12), Bytes({0x00, 0x00, 0x00, 0x08, 0x00, 0x80, 0x83, 0x86, 0x87, 0x89,
                                                          0xB0, 0xB1}));
    open_Zoned();
    EXPECT_EQ(sat_test::first(vpd(0x00).data, 16), Bytes({0x00, 0x00, 0x00, 0x0B, 0x00, 0x80, 0x83, 0x86, 0x87, 0x89,
                                                          0x8A, 0xB0, 0xB1, 0xB2, 0xB6, 0x00}));
}

TEST_F(SatInquiry, SerialNumberAndIdentificationPages)
{
    open_Hdd();
    Bytes serial = {0x00, 0x80, 0x00, 0x14};
    put_Text(serial, 4, "ZB5SAT512", 20);
    EXPECT_EQ(sat_test::first(vpd(0x80).data, 24), serial);

    // NAA, the name string with all sixteen digits, then the T10 vendor ID.
    Bytes identification = {0x00, 0x83, 0x00, 0x6C, 0x01, 0x03, 0x00, 0x08, 0x50, 0x00, 0xC5, 0x00, 0xA1, 0xB2,
                            0xC3, 0xD4, 0x03, 0x08, 0x00, 0x14};
    put_Text(identification, 20, "naa.5000C500A1B2C3D4");
    put_Bytes(identification, 40, {0x02, 0x01, 0x00, 0x44});
    put_Text(identification, 44, "ATA     ");
    put_Text(identification, 52, "ZQ2000NM001-2KS103", 40);
    put_Text(identification, 92, "ZB5SAT512", 20);
    ASSERT_EQ(identification.size(), 112U);
    EXPECT_EQ(sat_test::first(vpd(0x83).data, 112), identification);

    // Without a world wide name: the T10 vendor ID alone, 76 bytes.
    open_Zoned();
    Bytes vendorOnly = {0x00, 0x83, 0x00, 0x48, 0x02, 0x01, 0x00, 0x44};
    put_Text(vendorOnly, 8, "ATA     ");
    put_Text(vendorOnly, 16, "ZQ8000HA002-3ZN1", 40);
    put_Text(vendorOnly, 56, "ZC4KN0001", 20);
    EXPECT_EQ(sat_test::first(vpd(0x83).data, 76), vendorOnly);
}

TEST_F(SatInquiry, ExtendedInquiryAndModePagePolicy)
{
    open_Hdd();
    Bytes extended(64, 0);
    // Self-test time 90 minutes from SMART byte 373; no WRITE UNCORRECTABLE.
    put_Bytes(extended, 0, {0x00, 0x86, 0x00, 0x3C, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x5A, 0x00, 0xFC});
    EXPECT_EQ(sat_test::first(vpd(0x86).data, 64), extended);
    // The mode pages MODE SENSE answers: with APM and SMART all six.
    const Bytes policy = {0x00, 0x87, 0x00, 0x18, 0x01, 0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x00, 0x1A, 0x00, 0x01,
                          0x00, 0x1A, 0xF1, 0x01, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(sat_test::first(vpd(0x87).data, 29), policy);

    open_Zoned();
    // Word 119 bit 2: WU_SUP and CRD_SUP; 320 minutes from bytes 375-376.
    put_Bytes(extended, 6, {0x0C, 0x00, 0x02, 0x00, 0x01, 0x40});
    EXPECT_EQ(sat_test::first(vpd(0x86).data, 64), extended);
}

TEST_F(SatInquiry, AtaInformationCarriesTheIdentifyData)
{
    for (const bool zoned : {false, true})
    {
        SCOPED_TRACE(zoned ? "4K drive" : "512-byte drive");
        tDevice& dev = zoned ? open_Zoned() : open_Hdd();
        const Reply reply = vpd(0x89, 600);
        ASSERT_EQ(reply.status, STATUS_SUCCESS);
        Bytes page(572, 0);
        put_Bytes(page, 0, {0x00, 0x89, 0x02, 0x38});
        // The product identification ends in the version, blank-padded.
        put_Text(page, 8, "KORVANE tessaly  9.0.0  ");
        put_Text(page, 32, "SAT4");
        page[36] = 0x34;
        // Read from the IDENTIFY DEVICE data log, so the reset signature (a
        // SATA drive: no legacy device bits).
        put_Bytes(page, 38, {0x50, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00});
        page[56] = dev.drive_info.ata_Options.readLogWriteLogDMASupported ? 0x47 : 0x2F;
        std::copy(drive->spec.identify.begin(), drive->spec.identify.end(), page.begin() + 60);
        EXPECT_EQ(sat_test::first(reply.data, 572), page);
        EXPECT_EQ(reply.data[572], 0);
    }
}

TEST_F(SatInquiry, PowerConditionLimitsAndCharacteristics)
{
    tDevice& hdd = open_Hdd();
    Bytes limits(64, 0);
    put_Bytes(limits, 0, {0x00, 0xB0, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                          0x80});
    put_Bytes(limits, 36, {0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF});
    EXPECT_EQ(sat_test::first(vpd(0xB0).data, 64), limits);
    // A physical sector the drive did not name gives no granularity (bytes 6-7 zero).
    hdd.drive_info.physicalBlockSizeUnknown = true;
    Bytes unnamed = limits;
    put_Bytes(unnamed, 6, {0x00, 0x00});
    EXPECT_EQ(sat_test::first(vpd(0xB0).data, 64), unnamed);
    hdd.drive_info.physicalBlockSizeUnknown = false;
    Bytes characteristics(64, 0);
    put_Bytes(characteristics, 0, {0x00, 0xB1, 0x00, 0x3C, 0x1C, 0x20, 0x00, 0x02, 0x03});
    EXPECT_EQ(sat_test::first(vpd(0xB1).data, 64), characteristics);

    open_Zoned();
    // Standby_z recovery 12345h is shown as FFFFh, Standby_y 3000 = 0BB8h.
    EXPECT_EQ(sat_test::first(vpd(0x8A).data, 18), Bytes({0x00, 0x8A, 0x00, 0x0E, 0x03, 0x07, 0x00, 0x00, 0xFF, 0xFF,
                                                          0x0B, 0xB8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // One logical block per physical; TRIM: 8 blocks x FFFFh x 64 = 01FFFE00h, 64 x 8 = 512 descriptors.
    put_Bytes(limits, 6, {0x00, 0x01});
    put_Bytes(limits, 20, {0x01, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x02, 0x00});
    put_Bytes(limits, 36, {0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xFF, 0xFF});
    EXPECT_EQ(sat_test::first(vpd(0xB0).data, 64), limits);
    put_Bytes(characteristics, 4, {0x15, 0x18, 0x00, 0x03, 0x13});
    EXPECT_EQ(sat_test::first(vpd(0xB1).data, 64), characteristics);
    EXPECT_EQ(sat_test::first(vpd(0xB2).data, 8), Bytes({0x00, 0xB2, 0x00, 0x04, 0x00, 0x86, 0x00, 0x00}));
    Bytes zonedPage(64, 0);
    put_Bytes(zonedPage, 0, {0x00, 0xB6, 0x00, 0x3C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
                             0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(sat_test::first(vpd(0xB6).data, 64), zonedPage);
}

TEST_F(SatInquiry, ZonedTypesShowInTheirPages)
{
    tDevice& dev = open_Zoned();
    dev.drive_info.zonedDeviceType = ZONED_TYPE_HOST_MANAGED;
    const Reply standard = run({0x12, 0, 0, 0, 96, 0}, 96);
    EXPECT_EQ(standard.data[0], 0x14);
    EXPECT_EQ(first(Bytes(standard.data.begin() + 58, standard.data.end()), 12),
              Bytes({0x00, 0xC0, 0x1F, 0x00, 0x05, 0xC0, 0x06, 0x00, 0x06, 0x20, 0x17, 0x67}));
    for (const uint8_t page : {0x00, 0x80, 0x83, 0x86, 0x87, 0x89, 0x8A, 0xB0, 0xB1, 0xB2, 0xB6})
    {
        EXPECT_EQ(vpd(page).data[0], 0x14) << std::hex << int(page);
    }
    // The reset signature of a host-managed drive.
    const Reply information = vpd(0x89);
    EXPECT_EQ(first(Bytes(information.data.begin() + 38, information.data.end()), 12),
              Bytes({0x50, 0x01, 0x01, 0xCD, 0xAB, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_EQ(vpd(0xB1).data[8], 0x03);

    dev.drive_info.zonedDeviceType = ZONED_TYPE_DEVICE_MANAGED;
    EXPECT_EQ(run({0x12, 0, 0, 0, 96, 0}, 96).data[0], 0x00);
    EXPECT_EQ(vpd(0xB1).data[8], 0x23);
    EXPECT_EQ(first(vpd(0x00).data, 15), Bytes({0x00, 0x00, 0x00, 0x0A, 0x00, 0x80, 0x83, 0x86, 0x87, 0x89, 0x8A,
                                                0xB0, 0xB1, 0xB2, 0x00}));
    expect_Sense(vpd(0xB6), 0x05, 0x24, 0x00, field(2, 7));
}

TEST_F(SatInquiry, AFailedPowerConditionsLogReadIsReported)
{
    open_Zoned();
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x2F));
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0x47));
    const Reply reply = vpd(0x8A);
    EXPECT_EQ(reply.status, STATUS_NOT_SUPPORTED);
    expect_Sense(reply, 0x0B, 0x00, 0x00, sat_test::no_Specific());
}
} // namespace

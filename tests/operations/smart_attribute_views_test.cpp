// The raw, analyzed and hybrid views of ATA SMART attributes, printed from a
// simulated drive's SMART data and thresholds.
#include <gtest/gtest.h>

#include "drive_family.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "smart_attribute_views.h"

#include <string>

namespace
{
using sm2_builder::attributeValues;

// Retired sectors (pre-fail), power-on hours 1000 h and 1800000 ms, head
// health with heads 0 and 2 failed, and a power-cycle count whose values and
// threshold are all 0.
const std::vector<attributeValues> ATTRIBUTES = {
    {.id = 5, .flags = 0x33, .current = 100, .worst = 100, .raw = 0, .threshold = 36},
    {.id = 9, .flags = 0x32, .current = 90, .worst = 90, .raw = UINT64_C(1800000) << 32 | 1000, .threshold = 0},
    {.id = 12, .flags = 0x32, .current = 0, .worst = 0, .raw = 0, .threshold = 0},
    {.id = 18, .flags = 0x0B, .current = 100, .worst = 100, .raw = 0x05, .threshold = 50},
};

// Fixture for the tests that need one opened drive. A test first calls open or open_Maker_Drive,
// which fill in drive and device; print then works on that device, so calling it earlier would
// hand the printer a null record.
class AttributeViews : public testing::Test
{
protected:
    AttributeViews() : host(make_Test_Scratch_Dir()) {}

    // The drive has to be on the host before get_Lin_Device looks for its node. The node name is
    // fixed by the drive's kind, so this suits one drive per test. ASSERT_EQ needs a void function
    // and leaves only this one when it fails; the test body that called it carries on.
    void open(sim::SimDriveSpec spec)
    {
        drive = &host.add_Drive(std::move(spec));
        device = sim::new_Device_Record(1);
        ASSERT_EQ(get_Lin_Device(drive->spec.kind == sim::DriveKind::Nvme ? "/dev/nvme0n1" : "/dev/sg0",
                                 device.get()),
                  STATUS_SUCCESS);
    }

    // Both sectors are built from the same ATTRIBUTES table, so each data entry has a threshold
    // entry with the same number. The family is checked here because the views choose their
    // decoding by it, and a wrong family would otherwise show up as confusing text differences.
    void open_Maker_Drive()
    {
        sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
        spec.smartData = sim::smart_Data_Sector(ATTRIBUTES);
        spec.smartThresholds = sim::smart_Threshold_Sector(ATTRIBUTES);
        open(spec);
        ASSERT_EQ(get_Korvane_Family(device.get()), KORVANE);
    }

    // Runs one view and returns all it wrote to stdout. The capture ends before the status is
    // compared, so a failure message from EXPECT_EQ cannot end up in the returned text.
    std::string print(int mode, opStatus expected = STATUS_SUCCESS)
    {
        testing::internal::CaptureStdout();
        const opStatus status = print_SMART_Attributes(device.get(), mode);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, expected);
        return out;
    }

    // Members are destroyed in reverse order, so the device record goes before the host it was
    // opened on. Keep host first when adding members.
    sim::SimHost host;
    // Points at the drive that host keeps, so it must not be deleted here and is of no use once
    // host is gone.
    sim::SimDrive* drive = nullptr;
    std::unique_ptr<tDevice> device;
};
} // namespace

// Compares the entire output, so a change of spacing or legend text breaks it. The star follows
// bit 0 of the flags: 33h and 0Bh have it, 32h does not. Attribute 12 has that bit clear, so
// reaching its threshold gives the warning marks % (current value) and ~ (worst value), not ! and
// ^. Attribute 9 also has threshold 0 but stays unmarked, since 90 is above it. Its raw value
// joins 1800000 (1B7740h) above the low 32 bits with 1000 (3E8h) in them.
TEST_F(AttributeViews, RawViewIsOneLinePerAttributeWithItsFlags)
{
    open_Maker_Drive();
    // A current value of 0 at a threshold of 0 is flagged: this view has no
    // always-passing exception.
    EXPECT_EQ(print(SMART_ATTR_OUTPUT_RAW),
              "       # Attribute Name:                     Status: Current: Worst: Thresh: Raw (hex):\n"
              "*      5 Retired Sectors Count                0033h    64h     64h     24h   00000000000000h\n"
              "       9 Power On Hours                       0032h    5Ah     5Ah     00h   1B7740000003E8h\n"
              "%~    12 Drive Power Cycle Count              0032h    00h     00h     00h   00000000000000h\n"
              "*     18 Head Health Self Assessment          000Bh    64h     64h     32h   00000000000005h\n"
              "\n* Indicates warranty attribute type, also called Pre-fail attribute type\n"
              "! - attribute is currently failing (thresholds required) - prefail/warranty\n"
              "^ - attribute has previously failed (thresholds required) - prefail/warranty\n"
              "% - attribute is currently issuing a warning (thresholds required)\n"
              "~ - attribute has previously warned about its condition (thresholds required)\n"
              "\"Current\" is also referred to as the \"Nominal\" value in specifications.\n");
}

TEST_F(AttributeViews, AnalyzedViewDecodesTheMakersRawData)
{
    open_Maker_Drive();
    const std::string out = print(SMART_ATTR_OUTPUT_ANALYZED);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The 16 is the sector's revision word, 0010h, in decimal.
    EXPECT_EQ(out.rfind("SMART Version: 16\n", 0), 0u) << out;
    // Flags 32h have bits 1, 4 and 5 set, which give the three type lines in that order. The hours
    // combine both parts of the raw value: 1000 h in the low 32 bits plus 1800000 ms above them,
    // and 1800000 / 3600000 is 0.5, hence 1000.5.
    EXPECT_NE(out.find("9 - Power On Hours\n"
                       "\tAttribute Type(s):\n"
                       "\t\tOnline Data Collection. Updates as the drive runs.\n"
                       "\t\tEvent Count. Attribute is a counter.\n"
                       "\t\tSelf-Preserving. Saves between power cycles.\n"
                       "\tCurrent (Nominal) Value: 90\n"
                       "\tWorst Ever Value:        90\n"
                       "\tThreshold set to always passing\n"
                       "\tPower On Hours = 1000.500000\n"),
              std::string::npos)
        << out;
    // The raw value of attribute 18 is a bit mask with one bit per head: 05h is binary 101, so
    // heads 0 and 2 are listed and head 1 is not.
    EXPECT_NE(out.find("\tThreshold:               50\n\tFailed Heads:\n\t\tHead 0\n\t\tHead 2\n"), std::string::npos)
        << out;
    // The threshold of 36 ties this text to attribute 5, the one entry in ATTRIBUTES with that
    // value.
    EXPECT_NE(out.find("\tThreshold:               36\n\tCurrent Retired Sector Count: 0\n"), std::string::npos);
}

TEST_F(AttributeViews, HybridViewDecodesByFamilyRule)
{
    open_Maker_Drive();
    const std::string out = print(SMART_ATTR_OUTPUT_HYBRID);
    EXPECT_EQ(out.rfind("=======Key======\n\tFlags:\n", 0), 0u);
    EXPECT_NE(out.find("\t  % - attribute is currently issuing a warning\n"), std::string::npos);
    // The flag letters stand for bits 0 to 5 from left to right, with a dash for a clear bit: 33h
    // gives PO--CK and 0Bh gives PO-R--. The raw column depends on the attribute: power-on hours
    // show just the low 1000 without the milliseconds, while head health stays in hex. A threshold
    // of 0 prints as AP.
    const std::string table =
        "SMART Version: 16\n"
        "     # Attribute Name:                     Flags:   CV: WV: TV: Raw:\n" +
        std::string(80, '-') + "\n" +
        "     5 Retired Sectors Count               PO--CK   100 100 36  0               \n"
        "     9 Power On Hours                      -O--CK   90  90  AP  1000            \n"
        // Threshold 0 always passes: no flag here; values of 0 are invalid.
        "    12 Drive Power Cycle Count             -O--CK   INV INV AP  0               \n"
        "    18 Head Health Self Assessment         PO-R--   100 100 50  00000000000005h \n";
    // The table is searched for inside the output because the key of flags and marks is printed
    // ahead of it. As one string it also proves that the four rows follow each other with nothing
    // between them.
    EXPECT_NE(out.find(table), std::string::npos) << out;
    // The maker's family is interpreted: no warning about unverified data.
    EXPECT_EQ(out.find("WARNING: Interpretation"), std::string::npos);
}

// Opens a drive whose model, vendor and world wide name do not lead to the maker, which the family
// check confirms. The attributes are still decoded, but the hybrid view has to add its warning
// about the raw data.
TEST_F(AttributeViews, OtherFamiliesAreMarkedUnverified)
{
    sim::SimDriveSpec spec = sim::sata_Drive("GENERIC DISK 1", "GEN001", "1.0");
    spec.vendor = "ATA";
    spec.worldWideName = 0;
    // FFE2h is 65506; read as a signed 16-bit word it is 65506 - 65536 = -30, the value expected
    // in the hybrid raw column.
    spec.smartData = sim::smart_Data_Sector({{.id = 194, .flags = 0x22, .current = 40, .worst = 30,
                                              .raw = 0xFFE2, .threshold = 0}});
    spec.smartThresholds = sim::smart_Threshold_Sector({{.id = 194, .threshold = 0}});
    open(spec);
    ASSERT_EQ(get_Korvane_Family(device.get()), NON_KORVANE);
    const std::string out = print(SMART_ATTR_OUTPUT_HYBRID);
    // 194 is a signed temperature word.
    EXPECT_NE(out.find("   194 Temperature                         -O---K   40  30  AP  -30             \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("WARNING: Interpretation of RAW data has not been verified on this device/firmware.\n"
                       "         Product manuals and/or specifications are required for full data verification.\n"),
              std::string::npos);
    EXPECT_NE(print(SMART_ATTR_OUTPUT_ANALYZED).find("\tCurrent Temperature (C): 65506\n"), std::string::npos);
}

// Calls the row printer directly with a hand-made slot, so each raw format can be checked without
// a drive or a family rule choosing it.
TEST_F(AttributeViews, HybridRawColumnTypes)
{
    // Word formats take the current temperature from the lowest 16 bits: 28h is 40. The words type
    // finds the minimum 14h (20) at bit 32 and takes its maximum of 30 from the slot's worst
    // value. The bytes type has the minimum in byte 2 and the maximum 32h (50) in byte 3.
    // HYBRID_RAW_VALUES ignores the raw 0 and prints nominal 60 and worst 30.
    struct row
    {
        uint8_t type;
        uint64_t raw;
        const char* expected;
    } rows[] = {
        {HYBRID_RAW_HEX, 0x01020304050607, "01020304050607h"},
        {HYBRID_RAW_TEMPERATURE_WORDS, 0x0000'0014'0000'0028, "40 (m/M 20/30)"},
        {HYBRID_RAW_TEMPERATURE_BYTES, 0x0000'0000'3214'0028, "40 (m/M 20/50)"},
        {HYBRID_RAW_VALUES, 0, "60 (M 30)"},
        {HYBRID_RAW_PERCENT, 97, "97%"},
        {HYBRID_RAW_TEMPERATURE_MAX, 0x0032'0028, "40 (M 50)"},
        // 2 GiB is 2147483648 bytes: 2.15 GB.
        {HYBRID_RAW_GIB_UNITS, 2, "2.15 GB"},
        // 3 units of 32 MB: 96 MB.
        {HYBRID_RAW_32MB_UNITS, 3, "96.00 MB"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.expected);
        ataSMARTAnalyzedAttribute slot{};
        slot.valid = true;
        slot.data.attributeNumber = 200;
        slot.data.nominal = 60;
        slot.data.worstEver = 30;
        // Splits the number into the attribute's seven raw bytes, lowest byte first, as the sector
        // stores them: 28h lands in rawData[0]. Bits 56 to 63 of raw are dropped, so a row must
        // not use them.
        for (size_t index = 0; index < 7; ++index)
        {
            slot.data.rawData[index] = static_cast<uint8_t>(r.raw >> (8 * index));
        }
        testing::internal::CaptureStdout();
        print_ATA_SMART_Attribute_Hybrid(&slot, "Name", r.type, 6, 0, false);
        const std::string out = testing::internal::GetCapturedStdout();
        // The raw column starts at offset 64, after number, name, flags and the three values, and
        // is padded to 16 characters, which makes the 80 of the dashed line. An expected text
        // longer than 16 would make the unsigned subtraction wrap round.
        EXPECT_EQ(out.substr(64), std::string(r.expected) + std::string(16 - strlen(r.expected), ' ') + "\n");
    }
}

TEST_F(AttributeViews, DrivesWithoutAttributesAndUnknownModes)
{
    open_Maker_Drive();
    // This drive has readable attributes, so the error comes from the mode alone. The empty text
    // shows that the mode is refused before anything is printed.
    EXPECT_EQ(print(3, STATUS_BAD_PARAMETER), "");
}

// The two drives share a host because their nodes differ in kind. Both end in
// STATUS_NOT_SUPPORTED, but the SCSI drive gets two messages, one about getting and one about
// printing the attributes.
TEST(AttributeViewsOtherDrives, ScsiAndNvmeDrivesHaveNoView)
{
    sim::SimHost host(make_Test_Scratch_Dir());
    host.add_Drive(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "E001"));
    host.add_Drive(sim::nvme_Drive("NVME DRIVE", "NV01", "1.0"));
    auto sas = sim::new_Device_Record(1);
    auto nvme = sim::new_Device_Record(1);
    ASSERT_EQ(get_Lin_Device("/dev/sg0", sas.get()), STATUS_SUCCESS);
    ASSERT_EQ(get_Lin_Device("/dev/nvme0n1", nvme.get()), STATUS_SUCCESS);
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_SMART_Attributes(sas.get(), SMART_ATTR_OUTPUT_RAW), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Getting SMART attributes is not supported on this drive type at this time\n"
              "Printing SMART attributes is not supported on this drive type at this time\n");
    testing::internal::CaptureStdout();
    // The NVMe drive is refused without a message, so a caller has only the status to go by.
    EXPECT_EQ(print_SMART_Attributes(nvme.get(), SMART_ATTR_OUTPUT_RAW), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// In row one, raw 3C2801h holds Term A in byte 1 (28h = 40) and Term B in byte 2 (3Ch = 60). For
// attribute 183, the low word 0102h is 258 and byte 3 holds the 5. Attribute 102 needs more than
// 32 bits: 100000002h is 4294967298. In row two, attribute 3 has no name: the analyzed view prints
// it as unknown with its count, and the hybrid view drops the row.
TEST(AttributeViewsFamilies, SolidStateFamiliesDecodeTheirOwnWay)
{
    struct row
    {
        const char* model;
        eKorvaneFamily family;
        std::vector<attributeValues> attributes;
        std::vector<const char*> analyzed;   // texts the analyzed view holds
        std::vector<const char*> hybrid;     // and the hybrid view
        std::vector<const char*> notHybrid;  // texts the hybrid view leaves out
    } rows[] = {
        {"SSD XC 480 LD12345",
         KORVANE_SSD_CODE_LINE_B,
         {{.id = 231, .flags = 0x13, .current = 95, .worst = 95, .raw = 0x3C2801, .threshold = 10},
          {.id = 183, .flags = 0x32, .current = 100, .worst = 100, .raw = UINT64_C(0x05000102), .threshold = 0},
          {.id = 102, .flags = 0x32, .current = 100, .worst = 100, .raw = UINT64_C(0x0100000002), .threshold = 0}},
         {"\tLife driven by:Free Space (Term B dominated)\n\n\tTerm A value: 40 \n\n\tTerm B value: 60\n\n",
          "\tInterface Downshift Events this Power Cycle: 258\n\tinterface Downshift Events Lifetime: 5\n",
          "\tPS4 entries: 4294967298\n"},
         {"?  231 ", "   102 ", " 4294967298      \n"},
         {"WARNING: Interpretation"}},
        {"SSDB000001",
         KORVANE_SSD_LIST_B,
         {{.id = 3, .flags = 0x32, .current = 100, .worst = 100, .raw = 77, .threshold = 0},
          {.id = 241, .flags = 0x32, .current = 100, .worst = 100, .raw = 2, .threshold = 0},
          {.id = 194, .flags = 0x22, .current = 60, .worst = 40, .raw = 0x0037002D, .threshold = 0}},
         {"3 - Unknown Attribute\n", "\tCount: 77\n", "\tLifetime Writes From Host: 2 GiB\n",
          "\tCurrent Temperature (C): 45\n\tMaximum Temperature (C): 55\n"},
         {"2.15 GB", "45 (M 55)", "WARNING: Interpretation of RAW data has not been verified"},
         {"     3 "}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.model);
        // A new host for each row keeps /dev/sg0 pointing at that row's drive.
        sim::SimHost fresh(make_Test_Scratch_Dir());
        sim::SimDriveSpec spec = sim::sata_Drive(r.model, "SSD01", "1.0");
        // In ATA identify data a rotation rate of 1 means a non-rotating drive.
        spec.rotationRate = 1;
        spec.worldWideName = UINT64_C(0x5F1A001000000001);   // NAA 5 with one of the maker's OUIs
        spec.smartData = sim::smart_Data_Sector(r.attributes);
        spec.smartThresholds = sim::smart_Threshold_Sector(r.attributes);
        fresh.add_Drive(spec);
        auto ssd = sim::new_Device_Record(1);
        ASSERT_EQ(get_Lin_Device("/dev/sg0", ssd.get()), STATUS_SUCCESS);
        ASSERT_EQ(get_Korvane_Family(ssd.get()), r.family);
        testing::internal::CaptureStdout();
        EXPECT_EQ(print_SMART_Attributes(ssd.get(), SMART_ATTR_OUTPUT_ANALYZED), STATUS_SUCCESS);
        const std::string analyzed = testing::internal::GetCapturedStdout();
        // Each text is looked up by itself, so their order in the output is not checked.
        for (const char* text : r.analyzed)
        {
            EXPECT_NE(analyzed.find(text), std::string::npos) << text << "\n" << analyzed;
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(print_SMART_Attributes(ssd.get(), SMART_ATTR_OUTPUT_HYBRID), STATUS_SUCCESS);
        const std::string hybrid = testing::internal::GetCapturedStdout();
        for (const char* text : r.hybrid)
        {
            EXPECT_NE(hybrid.find(text), std::string::npos) << text << "\n" << hybrid;
        }
        for (const char* text : r.notHybrid)
        {
            EXPECT_EQ(hybrid.find(text), std::string::npos) << text << "\n" << hybrid;
        }
    }
}

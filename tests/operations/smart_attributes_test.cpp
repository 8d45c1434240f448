// SMART attributes: decoding the data and threshold sectors into slots, the
// reads against simulated drives, and the attribute names of the families.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drive_family.h"
#include "linux_device_open.h"
#include "scratch_dir.h"
#include "sim_host.h"
#include "sim_korvane_logs.h"
#include "smart_attributes.h"

namespace
{
using sm2_builder::attributeValues;

// The attribute number is itself the index, so nothing is searched. A slot exists for numbers the
// drive never reported too; callers have to look at valid and thresholdDataValid before trusting
// the values. The reference points into data and lives no longer than it.
const ataSMARTAnalyzedAttribute& slot(const smartLogData& data, uint8_t number)
{
    return data.attributes.ataSMARTAttr.attributes[number];
}
} // namespace

// Works on sector bytes alone, without a drive. Both fill functions write to the same record, each
// setting its own validity flag, so a slot may end up with data, a threshold, both or neither.
TEST(SmartAttributeDecode, SlotsFromTheSectors)
{
    const sim::Bytes dataSector = sim::smart_Data_Sector({
        {.id = 9, .flags = 0x0032, .current = 90, .worst = 89, .raw = 0x00000000002710},
        {.id = 255, .flags = 0x0001, .current = 1},
        {.id = 5, .flags = 0x0033, .current = 100, .worst = 100, .raw = 7},
        {.id = 5, .flags = 0x0032, .current = 99, .worst = 98, .raw = 8},   // the later entry stays
    });
    sim::Bytes thresholdSector = sim::smart_Threshold_Sector({{.id = 5, .threshold = 10}, {.id = 197, .threshold = 3}});
    // Entries are 12 bytes long and follow the 2-byte revision, so the third one starts at 2 + 2 *
    // 12 = 26. The next byte is its threshold value.
    thresholdSector[2 + 24] = 255;   // a third threshold entry numbered 255
    thresholdSector[2 + 25] = 1;

    smartLogData data{};
    fill_SMART_Attributes_From_Data_Sector(dataSector, &data);
    fill_SMART_Thresholds_From_Sector(thresholdSector, &data);
    EXPECT_EQ(data.attributes.ataSMARTAttr.revision, 0x0010);
    EXPECT_TRUE(slot(data, 9).valid);
    EXPECT_FALSE(slot(data, 9).isWarrantied);
    EXPECT_EQ(slot(data, 9).data.nominal, 90);
    EXPECT_EQ(slot(data, 9).data.worstEver, 89);
    // Raw bytes are kept lowest first: 2710h (10000) is stored as 10h, 27h.
    EXPECT_EQ(slot(data, 9).data.rawData[0], 0x10);
    EXPECT_EQ(slot(data, 9).data.rawData[1], 0x27);
    // 255 is not accepted as an attribute number, neither from the data sector nor from the
    // threshold sector.
    EXPECT_FALSE(slot(data, 255).valid);
    EXPECT_FALSE(slot(data, 255).thresholdDataValid);
    EXPECT_EQ(slot(data, 5).data.nominal, 99);
    EXPECT_FALSE(slot(data, 5).isWarrantied);   // the later entry's status has bit 0 clear
    EXPECT_TRUE(slot(data, 5).thresholdDataValid);
    EXPECT_EQ(slot(data, 5).thresholdData.thresholdValue, 10);
    // A threshold without a data entry fills its slot's threshold only.
    EXPECT_TRUE(slot(data, 197).thresholdDataValid);
    EXPECT_FALSE(slot(data, 197).valid);

    smartLogData warranty{};
    // With every flag bit set, bit 0 still marks the attribute as warrantied; the other bits do
    // not disturb it.
    fill_SMART_Attributes_From_Data_Sector(sim::smart_Data_Sector({{.id = 1, .flags = 0xFFFF}}), &warranty);
    EXPECT_TRUE(slot(warranty, 1).isWarrantied);

    smartLogData empty{};
    sim::Bytes zeroEntries = sim::smart_Data_Sector({});
    // Unused entries carry number 0 and must not make slot 0 valid. The revision is stored even
    // when no entry is.
    fill_SMART_Attributes_From_Data_Sector(zeroEntries, &empty);
    EXPECT_EQ(empty.attributes.ataSMARTAttr.revision, 0x0010);
    for (const ataSMARTAnalyzedAttribute& any : empty.attributes.ataSMARTAttr.attributes)
    {
        EXPECT_FALSE(any.valid);
    }

    // A short sector: only whole entries are read.
    smartLogData shortData{};
    // These 19 bytes hold the revision, the whole entry for attribute 9 and five bytes of the next
    // one. Both entries for attribute 5 lie beyond the end of the span.
    fill_SMART_Attributes_From_Data_Sector(std::span(dataSector).first(2 + 12 + 5), &shortData);
    EXPECT_TRUE(slot(shortData, 9).valid);
    EXPECT_FALSE(slot(shortData, 5).valid);
}

namespace
{
// Fixture for reads through get_SMART_Attributes. Tests open a drive first and may then change it
// through drive, by altering its spec or adding a fault, to affect later reads on the same record.
class SmartAttributes : public testing::Test
{
protected:
    SmartAttributes() : host(make_Test_Scratch_Dir()) {}

    // Uses EXPECT_EQ because ASSERT_EQ cannot be used in a function that returns a value; after a
    // failed open the test still gets the record. The caller owns it, and the node must fit the
    // kind of drive in spec.
    std::unique_ptr<tDevice> open(sim::SimDriveSpec spec, const char* node = "/dev/sg0")
    {
        drive = &host.add_Drive(std::move(spec));
        auto device = sim::new_Device_Record(0);
        EXPECT_EQ(get_Lin_Device(node, device.get()), STATUS_SUCCESS);
        return device;
    }

    sim::SimHost host;
    sim::SimDrive* drive = nullptr;
};
} // namespace

// The fault added halfway matches only command B0h with feature D1h, the SMART threshold read, so
// the data read still works. Status 51h with error 04h is how ATA reports an aborted command.
TEST_F(SmartAttributes, AtaDataAndThresholds)
{
    sim::SimDriveSpec spec = sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60");
    sim::add_Korvane_Logs(spec, {.attributes = {{.id = 1, .flags = 0x000F, .current = 80, .threshold = 6},
                                                {.id = 194, .flags = 0x0022, .current = 35, .raw = 35}}});
    auto device = open(spec);
    smartLogData data{};
    ASSERT_EQ(get_SMART_Attributes(device.get(), &data), STATUS_SUCCESS);
    EXPECT_TRUE(slot(data, 1).valid);
    EXPECT_TRUE(slot(data, 1).isWarrantied);
    EXPECT_EQ(slot(data, 1).thresholdData.thresholdValue, 6);
    EXPECT_EQ(slot(data, 194).data.rawData[0], 35);

    // Thresholds unreadable: the data stays, no threshold is valid.
    drive->add_Fault(sim::ata_Error_Fault(0x51, 0x04).on_Ata(0xB0, 0xD1));
    // A fresh record is needed here: the thresholds stored by the first read would otherwise hide
    // whether this one left them invalid.
    smartLogData noThresholds{};
    ASSERT_EQ(get_SMART_Attributes(device.get(), &noThresholds), STATUS_SUCCESS);
    EXPECT_TRUE(slot(noThresholds, 1).valid);
    EXPECT_FALSE(slot(noThresholds, 1).thresholdDataValid);
}

TEST_F(SmartAttributes, BadChecksumAndDisabledSmartStoreNothing)
{
    auto device = open(sim::sata_Drive("ZQ4000VN006-3CW101", "ZA1TEST01", "SC60"));
    // The last byte of the sector is its checksum, chosen so that all 512 bytes add up to 0 modulo
    // 256. Inverting it breaks the sum while the entries stay as they were.
    drive->spec.smartData[511] ^= 0xFF;
    smartLogData data{};
    EXPECT_EQ(get_SMART_Attributes(device.get(), &data), STATUS_WARN_INVALID_CHECKSUM);
    const smartLogData zero{};
    // Comparing the whole record with a zeroed one shows that a sector with a bad checksum is not
    // stored even in part.
    EXPECT_EQ(std::memcmp(&data, &zero, sizeof(data)), 0);

    // Bit 0 of word 85 tells whether SMART is enabled. Only the identify data held in the record
    // changes, not the drive. The broken checksum is still in place, so getting
    // STATUS_NOT_SUPPORTED shows that this check comes before the checksum's.
    device->drive_info.IdentifyData.ata.Word[85] = 0x0000;   // SMART disabled
    device->verbosityLevel = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(get_SMART_Attributes(device.get(), &data), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Getting SMART attributes is not supported on this drive type at this time\n");
}

// An NVMe drive has no numbered slots. Its 512-byte health log, page 02h, goes into the record
// byte for byte, and the named fields are read straight from that copy.
TEST_F(SmartAttributes, NvmeHealthLogIsTheRecord)
{
    sim::SimDriveSpec spec = sim::nvme_Drive("KORVANE ZP1000", "NV1TEST01", "NV01");
    sim::Bytes health(512, 0);
    health[0] = 0x04;   // critical warning
    // Bytes 1 and 2 form the temperature in kelvin, low byte first: 013Ch is 316 K, about 43 °C.
    health[1] = 0x3C;
    health[2] = 0x01;
    // Byte 5 is the percentage used, read back below as 17.
    health[5] = 17;
    spec.nvmeLogPages[0x02] = health;
    auto device = open(spec, "/dev/nvme0n1");
    smartLogData data{};
    ASSERT_EQ(get_SMART_Attributes(device.get(), &data), STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(&data.attributes.nvmeSMARTAttr, health.data(), 512), 0);
    EXPECT_EQ(data.attributes.nvmeSMARTAttr.criticalWarning, 0x04);
    EXPECT_EQ(data.attributes.nvmeSMARTAttr.percentageUsed, 17);
}

TEST_F(SmartAttributes, ScsiDrivesHaveNone)
{
    auto device = open(sim::sas_Drive("KORVANE", "ZQ4000NE0001", "SASTEST01", "K001"));
    smartLogData data{};
    // A SCSI drive gets the same status as an ATA drive with SMART turned off.
    EXPECT_EQ(get_SMART_Attributes(device.get(), &data), STATUS_NOT_SUPPORTED);
}

// The same number can have another name in another family, as the rows for 194 show, or no name at
// all, as 231 does for VARCO. Names are compared exactly, including the trailing space in "Spin
// Retry Count " and the doubled percent sign.
TEST(SmartAttributeNames, ByFamily)
{
    struct row
    {
        uint32_t family;
        uint8_t id;
        const char* name;   // null: no name
    } rows[] = {
        {KORVANE, 194, "Temperature"},
        {PELVAX, 194, "HDA Temperature"},
        {KORVANE_SSD_CODE_LINE_A, 194, "Primary Temperature"},
        {KORVANE_SSD_CODE_LINE_B, 194, "Primary Temperature"},
        {KORVANE, 2, nullptr},
        {KORVANE, 231, "SSD Life Left"},
        {NON_KORVANE, 10, "Spin Retry Count "},
        {KORVANE_SSD_LIST_D, 197, "Pending-Sparing Count"},   // families without a table share one
        {VARCO, 231, nullptr},
        {PEXIL_100_SSD, 177, "Wear Leveling Count"},
        {KORVANE_SSD_LIST_A, 177, "Endurance Used"},
        {KORVANE_SSD_LIST_A, 245, "SSD Life Left %%"},       // kept as a format text
        {KORVANE_SSD_LIST_A, 168, "Min Power Cycle Count"},   // the SSD line's rows otherwise
        {KORVANE_SSD_LIST_B, 234, "Lifetime Writes To Flash in GiB"},
        {KORVANE_SSD_LIST_C, 234, "Lifetime Writes To Flash in GiB"},
        {GALLINT, 254, "Free Fall Count"},
        {OSTREVO, 11, "Recalibration Retry Count"},
        {PRUVET, 1, "Firm Error Rate"},
        {VARCO_SSD, 169, "Remaining Life"},
        {KORVANE_SSD_CODE_LINE_A, 192, "Unexpected Power loss Count"},
    };
    for (const row& r : rows)
    {
        const char* name = attribute_Name_For_Family(r.family, r.id);
        if (r.name == nullptr)
        {
            // The number is converted to int because a uint8_t would be printed as a character.
            EXPECT_EQ(name, nullptr) << r.family << "/" << int(r.id);
        }
        else
        {
            EXPECT_STREQ(name, r.name) << r.family << "/" << int(r.id);
        }
    }
}

TEST(SmartAttributeNames, EveryNameFitsTheCallersBuffer)
{
    const uint32_t families[] = {NON_KORVANE, KORVANE, PELVAX, GALLINT, VARCO, KORVANE_OEM_SSD, PEXIL_100_SSD,
                                 KORVANE_SSD_LIST_A, KORVANE_SSD_LIST_B, KORVANE_SSD_LIST_C, OSTREVO, PRUVET,
                                 WENDRITH, KORVANE_SSD_CODE_LINE_A, KORVANE_SSD_CODE_LINE_B, KORVANE_SSD_CODE_LINE_C,
                                 KORVANE_SSD_LIST_D, VARCO_SSD};
    for (const uint32_t family : families)
    {
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
        // end.
        for (int id = 0; id < 256; ++id)
        {
            const char* name = attribute_Name_For_Family(family, static_cast<uint8_t>(id));
            if (name != nullptr)
            {
                // Strictly less, so that the terminating zero still fits in a buffer of
                // MAX_ATTRIBUTE_NAME_LENGTH.
                EXPECT_LT(std::strlen(name), MAX_ATTRIBUTE_NAME_LENGTH) << family << "/" << id;
                // No family may name 0, the number of an unused entry, or 255, which the decoder
                // skips.
                EXPECT_NE(id, 0);
                EXPECT_NE(id, 255);
            }
        }
    }
}

TEST(SmartAttributeNames, IntoTheCallersBuffer)
{
    auto device = sim::new_Device_Record();
    // The family is worked out from the product identification in the record, so this test needs
    // no simulated drive.
    std::snprintf(device->drive_info.product_identification, sizeof(device->drive_info.product_identification),
                  "ZQ4000VN006-3CW101");
    ASSERT_EQ(get_Korvane_Family(device.get()), KORVANE);
    char buffer[MAX_ATTRIBUTE_NAME_LENGTH];
    // Filling the buffer with a visible character leaves it without a terminator, so the checks
    // pass only if get_Attribute_Name writes one itself.
    std::memset(buffer, 'x', sizeof(buffer));
    // The function takes the address of a char pointer, and an array cannot supply that directly.
    char* name = buffer;
    get_Attribute_Name(device.get(), 198, &name);
    EXPECT_STREQ(buffer, "Offline Uncorrectable Sector Count");
    // Number 2 has no name in this family. The empty result shows that the name from the call
    // before is cleared rather than left standing.
    get_Attribute_Name(device.get(), 2, &name);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(buffer[MAX_ATTRIBUTE_NAME_LENGTH - 1], '\0');
}

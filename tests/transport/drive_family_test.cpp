// Drive family and product-line classification over identity records, using
// the rows of the product data table.
#include "drive_family.h"

#include "product_identity_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace
{
// The defaults describe an ATA hard drive with no model, world wide name or bridged drive, so a
// case names just the fields that matter to it. Designated initialisers must follow the order of
// declaration, so moving a field here can stop the cases from compiling.
struct tIdentity
{
    eInterfaceType interface = IDE_INTERFACE;
    eDriveType drive = ATA_DRIVE;
    eMediaType media = MEDIA_HDD;
    const char* vendor = "ATA";
    const char* model = "";
    uint64_t wwn = 0;
    const char* childModel = "";
    const char* childFirmware = "";
    uint8_t deviceType = 0;
};

// Copies the identity into a fresh record that is otherwise zero. The text goes through snprintf
// with the size of each field, so an overlong string is cut and still terminated.
std::unique_ptr<tDevice> drive_With(const tIdentity& identity)
{
    auto device = std::make_unique<tDevice>();
    tDriveInfo& drive = device->drive_info;
    drive.interfaceType = identity.interface;
    drive.driveType = identity.drive;
    drive.mediaType = identity.media;
    snprintf(drive.T10_vendor_ident, sizeof(drive.T10_vendor_ident), "%s", identity.vendor);
    snprintf(drive.product_identification, sizeof(drive.product_identification), "%s", identity.model);
    drive.worldWideName = identity.wwn;
    snprintf(drive.bridge_info.childDriveMN, sizeof(drive.bridge_info.childDriveMN), "%s", identity.childModel);
    snprintf(drive.bridge_info.childDriveFW, sizeof(drive.bridge_info.childDriveFW), "%s", identity.childFirmware);
    // Bridge data counts as present exactly when a child model is given; a child firmware alone
    // does not make it valid.
    drive.bridge_info.isValid = identity.childModel[0] != '\0';
    // Byte 0 of SCSI inquiry data carries the peripheral device type in its low five bits.
    drive.scsiVpdData.inquiryData[0] = identity.deviceType;
    return device;
}

// NAA 5 world wide name carrying the OUI.
uint64_t wwn_With(uint32_t oui)
{
    // The NAA digit sits in bits 60 to 63, the OUI in bits 36 to 59, and the constant fills the 36
    // bits below. OUI 0xF1A001 gives 0x5F1A001123456789. The OUI is widened before the shift
    // because shifting a 32-bit value by 36 is undefined.
    return UINT64_C(5) << 60 | static_cast<uint64_t>(oui) << 36 | 0x123456789;
}

// The cases index this table directly, for example makerOUIs[1] and pruvetModelPrefixes[4], so
// shortening or reordering its lists affects these tests.
const tProductIdentityData& data()
{
    return product_Identity_Data();
}

TEST(WorldWideName, OuiByNaa)
{
    uint32_t oui = 0;
    // For NAA 5 and 6 the OUI is the six hex digits right after the first one. For NAA 2 three
    // more digits are skipped, so 0x2000F1A003000001 yields F1A003.
    EXPECT_TRUE(get_WWN_OUI(UINT64_C(0x5F1A001000000001), &oui));
    EXPECT_EQ(oui, 0xF1A001U);
    EXPECT_TRUE(get_WWN_OUI(UINT64_C(0x6F1A002000000001), &oui));
    EXPECT_EQ(oui, 0xF1A002U);
    EXPECT_TRUE(get_WWN_OUI(UINT64_C(0x2000F1A003000001), &oui));
    EXPECT_EQ(oui, 0xF1A003U);
    // NAA 3 and an all-zero name are refused with false, so callers must check the result before
    // using the OUI.
    EXPECT_FALSE(get_WWN_OUI(UINT64_C(0x3F1A001000000001), &oui));
    EXPECT_FALSE(get_WWN_OUI(0, &oui));
}

TEST(StringTests, CaseAndDeviceTypeRules)
{
    EXPECT_TRUE(is_Korvane_VendorID(drive_With({.vendor = "korvane"}).get()));
    // Case counts for the model prefix but not for the vendor, which matched in lower case just
    // above.
    EXPECT_TRUE(is_Korvane_MN("ZQ4000VN006"));
    EXPECT_FALSE(is_Korvane_MN("zq4000VN006"));
    EXPECT_FALSE(is_Korvane_MN(""));
    EXPECT_FALSE(is_Korvane_MN(nullptr));
    EXPECT_TRUE(is_Pelvax_String("pelvax disk"));
    // A text shorter than the name is no match, even though it agrees as far as it goes.
    EXPECT_FALSE(is_Pelvax_String("PELVA"));
    EXPECT_TRUE(is_VQD_VendorID(drive_With({.vendor = "VQD"}).get()));
    // The vendor text is the same as in the line above; device type 5, a CD or DVD device in SCSI,
    // is what turns the answer to false.
    EXPECT_FALSE(is_VQD_VendorID(drive_With({.vendor = "VQD", .deviceType = 5}).get()));
    EXPECT_FALSE(is_JRX_VendorID(drive_With({.vendor = "jrx"}).get()));
    // Two spellings are accepted, Ostrevo and OSTREVO, but not the all lower case one, so this is
    // not a general case-insensitive match.
    EXPECT_TRUE(is_Ostrevo_Model_Number("Ostrevo 2000"));
    EXPECT_TRUE(is_Ostrevo_Model_Number("OSTREVO 2000"));
    EXPECT_FALSE(is_Ostrevo_Model_Number("ostrevo 2000"));
    EXPECT_TRUE(is_Varco(drive_With({.vendor = "Varco"}).get()));
    EXPECT_TRUE(is_Gallint_String("Gallint"));
    EXPECT_TRUE(is_Pruvet_Model_Prefix(data().pruvetModelPrefixes[4]));
}

TEST(DriveFamily, FamiliesByIdentity)
{
    // One OUI used by two makers. On its own it doesn't settle the family, and the cases below
    // show the interface deciding it.
    const uint32_t shared = data().sharedMakerGallintOUI;
    struct Case
    {
        const char* name;
        tIdentity identity;
        eKorvaneFamily family;
    };
    // Several rows fix which rule wins. The shared OUI on SATA gives GALLINT even with a KORVANE
    // vendor and a ZQ model. The code line needs LA to start seven characters from the end: in
    // ZQXA-LA12345 it starts at index 5 of 12, while ZQXA-LA1234 is one short and falls back to
    // KORVANE.
    const Case cases[] = {
        {"maker SATA drive by model", {.model = "ZQ4000VN006-3CW101"}, KORVANE},
        {"maker SAS drive by vendor", {.interface = SCSI_INTERFACE, .drive = SCSI_DRIVE, .vendor = "KORVANE",
                                        .model = "SAS DISK"}, KORVANE},
        {"maker drive by OUI", {.model = "DISK", .wwn = wwn_With(data().makerOUIs[0])}, KORVANE},
        {"shared OUI on SATA is Gallint", {.vendor = "KORVANE", .model = "ZQ4000VN006", .wwn = wwn_With(shared)},
         GALLINT},
        {"shared OUI on NVMe is the maker's", {.interface = NVME_INTERFACE, .drive = NVME_DRIVE, .media = MEDIA_NVM,
                                               .vendor = "NVMe", .model = "NVME DISK", .wwn = wwn_With(shared)},
         KORVANE},
        {"USB enclosure with a maker drive", {.interface = USB_INTERFACE, .drive = SCSI_DRIVE, .vendor = "Generic",
                                              .model = "External Disk", .childModel = "ZQ2000VN004"}, KORVANE},
        {"Gallint-named SSD is not Gallint", {.media = MEDIA_SSD, .model = "GALLINT SSD"}, NON_KORVANE},
        {"Gallint-named hard drive", {.model = "GALLINT HDD"}, GALLINT},
        {"Pelvax by vendor", {.interface = SCSI_INTERFACE, .drive = SCSI_DRIVE, .vendor = "PELVAX", .model = "X"},
         PELVAX},
        {"Varco consumer drive", {.interface = USB_INTERFACE, .drive = SCSI_DRIVE, .vendor = "VARCO", .model = "X"},
         VARCO},
        {"Ostrevo model", {.model = "OSTREVO 2000"}, OSTREVO},
        {"Pruvet SCSI vendor", {.interface = SCSI_INTERFACE, .drive = SCSI_DRIVE, .vendor = "PRUVET", .model = "X"},
         PRUVET},
        {"Wendrith", {.interface = SCSI_INTERFACE, .drive = SCSI_DRIVE, .vendor = "HOLTBRAM", .model = "X"},
         WENDRITH},
        {"VQD is no family", {.interface = SCSI_INTERFACE, .drive = SCSI_DRIVE, .vendor = "VQD", .model = "X"},
         NON_KORVANE},
        {"maker SSD of list A", {.model = data().ssdModelListA[0], .wwn = wwn_With(data().makerOUIs[1])},
         KORVANE_SSD_LIST_A},
        {"maker SSD of list B by prefix", {.model = "SSDB000003-EXTRA", .wwn = wwn_With(data().makerOUIs[1])},
         KORVANE_SSD_LIST_B},
        {"maker SSD of code line A", {.model = "ZQXA-LA12345"}, KORVANE_SSD_CODE_LINE_A},
        {"code line A needs the code seven from the end", {.model = "ZQXA-LA1234"}, KORVANE},
        {"outside drive", {.vendor = "ATA", .model = "QEMU HARDDISK"}, NON_KORVANE},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(get_Korvane_Family(drive_With(c.identity).get()), c.family) << c.name;
    }
    // A null device is answered with NON_KORVANE, the same value as for a drive that matches no
    // family.
    EXPECT_EQ(get_Korvane_Family(nullptr), NON_KORVANE);
}

TEST(ProductLines, NasLineByModelOrBridgedDrive)
{
    struct Case
    {
        tIdentity identity;
        bool useChild;
        // Zero means not in the line. The VN models here give 1 and the NE models give 2, so the
        // result is more than a yes or no.
        int line;
    };
    // With useChild false, the bridged drive's model still counts when the device's own model is
    // empty or doesn't match. With useChild true, the device's own model is ignored: ZQ4000VN006
    // with an empty child gives 0.
    const Case cases[] = {
        {{.model = "ZQ4000VN006-3CW101"}, false, 1},
        {{.model = "ZQ500VN001-2ZH1"}, false, 1},
        {{.model = "ZQ4000NE0001"}, false, 2},
        {{.model = "QEMU HARDDISK"}, false, 0},
        {{.model = "zq4000VN006"}, false, 0},   // case-sensitive
        {{.model = "", .childModel = "ZQ4000VN006-3CW101"}, false, 1},
        {{.model = "External Disk", .childModel = "ZQ4000NE0001"}, false, 2},
        {{.model = "ZQ4000VN006", .childModel = ""}, true, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(is_Halvekor_Drive(drive_With(c.identity).get(), c.useChild), c.line)
            << c.identity.model << " / " << c.identity.childModel;
    }
}

// The NAS line's placeholders take models of their shapes; no other line does.
TEST(ProductLines, PlaceholderPatternsKeepTheLinesApart)
{
    const char* nasModels[] = {"ZQ4000VN006-3CW101", "ZQ500VN001-2ZH1", "ZQ8000VN004-2KV101", "ZQ4000NE0001",
                               "ZQ16000NE000-3CX101"};
    // These checks share one signature, so a table of function pointers can run each model through
    // all five. A new product line has to be added here to be covered.
    int (*const otherLines[])(const tDevice*, bool) = {is_Zentrup_Drive, is_Vorn_Drive, is_Product_Line_A_Drive,
                                                       is_Product_Line_B_Drive, is_Product_Line_C_Drive};
    for (const char* model : nasModels)
    {
        const auto device = drive_With({.model = model});
        // Compared with 0 rather than 1 because the list mixes VN models, which return 1, with NE
        // models, which return 2.
        EXPECT_NE(is_Halvekor_Drive(device.get(), false), 0) << model;
        for (const auto line : otherLines)
        {
            EXPECT_EQ(line(device.get(), false), 0) << model;
        }
    }
    // The letters after the capacity digits choose the result: SK gives 1 and SJ gives 2 within
    // the same line.
    EXPECT_EQ(is_Zentrup_Drive(drive_With({.model = "ZQ8000SK001"}).get(), false), 1);
    EXPECT_EQ(is_Zentrup_Drive(drive_With({.model = "ZQ8000SJ001"}).get(), false), 2);
    EXPECT_EQ(is_Vorn_Drive(drive_With({.model = "ZQ16000MG000"}).get(), false), 1);
    // ZQ16000MG000 has the same length and digits as the NAS model ZQ16000NE000, so the two
    // letters alone must keep it out of the NAS line.
    EXPECT_EQ(is_Halvekor_Drive(drive_With({.model = "ZQ16000MG000"}).get(), false), 0);
}
} // namespace

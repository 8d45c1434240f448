// Which drive family a device belongs to and whether it is one of the maker's
// product lines, from the identity the open put into drive_info (vendor,
// model, world wide name, bridged drive, adapter IDs). No command is sent.
#pragma once

#include "device_record.h"

#include <cstdint>

enum eKorvaneFamily : uint32_t
{
    NON_KORVANE = 0,
    KORVANE = 2,                     // the maker's own drives
    PELVAX = 4,                      // the maker's older brand
    GALLINT = 8,
    VARCO = 16,                      // the maker's consumer brand
    KORVANE_OEM_SSD = 32,
    PEXIL_100_SSD = 64,
    KORVANE_SSD_LIST_A = 128,
    KORVANE_SSD_LIST_B = 256,
    KORVANE_SSD_LIST_C = 512,
    OSTREVO = 1024,
    PRUVET = 4096,
    WENDRITH = 8192,
    KORVANE_SSD_CODE_LINE_A = 0x40000,
    KORVANE_SSD_CODE_LINE_B = 0x80000,
    KORVANE_SSD_CODE_LINE_C = 0x100000,
    KORVANE_SSD_LIST_D = 0x200000,
    VARCO_SSD = 0x400000,
};

// String tests: a prefix of the string (null or empty: false).
bool is_Pelvax_String(const char* text);
bool is_Korvane_VendorID(const tDevice* device);
bool is_Korvane_MN(const char* modelNumber);
bool is_Pruvet_VendorID(const tDevice* device);
bool is_VQD_VendorID(const tDevice* device);
bool is_JRX_VendorID(const tDevice* device);
bool is_Wendrith_VendorID(const tDevice* device);
bool is_Ostrevo_VendorID(const tDevice* device);
bool is_Ostrevo_Model_Number(const char* modelNumber);
bool is_Tusmeld_VendorID(const tDevice* device);
bool is_Varco(const tDevice* device);
bool is_Gallint_String(const char* text);
bool is_Pruvet_Model_Prefix(const char* modelNumber);

// OUI of a world wide name (NAA 2, 5 or 6); false when the name carries none.
bool get_WWN_OUI(uint64_t worldWideName, uint32_t* oui);

// Drive tests; useChild looks at the drive behind a USB bridge.
bool is_Korvane_Drive(const tDevice* device, bool useChild);
bool is_Pelvax_Drive(const tDevice* device, bool useChild);
bool is_Gallint_Drive(const tDevice* device, bool useChild);
bool is_Pruvet_Drive(const tDevice* device, bool useChild);
bool is_Ostrevo_Drive(const tDevice* device, bool useChild);
bool is_OEM_SSD_WWN(const tDevice* device, bool useChild);
bool is_OEM_SSD_Model(const tDevice* device);
bool is_Pexil_100_SSD(const tDevice* device, bool useChild);
bool is_SSD_Model_List_A(const tDevice* device, bool useChild);
bool is_SSD_Model_List_B(const tDevice* device, bool useChild);
bool is_SSD_Model_List_C(const tDevice* device, bool useChild);
bool is_SSD_Model_List_D(const tDevice* device, bool useChild);
bool is_SSD_Code_Line_A(const tDevice* device, bool useChild);
bool is_SSD_Code_Line_B(const tDevice* device, bool useChild);
bool is_SSD_Code_Line_C(const tDevice* device, bool useChild);
bool is_Varco_SSD(const tDevice* device);

// The one family code of the device.
eKorvaneFamily get_Korvane_Family(const tDevice* device);

// The FRU line of sense data: the given text only for the maker's own SCSI
// drives (only they give their FRU codes a meaning); otherwise what a FRU of
// 0 or of another value means.
void print_FRU(const tDevice* device, const char* text, uint8_t fru);

// Product lines: 1 or 2 for the first or second pattern set, 0 for neither.
int is_Halvekor_Drive(const tDevice* device, bool useChild);   // the NAS line
int is_Zentrup_Drive(const tDevice* device, bool useChild);    // the surveillance line
int is_Vorn_Drive(const tDevice* device, bool useChild);       // the enterprise line
int is_Product_Line_A_Drive(const tDevice* device, bool useChild);
int is_Product_Line_B_Drive(const tDevice* device, bool useChild);
int is_Product_Line_C_Drive(const tDevice* device, bool useChild);

// A value of the product data that the maker supplies. Until it does, the
// table holds a placeholder: an operation that needs the value answers NOT
// SUPPORTED and sends nothing, and no drive or adapter is taken to match it.
template <typename T>
struct tProductValue
{
    T value;
    bool placeholder;
};

// The maker's values that go to drives or are compared with what they report.
struct tMakerProductValues
{
    tProductValue<uint16_t> lowCurrentSpinupLbaValue;       // SET FEATURES 5Bh, LBA bits 23:8
    tProductValue<uint8_t> pcieCorrectableErrorClearValue;  // NVMe Set Features E1h value
    tProductValue<uint32_t> makerUsbVendorID;               // its USB bridges and enclosures
};
const tMakerProductValues& maker_Product_Values();
// Puts the maker's own values in place of the table's; answers the values
// they replace.
tMakerProductValues set_Maker_Product_Values(const tMakerProductValues& values);
// True when the adapter's USB vendor ID is valid and is the maker's own;
// never while that ID is a placeholder.
bool is_Maker_USB_Vendor_ID(const adapterInfo& adapter);

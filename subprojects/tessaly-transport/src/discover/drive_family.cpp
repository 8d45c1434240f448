/*
 * Decides which maker, brand or product line a drive belongs to, using only values already held in
 * its device record: world wide names, vendor identification, model and firmware text, and the
 * same details of a drive behind a bridge. Small text matchers feed the brand and list tests,
 * whose OUIs, lists and patterns come from product_Identity_Data. get_Korvane_Family asks those
 * tests in a fixed order and the first match wins, so moving a test can change the family of a
 * drive that fits two of them. The useChild argument turns a test towards the bridged drive. The
 * maker product values are the one piece of state that can be changed here.
 */
#include "drive_family.h"

#include "product_identity_data.h"
#include "scsi_sense.h"
#include "string_utils.h"

#include <cstring>
#include <span>

namespace
{
const tProductIdentityData& data()
{
    return product_Identity_Data();
}

// The first length characters of text equal name (text folded to upper case when asked).
bool begins_With(const char* text, const char* name, size_t length, bool upperCase)
{
    // strnlen reads at most length characters, so a field without a terminator in that range is
    // handled, and a shorter text is refused before the loop could run past its end.
    if (text == nullptr || text[0] == '\0' || strnlen(text, length) < length)
    {
        return false;
    }
    for (size_t index = 0; index < length; ++index)
    {
        // Only text is folded, never name, so a caller that asks for folding has to pass name in
        // capitals. The unsigned char casts keep bytes above 127 from becoming negative on either
        // side of the comparison.
        const int c = upperCase ? safe_To_Upper(static_cast<unsigned char>(text[index]))
                                : static_cast<unsigned char>(text[index]);
        if (c != static_cast<unsigned char>(name[index]))
        {
            return false;
        }
    }
    return true;
}

bool is_Direct_Access(const tDevice* device)
{
    // The low five bits of the first INQUIRY byte are the peripheral device type, and 0 is a
    // direct access block device. The mask drops the peripheral qualifier in the top three bits.
    return (device->drive_info.scsiVpdData.inquiryData[0] & 0x1F) == 0;
}

bool on_Usb(const tDevice* device)
{
    return device->drive_info.interfaceType == USB_INTERFACE;
}

// Vendor identification counts for USB devices and for SCSI-interface drives that are not ATA.
bool vendor_Counts(const tDevice* device)
{
    return on_Usb(device) ||
           (device->drive_info.interfaceType == SCSI_INTERFACE && device->drive_info.driveType != ATA_DRIVE);
}

const char* model_Of(const tDevice* device)
{
    return device->drive_info.product_identification;
}

const char* child_Model_Of(const tDevice* device)
{
    return device->drive_info.bridge_info.childDriveMN;
}

// The return value says whether the world wide name has a form that carries an OUI. Callers must
// test it before they look at oui.
bool device_OUI(const tDevice* device, bool useChild, uint32_t* oui)
{
    return get_WWN_OUI(useChild ? device->drive_info.bridge_info.childWWN : device->drive_info.worldWideName, oui);
}

bool oui_In(uint32_t oui, std::span<const uint32_t> list)
{
    for (const uint32_t entry : list)
    {
        if (entry == oui)
        {
            return true;
        }
    }
    return false;
}

// A model against a list: exact entries, or prefixes of the entries' length.
bool model_In_List(const char* model, std::span<const char* const> list, bool exact)
{
    if (model == nullptr || model[0] == '\0')
    {
        // A missing or empty model matches no list, even one that holds an empty entry, which as a
        // prefix would otherwise fit every model.
        return false;
    }
    for (const char* entry : list)
    {
        // In prefix mode the entry sets the length compared: an entry "AB12" accepts the model
        // "AB1299", while a model "AB1" fails at its terminator.
        if (exact ? strcmp(model, entry) == 0 : strncmp(model, entry, strlen(entry)) == 0)
        {
            return true;
        }
    }
    return false;
}

bool list_Test(const tDevice* device, bool useChild, std::span<const char* const> list, bool exact)
{
    if (device == nullptr)
    {
        return false;
    }
    // With useChild false the device's own model is tried first and the bridged model second,
    // whatever the interface. With useChild true the own model is skipped, so a bridge's name
    // cannot answer for the drive behind it.
    if (!useChild && model_In_List(model_Of(device), list, exact))
    {
        return true;
    }
    return model_In_List(child_Model_Of(device), list, exact);
}

// The last occurrence of code starts seven characters before the end of the model.
bool ends_With_Code_And_Five(const char* model, const char* code)
{
    const size_t length = strlen(model);
    const size_t codeLength = strlen(code);
    // An empty code has to be refused before the loop: strstr finds it at every position, the
    // terminator included, and at + 1 would then step beyond the string.
    if (length < 7 || codeLength == 0)
    {
        return false;
    }
    const char* last = nullptr;
    // Restarting at at + 1 instead of after the code also finds overlapping occurrences, and last
    // ends up on the rightmost one.
    for (const char* at = strstr(model, code); at != nullptr; at = strstr(at + 1, code))
    {
        last = at;
    }
    return last != nullptr && static_cast<size_t>(model + length - last) == 7;
}

// A model belongs to the line in one of two ways: a pair whose two texts both fit, or one of the
// ending codes as its last characters. The pairs are tried first, but either way is enough.
bool model_In_Code_Line(const char* model, const tSsdCodeLine& line)
{
    if (model == nullptr || model[0] == '\0')
    {
        return false;
    }
    for (const tCodeLinePair& pair : line.pairs)
    {
        // strstr accepts linePrefix at any position, not just at the start of the model. The
        // pair's code is looked at only after this text was found.
        if (strstr(model, pair.linePrefix) == nullptr)
        {
            continue;
        }
        if (pair.anywhere ? strstr(model, pair.code) != nullptr : ends_With_Code_And_Five(model, pair.code))
        {
            return true;
        }
    }
    const size_t length = strlen(model);
    for (const char* ending : line.endingCodes)
    {
        const size_t endingLength = strlen(ending);
        // The length comparison comes first so that the subtraction cannot point in front of the
        // model when the ending is longer than it.
        if (length >= endingLength && strcmp(model + length - endingLength, ending) == 0)
        {
            return true;
        }
    }
    return false;
}

bool code_Line_Test(const tDevice* device, bool useChild, const tSsdCodeLine& line)
{
    if (device == nullptr)
    {
        return false;
    }
    if (!useChild && model_In_Code_Line(model_Of(device), line))
    {
        return true;
    }
    return model_In_Code_Line(child_Model_Of(device), line);
}

bool matches_Any(const char* text, std::span<const char* const> patterns)
{
    for (const char* pattern : patterns)
    {
        if (match_Wildcard_Pattern(pattern, text))
        {
            return true;
        }
    }
    return false;
}

// Answers 1 for the first pattern group, 2 for the second and 0 for no match or no model. A model
// that fits both groups gets 1.
int line_Of(const char* model, const tProductLinePatterns& patterns)
{
    if (model == nullptr || model[0] == '\0')
    {
        return 0;
    }
    if (matches_Any(model, patterns.first))
    {
        return 1;
    }
    if (matches_Any(model, patterns.second))
    {
        return 2;
    }
    return 0;
}

int product_Line(const tDevice* device, bool useChild, const tProductLinePatterns& patterns)
{
    if (device == nullptr)
    {
        return 0;
    }
    const char* child = child_Model_Of(device);
    // The own model has priority: a line number found there is returned without a look at the
    // bridged model, even if that one would give the other number.
    if (const int answer = line_Of(useChild ? child : model_Of(device), patterns); answer != 0)
    {
        return answer;
    }
    // With useChild the bridged model was the text just tried, so a second pass could add nothing.
    // An empty bridged model ends the search as well.
    if (useChild || child[0] == '\0')
    {
        return 0;
    }
    return line_Of(child, patterns);
}

// A brand's name in the vendor identification (where it counts), the model or the bridged drive's model.
bool brand_Name_Matches(const tDevice* device, bool (*test)(const char*))
{
    // The test is a function pointer, so one rule serves several brands. The vendor field is
    // consulted only where vendor_Counts allows it, and the bridged model only on USB, while the
    // model is tested on every interface.
    return (vendor_Counts(device) && test(device->drive_info.T10_vendor_ident)) || test(model_Of(device)) ||
           (on_Usb(device) && test(child_Model_Of(device)));
}

// Vendor identification that begins with the maker's mixed-case name.
bool begins_With_Maker_Vendor_Name(const char* vendor)
{
    // Case matters here, unlike in is_Korvane_VendorID: "Korvane" passes and "KORVANE" does not.
    return begins_With(vendor, "Korvane", 7, false);
}
} // namespace

bool is_Pelvax_String(const char* text)
{
    return begins_With(text, "PELVAX", 6, true);
}

bool is_Korvane_VendorID(const tDevice* device)
{
    return device != nullptr && begins_With(device->drive_info.T10_vendor_ident, "KORVANE", 7, true);
}

bool is_Korvane_MN(const char* modelNumber)
{
    return begins_With(modelNumber, "ZQ", 2, false);
}

bool is_Pruvet_VendorID(const tDevice* device)
{
    return device != nullptr && begins_With(device->drive_info.T10_vendor_ident, "PRUVET", 6, false);
}

// Besides the vendor text the device must report itself as direct access, so another device type
// with the same vendor text is not counted.
bool is_VQD_VendorID(const tDevice* device)
{
    return device != nullptr && is_Direct_Access(device) &&
           begins_With(device->drive_info.T10_vendor_ident, "VQD", 3, false);
}

bool is_JRX_VendorID(const tDevice* device)
{
    return device != nullptr && is_Direct_Access(device) &&
           begins_With(device->drive_info.T10_vendor_ident, "JRX", 3, false);
}

// The vendor text compared is HOLTBRAM, which differs from the name in the function, and the
// device type plays no part.
bool is_Wendrith_VendorID(const tDevice* device)
{
    return device != nullptr && begins_With(device->drive_info.T10_vendor_ident, "HOLTBRAM", 8, false);
}

bool is_Ostrevo_VendorID(const tDevice* device)
{
    return device != nullptr && is_Direct_Access(device) &&
           begins_With(device->drive_info.T10_vendor_ident, "OSTREVO", 7, false);
}

// Two exact spellings are accepted, mixed case and capitals. Folding the text instead would also
// let in spellings such as "ostrevo".
bool is_Ostrevo_Model_Number(const char* modelNumber)
{
    return begins_With(modelNumber, "Ostrevo", 7, false) || begins_With(modelNumber, "OSTREVO", 7, false);
}

// The vendor text looked for is DORMASK, not the name in the function.
bool is_Tusmeld_VendorID(const tDevice* device)
{
    return device != nullptr && is_Direct_Access(device) &&
           begins_With(device->drive_info.T10_vendor_ident, "DORMASK", 7, false);
}

bool is_Varco(const tDevice* device)
{
    return device != nullptr && begins_With(device->drive_info.T10_vendor_ident, "VARCO", 5, true);
}

bool is_Gallint_String(const char* text)
{
    return begins_With(text, "GALLINT", 7, true);
}

bool is_Pruvet_Model_Prefix(const char* modelNumber)
{
    if (modelNumber == nullptr)
    {
        return false;
    }
    for (const char* prefix : data().pruvetModelPrefixes)
    {
        // strncmp stops at the model's terminator, so a model shorter than the prefix fails
        // without being read past its end.
        if (strncmp(modelNumber, prefix, strlen(prefix)) == 0)
        {
            return true;
        }
    }
    return false;
}

// The top four bits of a world wide name, its NAA, tell where the 24-bit OUI sits. On false, oui
// is left as it was, which is also the answer for a name of zero.
bool get_WWN_OUI(uint64_t worldWideName, uint32_t* oui)
{
    const unsigned naa = static_cast<unsigned>(worldWideName >> 60);
    // NAA 2 has 12 vendor bits between the NAA and the OUI: 0x2000ABCDEF000000 gives 0xABCDEF
    // after a shift by 24.
    if (naa == 2)
    {
        *oui = static_cast<uint32_t>((worldWideName >> 24) & 0xFFFFFF);
        return true;
    }
    // In these two forms the OUI follows the NAA directly: 0x5ABCDEF000000000 shifted right by 36
    // and masked gives 0xABCDEF.
    if (naa == 5 || naa == 6)
    {
        *oui = static_cast<uint32_t>((worldWideName >> 36) & 0xFFFFFF);
        return true;
    }
    return false;
}

// Evidence is asked from the strongest to the weakest: PCI vendor, OUI, the bridged drive, vendor
// text, then model prefix. With useChild true only the OUI source changes and the recursion is
// closed off, while the text tests at the end still run.
bool is_Korvane_Drive(const tDevice* device, bool useChild)
{
    if (device == nullptr)
    {
        return false;
    }
    const tDriveInfo& drive = device->drive_info;
    if (drive.interfaceType == NVME_INTERFACE && drive.adapter_info.vendorID == data().makerPciVendorID)
    {
        return true;
    }
    uint32_t oui = 0;
    bool skipChild = false;
    if (device_OUI(device, useChild, &oui) && oui_In(oui, data().makerOUIs))
    {
        if (oui != data().sharedMakerGallintOUI || drive.driveType == NVME_DRIVE)
        {
            return true;
        }
        skipChild = true;   // the shared OUI names a Gallint drive unless it is NVMe
    }
    // The recursive call passes true, and this condition demands false, so the recursion goes one
    // level deep. The shared OUI suppresses it, leaving the decision to the vendor text and the
    // model numbers.
    if (!skipChild && on_Usb(device) && !useChild && is_Korvane_Drive(device, true))
    {
        return true;
    }
    if (vendor_Counts(device) && is_Korvane_VendorID(device))
    {
        return true;
    }
    if (is_Korvane_MN(model_Of(device)))
    {
        return true;
    }
    return on_Usb(device) && is_Korvane_MN(child_Model_Of(device));
}

bool is_Pelvax_Drive(const tDevice* device, bool useChild)
{
    if (device == nullptr)
    {
        return false;
    }
    uint32_t oui = 0;
    if (device_OUI(device, useChild, &oui) && oui == data().pelvaxOUI)
    {
        return true;
    }
    // The bridged drive's world wide name is tried through one recursive call, which cannot
    // recurse again because useChild is then true.
    if (on_Usb(device) && !useChild && is_Pelvax_Drive(device, true))
    {
        return true;
    }
    return brand_Name_Matches(device, is_Pelvax_String);
}

bool is_Gallint_Drive(const tDevice* device, bool useChild)
{
    if (device == nullptr)
    {
        return false;
    }
    // Solid-state media restricts what counts as evidence below: such a drive is accepted by OUI,
    // its own or the bridged one's, but never by brand name alone.
    const bool solidState =
        device->drive_info.mediaType == MEDIA_SSD || device->drive_info.mediaType == MEDIA_NVM;
    uint32_t oui = 0;
    const bool hasOui = device_OUI(device, useChild, &oui);
    if (hasOui && oui_In(oui, data().gallintOUIs))
    {
        return true;
    }
    // The fourth OUI is no proof by itself. Solid-state media with it is refused outright, and
    // other media goes on to the brand name without asking the bridged drive.
    if (hasOui && oui == data().gallintFourthOUI)
    {
        if (solidState)
        {
            return false;
        }
    }
    else
    {
        bool childResult = false;
        if (on_Usb(device) && !useChild)
        {
            childResult = is_Gallint_Drive(device, true);
        }
        if (solidState)
        {
            // This return keeps solid-state drives away from the name test at the end, so a
            // Gallint name in the model does not make one a Gallint drive.
            return childResult;
        }
        if (childResult)
        {
            return true;
        }
    }
    return brand_Name_Matches(device, is_Gallint_String);
}

bool is_Pruvet_Drive(const tDevice* device, bool useChild)
{
    if (device == nullptr)
    {
        return false;
    }
    // For a SCSI drive the vendor identification settles the answer in both directions, and its
    // model number is never looked at.
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        return is_Pruvet_VendorID(device);
    }
    if (!useChild && is_Pruvet_Model_Prefix(model_Of(device)))
    {
        return true;
    }
    return (on_Usb(device) || useChild) && is_Pruvet_Model_Prefix(child_Model_Of(device));
}

bool is_Ostrevo_Drive(const tDevice* device, bool useChild)
{
    if (device == nullptr)
    {
        return false;
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        return is_Ostrevo_VendorID(device);
    }
    // The own model counts only for a direct access device, and without USB the search ends there.
    // The bridged model, reached over USB or through useChild, is accepted without that device
    // type check.
    if (!useChild)
    {
        if (is_Direct_Access(device) && is_Ostrevo_Model_Number(model_Of(device)))
        {
            return true;
        }
        if (!on_Usb(device))
        {
            return false;
        }
    }
    return is_Ostrevo_Model_Number(child_Model_Of(device));
}

bool is_OEM_SSD_WWN(const tDevice* device, bool useChild)
{
    if (device == nullptr)
    {
        return false;
    }
    uint32_t oui = 0;
    if (device_OUI(device, useChild, &oui) && oui_In(oui, data().oemSsdOUIs))
    {
        return true;
    }
    return on_Usb(device) && !useChild && is_OEM_SSD_WWN(device, true);
}

bool is_OEM_SSD_Model(const tDevice* device)
{
    if (device == nullptr || device->drive_info.driveType != SCSI_DRIVE)
    {
        return false;
    }
    for (const char* model : data().oemSsdModels)
    {
        // At most seven characters of an entry are compared: a ten-character entry matches any
        // model that shares its first seven, and a shorter entry matches as a prefix of its full
        // length.
        const size_t length = strnlen(model, 7);
        if (strncmp(model_Of(device), model, length) == 0)
        {
            return true;
        }
    }
    return false;
}

bool is_Pexil_100_SSD(const tDevice* device, bool useChild)
{
    return list_Test(device, useChild, data().pexil100Models, true);
}

bool is_SSD_Model_List_A(const tDevice* device, bool useChild)
{
    return list_Test(device, useChild, data().ssdModelListA, true);
}

bool is_SSD_Model_List_B(const tDevice* device, bool useChild)
{
    return list_Test(device, useChild, data().ssdModelListB, false);
}

bool is_SSD_Model_List_C(const tDevice* device, bool useChild)
{
    return list_Test(device, useChild, data().ssdModelListC, false);
}

bool is_SSD_Model_List_D(const tDevice* device, bool useChild)
{
    return list_Test(device, useChild, data().ssdModelListD, true);
}

// The second test works only with useChild true. The family walk's lists pass false, so it comes
// into play where get_Korvane_Family asks about the drive behind a Varco bridge.
bool is_SSD_Code_Line_A(const tDevice* device, bool useChild)
{
    if (code_Line_Test(device, useChild, data().codeLineA))
    {
        return true;
    }
    // A bridged drive of the maker's SSD brand with its firmware family.
    return device != nullptr && useChild &&
           strstr(child_Model_Of(device), data().makerSsdBrandText) != nullptr &&
           strstr(device->drive_info.bridge_info.childDriveFW, data().makerSsdFirmwareFamily) != nullptr;
}

bool is_SSD_Code_Line_B(const tDevice* device, bool useChild)
{
    return code_Line_Test(device, useChild, data().codeLineB);
}

bool is_SSD_Code_Line_C(const tDevice* device, bool useChild)
{
    return code_Line_Test(device, useChild, data().codeLineC);
}

// The vendor text is required first. After that either the USB IDs prove the product, or three
// things must agree: product name, the bridged model's brand text and one of the known firmware
// revisions.
bool is_Varco_SSD(const tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    const tDriveInfo& drive = device->drive_info;
    if (!begins_With(drive.T10_vendor_ident, "VARCO", 5, true) && !begins_With_Maker_Vendor_Name(drive.T10_vendor_ident))
    {
        return false;
    }
    const adapterInfo& adapter = drive.adapter_info;
    if (adapter.vendorIDValid)
    {
        if (adapter.vendorID == data().varcoUsbVendorID && adapter.productIDValid &&
            oui_In(adapter.productID, data().varcoUsbProductIDs))
        {
            return true;
        }
        if (is_Maker_USB_Vendor_ID(adapter) && adapter.productID == data().varcoMakerUsbProductID)
        {
            return true;
        }
    }
    bool namedProduct = false;
    for (const char* name : data().varcoSsdProductNames)
    {
        // strncmp ends at a terminator, so a name shorter than 16 characters must equal the whole
        // product text, while longer ones are compared over 16 characters.
        namedProduct = namedProduct || strncmp(drive.product_identification, name, 16) == 0;
    }
    // The bridged model and firmware are used as evidence only when bridge_info is marked valid.
    if (!namedProduct || !drive.bridge_info.isValid ||
        strncmp(drive.bridge_info.childDriveMN, data().makerSsdBrandText, 12) != 0)
    {
        return false;
    }
    for (const char* revision : data().varcoSsdFirmwareRevisions)
    {
        if (strcmp(drive.bridge_info.childDriveFW, revision) == 0)
        {
            return true;
        }
    }
    return false;
}

namespace
{
// The maker's solid-state lists, in the order the family walk asks them.
struct tFamilyTest
{
    // Every entry must have the signature with useChild, as first_Family calls them all with
    // false.
    bool (*test)(const tDevice*, bool);
    eKorvaneFamily family;
};
// The order decides for a model that fits several tests: list C is asked before list B, and list D
// comes after the code lines.
constexpr tFamilyTest makerSsdLists[] = {
    {is_SSD_Model_List_C, KORVANE_SSD_LIST_C},       {is_SSD_Model_List_B, KORVANE_SSD_LIST_B},
    {is_SSD_Code_Line_A, KORVANE_SSD_CODE_LINE_A},   {is_SSD_Code_Line_B, KORVANE_SSD_CODE_LINE_B},
    {is_SSD_Code_Line_C, KORVANE_SSD_CODE_LINE_C},   {is_SSD_Model_List_D, KORVANE_SSD_LIST_D},
};
constexpr tFamilyTest codeLines[] = {
    {is_SSD_Code_Line_A, KORVANE_SSD_CODE_LINE_A},
    {is_SSD_Code_Line_B, KORVANE_SSD_CODE_LINE_B},
    {is_SSD_Code_Line_C, KORVANE_SSD_CODE_LINE_C},
};

// The family of the first test that holds, or NON_KORVANE.
template <size_t N>
eKorvaneFamily first_Family(const tDevice* device, const tFamilyTest (&tests)[N])
{
    for (const tFamilyTest& entry : tests)
    {
        if (entry.test(device, false))
        {
            return entry.family;
        }
    }
    return NON_KORVANE;
}
} // namespace

// Gallint is asked before Korvane, and every other brand after it. The result is one family per
// device, and NON_KORVANE covers both a null device and a drive that no test recognises.
eKorvaneFamily get_Korvane_Family(const tDevice* device)
{
    if (device == nullptr)
    {
        return NON_KORVANE;
    }
    const bool nvme = device->drive_info.driveType == NVME_DRIVE;
    if (is_Gallint_Drive(device, false))
    {
        if (!nvme)
        {
            return GALLINT;
        }
        // An NVMe drive that passes both the Gallint and the Korvane test ends here as plain
        // KORVANE, without a look at the solid-state lists. One that passes only the Gallint test
        // goes on to the later brands.
        if (is_Korvane_Drive(device, false))
        {
            return KORVANE;
        }
    }
    if (is_Korvane_Drive(device, false))
    {
        const bool pexil = model_In_List(model_Of(device), data().pexil100Models, true) ||
                           model_In_List(child_Model_Of(device), data().pexil100Models, true);
        // Inside the maker's own drives the specific families are asked first, and plain KORVANE
        // is what remains when none of them fits. List A precedes the Pexil models and the other
        // lists, so it wins for a model found in both.
        if (is_OEM_SSD_Model(device))
        {
            return KORVANE_OEM_SSD;
        }
        if (is_SSD_Model_List_A(device, false))
        {
            return KORVANE_SSD_LIST_A;
        }
        if (pexil)
        {
            return PEXIL_100_SSD;
        }
        if (const eKorvaneFamily list = first_Family(device, makerSsdLists); list != NON_KORVANE)
        {
            return list;
        }
        if (is_Varco_SSD(device))
        {
            return VARCO_SSD;
        }
        return KORVANE;
    }
    if (is_Pelvax_Drive(device, false))
    {
        return PELVAX;
    }
    if (is_OEM_SSD_WWN(device, false) && device->drive_info.driveType == SCSI_DRIVE && is_OEM_SSD_Model(device))
    {
        return KORVANE_OEM_SSD;
    }
    if (is_Varco(device))
    {
        // The Varco name belongs to the outer product, so the drive inside is asked through
        // useChild. A code line A drive keeps that family, and VARCO remains for products that are
        // not recognised as the SSD.
        if (is_SSD_Code_Line_A(device, true))
        {
            return KORVANE_SSD_CODE_LINE_A;
        }
        return is_Varco_SSD(device) ? VARCO_SSD : VARCO;
    }
    if (is_Ostrevo_Drive(device, false))
    {
        return OSTREVO;
    }
    if (is_Pruvet_Drive(device, false))
    {
        return PRUVET;
    }
    if (is_Wendrith_VendorID(device))
    {
        return WENDRITH;
    }
    // Without any brand match, the model alone can still place the drive in one of the three code
    // lines. The plain model lists are not consulted here.
    return first_Family(device, codeLines);
}

int is_Halvekor_Drive(const tDevice* device, bool useChild)
{
    return product_Line(device, useChild, data().halvekor);
}

int is_Zentrup_Drive(const tDevice* device, bool useChild)
{
    return product_Line(device, useChild, data().zentrup);
}

int is_Vorn_Drive(const tDevice* device, bool useChild)
{
    return product_Line(device, useChild, data().vorn);
}

int is_Product_Line_A_Drive(const tDevice* device, bool useChild)
{
    return product_Line(device, useChild, data().productLineA);
}

int is_Product_Line_B_Drive(const tDevice* device, bool useChild)
{
    return product_Line(device, useChild, data().productLineB);
}

int is_Product_Line_C_Drive(const tDevice* device, bool useChild)
{
    return product_Line(device, useChild, data().productLineC);
}

namespace
{
tMakerProductValues& current_Maker_Values()
{
    // The static is copied from the identity data on the first call, so values set later do not
    // alter that data, and it is not read again for them.
    static tMakerProductValues values = data().makerValues;
    return values;
}
} // namespace

const tMakerProductValues& maker_Product_Values()
{
    return current_Maker_Values();
}

// The former values are returned as a copy taken before the assignment, which lets a caller
// restore them. References obtained from maker_Product_Values show the new values at once.
tMakerProductValues set_Maker_Product_Values(const tMakerProductValues& values)
{
    const tMakerProductValues previous = current_Maker_Values();
    current_Maker_Values() = values;
    return previous;
}

bool is_Maker_USB_Vendor_ID(const adapterInfo& adapter)
{
    const tProductValue<uint32_t>& maker = maker_Product_Values().makerUsbVendorID;
    return !maker.placeholder && adapter.vendorIDValid && adapter.vendorID == maker.value;
}

void print_FRU(const tDevice* device, const char* text, uint8_t fru)
{
    // The text is passed on only for a Korvane drive on the SCSI interface. In every other case, a
    // null device included, nullptr goes in its place and the FRU number is still printed.
    const bool makersText = device != nullptr && device->drive_info.interfaceType == SCSI_INTERFACE &&
                            is_Korvane_Drive(device, false);
    print_Fru_Line(fru, makersText ? text : nullptr);
}

/*
 * Decides from a drive's model and serial number which product and brand class it belongs to, and
 * adapts the health thresholds to that product. The overloads taking a device pick the texts, then
 * call the overloads taking a configuration, which do the matching on the reduced model. A null
 * device or a missing g_configFile counts as no match. The thresholds are process-wide state, so
 * they must be set before the judgement reads them.
 */
#include "qovr_classification.h"

#include "qovr_config_file.h"

#include "device_record.h"

qovrHealthThresholds g_healthThresholds;

namespace
{
constexpr uint16_t RELAXED_SHOCK_THRESHOLD = 50000;
constexpr uint16_t PRODUCT_WRITE_FAULTS = 3000;
constexpr uint16_t PRODUCT_LATEST_WRITE_FAULTS = 1000;
constexpr size_t PART_NUMBER_LENGTH = 6;

// Products whose thresholds differ from the built-in ones.
constexpr int16_t LOWER_WRITE_FAULT_PRODUCTS[] = {0, 1};
constexpr int16_t RELAXED_SHOCK_PRODUCT = 3;

void relax_Shock_Thresholds()
{
    g_healthThresholds.shockCount = RELAXED_SHOCK_THRESHOLD;
    g_healthThresholds.latestShockCount = RELAXED_SHOCK_THRESHOLD;
}

bool brand_List_Has(const ConfigFile& config, int brand, std::string_view reduced)
{
    std::string list;
    return config.get_Brand_Model_List(brand, list) && list_Has_Token(list, reduced);
}
} // namespace

qovrDriveTexts classification_Texts(const tDevice& device)
{
    const tDriveInfo& info = device.drive_info;
    if (info.interfaceType == USB_INTERFACE)
    {
        return {info.bridge_info.childDriveMN, info.bridge_info.childDriveSN};
    }
    return {info.product_identification, info.serialNumber};
}

// Without a dash the whole text is searched for the last blank. "ABC XY100-1AB123" gives "XY100",
// for which part_Number_Text gives "1AB123".
std::string reduced_Model(std::string_view model)
{
    std::string_view reduced = model.substr(0, model.find('-'));
    if (const size_t blank = reduced.rfind(' '); blank != std::string_view::npos)
    {
        reduced.remove_prefix(blank + 1);
    }
    return std::string(reduced);
}

std::string part_Number_Text(std::string_view model)
{
    const size_t dash = model.find('-');
    return dash == std::string_view::npos ? std::string() : std::string(model.substr(dash + 1, PART_NUMBER_LENGTH));
}

bool is_Supported_Product(const ConfigFile& config, std::string_view model, std::string_view serial, bool solidState,
                          int16_t& productIndex)
{
    // Set before any test, so every refusal leaves -1 with the caller.
    productIndex = -1;
    if (model.empty())
    {
        return false;
    }
    const std::string reduced = reduced_Model(model);
    const std::string partNumber = part_Number_Text(model);
    int16_t found = -1;
    // Solid-state drives are looked up by model alone; part number and serial number play no role
    // for them.
    if (solidState)
    {
        if (!config.find_Product_By_Model_Number(reduced, found))
        {
            return false;
        }
    }
    else if (!config.find_Product_By_Part_Number(partNumber, found))
    {
        // The serial number is tried only when the part number is shorter than the three
        // characters its lookup needs. A complete part number that no product lists is refused at
        // once, whatever the serial says.
        if (partNumber.size() > 2 || serial.empty() || !config.find_Product_By_Serial_Prefix(serial, found))
        {
            return false;
        }
    }
    // A part number or serial prefix alone is not enough: the product must list the model.
    std::string models;
    if (!config.get_Product_Model_List(found, models) || !list_Has_Token(models, reduced))
    {
        return false;
    }
    productIndex = found;
    return true;
}

int get_NAS_Brand_Class(const ConfigFile& config, std::string_view model)
{
    struct brandClass
    {
        int brand;
        int classCode;
    };
    // The first list that holds the model wins, so the order matters if a model stands in several
    // lists.
    constexpr brandClass ORDER[] = {
        {QOVR_BRAND_HALVEKOR, QOVR_CLASS_HALVEKOR},
        {QOVR_BRAND_HALVEKOR_PRO, QOVR_CLASS_HALVEKOR_PRO},
        {QOVR_BRAND_HALVEKOR_SSD, QOVR_CLASS_HALVEKOR_SSD},
        {QOVR_BRAND_HALVEKOR_PRO_SSD, QOVR_CLASS_HALVEKOR_PRO_SSD},
    };
    const std::string reduced = reduced_Model(model);
    for (const brandClass& entry : ORDER)
    {
        if (brand_List_Has(config, entry.brand, reduced))
        {
            return entry.classCode;
        }
    }
    return QOVR_CLASS_NONE;
}

int get_Surveillance_Brand_Class(const ConfigFile& config, std::string_view model)
{
    return brand_List_Has(config, QOVR_BRAND_ZENTRUP, reduced_Model(model)) ? QOVR_CLASS_ZENTRUP : QOVR_CLASS_NONE;
}

bool is_Supported_Product(const tDevice* device, int16_t& productIndex)
{
    productIndex = -1;
    if (device == nullptr || g_configFile == nullptr)
    {
        return false;
    }
    const qovrDriveTexts texts = classification_Texts(*device);
    return is_Supported_Product(*g_configFile, texts.model, texts.serial, device->drive_info.mediaType == MEDIA_SSD,
                                productIndex);
}

int get_NAS_Brand_Class(const tDevice* device)
{
    if (device == nullptr || g_configFile == nullptr)
    {
        return QOVR_CLASS_NONE;
    }
    return get_NAS_Brand_Class(*g_configFile, classification_Texts(*device).model);
}

int get_Surveillance_Brand_Class(const tDevice* device)
{
    if (device == nullptr || g_configFile == nullptr)
    {
        return QOVR_CLASS_NONE;
    }
    return get_Surveillance_Brand_Class(*g_configFile, classification_Texts(*device).model);
}

void set_Product_Health_Thresholds(std::string_view serialNumber, int16_t productIndex)
{
    // Without a configuration the count is 0, which puts every index outside the table and leads
    // to the relaxed shock limits below.
    const uint16_t productCount = g_configFile != nullptr ? g_configFile->product_Count() : 0;
    if (productIndex < 0 || productIndex >= productCount)
    {
        // A successful lookup overwrites the local productIndex, which the product tests below
        // then use.
        if (serialNumber.empty() || g_configFile == nullptr ||
            !g_configFile->find_Product_By_Serial_Prefix(serialNumber, productIndex))
        {
            // An unidentified product gets the shock limits of 50000, while its write-fault limits
            // stay as they are.
            relax_Shock_Thresholds();
            return;
        }
    }
    for (const int16_t product : LOWER_WRITE_FAULT_PRODUCTS)
    {
        if (productIndex == product)
        {
            // Only the fields in which the product differs are written; the others keep their
            // current values.
            g_healthThresholds.writeFaults = PRODUCT_WRITE_FAULTS;
            g_healthThresholds.latestWriteFaults = PRODUCT_LATEST_WRITE_FAULTS;
        }
    }
    if (productIndex == RELAXED_SHOCK_PRODUCT)
    {
        relax_Shock_Thresholds();
    }
}

// Product classification of the older utility: whether a drive is one of the
// maker's supported products (and which), its NAS and surveillance brand
// classes, and the product-dependent health thresholds. Every answer rests on
// g_configFile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct tDevice;
class ConfigFile;

// NAS and surveillance brand classes (the exit codes of -w and -k).
enum eQovrBrandClass : int
{
    QOVR_CLASS_NONE = -1,
    QOVR_CLASS_HALVEKOR = 50,
    QOVR_CLASS_HALVEKOR_PRO = 51,
    QOVR_CLASS_ZENTRUP = 52,
    QOVR_CLASS_HALVEKOR_SSD = 54,
    QOVR_CLASS_HALVEKOR_PRO_SSD = 55,
};

// The four health thresholds of the judgement (process-wide; built-in values
// 4000, 2000, 50 and 20).
struct qovrHealthThresholds
{
    uint16_t writeFaults = 4000;
    uint16_t latestWriteFaults = 2000;
    uint16_t shockCount = 50;
    uint16_t latestShockCount = 20;
};
extern qovrHealthThresholds g_healthThresholds;

// The model and serial number the tests look at: the attached drive's on the
// USB interface, otherwise the device's own.
struct qovrDriveTexts
{
    std::string model;
    std::string serial;
};
qovrDriveTexts classification_Texts(const tDevice& device);

// The model up to its first '-', and of that only the text after its last
// blank; the part number is at most six characters after the first '-'.
std::string reduced_Model(std::string_view model);
std::string part_Number_Text(std::string_view model);

// The tests on given texts (solidState: the record's media type is SSD).
bool is_Supported_Product(const ConfigFile& config, std::string_view model, std::string_view serial, bool solidState,
                          int16_t& productIndex);
int get_NAS_Brand_Class(const ConfigFile& config, std::string_view model);
int get_Surveillance_Brand_Class(const ConfigFile& config, std::string_view model);

// The same on a device record with g_configFile.
bool is_Supported_Product(const tDevice* device, int16_t& productIndex);
int get_NAS_Brand_Class(const tDevice* device);
int get_Surveillance_Brand_Class(const tDevice* device);

// Adjusts g_healthThresholds for the product (looked up by serial number
// when the index is outside the table).
void set_Product_Health_Thresholds(std::string_view serialNumber, int16_t productIndex);

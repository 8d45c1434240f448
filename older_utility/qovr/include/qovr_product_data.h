// The older utility's product data: the built-in product table, the built-in
// brand model lists and the key that scrambles the product configuration
// file. The values live in qovr_product_data.cpp, the one data file of the
// older utility.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr size_t QOVR_BUILT_IN_PRODUCT_COUNT = 19;
inline constexpr size_t QOVR_BRAND_COUNT = 6;
inline constexpr size_t QOVR_CONFIG_KEY_LENGTH = 12;

// Brand indices of the brand model lists.
enum eQovrBrand : int
{
    QOVR_BRAND_HALVEKOR = 0,
    QOVR_BRAND_HALVEKOR_PRO = 1,
    QOVR_BRAND_ZENTRUP = 2,
    QOVR_BRAND_VORN = 3,
    QOVR_BRAND_HALVEKOR_SSD = 4,
    QOVR_BRAND_HALVEKOR_PRO_SSD = 5,
};

// One product: blank-separated lists. Products 0 and 1 have write-fault
// thresholds of their own and product 3 shock thresholds of its own.
struct qovrProductRow
{
    std::string_view codeName;
    std::string_view serialPrefixes;   // two-character codes, compared with characters 2-3 of a serial
    std::string_view modelNumbers;
    std::string_view partNumbers;      // three-character codes, compared with the part number's first three
    std::string_view firmwareRevisions;
};

std::span<const qovrProductRow, QOVR_BUILT_IN_PRODUCT_COUNT> qovr_Built_In_Products();

// The built-in model list of a brand index (brand 3 is empty).
std::string_view qovr_Built_In_Brand_Models(size_t brand);

// The scramble key, assembled anew for each use; the caller wipes it.
void qovr_Assemble_Config_Key(std::array<uint8_t, QOVR_CONFIG_KEY_LENGTH>& key);

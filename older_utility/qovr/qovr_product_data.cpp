// DATA FILE of the older utility: the maker's product table, its brand model
// lists and the key of the product configuration file. Change product data
// here and nowhere else. The key makes the configuration file unreadable at a
// glance; it is obfuscation, not security (anyone with the program has it).
#include "qovr_product_data.h"

#include <string_view>

namespace
{
constexpr qovrProductRow BUILT_IN_PRODUCTS[QOVR_BUILT_IN_PRODUCT_COUNT] = {
    // code name    serial prefixes   model numbers                                part numbers   firmware
    {"Aldera",      "A1 A2 A3 ",      "ZQ4000VN006 ZQ6000VN001 ZQ8000VN004 ",      "3CW 2GV ",     ""},
    {"Brisk",       "B2 B3 B4 ",      "ZQ2000VN004 ZQ3000VN007 ",                  "2E4 1YZ ",     ""},
    {"Cordel",      "C1 C2 ",         "ZQ1000VN002 ZQ1000VN008 ",                  "1DS 2DS ",     ""},
    {"Dunmore",     "D1 D2 AS ",      "ZQ4000NE0001 ZQ8000NE0001 ZQ6000NE0001 ",   "5HX 6HX ",     ""},
    {"Elverin",     "E1 E2 ",         "ZQ10000NE0004 ZQ12000NE0008 ",              "2KU 3KU ",     ""},
    {"Farrow",      "F1 F3 ",         "ZQ14000NE0008 ZQ16000NE000 ",               "2KV 3KV ",     ""},
    {"Galdor",      "G1 ",            "ZQ18000NE000 ZQ20000NE000 ",                "3PV ",         ""},
    {"Hestor",      "H1 H2 ",         "ZQ10000VN0008 ZQ12000VN0008 ",              "2GZ 3GZ ",     ""},
    {"Ivrel",       "I4 ",            "ZQ6000VN0041 ZQ8000VN0022 ",                "2EP ",         ""},
    {"Jorund",      "J1 J2 ",         "ZQ4000VN008 ZQ3000VN009 ",                  "2GH 3GH ",     ""},
    {"Kestrin",     "K1 ",            "ZQ2000VN003 ZQ1000VN003 ",                  "1EL ",         ""},
    {"Lunder",      "L1 L2 ",         "ZQ16000VN001 ZQ14000VN0008 ",               "3HT ",         ""},
    {"Morvel",      "M1 ",            "ZQ20000VN002 ZQ18000VN001 ",                "3LZ ",         ""},
    {"Nostrel",     "N1 N2 ",         "ZQ22000VN001 ZQ24000VN001 ",                "3WZ ",         ""},
    {"Orvane",      "",               "ZQ500VN001 ZQ1000VN001 ZQ250VN001 ",        "",             ""},
    {"Pellam",      "",               "ZQ2000VN001 ZQ4000VN001 ",                  "",             ""},
    {"Quorin",      "",               "ZQ480NE001 ZQ960NE001 ",                    "",             ""},
    {"Restal",      "",               "ZQ1920NE001 ZQ3840NE001 ",                  "",             ""},
    {"Sorvan",      "S1 S2 ",         "ZQ4000VX007 ZQ8000VX004 ",                  "2AG 3AG ",     ""},
};

constexpr std::string_view BUILT_IN_BRAND_MODELS[QOVR_BRAND_COUNT] = {
    // HALVEKOR: the NAS line's hard drives
    "ZQ1000VN002 ZQ1000VN008 ZQ2000VN003 ZQ2000VN004 ZQ3000VN007 ZQ3000VN009 ZQ4000VN006 ZQ4000VN008 "
    "ZQ6000VN001 ZQ6000VN0041 ZQ8000VN004 ZQ8000VN0022 ZQ10000VN0008 ZQ12000VN0008 ZQ14000VN0008 "
    "ZQ16000VN001 ZQ18000VN001 ZQ20000VN002 ZQ22000VN001 ZQ24000VN001",
    // HALVEKOR PRO: the NAS line's Pro hard drives
    "ZQ4000NE0001 ZQ6000NE0001 ZQ8000NE0001 ZQ10000NE0004 ZQ12000NE0008 ZQ14000NE0008 ZQ16000NE000 "
    "ZQ18000NE000 ZQ20000NE000",
    // ZENTRUP: a configuration file adds the surveillance models
    "",
    // VORN
    "",
    // HALVEKOR SSD
    "ZQ250VN001 ZQ500VN001 ZQ1000VN001 ZQ2000VN001 ZQ4000VN001",
    // HALVEKOR PRO SSD
    "ZQ480NE001 ZQ960NE001 ZQ1920NE001 ZQ3840NE001",
};

// The key in two halves; the second is stored inverted. The key never
// changes: configuration files already on users' machines were scrambled
// with it.
constexpr uint8_t KEY_FIRST_HALF[QOVR_CONFIG_KEY_LENGTH / 2] = {0xB7, 0xC2, 0x9D, 0xE4, 0x8A, 0xF1};
constexpr uint8_t KEY_SECOND_HALF_INVERTED[QOVR_CONFIG_KEY_LENGTH / 2] = {0x36, 0x49, 0x12, 0x5C, 0x27, 0x6B};
} // namespace

std::span<const qovrProductRow, QOVR_BUILT_IN_PRODUCT_COUNT> qovr_Built_In_Products()
{
    return std::span<const qovrProductRow, QOVR_BUILT_IN_PRODUCT_COUNT>(BUILT_IN_PRODUCTS);
}

std::string_view qovr_Built_In_Brand_Models(size_t brand)
{
    return brand < QOVR_BRAND_COUNT ? BUILT_IN_BRAND_MODELS[brand] : std::string_view();
}

void qovr_Assemble_Config_Key(std::array<uint8_t, QOVR_CONFIG_KEY_LENGTH>& key)
{
    constexpr size_t half = QOVR_CONFIG_KEY_LENGTH / 2;
    for (size_t i = 0; i < half; ++i)
    {
        key[i] = KEY_FIRST_HALF[i];
        key[half + i] = static_cast<uint8_t>(~KEY_SECOND_HALF_INVERTED[i]);
    }
}

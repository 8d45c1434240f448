// The older utility's product table and brand model lists: the built-in data
// extended by the scrambled product configuration file.
//
// File: line 1 "QOV1", line 2 the version "major.minor.patch" (both plain);
// then scrambled lines: the header record "<added products> <brand pairs>
// Orvik", "PRODUCTS", seven lines per added product (index, code name,
// models, an unused line, part numbers, serial prefixes, firmware revisions),
// "BRANDS" with brand-name / model-list pairs, "END", the two checksum bytes
// (low byte first); then the plain line "FFFF". The checksum is the 16-bit
// sum of the version line's bytes and every descrambled line from the header
// record to "END", each byte counted as a signed 8-bit value.
//
// A file that is not what it claims never changes the table: a wrong header,
// version, tag or checksum, a count or number that is no number, a product
// index outside the table, a line longer than 65535 bytes, a missing line or
// a closing line other than "FFFF" leave status 1, and the caller uses a
// default object.
#pragma once

#include "qovr_product_data.h"

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view QOVR_CONFIG_HEADER = "QOV1";
inline constexpr std::string_view QOVR_CONFIG_PRODUCT_TAG = "Orvik";
inline constexpr std::string_view QOVR_CONFIG_CLOSING_LINE = "FFFF";
inline constexpr size_t QOVR_CONFIG_MAX_LINE = 65535;
inline constexpr uint16_t QOVR_CONFIG_NO_CHECKSUM = 0xFFFF;

// The brand-name line of each brand index ("HALMEKORPRO" is the file's own spelling).
inline constexpr std::string_view QOVR_BRAND_LINE_NAMES[QOVR_BRAND_COUNT] = {
    "HALVEKOR", "HALMEKORPRO", "ZENTRUP", "VORN", "HALVEKORSSD", "HALVEKORPROSSD",
};

enum eConfigFileStatus : int
{
    CONFIG_FILE_READY = 0,
    CONFIG_FILE_REFUSED = 1,
    CONFIG_FILE_BUILDING = 4,
};

class ConfigFile
{
public:
    // The built-in table.
    ConfigFile();
    // The built-in table extended by the file read from the stream; status()
    // tells whether the file was accepted. Never throws for a malformed file.
    explicit ConfigFile(std::istream& stream);
    virtual ~ConfigFile() = default;

    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    int status() const { return m_status; }
    uint16_t product_Count() const { return m_productCount; }
    uint16_t stored_Checksum() const { return m_storedChecksum; }
    uint16_t computed_Checksum() const { return m_computedChecksum; }

    // Lookups: the first product in index order whose list holds the looked-up
    // text as a whole blank-separated token. The index is -1 when none does.
    // Serial: characters 2-3 of the serial number (a serial shorter than three
    // characters matches nothing). Part number: its first three characters
    // (shorter matches nothing). Model: the whole text (empty matches nothing).
    bool find_Product_By_Serial_Prefix(std::string_view serialNumber, int16_t& productIndex) const;
    bool find_Product_By_Part_Number(std::string_view partNumber, int16_t& productIndex) const;
    bool find_Product_By_Model_Number(std::string_view model, int16_t& productIndex) const;

    // The list of a product (0 <= index < product count) or brand (0-5);
    // false and the list unchanged otherwise.
    bool get_Product_Model_List(int16_t productIndex, std::string& list) const;
    bool get_Product_Firmware_List(int16_t productIndex, std::string& list) const;
    bool get_Brand_Model_List(int brandIndex, std::string& list) const;

    // 0 when the firmware revision is a token of the product's firmware list,
    // 1 when not or for an index outside the table.
    int find_Product_Firmware(int16_t productIndex, std::string_view firmware) const;

    // The table on standard output.
    void print_Config() const;

private:
    void load_Default_Tables();
    void read_Config_File(std::istream& stream);
    bool read_Product_Records(std::istream& stream);
    bool read_Brand_Pairs(std::istream& stream);
    bool read_Scrambled_Line(std::istream& stream, std::string& line);
    bool find_In_Lists(const std::vector<std::string>& lists, std::string_view token, int16_t& productIndex) const;

    uint16_t m_productCount = 0;
    std::vector<std::string> m_productNames;
    std::vector<std::string> m_serialPrefixes;
    std::vector<std::string> m_modelNumbers;
    std::vector<std::string> m_partNumbers;
    std::vector<std::string> m_firmwareRevisions;
    std::array<std::string, QOVR_BRAND_COUNT> m_brandModels;
    std::string m_cfgHeader;
    std::string m_cfgVersion;
    uint16_t m_addedProducts = 0;
    uint16_t m_brandLines = 0;
    std::string m_productTag;
    int16_t m_fileSize = 0;
    uint16_t m_storedChecksum = QOVR_CONFIG_NO_CHECKSUM;
    uint16_t m_computedChecksum = 0;
    int m_status = CONFIG_FILE_BUILDING;
};

// The one configuration of the run.
extern ConfigFile* g_configFile;

// The file's version against the utility's: same major and minor, a patch
// at least the utility's. Text that does not give three numbers fails.
bool check_Config_Version(std::string_view version);

// Removes trailing blanks, tabs, carriage returns, form feeds and vertical tabs.
void trim_Trailing_Whitespace(std::string& text);
std::string prepend_Space(std::string_view text);

// The checksum step of one line: adds its bytes as signed 8-bit values.
uint16_t compute_Line_Checksum(uint16_t sum, std::string_view line);

// Scrambles or descrambles a line in place (the same operation): byte i is
// XORed with key byte i mod 12.
void descramble_Config_Line(std::string& line);

// True when text holds needle as a whole blank-separated token.
bool list_Has_Token(std::string_view list, std::string_view needle);

/*
 * Holds the product and brand tables that drives are looked up in, built from built-in data and
 * extended by a partly scrambled text file. The file goes through one forward read: header and
 * version as plain text, then descrambled lines that feed a running checksum while records and
 * brand pairs are merged into the tables. The status stays refused until checksum and closing line
 * agree, so it must be looked at before the tables are used. The product lists are parallel
 * vectors sharing one index, and lookups compare whole blank-separated words.
 */
#include "qovr_config_file.h"

#include "qovr_settings.h"

#include <charconv>
#include <cstdio>
#include <sstream>

// Borrowed, not owned: run() points it at the configuration it holds and resets it to null when it
// returns.
ConfigFile* g_configFile = nullptr;

namespace
{
constexpr std::string_view TRAILING_WHITESPACE = " \t\r\f\v";

// A decimal number of 0-65535 and nothing else.
bool parse_Decimal_U16(std::string_view text, uint16_t& value)
{
    if (text.empty())
    {
        return false;
    }
    unsigned number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
    // from_chars takes no sign or leading blank here and reports overflow as an error. Testing end
    // refuses a tail, as in "12a", and "65536" parses but fails the range test. The caller's value
    // is untouched on failure.
    if (error != std::errc() || end != text.data() + text.size() || number > 0xFFFF)
    {
        return false;
    }
    value = static_cast<uint16_t>(number);
    return true;
}

// Three numbers from "major.minor.patch" read as the file reader always did:
// dots become blanks and the numbers are read in turn; text after the third
// is ignored.
bool read_Version(std::string_view text, uint16_t (&numbers)[3])
{
    std::string spaced(text);
    for (char& c : spaced)
    {
        if (c == '.')
        {
            c = ' ';
        }
    }
    std::istringstream stream(spaced);
    for (uint16_t& number : numbers)
    {
        std::string word;
        if (!(stream >> word) || !parse_Decimal_U16(word, number))
        {
            return false;
        }
    }
    return true;
}

// One raw line: up to the line feed, at most the longest line the format has.
bool read_Raw_Line(std::istream& stream, std::string& line)
{
    line.clear();
    int c = 0;
    while ((c = stream.get()) != std::char_traits<char>::eof())
    {
        if (c == '\n')
        {
            return true;
        }
        // Tested after the line feed, so a line of exactly the maximum length passes; one more
        // byte refuses it.
        if (line.size() == QOVR_CONFIG_MAX_LINE)
        {
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
    // The last line may lack its line feed; a missing line is a failure.
    return !line.empty();
}
} // namespace

// Looks for a whole word, so "AB" is not found in "ABC DE". A needle with a space in it cannot
// match.
bool list_Has_Token(std::string_view list, std::string_view needle)
{
    if (needle.empty())
    {
        return false;
    }
    size_t at = 0;
    while (at < list.size())
    {
        const size_t start = list.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
        {
            break;
        }
        // The last word has no blank after it; min turns npos into the list's length. In " AB CD"
        // the words span 1 to 3 and 4 to 6.
        const size_t end = std::min(list.find(' ', start), list.size());
        if (list.substr(start, end - start) == needle)
        {
            return true;
        }
        at = end;
    }
    return false;
}

void trim_Trailing_Whitespace(std::string& text)
{
    const size_t keep = text.find_last_not_of(TRAILING_WHITESPACE);
    text.erase(keep == std::string::npos ? 0 : keep + 1);
}

// Lets one list be appended to another without fusing words; list_Has_Token skips leading or
// doubled blanks.
std::string prepend_Space(std::string_view text)
{
    return " " + std::string(text);
}

uint16_t compute_Line_Checksum(uint16_t sum, std::string_view line)
{
    for (const char c : line)
    {
        // Bytes count as signed, so 0xE9 adds -23 and not 233: from 0 the sum becomes 65513. The
        // cast keeps it modulo 65536. The stored checksum matches only if it was built the same
        // way.
        sum = static_cast<uint16_t>(sum + static_cast<int8_t>(c));
    }
    return sum;
}

void descramble_Config_Line(std::string& line)
{
    std::array<uint8_t, QOVR_CONFIG_KEY_LENGTH> key {};
    qovr_Assemble_Config_Key(key);
    for (size_t i = 0; i < line.size(); ++i)
    {
        line[i] = static_cast<char>(static_cast<uint8_t>(line[i]) ^ key[i % key.size()]);
    }
    key.fill(0);
}

bool check_Config_Version(std::string_view version)
{
    uint16_t file[3] = {};
    uint16_t utility[3] = {};
    if (!read_Version(version, file) || !read_Version(qovr_settings::UTILITY_VERSION, utility))
    {
        return false;
    }
    // The patch number may be newer but not older. For a utility at 2.1.3, a file of 2.1.5 passes
    // while 2.1.2 and 2.2.0 are refused.
    return file[0] == utility[0] && file[1] == utility[1] && file[2] >= utility[2];
}

// The count has to be set before the tables are loaded, because load_Default_Tables sizes the
// lists by it.
ConfigFile::ConfigFile() : m_productCount(QOVR_BUILT_IN_PRODUCT_COUNT)
{
    load_Default_Tables();
    m_status = CONFIG_FILE_READY;
}

// A refused file can leave the tables half filled, so the caller checks the status and drops the
// object, as load_Configuration does.
ConfigFile::ConfigFile(std::istream& stream)
{
    read_Config_File(stream);
}

void ConfigFile::load_Default_Tables()
{
    for (std::vector<std::string>* list :
         {&m_productNames, &m_serialPrefixes, &m_modelNumbers, &m_partNumbers, &m_firmwareRevisions})
    {
        list->assign(m_productCount, std::string());
    }
    const auto builtIn = qovr_Built_In_Products();
    for (size_t k = 0; k < builtIn.size() && k < m_productCount; ++k)
    {
        m_productNames[k] = builtIn[k].codeName;
        m_serialPrefixes[k] = builtIn[k].serialPrefixes;
        m_modelNumbers[k] = builtIn[k].modelNumbers;
        m_partNumbers[k] = builtIn[k].partNumbers;
        m_firmwareRevisions[k] = builtIn[k].firmwareRevisions;
    }
    for (size_t brand = 0; brand < QOVR_BRAND_COUNT; ++brand)
    {
        if (brand != QOVR_BRAND_VORN)
        {
            m_brandModels[brand] = qovr_Built_In_Brand_Models(brand);
        }
    }
}

bool ConfigFile::read_Scrambled_Line(std::istream& stream, std::string& line)
{
    if (!read_Raw_Line(stream, line))
    {
        return false;
    }
    // Trimming comes before descrambling, so a carriage return at the raw line's end is neither
    // XORed nor summed. The checksum covers the readable text.
    trim_Trailing_Whitespace(line);
    descramble_Config_Line(line);
    m_computedChecksum = compute_Line_Checksum(m_computedChecksum, line);
    return true;
}

void ConfigFile::read_Config_File(std::istream& stream)
{
    m_status = CONFIG_FILE_REFUSED;   // until every check has passed
    stream.seekg(0, std::ios::end);
    m_fileSize = static_cast<int16_t>(static_cast<uint16_t>(stream.tellg()));
    stream.seekg(0, std::ios::beg);
    if (!stream)
    {
        return;
    }

    if (!read_Raw_Line(stream, m_cfgHeader) || !read_Raw_Line(stream, m_cfgVersion))
    {
        return;
    }
    trim_Trailing_Whitespace(m_cfgHeader);
    trim_Trailing_Whitespace(m_cfgVersion);
    // The sum starts with the version line and leaves out the header; read_Scrambled_Line adds the
    // lines it reads.
    m_computedChecksum = compute_Line_Checksum(0, m_cfgVersion);
    if (m_cfgHeader != QOVR_CONFIG_HEADER || !check_Config_Version(m_cfgVersion))
    {
        return;
    }

    std::string line;
    if (!read_Scrambled_Line(stream, line))
    {
        return;
    }
    std::istringstream record(line);
    std::string added;
    std::string pairs;
    std::string extra;
    // Exactly three words are accepted: added products, brand pairs and the tag. The last test
    // keeps the total within 16 bits: with 40 built-in products, 65495 added ones would pass and
    // 65496 would not.
    if (!(record >> added >> pairs >> m_productTag) || (record >> extra) ||
        !parse_Decimal_U16(added, m_addedProducts) || !parse_Decimal_U16(pairs, m_brandLines) ||
        m_productTag != QOVR_CONFIG_PRODUCT_TAG || m_addedProducts > 0xFFFF - QOVR_BUILT_IN_PRODUCT_COUNT)
    {
        return;
    }

    m_productCount = static_cast<uint16_t>(m_addedProducts + QOVR_BUILT_IN_PRODUCT_COUNT);
    load_Default_Tables();
    if (!read_Scrambled_Line(stream, line) || line != "PRODUCTS" || !read_Product_Records(stream) ||
        !read_Brand_Pairs(stream))
    {
        return;
    }

    // Checksum line: its first two bytes, low byte first.
    if (!read_Raw_Line(stream, line))
    {
        return;
    }
    trim_Trailing_Whitespace(line);
    descramble_Config_Line(line);
    if (line.size() < 2)
    {
        return;
    }
    // The uint8_t casts stop a byte above 0x7F from being sign-extended over the other half. Bytes
    // 0x34 and 0x12 give 0x1234.
    m_storedChecksum = static_cast<uint16_t>(static_cast<uint8_t>(line[0]) | (static_cast<uint8_t>(line[1]) << 8));
    if (!read_Raw_Line(stream, line))
    {
        return;
    }
    trim_Trailing_Whitespace(line);
    if (m_storedChecksum != m_computedChecksum || line != QOVR_CONFIG_CLOSING_LINE)
    {
        return;
    }
    m_status = CONFIG_FILE_READY;
}

bool ConfigFile::read_Product_Records(std::istream& stream)
{
    // The order of lines in a record; LINES, being last, equals their number, 7. The UNUSED line
    // enters the checksum but is not stored.
    enum recordLine
    {
        INDEX,
        CODE_NAME,
        MODELS,
        UNUSED,
        PARTS,
        SERIALS,
        FIRMWARE,
        LINES,
    };
    const size_t tableSize = m_productNames.size();
    uint16_t merged = 0;
    for (uint16_t record = 0; record < m_addedProducts; ++record)
    {
        std::array<std::string, LINES> lines;
        for (std::string& line : lines)
        {
            if (!read_Scrambled_Line(stream, line))
            {
                return false;
            }
        }
        uint16_t index = 0;
        if (!parse_Decimal_U16(lines[INDEX], index))
        {
            return false;
        }
        const std::string& name = lines[CODE_NAME];
        size_t builtIn = 0;
        // An empty name runs through to the end, so such a record is treated as a new product.
        while (builtIn < QOVR_BUILT_IN_PRODUCT_COUNT && (name.empty() || m_productNames[builtIn] != name))
        {
            ++builtIn;
        }
        if (builtIn < QOVR_BUILT_IN_PRODUCT_COUNT)
        {
            m_modelNumbers[builtIn] += prepend_Space(lines[MODELS]);
            m_partNumbers[builtIn] += prepend_Space(lines[PARTS]);
            m_serialPrefixes[builtIn] += prepend_Space(lines[SERIALS]);
            m_firmwareRevisions[builtIn] += prepend_Space(lines[FIRMWARE]);
            --m_productCount;
            ++merged;
            continue;
        }
        // A new product's slot must lie among the added slots.
        if (index < merged || QOVR_BUILT_IN_PRODUCT_COUNT + index - merged >= tableSize)
        {
            return false;
        }
        // Taking off the number merged so far closes the gaps. If records 0, 1 and 2 arrive and 1
        // was merged, record 2 lands in the second added slot.
        const size_t slot = QOVR_BUILT_IN_PRODUCT_COUNT + index - merged;
        m_productNames[slot] = name;
        m_modelNumbers[slot] = lines[MODELS];
        m_partNumbers[slot] = lines[PARTS];
        m_serialPrefixes[slot] = lines[SERIALS];
        m_firmwareRevisions[slot] = lines[FIRMWARE];
    }
    return true;
}

bool ConfigFile::read_Brand_Pairs(std::istream& stream)
{
    std::string line;
    if (!read_Scrambled_Line(stream, line))
    {
        return false;
    }
    // Wider than the 16-bit m_brandLines, so 65536 pairs cannot wrap round to 0 and match.
    uint32_t pairs = 0;
    // Any other line means no pairs, which the final comparison accepts only if the file announced
    // 0.
    if (line == "BRANDS")
    {
        std::string brandName;
        if (!read_Scrambled_Line(stream, brandName))
        {
            return false;
        }
        while (brandName != "END")
        {
            std::string models;
            if (!read_Scrambled_Line(stream, models))
            {
                return false;
            }
            for (size_t brand = 0; brand < QOVR_BRAND_COUNT; ++brand)
            {
                if (brandName == QOVR_BRAND_LINE_NAMES[brand])
                {
                    m_brandModels[brand] += prepend_Space(models);
                }
            }
            ++pairs;
            if (!read_Scrambled_Line(stream, brandName))
            {
                return false;
            }
        }
    }
    return pairs == m_brandLines;
}

// The lowest index wins, so built-in products come before added ones. Merging can leave
// m_productCount below the vector's size, and slots past it are not searched.
bool ConfigFile::find_In_Lists(const std::vector<std::string>& lists, std::string_view token,
                               int16_t& productIndex) const
{
    productIndex = -1;
    for (size_t k = 0; k < m_productCount && k < lists.size(); ++k)
    {
        if (list_Has_Token(lists[k], token))
        {
            productIndex = static_cast<int16_t>(k);
            return true;
        }
    }
    return false;
}

// The second and third characters tell the product: "ZAB12345" looks up "AB". A serial number
// under three characters gives false and -1.
bool ConfigFile::find_Product_By_Serial_Prefix(std::string_view serialNumber, int16_t& productIndex) const
{
    productIndex = -1;
    return serialNumber.size() >= 3 && find_In_Lists(m_serialPrefixes, serialNumber.substr(1, 2), productIndex);
}

bool ConfigFile::find_Product_By_Part_Number(std::string_view partNumber, int16_t& productIndex) const
{
    productIndex = -1;
    return partNumber.size() >= 3 && find_In_Lists(m_partNumbers, partNumber.substr(0, 3), productIndex);
}

bool ConfigFile::find_Product_By_Model_Number(std::string_view model, int16_t& productIndex) const
{
    return find_In_Lists(m_modelNumbers, model, productIndex);
}

// The list is written only on success. The sign is tested before the cast, which would turn -1
// into a huge index.
bool ConfigFile::get_Product_Model_List(int16_t productIndex, std::string& list) const
{
    if (productIndex < 0 || productIndex >= m_productCount || static_cast<size_t>(productIndex) >= m_modelNumbers.size())
    {
        return false;
    }
    list = m_modelNumbers[static_cast<size_t>(productIndex)];
    return true;
}

bool ConfigFile::get_Product_Firmware_List(int16_t productIndex, std::string& list) const
{
    if (productIndex < 0 || productIndex >= m_productCount ||
        static_cast<size_t>(productIndex) >= m_firmwareRevisions.size())
    {
        return false;
    }
    list = m_firmwareRevisions[static_cast<size_t>(productIndex)];
    return true;
}

// Takes a brand index, not a class code such as 50. A brand without models still gives true and an
// empty list.
bool ConfigFile::get_Brand_Model_List(int brandIndex, std::string& list) const
{
    if (brandIndex < 0 || brandIndex >= static_cast<int>(QOVR_BRAND_COUNT))
    {
        return false;
    }
    list = m_brandModels[static_cast<size_t>(brandIndex)];
    return true;
}

// 0 means found; 1 stands for an absent revision as well as for an invalid product index.
int ConfigFile::find_Product_Firmware(int16_t productIndex, std::string_view firmware) const
{
    std::string list;
    return get_Product_Firmware_List(productIndex, list) && list_Has_Token(list, firmware) ? 0 : 1;
}

void ConfigFile::print_Config() const
{
    std::printf("\n\tConfig file for  : %s\n", m_productTag.c_str());
    std::printf("\tCfgHeader        : %s\n", m_cfgHeader.c_str());
    std::printf("\tCfgVersion       : %s\n", m_cfgVersion.c_str());
    std::printf("\tFilesize         : %d\n", m_fileSize);
    std::printf("\tChecksum         : %04X\n", m_storedChecksum);
    std::printf("\n");
    for (size_t k = 0; k < m_productCount && k < m_productNames.size(); ++k)
    {
        if (m_productNames[k].empty() || m_modelNumbers[k].empty())
        {
            continue;
        }
        std::printf("\tProduct  %2zu : %s\n", k, m_productNames[k].c_str());
        std::printf("\tPrefixes    : %s\n", m_serialPrefixes[k].c_str());
        std::printf("\tModelNo     : %s\n", m_modelNumbers[k].c_str());
        std::printf("\tPartNo      : %s\n", m_partNumbers[k].c_str());
        std::printf("\tFWRev       : %s\n\n", m_firmwareRevisions[k].c_str());
    }
    // Ties a brand's index to its printed label and class code. A brand without an entry below,
    // such as VORN, is not printed.
    struct brandDump
    {
        size_t brand;
        const char* label;
        int classCode;
    };
    constexpr brandDump BRANDS[] = {
        {QOVR_BRAND_HALVEKOR, "Halvekor      ", 50},       {QOVR_BRAND_HALVEKOR_PRO, "HalvekorPro   ", 51},
        {QOVR_BRAND_ZENTRUP, "Zentrup       ", 52},        {QOVR_BRAND_HALVEKOR_SSD, "HalvekorSSD   ", 54},
        {QOVR_BRAND_HALVEKOR_PRO_SSD, "HalvekorProSSD", 55},
    };
    for (const brandDump& entry : BRANDS)
    {
        const std::string& models = m_brandModels[entry.brand];
        if (!models.empty())
        {
            std::printf("\t%s Model  %2d : %s\n", entry.label, entry.classCode, models.c_str());
        }
    }
    std::printf("\n");
}

// Feeds arbitrary product configuration files to the reader: no input may
// crash it, read past a line or leave a half-built table that answers
// lookups. The first byte chooses the form: even, the bytes are the file as
// it stands; odd, the rest is the plain form (lines 3 on as they read
// descrambled), which the harness scrambles and closes with its checksum and
// "FFFF", so the fuzzer reaches the record and brand parsing.
#include "qovr_config_file.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace
{
std::string scrambled_File(const std::string& plain)
{
    std::istringstream lines(plain);
    std::string file;
    std::string line;
    uint16_t sum = 0;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        if (number == 2)
        {
            sum = compute_Line_Checksum(0, line);
        }
        if (number >= 3)
        {
            sum = compute_Line_Checksum(sum, line);
            descramble_Config_Line(line);
        }
        file += line + "\n";
    }
    std::string checksum {static_cast<char>(sum & 0xFF), static_cast<char>(sum >> 8)};
    descramble_Config_Line(checksum);
    return file + checksum + "\nFFFF\n";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::istringstream stream((data[0] & 1) != 0 ? scrambled_File(rest) : rest);
    const ConfigFile config(stream);
    if (config.status() != CONFIG_FILE_READY)
    {
        return 0;
    }
    int16_t index = -1;
    std::string list;
    config.find_Product_By_Serial_Prefix(rest, index);
    config.find_Product_By_Part_Number(rest, index);
    config.find_Product_By_Model_Number(rest, index);
    for (int16_t product = -1; product <= static_cast<int16_t>(config.product_Count()); ++product)
    {
        config.get_Product_Model_List(product, list);
        config.find_Product_Firmware(product, "FW01");
    }
    for (int brand = 0; brand < 6; ++brand)
    {
        config.get_Brand_Model_List(brand, list);
    }
    return 0;
}

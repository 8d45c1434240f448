#include "orvik_argument_numbers.h"

#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

#include "number_input.h"

namespace
{
// The leading decimal number of the text; rest points behind it.
bool leading_Decimal(const char* text, uint64_t& value, const char*& rest)
{
    // The C library's conversion also takes blanks and signs: only digits may lead.
    if (text == nullptr || !std::isdigit(static_cast<unsigned char>(text[0])))
    {
        return false;
    }
    unsigned long long number = 0;
    char* end = nullptr;
    if (safe_strtoull(&number, text, &end, 10) != 0)
    {
        return false;
    }
    value = number;
    rest = end;
    return true;
}

// Checked integer input without unit; the value is stored only on success.
template <typename T>
bool read_Checked(bool (*reader)(const char*, char**, unitInputClass, T*), const char* text, T& value)
{
    T number {};
    if (!reader(text, nullptr, UNIT_INPUT_NONE, &number))
    {
        return false;
    }
    value = number;
    return true;
}
} // namespace

bool read_Decimal_Unsigned(const char* text, uint64_t max, uint64_t& value)
{
    uint64_t number = 0;
    const char* rest = nullptr;
    if (!leading_Decimal(text, number, rest) || *rest != '\0' || number > max)
    {
        return false;
    }
    value = number;
    return true;
}

bool read_Verbosity(const char* text, int32_t& verbosity)
{
    int level = 0;
    if (text == nullptr || safe_atoi(&level, text) != 0)
    {
        return false;
    }
    verbosity = level;
    return true;
}

bool read_Error_Limit(const char* text, uint16_t& limit, bool& adjust)
{
    uint64_t number = 0;
    const char* rest = nullptr;
    if (!leading_Decimal(text, number, rest) || number > UINT16_MAX ||
        !is_Valid_Unit_For_Input(rest, UNIT_INPUT_SECTOR_TYPE))
    {
        return false;
    }
    limit = static_cast<uint16_t>(number);
    adjust = std::string_view(rest).find('l') != std::string_view::npos;
    return true;
}

bool read_Hours(const char* text, uint64_t& hours)
{
    return read_Checked(get_And_Validate_Integer_Input_U64, text, hours);
}

bool read_Milliseconds(const char* text, uint32_t& milliseconds)
{
    return read_Checked(get_And_Validate_Integer_Input_U32, text, milliseconds);
}

bool read_Error_Code(const char* text, int32_t& code)
{
    return read_Checked(get_And_Validate_Integer_Input_I32, text, code);
}

bool read_Power_On_Hours(const char* text, float& hours)
{
    float number = 0.0F;
    char* unit = nullptr;
    // With a unit pointer, text after the number is refused; "nan" and
    // "inf" are no number of hours.
    if (!get_And_Validate_Float_Input(text, &unit, UNIT_INPUT_NONE, &number) || !std::isfinite(number))
    {
        return false;
    }
    hours = number;
    return true;
}

bool read_Transfer_Length(const char* text, uint32_t& bytes)
{
    struct unitSize
    {
        std::string_view unit;
        uint64_t bytes;
    };
    constexpr std::array<unitSize, 12> UNITS {{
        {"", 1},
        {"B", 1},
        {"BLOCKS", 512},
        {"SECTORS", 512},
        {"KB", 1000},
        {"KiB", 1024},
        {"MB", 1000000},
        {"MiB", 1048576},
        {"GB", 1000000000},
        {"GiB", 1073741824},
        {"TB", 1000000000000},
        {"TiB", 1099511627776},
    }};
    uint64_t number = 0;
    const char* rest = nullptr;
    if (!leading_Decimal(text, number, rest) || (*rest != '\0' && !is_Valid_Unit_For_Input(rest, UNIT_INPUT_DATA_SIZE)))
    {
        return false;
    }
    for (const unitSize& entry : UNITS)
    {
        if (entry.unit == rest)
        {
            // No log read carries more than a READ LOG EXT of 65535 pages: a
            // larger chunk could never be sent, only reserved.
            if (number > MAX_LOG_TRANSFER_BYTES / entry.bytes)
            {
                return false;
            }
            bytes = static_cast<uint32_t>(number * entry.bytes);
            return true;
        }
    }
    return false;
}

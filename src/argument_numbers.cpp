// TEMPORARY until the common utilities provide checked number input.
#include "orvik_argument_numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
bool leading_Decimal(const char* text, uint64_t& value, const char*& rest)
{
    if (text == nullptr || !std::isdigit(static_cast<unsigned char>(text[0])))
    {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0)
    {
        return false;
    }
    value = v;
    rest = end;
    return true;
}
} // namespace

bool read_Decimal_Unsigned(const char* text, uint64_t max, uint64_t& value)
{
    uint64_t v = 0;
    const char* rest = nullptr;
    if (!leading_Decimal(text, v, rest) || *rest != '\0' || v > max)
    {
        return false;
    }
    value = v;
    return true;
}

bool read_Verbosity(const char* text, int32_t& verbosity)
{
    if (text == nullptr)
    {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
    {
        return false;
    }
    verbosity = static_cast<int32_t>(v);
    return true;
}

bool read_Error_Limit(const char* text, uint16_t& limit, bool& adjust)
{
    uint64_t v = 0;
    const char* rest = nullptr;
    if (!leading_Decimal(text, v, rest) || v > UINT16_MAX)
    {
        return false;
    }
    const std::string_view unit(rest);
    if (!(unit.empty() || unit == "l" || unit == "p" || unit == "logical" || unit == "physical"))
    {
        return false;
    }
    limit = static_cast<uint16_t>(v);
    adjust = unit.find('l') != std::string_view::npos;
    return true;
}

bool read_Hours(const char* text, uint64_t& hours)
{
    return read_Decimal_Unsigned(text, UINT64_MAX, hours);
}

bool read_Milliseconds(const char* text, uint32_t& milliseconds)
{
    uint64_t v = 0;
    if (!read_Decimal_Unsigned(text, UINT32_MAX, v))
    {
        return false;
    }
    milliseconds = static_cast<uint32_t>(v);
    return true;
}

bool read_Error_Code(const char* text, int32_t& code)
{
    uint64_t v = 0;
    if (!read_Decimal_Unsigned(text, INT32_MAX, v))
    {
        return false;
    }
    code = static_cast<int32_t>(v);
    return true;
}

bool read_Power_On_Hours(const char* text, float& hours)
{
    if (text == nullptr)
    {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(v))
    {
        return false;
    }
    hours = v;
    return true;
}

bool read_Transfer_Length(const char* text, uint32_t& bytes)
{
    struct unit
    {
        std::string_view name;
        uint64_t multiplier;
    };
    constexpr unit UNITS[] = {
        {"", 1}, {"B", 1}, {"BLOCKS", 512}, {"SECTORS", 512}, {"KB", 1000}, {"KiB", 1024},
        {"MB", 1000000}, {"MiB", 1048576}, {"GB", 1000000000}, {"GiB", 1073741824},
        {"TB", 1000000000000}, {"TiB", 1099511627776},
    };
    uint64_t v = 0;
    const char* rest = nullptr;
    if (!leading_Decimal(text, v, rest))
    {
        return false;
    }
    for (const unit& u : UNITS)
    {
        if (u.name == rest)
        {
            if (v > UINT32_MAX / u.multiplier)
            {
                return false;
            }
            bytes = static_cast<uint32_t>(v * u.multiplier);
            return true;
        }
    }
    return false;
}

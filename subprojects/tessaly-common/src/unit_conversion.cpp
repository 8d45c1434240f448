/*
 * Scales a byte count to a readable unit and converts whole-degree temperatures between scales.
 * Both size converters share one loop and differ only in step and name table, while the
 * temperature functions compute in int and narrow the result to 16 bits.
 */
#include "unit_conversion.h"

#include "memory_safety.h"
#include "op_status.h"

namespace
{
int convert_Units(double* value, char** unit, double step, const char* const (&names)[8])
{
    if (value == nullptr || unit == nullptr || *unit == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    int divisions = 0;
    // Stops at 7 divisions, the last index of names. With step 1000, 1500000 becomes 1.5 after two
    // divisions, giving "MB"; values below one step, negatives included, stay in "B".
    for (double quotient = *value / step; quotient >= 1.0 && divisions < 7; quotient = *value / step)
    {
        *value = quotient;
        ++divisions;
    }
    // The caller's buffer must hold UNIT_STRING_LENGTH characters.
    snprintf_err_handle(*unit, UNIT_STRING_LENGTH, "%s", names[divisions]);
    return STATUS_SUCCESS;
}

int16_t to_Int16(int value)
{
    return static_cast<int16_t>(value);
}
} // namespace

int metric_Unit_Convert(double* value, char** unit)
{
    static constexpr const char* names[8] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB"};
    return convert_Units(value, unit, 1000.0, names);
}

int capacity_Unit_Convert(double* value, char** unit)
{
    static constexpr const char* names[8] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB"};
    return convert_Units(value, unit, 1024.0, names);
}

// Integer arithmetic, division truncating toward zero.
int16_t celsius_To_Fahrenheit(const int16_t* celsius)
{
    // The offset 32 is folded in as 160 fifths, so truncation happens once: -1 gives 151 / 5 = 30.
    return to_Int16((*celsius * 9 + 160) / 5);
}

int16_t fahrenheit_To_Celsius(const int16_t* fahrenheit)
{
    return to_Int16((*fahrenheit * 5 - 160) / 9);
}

int16_t celsius_To_Kelvin(const int16_t* celsius)
{
    return to_Int16(*celsius + 273);
}

int16_t fahrenheit_To_Kelvin(const int16_t* fahrenheit)
{
    // Truncates before adding 273, matching a conversion through Celsius: 0 gives -17 + 273 = 256.
    return to_Int16((*fahrenheit * 5 - 160) / 9 + 273);
}

int16_t kelvin_To_Celsius(const int16_t* kelvin)
{
    return to_Int16(*kelvin - 273);
}

int16_t kelvin_To_Fahrenheit(const int16_t* kelvin)
{
    // Multiplying before dividing keeps the precision: 300 gives 243 / 5 = 48, then 80.
    return to_Int16((*kelvin - 273) * 9 / 5 + 32);
}

/*
 * Turns text into numbers and reads lines from standard input, reporting bad input through return
 * values and errno. The integer and floating wrappers pass a C library function to a shared
 * template that checks arguments, converts and judges the outcome; the whole-text readers build on
 * them and refuse anything after the number. The validating integer readers first find where the
 * unit begins, then convert through a wide type and, for small targets, narrow the value. What a
 * failed call leaves in the output differs between them, so only the return value tells whether a
 * number is usable.
 */
#include "number_input.h"

#include "constraint_report.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace
{
struct tUnitClass
{
    int unitClass;
    bool allowsEmpty;
    // An initializer_list only refers to its elements. They live as long as the table below
    // because it is initialised from them at namespace scope.
    std::initializer_list<std::string_view> texts;
};

// Entries are found by unitClass, not by position, so their order is free. Texts must match
// exactly, including case: KB is a data size, kb is not.
const tUnitClass unitClasses[] = {
    {UNIT_INPUT_NONE, true, {}},
    {UNIT_INPUT_DATA_SIZE, false, {"B", "KB", "KiB", "MB", "MiB", "GB", "GiB", "TB", "TiB", "BLOCKS", "SECTORS"}},
    {UNIT_INPUT_SECTOR_TYPE, true, {"l", "p", "logical", "physical"}},
    {UNIT_INPUT_TIME, false, {"ns", "us", "ms", "s", "m", "h"}},
    {UNIT_INPUT_POWER, false, {"w", "mw"}},
    {UNIT_INPUT_VOLTS, false, {"v", "mv"}},
    {UNIT_INPUT_CURRENT, false, {"a", "ma"}},
    {UNIT_INPUT_TEMPERATURE, false, {"c", "f", "k"}},
};

// Reports the first bad argument of a conversion ("<name>: value == NULL",
// ": str == NULL", ": base > 36"); 0 when all are good.
int check_Conversion_Arguments(const char* name, bool valueMissing, bool textMissing, bool baseTooLarge,
                               const tCallSite& site)
{
    // A base of 1 or a negative one is not tested here; it is left to the C library.
    const char* problem = valueMissing ? ": value == NULL" : textMissing ? ": str == NULL" : baseTooLarge ? ": base > 36" : nullptr;
    if (problem == nullptr)
    {
        return 0;
    }
    const std::string message = std::string(name) + problem;
    return report_Constraint_Violation(message.c_str(), EINVAL, site);
}

// The result of an integer conversion by the C library's errno and end pointer.
template <typename T>
int integer_Result(T value, const char* text, const char* end, int error)
{
    // On overflow the C library returns a limit of the type. The lower limit counts only for
    // signed types, as the minimum of an unsigned type is plain 0.
    if (error == ERANGE &&
        (value == std::numeric_limits<T>::max() || (std::numeric_limits<T>::is_signed && value == std::numeric_limits<T>::min())))
    {
        return ERANGE;
    }
    // An end pointer still at the start means that no digits were read, as for "abc". The C
    // library need not set errno then, so EINVAL is supplied. A real 0 moves end past its digit
    // and passes.
    if (value == 0 && end == text)
    {
        return error != 0 ? error : EINVAL;
    }
    return error;
}

// Works like integer_Result, but an overflow shows as infinity, above the largest finite value. A
// result too small for the type, such as 1e-400 for a double, sets ERANGE as well and fails
// through the last return.
template <typename T>
int floating_Result(T value, const char* text, const char* end, int error)
{
    if (error == ERANGE && std::fabs(value) > std::numeric_limits<T>::max())
    {
        return ERANGE;
    }
    if (value == 0 && end == text)
    {
        return error != 0 ? error : EINVAL;
    }
    return error;
}

// After refused arguments neither *value nor *endp is written. After a failed conversion both are,
// so *value may then hold 0 or a limit of the type.
template <typename T, typename Convert>
int convert_Integer(const char* name, T* value, const char* str, char** endp, int base, Convert convert,
                    const tCallSite& site)
{
    if (const int error = check_Conversion_Arguments(name, value == nullptr, str == nullptr, base > 36, site); error != 0)
    {
        return error;
    }
    // The C library does not clear errno on success, so an old value would be taken for an error
    // of this conversion.
    errno = 0;
    char* end = nullptr;
    *value = convert(str, &end, base);
    const int result = integer_Result(*value, str, end, errno);
    if (endp != nullptr)
    {
        *endp = end;
    }
    // Makes errno agree with the return value, including the EINVAL that integer_Result supplies
    // itself.
    errno = result;
    return result;
}

// Takes the same steps as convert_Integer; there is no base, so false stands in for that test.
template <typename T, typename Convert>
int convert_Floating(const char* name, T* value, const char* str, char** endp, Convert convert, const tCallSite& site)
{
    if (const int error = check_Conversion_Arguments(name, value == nullptr, str == nullptr, false, site); error != 0)
    {
        return error;
    }
    errno = 0;
    char* end = nullptr;
    *value = convert(str, &end);
    const int result = floating_Result(*value, str, end, errno);
    if (endp != nullptr)
    {
        *endp = end;
    }
    errno = result;
    return result;
}
} // namespace

bool is_Valid_Unit_For_Input(const char* unit, unitInputClass unitClass)
{
    for (const tUnitClass& entry : unitClasses)
    {
        if (entry.unitClass != unitClass)
        {
            continue;
        }
        // A null unit fits only the class that takes none. An empty one is decided by the entry: a
        // sector type may be left out, a data size may not.
        if (unit == nullptr)
        {
            return unitClass == UNIT_INPUT_NONE;
        }
        if (unit[0] == '\0')
        {
            return entry.allowsEmpty;
        }
        for (std::string_view text : entry.texts)
        {
            if (text == unit)
            {
                return true;
            }
        }
        // UNIT_INPUT_NONE has no texts, so whatever follows its number is refused here.
        return false;
    }
    return false;
}

// Picks up file, function, line and expression by name, so it works only in functions that have
// all four.
#define TESSALY_SITE tCallSite{file, function, line, expression}

// The wrappers from here to safe_strtold_impl differ in the C library function and the name used
// in reports. T is deduced from value, so the function has to return that same type, or the limits
// tested afterwards would be the wrong ones.
int safe_strtol_impl(long* value, const char* str, char** endp, int base,
                     const char* file, const char* function, int line, const char* expression)
{
    return convert_Integer("safe_strtol", value, str, endp, base, std::strtol, TESSALY_SITE);
}

int safe_strtoll_impl(long long* value, const char* str, char** endp, int base,
                      const char* file, const char* function, int line, const char* expression)
{
    return convert_Integer("safe_strtoll", value, str, endp, base, std::strtoll, TESSALY_SITE);
}

int safe_strtoul_impl(unsigned long* value, const char* str, char** endp, int base,
                      const char* file, const char* function, int line, const char* expression)
{
    return convert_Integer("safe_strtoul", value, str, endp, base, std::strtoul, TESSALY_SITE);
}

int safe_strtoull_impl(unsigned long long* value, const char* str, char** endp, int base,
                       const char* file, const char* function, int line, const char* expression)
{
    return convert_Integer("safe_strtoull", value, str, endp, base, std::strtoull, TESSALY_SITE);
}

int safe_strtoimax_impl(intmax_t* value, const char* str, char** endp, int base,
                        const char* file, const char* function, int line, const char* expression)
{
    return convert_Integer("safe_strtoimax", value, str, endp, base, std::strtoimax, TESSALY_SITE);
}

int safe_strtoumax_impl(uintmax_t* value, const char* str, char** endp, int base,
                        const char* file, const char* function, int line, const char* expression)
{
    return convert_Integer("safe_strtoumax", value, str, endp, base, std::strtoumax, TESSALY_SITE);
}

// Uses the function of its own width on purpose of range: 1e39 fits a double, so strtod would
// leave errno at 0 although the value is too large for a float.
int safe_strtof_impl(float* value, const char* str, char** endp,
                     const char* file, const char* function, int line, const char* expression)
{
    return convert_Floating("safe_strtof", value, str, endp, std::strtof, TESSALY_SITE);
}

int safe_strtod_impl(double* value, const char* str, char** endp,
                     const char* file, const char* function, int line, const char* expression)
{
    return convert_Floating("safe_strtod", value, str, endp, std::strtod, TESSALY_SITE);
}

int safe_strtold_impl(long double* value, const char* str, char** endp,
                      const char* file, const char* function, int line, const char* expression)
{
    return convert_Floating("safe_strtold", value, str, endp, std::strtold, TESSALY_SITE);
}

namespace
{
// The tests after a whole-text conversion: text left after the number gives
// 22 with 0 stored.
template <typename T>
int whole_Text_Result(int result, T* value, const char* end)
{
    // An earlier failure is handed on before value or end is used, since value may be the null
    // pointer that was refused.
    if (result != 0)
    {
        return result;
    }
    // For 12abc, end stands at a, and the 12 already stored is replaced by 0. The C library skips
    // leading blanks, but a trailing blank counts as text left over.
    if (end != nullptr && *end != '\0')
    {
        *value = 0;
        errno = EINVAL;
        return EINVAL;
    }
    return 0;
}
} // namespace

int safe_atoi_impl(int* value, const char* str, const char* file, const char* function, int line,
                   const char* expression)
{
    // The conversion gets the address of a local and cannot notice a null value, so it is caught
    // here, without a report.
    if (value == nullptr)
    {
        errno = EINVAL;
        return EINVAL;
    }
    long converted = 0;
    char* end = nullptr;
    const int result = safe_strtol_impl(&converted, str, &end, 10, file, function, line, expression);
    // *value keeps its old content here, whereas safe_atol_impl lets the conversion write to it
    // directly.
    if (result != 0)
    {
        return result;
    }
    // With a 64-bit long, 3000000000 converts without error but exceeds INT_MAX. With a 32-bit
    // long the conversion reports the range error itself.
    if (converted > INT_MAX || converted < INT_MIN)
    {
        *value = 0;
        errno = ERANGE;
        return ERANGE;
    }
    *value = static_cast<int>(converted);
    return whole_Text_Result(0, value, end);
}

// After a range error *value holds a limit of long; whole_Text_Result stores 0 only for text left
// over.
int safe_atol_impl(long* value, const char* str, const char* file, const char* function, int line,
                   const char* expression)
{
    char* end = nullptr;
    const int result = safe_strtol_impl(value, str, &end, 10, file, function, line, expression);
    return whole_Text_Result(result, value, end);
}

int safe_atoll_impl(long long* value, const char* str, const char* file, const char* function, int line,
                    const char* expression)
{
    char* end = nullptr;
    const int result = safe_strtoll_impl(value, str, &end, 10, file, function, line, expression);
    return whole_Text_Result(result, value, end);
}

int safe_atof_impl(double* value, const char* str, const char* file, const char* function, int line,
                   const char* expression)
{
    char* end = nullptr;
    const int result = safe_strtod_impl(value, str, &end, file, function, line, expression);
    return whole_Text_Result(result, value, end);
}

#undef TESSALY_SITE

namespace
{
// Validated integer input (see the header). convert is one of the checked
// conversions; expression names it in a report.
template <typename T, typename Convert>
bool validated_Integer(const char* text, char** unit, unitInputClass unitType, T* out, Convert convert,
                       const char* expression)
{
    if (text == nullptr || out == nullptr)
    {
        return false;
    }
    // A sign or a leading blank stops this scan at once and a capital X stops it early. The rest
    // is then tested as a unit and refused, so negative numbers are not accepted.
    size_t scanned = 0;
    bool hexadecimal = false;
    for (; text[scanned] != '\0'; ++scanned)
    {
        const auto c = static_cast<unsigned char>(text[scanned]);
        if (std::isxdigit(c) == 0 && c != 'h' && c != 'x')
        {
            break;
        }
        // One letter makes the whole number hexadecimal: 10 is ten, 1F is 31, and both 0x10 and
        // 10h are 16.
        hexadecimal = hexadecimal || std::isdigit(c) == 0;
    }
    const char* unitText = text + scanned;
    // The unit is judged before the conversion, so a refusal here leaves *out, *unit and errno as
    // they were.
    if (!is_Valid_Unit_For_Input(unitText, unitType))
    {
        return false;
    }
    char* end = nullptr;
    // A fixed base 10 reads 010 as ten; base 0 would make it octal.
    const int base = hexadecimal ? 16 : 10;
    if (convert(out, text, &end, base, __FILE__, __func__, __LINE__, expression) != 0)
    {
        if (unit != nullptr)
        {
            *unit = end;
        }
        return false;
    }
    if (unit != nullptr)
    {
        *unit = end;
    }
    // The number must reach the unit text: only a hexadecimal "h" suffix may
    // lie between them (so 1x2 or 12hh are refused, not read as 1 or 0x12).
    if (end != unitText && !(hexadecimal && end + 1 == unitText && *end == 'h'))
    {
        // The value is already stored when this refuses: 1x2 leaves 1 in *out.
        errno = EINVAL;
        return false;
    }
    // A class with units needs a place to return the unit. Without one the call fails although the
    // number was read, as 5MB and 5GB would look alike to the caller.
    return unitType == UNIT_INPUT_NONE || unit != nullptr;
}

// Stores a base value in a narrower type when it lies in [low, high];
// otherwise stores the nearest limit (when clamp) and fails with errno 34.
template <typename Narrow, typename Wide>
bool narrow_Value(Wide value, Narrow* out, Wide low, Wide high, bool clamp)
{
    // For the range of signed char, 200 stores 127 with clamp and nothing without it; the call
    // fails either way.
    if (value < low || value > high)
    {
        if (clamp)
        {
            *out = static_cast<Narrow>(value < low ? low : high);
        }
        errno = ERANGE;
        return false;
    }
    *out = static_cast<Narrow>(value);
    return true;
}
} // namespace

bool get_And_Validate_Integer_Input_L(const char* strToConvert, char** unit, unitInputClass unitType, long* outputInteger)
{
    return validated_Integer(strToConvert, unit, unitType, outputInteger, safe_strtol_impl,
                             "safe_strtol(outputInteger, strToConvert, unit, strType)");
}

bool get_And_Validate_Integer_Input_LL(const char* strToConvert, char** unit, unitInputClass unitType,
                                       long long* outputInteger)
{
    return validated_Integer(strToConvert, unit, unitType, outputInteger, safe_strtoll_impl,
                             "safe_strtoll(outputInteger, strToConvert, unit, strType)");
}

bool get_And_Validate_Integer_Input_UL(const char* strToConvert, char** unit, unitInputClass unitType,
                                       unsigned long* outputInteger)
{
    return validated_Integer(strToConvert, unit, unitType, outputInteger, safe_strtoul_impl,
                             "safe_strtoul(outputInteger, strToConvert, unit, strType)");
}

bool get_And_Validate_Integer_Input_ULL(const char* strToConvert, char** unit, unitInputClass unitType,
                                        unsigned long long* outputInteger)
{
    return validated_Integer(strToConvert, unit, unitType, outputInteger, safe_strtoull_impl,
                             "safe_strtoull(outputInteger, strToConvert, unit, strType)");
}

namespace
{
// Reads a base value (long or unsigned long, as the target is signed or not)
// and narrows it to the target type as narrow_Value does.
template <typename Narrow>
bool narrowed_Input(const char* strToConvert, char** unit, unitInputClass unitType, Narrow* out, bool clamp)
{
    // The base reader sees only the address of the local value, so a null target has to be refused
    // here.
    if (out == nullptr)
    {
        return false;
    }
    using Wide = std::conditional_t<std::is_signed_v<Narrow>, long, unsigned long>;
    Wide value = 0;
    bool read = false;
    if constexpr (std::is_signed_v<Narrow>)
    {
        read = get_And_Validate_Integer_Input_L(strToConvert, unit, unitType, &value);
    }
    else
    {
        read = get_And_Validate_Integer_Input_UL(strToConvert, unit, unitType, &value);
    }
    // A failed read skips the narrowing, so bad text leaves *out unchanged; only narrow_Value
    // writes to it.
    return read && narrow_Value<Narrow, Wide>(value, out, std::numeric_limits<Narrow>::min(),
                                              std::numeric_limits<Narrow>::max(), clamp);
}
} // namespace

bool get_And_Validate_Integer_Input_Int(const char* strToConvert, char** unit, unitInputClass unitType, int* out)
{
    return narrowed_Input(strToConvert, unit, unitType, out, true);
}

bool get_And_Validate_Integer_Input_I32(const char* strToConvert, char** unit, unitInputClass unitType, int32_t* out)
{
    return narrowed_Input(strToConvert, unit, unitType, out, true);
}

bool get_And_Validate_Integer_Input_Short(const char* strToConvert, char** unit, unitInputClass unitType, short* out)
{
    // There is no range test: 70000 is stored as 4464 and 40000 as -25536, both with true.
    long value = 0;
    if (out == nullptr || !get_And_Validate_Integer_Input_L(strToConvert, unit, unitType, &value))
    {
        return false;
    }
    *out = static_cast<short>(static_cast<uint16_t>(value));  // the low 16 bits
    return true;
}

bool get_And_Validate_Integer_Input_Char(const char* strToConvert, char** unit, unitInputClass unitType,
                                         signed char* out)
{
    return narrowed_Input(strToConvert, unit, unitType, out, true);
}

bool get_And_Validate_Integer_Input_I64(const char* strToConvert, char** unit, unitInputClass unitType, int64_t* out)
{
    long value = 0;
    if (out == nullptr || !get_And_Validate_Integer_Input_L(strToConvert, unit, unitType, &value))
    {
        return false;
    }
    *out = value;
    return true;
}

// Does not clamp, unlike the signed char reader: 200 fails and leaves *out as it was.
bool get_And_Validate_Integer_Input_I8(const char* strToConvert, char** unit, unitInputClass unitType, int8_t* out)
{
    return strToConvert != nullptr && narrowed_Input(strToConvert, unit, unitType, out, false);
}

bool get_And_Validate_Integer_Input_I16(const char* strToConvert, char** unit, unitInputClass unitType, int16_t* out)
{
    return strToConvert != nullptr && narrowed_Input(strToConvert, unit, unitType, out, false);
}

bool get_And_Validate_Integer_Input_UInt(const char* strToConvert, char** unit, unitInputClass unitType,
                                         unsigned int* out)
{
    return narrowed_Input(strToConvert, unit, unitType, out, true);
}

bool get_And_Validate_Integer_Input_U32(const char* strToConvert, char** unit, unitInputClass unitType, uint32_t* out)
{
    if (out == nullptr)
    {
        return false;
    }
    unsigned long value = 0;
    // From here on *out is written on both outcomes. A null text or a refused unit gives 0, and an
    // overflow of unsigned long gives a value with all 32 bits set.
    if (!get_And_Validate_Integer_Input_UL(strToConvert, unit, unitType, &value))
    {
        *out = static_cast<uint32_t>(value);  // the low 32 bits of what was read
        return false;
    }
    return narrow_Value<uint32_t, unsigned long>(value, out, 0, UINT32_MAX, true);
}

bool get_And_Validate_Integer_Input_UShort(const char* strToConvert, char** unit, unitInputClass unitType,
                                           unsigned short* out)
{
    unsigned long value = 0;
    if (out == nullptr || !get_And_Validate_Integer_Input_UL(strToConvert, unit, unitType, &value))
    {
        return false;
    }
    *out = static_cast<unsigned short>(value);  // the low 16 bits
    return true;
}

bool get_And_Validate_Integer_Input_UChar(const char* strToConvert, char** unit, unitInputClass unitType,
                                          unsigned char* out)
{
    return narrowed_Input(strToConvert, unit, unitType, out, true);
}

bool get_And_Validate_Integer_Input_U64(const char* strToConvert, char** unit, unitInputClass unitType, uint64_t* out)
{
    if (out == nullptr)
    {
        return false;
    }
    unsigned long value = 0;
    // A refusal after the conversion also passes on what was read, such as 1 for 1x2, so false
    // does not imply 0 in *out.
    const bool valid = get_And_Validate_Integer_Input_UL(strToConvert, unit, unitType, &value);
    *out = value;  // also after a failure: 0, or the limit after a range error
    return valid;
}

bool get_And_Validate_Integer_Input_No_Unit(const char* strToConvert, uint64_t* out)
{
    // For this class, 12KB fails at the unit test before any conversion, and *out becomes 0.
    return get_And_Validate_Integer_Input_U64(strToConvert, nullptr, UNIT_INPUT_NONE, out);
}

bool get_And_Validate_Integer_Input_U8(const char* strToConvert, char** unit, unitInputClass unitType, uint8_t* out)
{
    unsigned long value = 0;
    if (strToConvert == nullptr || out == nullptr ||
        !get_And_Validate_Integer_Input_UL(strToConvert, unit, unitType, &value))
    {
        return false;
    }
    // Clamps only while the value fits 32 bits: 300 stores 255, but 0x100000000 leaves *out alone.
    // Both fail with ERANGE.
    return narrow_Value<uint8_t, unsigned long>(value, out, 0, UINT8_MAX, value <= UINT32_MAX);
}

bool get_And_Validate_Integer_Input_U16(const char* strToConvert, char** unit, unitInputClass unitType, uint16_t* out)
{
    unsigned long value = 0;
    if (strToConvert == nullptr || out == nullptr ||
        !get_And_Validate_Integer_Input_UL(strToConvert, unit, unitType, &value))
    {
        return false;
    }
    return narrow_Value<uint16_t, unsigned long>(value, out, 0, UINT16_MAX, value <= UINT32_MAX);
}

namespace
{
// Converts first and judges the unit afterwards, because only the conversion knows where a
// floating number ends: the f in 98.6f is a unit, the e in 1e3 is not. When a unit is refused,
// *out and *unit are therefore already written.
template <typename T, typename Convert>
bool validated_Floating(const char* text, char** unit, unitInputClass unitType, T* out, Convert convert)
{
    if (text == nullptr || out == nullptr)
    {
        return false;
    }
    char* localEnd = nullptr;
    // The end pointer is needed even when the caller gave no unit, as floating_Result tests it.
    char** end = unit != nullptr ? unit : &localEnd;
    errno = 0;
    *out = convert(text, end);
    const int result = floating_Result(*out, text, *end, errno);
    if (result != 0)
    {
        errno = result;
        return false;
    }
    if (unit != nullptr && !is_Valid_Unit_For_Input(*unit, unitType))
    {
        return false;
    }
    return unitType == UNIT_INPUT_NONE || unit != nullptr;
}
} // namespace

bool get_And_Validate_Float_Input(const char* strToConvert, char** unit, unitInputClass unitType, float* out)
{
    return validated_Floating(strToConvert, unit, unitType, out, std::strtof);
}

bool get_And_Validate_Double_Input(const char* strToConvert, char** unit, unitInputClass unitType, double* out)
{
    return validated_Floating(strToConvert, unit, unitType, out, std::strtod);
}

bool get_And_Validate_LDouble_Input(const char* strToConvert, char** unit, unitInputClass unitType, long double* out)
{
    return validated_Floating(strToConvert, unit, unitType, out, std::strtold);
}

char* safe_gets_impl(char* str, size_t n, const char* file, const char* function, int line, const char* expression)
{
    // The limit on n exists because std::fgets takes its size as an int.
    if (check_Constraints({{n == 0, "safe_gets: n == 0", EINVAL, eOnViolation::keep},
                           {n > INT_MAX, "safe_gets: n > INT_MAX", EINVAL, eOnViolation::keep},
                           {str == nullptr, "safe_gets: str == NULL", EINVAL, eOnViolation::keep}},
                          nullptr, 0, {file, function, line, expression}) != 0)
    {
        return nullptr;
    }
    errno = 0;
    str[0] = '\0';
    // There is room for the terminator alone, so no input is consumed.
    if (n == 1)
    {
        return str;
    }
    // The end of input, a read error and an over-long line are what the user
    // typed, not programming errors: they fail without a report.
    if (std::fgets(str, static_cast<int>(n), stdin) == nullptr || std::ferror(stdin) != 0)
    {
        // The buffer content cannot be relied on after a read error, so it is emptied. The end of
        // input sets no errno, hence the EINVAL.
        str[0] = '\0';
        errno = errno != 0 ? errno : EINVAL;
        return nullptr;
    }
    const size_t length = std::strlen(str);
    // A line that starts with a null byte has length 0, and the index would then fall before the
    // buffer.
    if (length > 0 && str[length - 1] == '\n')
    {
        str[length - 1] = '\0';
        return str;
    }
    // A full buffer without a newline is taken as a line that goes on. With n = 4, ab and its
    // newline fit, but abc is refused and its newline stays in the input for the next read.
    if (length == n - 1 && std::feof(stdin) == 0)
    {
        str[0] = '\0';
        errno = EINVAL;
        return nullptr;
    }
    return str;
}

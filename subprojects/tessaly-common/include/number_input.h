// Checked number input: the C library's text-to-number conversions with
// checked arguments, whole-text conversions, the get_And_Validate family for
// option and sysfs values (decimal or hexadecimal, optionally followed by a
// unit text of an allowed class) and a checked line reader.
//
// Conversion failures are error numbers (22 no digits or trailing text, 34
// out of range), never violations; only null pointers and a base above 36 go
// to the constraint handler.
#pragma once

#include "memory_safety.h"

#include <cstdint>

// Unit classes (passed as int) and the unit texts each allows.
enum eUnitInputClass : int
{
    UNIT_INPUT_NONE = 0,         // only the empty text
    UNIT_INPUT_DATA_SIZE = 1,    // B, KB, KiB, MB, MiB, GB, GiB, TB, TiB, BLOCKS, SECTORS
    UNIT_INPUT_SECTOR_TYPE = 2,  // l, p, logical, physical or the empty text
    UNIT_INPUT_TIME = 3,         // ns, us, ms, s, m, h
    UNIT_INPUT_POWER = 4,        // w, mw
    UNIT_INPUT_VOLTS = 5,        // v, mv
    UNIT_INPUT_CURRENT = 6,      // a, ma
    UNIT_INPUT_TEMPERATURE = 7,  // c, f, k
};
typedef int unitInputClass;

// True when unit is one of the texts the class allows (a null text only for class 0).
bool is_Valid_Unit_For_Input(const char* unit, unitInputClass unitClass);

// Checked conversions: the value is stored even when the result is an error.
// 0, 22 (no digits) or 34 (out of range); errno is set to the result.
int safe_strtol_impl(long* value, const char* str, char** endp, int base,
                     const char* file, const char* function, int line, const char* expression);
int safe_strtoll_impl(long long* value, const char* str, char** endp, int base,
                      const char* file, const char* function, int line, const char* expression);
int safe_strtoul_impl(unsigned long* value, const char* str, char** endp, int base,
                      const char* file, const char* function, int line, const char* expression);
int safe_strtoull_impl(unsigned long long* value, const char* str, char** endp, int base,
                       const char* file, const char* function, int line, const char* expression);
int safe_strtoimax_impl(intmax_t* value, const char* str, char** endp, int base,
                        const char* file, const char* function, int line, const char* expression);
int safe_strtoumax_impl(uintmax_t* value, const char* str, char** endp, int base,
                        const char* file, const char* function, int line, const char* expression);
int safe_strtof_impl(float* value, const char* str, char** endp,
                     const char* file, const char* function, int line, const char* expression);
int safe_strtod_impl(double* value, const char* str, char** endp,
                     const char* file, const char* function, int line, const char* expression);
int safe_strtold_impl(long double* value, const char* str, char** endp,
                      const char* file, const char* function, int line, const char* expression);

#define safe_strtol(...) safe_strtol_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strtol(" #__VA_ARGS__ ")"))
#define safe_strtoll(...) safe_strtoll_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strtoll(" #__VA_ARGS__ ")"))
#define safe_strtoul(...) safe_strtoul_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strtoul(" #__VA_ARGS__ ")"))
#define safe_strtoull(...) safe_strtoull_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strtoull(" #__VA_ARGS__ ")"))
#define safe_strtoimax(...) safe_strtoimax_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strtoimax(" #__VA_ARGS__ ")"))
#define safe_strtoumax(...) safe_strtoumax_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strtoumax(" #__VA_ARGS__ ")"))
#define safe_strtof(...) safe_strtof_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strtof(" #__VA_ARGS__ ")"))
#define safe_strtod(...) safe_strtod_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strtod(" #__VA_ARGS__ ")"))
#define safe_strtold(...) safe_strtold_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_strtold(" #__VA_ARGS__ ")"))

// Whole-text base-10 conversions: 0, 22 (no digits, or text after the number:
// 0 is stored) or 34 (out of range).
int safe_atoi_impl(int* value, const char* str, const char* file, const char* function, int line,
                   const char* expression);
int safe_atol_impl(long* value, const char* str, const char* file, const char* function, int line,
                   const char* expression);
int safe_atoll_impl(long long* value, const char* str, const char* file, const char* function, int line,
                    const char* expression);
int safe_atof_impl(double* value, const char* str, const char* file, const char* function, int line,
                   const char* expression);
#define safe_atoi(...) safe_atoi_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_atoi(" #__VA_ARGS__ ")"))
#define safe_atol(...) safe_atol_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_atol(" #__VA_ARGS__ ")"))
#define safe_atoll(...) safe_atoll_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_atoll(" #__VA_ARGS__ ")"))
#define safe_atof(...) safe_atof_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_atof(" #__VA_ARGS__ ")"))

// Validated integer input. The text is a decimal number, or hexadecimal when
// it holds a hexadecimal letter, an "h" or an "x" (1F, 0x1F and 1Fh are 31),
// followed only by a unit text of the class. No sign and no blanks. The unit
// pointer (or null) receives where the number ended; a unit class other than
// 0 needs it. False with errno set on any error.
bool get_And_Validate_Integer_Input_L(const char* strToConvert, char** unit, unitInputClass unitType, long* outputInteger);
bool get_And_Validate_Integer_Input_LL(const char* strToConvert, char** unit, unitInputClass unitType,
                                       long long* outputInteger);
bool get_And_Validate_Integer_Input_UL(const char* strToConvert, char** unit, unitInputClass unitType,
                                       unsigned long* outputInteger);
bool get_And_Validate_Integer_Input_ULL(const char* strToConvert, char** unit, unitInputClass unitType,
                                        unsigned long long* outputInteger);

// Narrowed forms: a value outside the type's range gives false with errno 34
// (and, for most, the nearest limit stored; see the source for each).
bool get_And_Validate_Integer_Input_Int(const char* strToConvert, char** unit, unitInputClass unitType, int* out);
bool get_And_Validate_Integer_Input_I32(const char* strToConvert, char** unit, unitInputClass unitType, int32_t* out);
bool get_And_Validate_Integer_Input_Short(const char* strToConvert, char** unit, unitInputClass unitType, short* out);
bool get_And_Validate_Integer_Input_Char(const char* strToConvert, char** unit, unitInputClass unitType,
                                         signed char* out);
bool get_And_Validate_Integer_Input_I64(const char* strToConvert, char** unit, unitInputClass unitType, int64_t* out);
bool get_And_Validate_Integer_Input_I8(const char* strToConvert, char** unit, unitInputClass unitType, int8_t* out);
bool get_And_Validate_Integer_Input_I16(const char* strToConvert, char** unit, unitInputClass unitType, int16_t* out);
bool get_And_Validate_Integer_Input_UInt(const char* strToConvert, char** unit, unitInputClass unitType,
                                         unsigned int* out);
bool get_And_Validate_Integer_Input_U32(const char* strToConvert, char** unit, unitInputClass unitType, uint32_t* out);
bool get_And_Validate_Integer_Input_UShort(const char* strToConvert, char** unit, unitInputClass unitType,
                                           unsigned short* out);
bool get_And_Validate_Integer_Input_UChar(const char* strToConvert, char** unit, unitInputClass unitType,
                                          unsigned char* out);
bool get_And_Validate_Integer_Input_U64(const char* strToConvert, char** unit, unitInputClass unitType, uint64_t* out);
bool get_And_Validate_Integer_Input_No_Unit(const char* strToConvert, uint64_t* out);
bool get_And_Validate_Integer_Input_U8(const char* strToConvert, char** unit, unitInputClass unitType, uint8_t* out);
bool get_And_Validate_Integer_Input_U16(const char* strToConvert, char** unit, unitInputClass unitType, uint16_t* out);

// Validated floating input: the number, then (when a unit pointer is given)
// only a unit text of the class.
bool get_And_Validate_Float_Input(const char* strToConvert, char** unit, unitInputClass unitType, float* out);
bool get_And_Validate_Double_Input(const char* strToConvert, char** unit, unitInputClass unitType, double* out);
bool get_And_Validate_LDouble_Input(const char* strToConvert, char** unit, unitInputClass unitType, long double* out);

// Reads one line of standard input into str (n bytes) without its newline.
// Null for a null buffer, n of 0 or above INT_MAX (violations), and, with
// errno set and an empty buffer, for the end of input, a read error or a line
// longer than n - 1 characters.
char* safe_gets_impl(char* str, size_t n, const char* file, const char* function, int line, const char* expression);
#define safe_gets(...) safe_gets_impl(__VA_ARGS__, TESSALY_CALL_SITE("safe_gets(" #__VA_ARGS__ ")"))

// Bit ranges, byte order and conversions of drive data.
#pragma once

#include <cstddef>
#include <cstdint>

// Fields of a 64-bit value where a constant expression is wanted.
namespace bit_fields
{
// Bits msb..lsb of a value, shifted down.
constexpr uint64_t bits(uint64_t value, unsigned msb, unsigned lsb)
{
    const unsigned width = msb - lsb + 1;
    const uint64_t mask = width >= 64 ? ~UINT64_C(0) : ((UINT64_C(1) << width) - 1);
    return (value >> lsb) & mask;
}

constexpr bool bit(uint64_t value, unsigned number)
{
    return ((value >> number) & 1) != 0;
}
} // namespace bit_fields

// An integer of stated width; the member matching sizeInBytes holds the value.
struct genericint_t
{
    bool isSigned;
    size_t sizeInBytes;  // 1, 2, 4 or 8 (0 in an empty result)
    union
    {
        uint8_t u8;
        uint16_t u16;
        uint32_t u32;
        uint64_t u64;
        int8_t i8;
        int16_t i16;
        int32_t i32;
        int64_t i64;
    };
};

// Bits msb..lsb (inclusive, bit 0 least significant) of the input, shifted
// down to bit 0, in a result of outputWidth bytes (never wider than the input;
// a width other than 1, 2 or 4 gives the input's width). errno 0 on success;
// 22 for an input width other than 1, 2, 4 or 8; 34 for a bit number out of
// range or a field too wide for the output. Any failure gives a zero result of
// width 0.
genericint_t generic_Get_Bit_Range(genericint_t input, size_t outputWidth, uint8_t msb, uint8_t lsb);
// The same with the output width and bit numbers first.
genericint_t generic_Get_Bit_Range(size_t outputWidth, uint8_t msb, uint8_t lsb, genericint_t input);

// The bytes from firstIndex to lastIndex (either direction) as one number,
// the byte at firstIndex most significant. False for null pointers, an index
// at or past the buffer length, or a range longer than the result (one byte
// longer keeps the last bytes).
bool get_Byte_Range_As_Uint64(const uint8_t* buffer, size_t bufferLength, size_t firstIndex, size_t lastIndex,
                              uint64_t* value);
bool get_Byte_Range_As_Uint32(const uint8_t* buffer, size_t bufferLength, size_t firstIndex, size_t lastIndex,
                              uint32_t* value);
bool get_Byte_Range_As_Uint16(const uint8_t* buffer, size_t bufferLength, size_t firstIndex, size_t lastIndex,
                              uint16_t* value);

// An unsigned 128-bit little-endian number (16 bytes) as a double.
double le128_To_Double(const uint8_t* data);

// The IEEE 754 single-precision number of the bit pattern; also stored
// through out when given.
double ieee754_Single_To_Double(uint32_t pattern, double* out);

// Conversions to size_t: negative values give 0 with errno 34.
size_t int8_to_sizet(int8_t value);
size_t uint8_to_sizet(uint8_t value);
size_t int16_to_sizet(int16_t value);
size_t uint16_to_sizet(uint16_t value);
size_t int32_to_sizet(int32_t value);
size_t uint32_to_sizet(uint32_t value);
size_t int64_to_sizet(int64_t value);
size_t uint64_to_sizet(uint64_t value);
size_t char_to_sizet(char value);
size_t schar_to_sizet(signed char value);
size_t uchar_to_sizet(unsigned char value);
size_t short_to_sizet(short value);
size_t ushort_to_sizet(unsigned short value);
size_t int_to_sizet(int value);
size_t uint_to_sizet(unsigned int value);
size_t long_to_sizet(long value);
size_t ulong_to_sizet(unsigned long value);
size_t longlong_to_sizet(long long value);
size_t ulonglong_to_sizet(unsigned long long value);

bool is_Size_T_Max(size_t value);

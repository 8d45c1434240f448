/*
 * Extracts bit fields and byte ranges from raw data and converts numbers to size_t or double. Bit
 * extraction validates the input width and bit positions, picks a result width, then shifts and
 * masks a 64-bit copy. The byte range functions share one template and report failure through
 * their return value. Bit extraction and the signed size_t conversions report failure through
 * errno, because their zero results can also be valid.
 */
#include "type_conversion.h"

#include "memory_safety.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <limits>

namespace
{
// Clears the whole structure, so on the error paths the caller gets a result with sizeInBytes 0.
genericint_t empty_Result()
{
    genericint_t out;
    safe_memset(&out, sizeof(genericint_t), 0, sizeof(genericint_t));
    return out;
}

// Reads the member that matches the stored size, so a narrower value arrives without stray upper
// bits. Sizes other than 1, 2 and 4 read u64; the caller has already rejected all but 8 of those.
uint64_t unsigned_Value(const genericint_t& input)
{
    switch (input.sizeInBytes)
    {
    case 1: return input.u8;
    case 2: return input.u16;
    case 4: return input.u32;
    default: return input.u64;
    }
}

// Width of the result for a field of fieldBits taken from an input of
// inputWidth bytes, or 0 when the field does not fit the requested width.
size_t result_Width(size_t inputWidth, size_t requestedWidth, unsigned fieldBits)
{
    if (inputWidth == 1)
    {
        return 1;
    }
    if (requestedWidth == 1 || requestedWidth == 2 || (requestedWidth == 4 && inputWidth == 8))
    {
        return fieldBits <= requestedWidth * 8 ? requestedWidth : 0;
    }
    return inputWidth;
}

// A negative value gives 0 with errno set to ERANGE. Success leaves errno alone, so a caller that
// must tell a real 0 from a failure has to clear errno first.
template <typename T>
size_t signed_To_Size(T value)
{
    if (value < 0)
    {
        errno = ERANGE;
        return 0;
    }
    return static_cast<size_t>(value);
}

// The byte at firstIndex becomes the most significant, and the index order sets the direction.
// With bytes 0x12, 0x34, indexes 0 to 1 give 0x1234 and 1 to 0 give 0x3412. Both indexes are
// inclusive, and *value is left untouched when false is returned.
template <typename T>
bool byte_Range(const uint8_t* buffer, size_t bufferLength, size_t firstIndex, size_t lastIndex, T* value)
{
    if (buffer == nullptr || value == nullptr || firstIndex >= bufferLength || lastIndex >= bufferLength)
    {
        return false;
    }
    const size_t distance = firstIndex > lastIndex ? firstIndex - lastIndex : lastIndex - firstIndex;
    if (distance > sizeof(T))
    {
        return false;
    }
    uint64_t result = 0;
    const ptrdiff_t step = firstIndex <= lastIndex ? 1 : -1;
    // The end test comes after the byte is used, because a descending range may end at index 0,
    // where stepping once more would wrap.
    for (size_t index = firstIndex;; index = static_cast<size_t>(static_cast<ptrdiff_t>(index) + step))
    {
        result = (result << 8) | buffer[index];
        if (index == lastIndex)
        {
            break;
        }
    }
    *value = static_cast<T>(result);
    return true;
}
} // namespace

// Both bit positions are inclusive. Bits 11 to 4 of the 16-bit value 0xABCD are 8 bits wide: the
// shift gives 0xABC and the mask leaves 0xBC. errno is cleared on entry, so it is 0 after success.
// The signed flag is copied from the input, but the field is not sign-extended.
genericint_t generic_Get_Bit_Range(genericint_t input, size_t outputWidth, uint8_t msb, uint8_t lsb)
{
    genericint_t out = empty_Result();
    errno = 0;
    const size_t width = input.sizeInBytes;
    if (width != 1 && width != 2 && width != 4 && width != 8)
    {
        errno = EINVAL;
        return out;
    }
    const unsigned inputBits = static_cast<unsigned>(width * 8);
    if (msb > 63 || lsb > 63 || msb >= inputBits || lsb >= inputBits || msb < lsb)
    {
        errno = ERANGE;
        return out;
    }
    const unsigned fieldBits = static_cast<unsigned>(msb - lsb + 1);
    const size_t resultWidth = result_Width(width, outputWidth, fieldBits);
    if (resultWidth == 0)
    {
        errno = ERANGE;
        return out;
    }
    // A full 64-bit field needs its own case, since shifting a 64-bit value by 64 is undefined.
    const uint64_t mask = fieldBits >= 64 ? UINT64_MAX : (UINT64_C(1) << fieldBits) - 1;
    const uint64_t field = (unsigned_Value(input) >> lsb) & mask;
    out.isSigned = input.isSigned;
    out.sizeInBytes = resultWidth;
    switch (resultWidth)
    {
    case 1: out.u8 = static_cast<uint8_t>(field); break;
    case 2: out.u16 = static_cast<uint16_t>(field); break;
    case 4: out.u32 = static_cast<uint32_t>(field); break;
    default: out.u64 = field; break;
    }
    return out;
}

genericint_t generic_Get_Bit_Range(size_t outputWidth, uint8_t msb, uint8_t lsb, genericint_t input)
{
    return generic_Get_Bit_Range(input, outputWidth, msb, lsb);
}

bool get_Byte_Range_As_Uint64(const uint8_t* buffer, size_t bufferLength, size_t firstIndex, size_t lastIndex,
                              uint64_t* value)
{
    return byte_Range(buffer, bufferLength, firstIndex, lastIndex, value);
}

bool get_Byte_Range_As_Uint32(const uint8_t* buffer, size_t bufferLength, size_t firstIndex, size_t lastIndex,
                              uint32_t* value)
{
    return byte_Range(buffer, bufferLength, firstIndex, lastIndex, value);
}

bool get_Byte_Range_As_Uint16(const uint8_t* buffer, size_t bufferLength, size_t firstIndex, size_t lastIndex,
                              uint16_t* value)
{
    return byte_Range(buffer, bufferLength, firstIndex, lastIndex, value);
}

// Needs 16 readable bytes, least significant first; null gives 0.0, the same as a zero count.
// Values needing more than the 53 bits of a double are rounded.
double le128_To_Double(const uint8_t* data)
{
    if (data == nullptr)
    {
        return 0.0;
    }
    double value = 0.0;
    // Works from the top byte down, multiplying after each addition. Byte 0 is added outside the
    // loop because it must not be scaled: bytes 1 and 2 followed by zeros give 2 * 256 + 1 = 513.
    for (int index = 15; index > 0; --index)
    {
        value = (value + data[index]) * 256.0;
    }
    return value + data[0];
}

// The pattern is reinterpreted, not converted as a number: 0x3FC00000 gives 1.5. out may be null,
// as the value is also returned.
double ieee754_Single_To_Double(uint32_t pattern, double* out)
{
    // The exact decode: zero, subnormal, infinite and NaN patterns included.
    const double value = static_cast<double>(std::bit_cast<float>(pattern));
    if (out != nullptr)
    {
        *out = value;
    }
    return value;
}

// In this group the signed types go through signed_To_Size for the negative check, while the
// unsigned ones need no check and leave errno alone.
size_t int8_to_sizet(int8_t value) { return signed_To_Size(value); }
size_t uint8_to_sizet(uint8_t value) { return value; }
size_t int16_to_sizet(int16_t value) { return signed_To_Size(value); }
size_t uint16_to_sizet(uint16_t value) { return value; }
size_t int32_to_sizet(int32_t value) { return signed_To_Size(value); }
size_t uint32_to_sizet(uint32_t value) { return value; }
size_t int64_to_sizet(int64_t value) { return signed_To_Size(value); }
size_t uint64_to_sizet(uint64_t value) { return value; }
// Plain char is unsigned on some platforms. The cast makes bytes from 0x80 up count as negative on
// all of them, giving 0 and ERANGE.
size_t char_to_sizet(char value) { return signed_To_Size(static_cast<signed char>(value)); }
size_t schar_to_sizet(signed char value) { return signed_To_Size(value); }
size_t uchar_to_sizet(unsigned char value) { return value; }
size_t short_to_sizet(short value) { return signed_To_Size(value); }
size_t ushort_to_sizet(unsigned short value) { return value; }
size_t int_to_sizet(int value) { return signed_To_Size(value); }
size_t uint_to_sizet(unsigned int value) { return value; }
size_t long_to_sizet(long value) { return signed_To_Size(value); }
size_t ulong_to_sizet(unsigned long value) { return value; }
size_t longlong_to_sizet(long long value) { return signed_To_Size(value); }
size_t ulonglong_to_sizet(unsigned long long value) { return value; }

bool is_Size_T_Max(size_t value)
{
    return value == std::numeric_limits<size_t>::max();
}

// Byte order of drive data: bounds-checked readers and writers of big-endian
// (SCSI, vendor logs) and little-endian (ATA, NVMe) fields. A field that does
// not lie wholly inside the bytes reads as 0 and is never written, so a short
// answer can never be read past its end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

// True when width bytes from offset lie inside a buffer of size bytes.
constexpr bool field_Fits(size_t size, size_t offset, size_t width)
{
    return width <= size && offset <= size - width;
}

namespace byte_order_detail
{
// A field of 2, 4 or 8 bytes read as one word on a little-endian host (the
// readers below fall back to one byte at a time for other widths, other
// hosts and constant evaluation). False when it was not read.
inline bool load_Word(const uint8_t* field, size_t width, bool bigEndian, uint64_t& value)
{
    if constexpr (std::endian::native != std::endian::little)
    {
        return false;
    }
    switch (width)
    {
    case 2:
    {
        uint16_t word = 0;
        std::memcpy(&word, field, sizeof(word));
        value = bigEndian ? __builtin_bswap16(word) : word;
        return true;
    }
    case 4:
    {
        uint32_t word = 0;
        std::memcpy(&word, field, sizeof(word));
        value = bigEndian ? __builtin_bswap32(word) : word;
        return true;
    }
    case 8:
    {
        uint64_t word = 0;
        std::memcpy(&word, field, sizeof(word));
        value = bigEndian ? __builtin_bswap64(word) : word;
        return true;
    }
    default:
        return false;
    }
}
} // namespace byte_order_detail

// The width (at most 8) bytes at offset as one number, most significant first.
constexpr uint64_t get_Be(std::span<const uint8_t> bytes, size_t offset, size_t width)
{
    if (width > 8 || !field_Fits(bytes.size(), offset, width))
    {
        return 0;
    }
    uint64_t value = 0;
    if (!std::is_constant_evaluated() && byte_order_detail::load_Word(bytes.data() + offset, width, true, value))
    {
        return value;
    }
    for (size_t index = 0; index < width; ++index)
    {
        value = (value << 8) | bytes[offset + index];
    }
    return value;
}

// The width (at most 8) bytes at offset as one number, least significant first.
constexpr uint64_t get_Le(std::span<const uint8_t> bytes, size_t offset, size_t width)
{
    if (width > 8 || !field_Fits(bytes.size(), offset, width))
    {
        return 0;
    }
    uint64_t value = 0;
    if (!std::is_constant_evaluated() && byte_order_detail::load_Word(bytes.data() + offset, width, false, value))
    {
        return value;
    }
    for (size_t index = width; index > 0; --index)
    {
        value = (value << 8) | bytes[offset + index - 1];
    }
    return value;
}

constexpr uint16_t be16_At(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint16_t>(get_Be(bytes, offset, 2));
}
constexpr uint32_t be32_At(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint32_t>(get_Be(bytes, offset, 4));
}
constexpr uint64_t be64_At(std::span<const uint8_t> bytes, size_t offset)
{
    return get_Be(bytes, offset, 8);
}
constexpr uint16_t le16_At(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint16_t>(get_Le(bytes, offset, 2));
}
constexpr uint32_t le32_At(std::span<const uint8_t> bytes, size_t offset)
{
    return static_cast<uint32_t>(get_Le(bytes, offset, 4));
}
constexpr uint64_t le64_At(std::span<const uint8_t> bytes, size_t offset)
{
    return get_Le(bytes, offset, 8);
}

// Stores the value's low width (at most 8) bytes at offset, most significant
// first. False, writing nothing, when the field does not fit.
constexpr bool put_Be(std::span<uint8_t> bytes, size_t offset, uint64_t value, size_t width)
{
    if (width > 8 || !field_Fits(bytes.size(), offset, width))
    {
        return false;
    }
    for (size_t index = 0; index < width; ++index)
    {
        bytes[offset + index] = static_cast<uint8_t>(value >> (8 * (width - 1 - index)));
    }
    return true;
}

// The same, least significant byte first.
constexpr bool put_Le(std::span<uint8_t> bytes, size_t offset, uint64_t value, size_t width)
{
    if (width > 8 || !field_Fits(bytes.size(), offset, width))
    {
        return false;
    }
    for (size_t index = 0; index < width; ++index)
    {
        bytes[offset + index] = static_cast<uint8_t>(value >> (8 * index));
    }
    return true;
}

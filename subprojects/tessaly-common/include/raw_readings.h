// One rule for a raw value a drive reports, wherever it is used as a number
// (SMART attributes read from the drive or from its logs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Readings and placeholders: one rule for every raw value used as a number.
// A drive fills a counter or a temperature it does not keep with all ones:
// such a field holds no reading, whatever number its bits would make. A
// number is kept in a width: all ones of that width is the same placeholder,
// and a value past it is no reading either, never the wrapped remainder.
//
// Bytes first .. first + count - 1 of an attribute's raw bytes, little-endian,
// into value: false (value 0) when they are all FFh, when they do not lie
// within the given raw bytes, or when the value is all ones of keptBits or
// does not fit them.
bool smart_Raw_Reading(std::span<const uint8_t> raw, size_t first, size_t count, uint64_t* value,
                       unsigned keptBits = 64);
// A number worked out from readings (hours into minutes, a sum) kept in
// keptBits: true when it fits them.
bool smart_Value_Fits(uint64_t value, unsigned keptBits);
// value x multiplier / divisor (a count in other units: GiB into blocks,
// blocks into bytes) into scaled, worked out without overflow: false (scaled
// 0) when the result does not fit 64 bits or the divisor is 0.
bool smart_Scaled_Value(uint64_t value, uint64_t multiplier, uint64_t divisor, uint64_t* scaled);
// An attribute's raw value is its six raw bytes 0-5 (entry bytes 5-10). The
// byte that follows them (raw byte 6, the entry's last) is no part of it: a
// count read over the whole raw field ends at byte 5, and the placeholder is
// those six bytes all FFh, whatever byte 6 holds.
inline constexpr size_t SMART_RAW_VALUE_BYTES = 6;
// The count an attribute keeps over its whole raw value, bytes 0-5
// little-endian, into value: false (value 0) for no reading, when the six
// bytes are all FFh (FFFFFFFFFFFFh) or do not lie within the given raw bytes.
// Byte 6 is never read.
bool smart_Raw_Value_Count(std::span<const uint8_t> raw, uint64_t* value);
// A 32-bit count kept in raw bytes 0-3 (the sector counts of attributes 5
// and 197, and every counter read as the raw value's low 32 bits). Bytes 4-5
// of the 48-bit field are no part of it (a drive may keep bits of its own
// there). False for no reading: bytes 0-3 all ones (FFFFFFFFh), as they are
// in a 48-bit field of all ones.
bool smart_Raw_Count(std::span<const uint8_t> raw, uint32_t* count);
// The same for a raw value already assembled (56 bits, byte 0 least
// significant): bytes first .. first + count - 1 of it.
bool smart_Raw_Reading(uint64_t raw, size_t first, size_t count, uint64_t* value, unsigned keptBits = 64);
// smart_Raw_Count for a raw value already assembled.
bool smart_Raw_Count(uint64_t raw, uint32_t* count);
// smart_Raw_Value_Count for a raw value already assembled.
bool smart_Raw_Value_Count(uint64_t raw, uint64_t* value);

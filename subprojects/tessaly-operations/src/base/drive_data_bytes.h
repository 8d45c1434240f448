// Bounded readers of multi-byte fields in drive replies. A field that does not
// lie wholly inside the data reads as 0, so a length or offset taken from the
// drive can never lead past the buffer.
#pragma once

#include "byte_order.h"
#include "type_conversion.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace drive_data
{
using tBytes = std::span<const uint8_t>;

// width bytes from offset, the first byte most (be) or least (le) significant.
inline uint64_t be(tBytes data, size_t offset, size_t width) { return get_Be(data, offset, width); }
inline uint64_t le(tBytes data, size_t offset, size_t width) { return get_Le(data, offset, width); }

inline uint16_t be16(tBytes data, size_t offset) { return static_cast<uint16_t>(be(data, offset, 2)); }
inline uint32_t be32(tBytes data, size_t offset) { return static_cast<uint32_t>(be(data, offset, 4)); }
inline uint64_t be64(tBytes data, size_t offset) { return be(data, offset, 8); }
inline uint16_t le16(tBytes data, size_t offset) { return static_cast<uint16_t>(le(data, offset, 2)); }
inline uint32_t le32(tBytes data, size_t offset) { return static_cast<uint32_t>(le(data, offset, 4)); }
inline uint64_t le64(tBytes data, size_t offset) { return le(data, offset, 8); }

// One byte, 0 past the end.
inline uint8_t byte_At(tBytes data, size_t offset) { return offset < data.size() ? data[offset] : 0; }

using bit_fields::bit;
using bit_fields::bits;
} // namespace drive_data

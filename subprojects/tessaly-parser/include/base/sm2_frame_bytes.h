// Bounded reads of the bytes of one raw SM2 frame or log page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_order.h"

namespace tessaly_parser
{
// A read-only view of raw drive bytes that never reads past its length: a
// field that does not lie wholly inside the view reads as 0 and a copy fills
// what lies outside with zeros. Decoders check the length they need first and
// use the view so that a wrong offset can only give zeros, never an over-read.
class frameBytes
{
  public:
    frameBytes() = default;
    frameBytes(const uint8_t* data, size_t length) : m_data(data), m_length(data ? length : 0) {}
    explicit frameBytes(std::span<const uint8_t> bytes) : frameBytes(bytes.data(), bytes.size()) {}

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_length; }
    bool empty() const { return m_length == 0; }
    // True when bytes [offset, offset + count) lie inside the view.
    bool has(size_t offset, size_t count) const { return offset <= m_length && count <= m_length - offset; }
    // The bytes from offset on (empty when offset is past the end).
    frameBytes from(size_t offset) const
    {
        return offset < m_length ? frameBytes(m_data + offset, m_length - offset) : frameBytes();
    }

    uint8_t u8(size_t offset) const { return has(offset, 1) ? m_data[offset] : 0; }
    uint16_t be16(size_t offset) const { return static_cast<uint16_t>(big(offset, 2)); }
    uint32_t be32(size_t offset) const { return static_cast<uint32_t>(big(offset, 4)); }
    uint64_t be64(size_t offset) const { return big(offset, 8); }
    uint16_t le16(size_t offset) const { return static_cast<uint16_t>(little(offset, 2)); }
    uint32_t le32(size_t offset) const { return static_cast<uint32_t>(little(offset, 4)); }
    uint64_t le64(size_t offset) const { return little(offset, 8); }

    // Copies count bytes from offset into dest; bytes outside the view are 0.
    void copy(size_t offset, void* dest, size_t count) const;

  private:
    std::span<const uint8_t> bytes() const { return {m_data, m_length}; }
    uint64_t big(size_t offset, size_t width) const { return get_Be(bytes(), offset, width); }
    uint64_t little(size_t offset, size_t width) const { return get_Le(bytes(), offset, width); }

    const uint8_t* m_data = nullptr;
    size_t m_length = 0;
};

// Reverses the bytes of a 16-, 32- or 64-bit value.
constexpr uint16_t swap_Bytes_16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
constexpr uint32_t swap_Bytes_32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00U) | ((v << 8) & 0xFF0000U) | (v << 24);
}
constexpr uint64_t swap_Bytes_64(uint64_t v)
{
    return (static_cast<uint64_t>(swap_Bytes_32(static_cast<uint32_t>(v))) << 32) |
           swap_Bytes_32(static_cast<uint32_t>(v >> 32));
}

// A run of multi-byte fields of one width inside a record held in host
// memory: the fields at first, first + width, ... up to the field that ends at
// byte last. A single field is {offset, offset + width - 1, width}.
// Conversion tables list the fields to turn from drive order into host order.
struct fieldRun
{
    uint16_t first;
    uint16_t last;
    uint8_t width; // 2, 4 or 8
};

// Reverses, in place, the bytes of every field of the runs that lies wholly
// inside the record of recordLength bytes.
void swap_Record_Fields(uint8_t* record, size_t recordLength, std::span<const fieldRun> runs);

// A conversion table with each run joined to the one listed after it when
// that one continues it (same width, starting at the next field): the same
// fields in fewer runs, for the tables converted once per frame.
template <size_t N> struct joinedRuns
{
    std::array<fieldRun, N> runs{};
    size_t count = 0;
    std::span<const fieldRun> view() const { return {runs.data(), count}; }
};

template <size_t N> constexpr joinedRuns<N> join_Runs(const fieldRun (&table)[N])
{
    joinedRuns<N> joined;
    for (const fieldRun& run : table)
    {
        if (joined.count > 0)
        {
            fieldRun& last = joined.runs[joined.count - 1];
            const bool wholeFields = (last.last + 1 - last.first) % last.width == 0;
            if (run.width == last.width && wholeFields && run.first == last.last + 1)
            {
                last.last = run.last;
                continue;
            }
        }
        joined.runs[joined.count++] = run;
    }
    return joined;
}
} // namespace tessaly_parser

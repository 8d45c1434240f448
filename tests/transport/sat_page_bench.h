// The two simulated drives of the page tests behind the translator, and
// helpers that write expected pages from their layouts.
#pragma once

#include "sat_test_bench.h"
#include "sim_drive_info_fixtures.h"
#include "sim_sat_fixtures.h"

#include <string>

namespace sat_test
{
class SatPageBench : public SatBench
{
protected:
    tDevice& open_Hdd() { return open(sim::sat_Hdd_512(), "/dev/sg" + std::to_string(host.drives().size())); }
    tDevice& open_Zoned() { return open(sim::sat_Zoned_4k(), "/dev/sg" + std::to_string(host.drives().size())); }
};

// size bytes of zero with text written at offset (blank-padded to width when given).
inline void put_Text(Bytes& bytes, size_t offset, const std::string& text, size_t width = 0)
{
    const size_t length = width != 0 ? width : text.size();
    if (bytes.size() < offset + length)
    {
        bytes.resize(offset + length, 0);
    }
    for (size_t index = 0; index < length; ++index)
    {
        bytes[offset + index] = static_cast<uint8_t>(index < text.size() ? text[index] : ' ');
    }
}

inline void put_Bytes(Bytes& bytes, size_t offset, std::initializer_list<uint8_t> values)
{
    if (bytes.size() < offset + values.size())
    {
        bytes.resize(offset + values.size(), 0);
    }
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
}

inline Bytes first(const Bytes& bytes, size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min(count, bytes.size())));
}
} // namespace sat_test

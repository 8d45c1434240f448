// The maker's own product values in place of the table's placeholders for
// the life of a scope: what a build with the maker's data would send.
#pragma once

#include "drive_family.h"

namespace sim
{
class MakerValuesScope
{
public:
    explicit MakerValuesScope(const tMakerProductValues& values) : previous(set_Maker_Product_Values(values)) {}
    ~MakerValuesScope() { (void)set_Maker_Product_Values(previous); }
    MakerValuesScope(const MakerValuesScope&) = delete;
    MakerValuesScope& operator=(const MakerValuesScope&) = delete;

private:
    tMakerProductValues previous;
};

// Values of a maker that supplied all of them; each differs from the table's placeholder.
inline constexpr tMakerProductValues SUPPLIED_MAKER_VALUES = {{0x5A3C, false}, {0x07, false}, {0x2E8F, false}};
} // namespace sim

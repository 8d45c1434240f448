// Frame ordering of the health log.
#include <algorithm>
#include <numeric>
#include <vector>

#include "health_log.h"

namespace tessaly_parser
{
namespace
{
// Bits 47..0 of a frame's time stamp: the summary time stamp for summary
// frames, the header's time stamp for the others. Each frame's own kind
// picks its key, so that a log mixing both kinds still sorts consistently.
uint64_t time_Stamp_Key(const CSMARTFrame& frame)
{
    const smartFrameRecord& r = frame.frame_Data();
    const uint16_t version = r.summaryFlag ? r.summary.summaryFrameVersion : r.baseFrame.header.frameVersion;
    return frame_Time_Stamp_Microseconds(is_Summary_Frame_Version(version) ? r.summary.summaryTimeStamp
                                                                          : r.baseFrame.header.timeStamp);
}
} // namespace

frameSortKeys frame_Sort_Keys(const CSMARTFrame& frame)
{
    return {time_Stamp_Key(frame), frame.get_Power_On_Hours(), frame.get_Frame_Sort_Word()};
}

bool frame_Order_Compare(int mode, const frameSortKeys& a, const frameSortKeys& b)
{
    switch (mode)
    {
    case SORT_BY_TIME_STAMP:
        return a.timeStamp < b.timeStamp;
    case SORT_BY_POWER_ON_HOURS:
        return a.powerOnHours < b.powerOnHours;
    case SORT_BY_POWER_ON_HOURS_NEWEST_FIRST:
        return a.powerOnHours > b.powerOnHours;
    default:
        return a.sortWord < b.sortWord;
    }
}

bool frame_Order_Compare(int mode, const CSMARTFrame& a, const CSMARTFrame& b)
{
    return frame_Order_Compare(mode, frame_Sort_Keys(a), frame_Sort_Keys(b));
}

void CHealthLog::sort_Frames(int mode)
{
    if (mode < SORT_BY_TIME_STAMP || mode > SORT_BY_POWER_ON_HOURS_NEWEST_FIRST || m_frames.empty())
    {
        return;
    }
    // Only the order is sorted, by the keys each frame's parse took, and not
    // at all when the frames are already in it. Stable, so that frames with
    // equal keys keep their present order and a run gives the same records
    // every time.
    std::vector<uint32_t> order = m_order;
    if (order.empty())
    {
        order.resize(m_frames.size());
        std::iota(order.begin(), order.end(), 0U);
    }
    const auto before = [this, mode](uint32_t a, uint32_t b) {
        return frame_Order_Compare(mode, m_frames[a].keys, m_frames[b].keys);
    };
    if (std::is_sorted(order.begin(), order.end(), before))
    {
        return;
    }
    std::stable_sort(order.begin(), order.end(), before);
    m_order = std::move(order);
}
} // namespace tessaly_parser

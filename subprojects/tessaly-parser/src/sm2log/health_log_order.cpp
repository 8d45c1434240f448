// Frame ordering of the health log.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "health_log.h"
#include "raw_readings.h"

namespace tessaly_parser
{
namespace
{
constexpr uint64_t STAMP_OF_ALL_ONES = 0xFFFFFFFFFFFFULL;
constexpr uint8_t POWER_ON_HOURS_ATTRIBUTE = 9;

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

// A frame's place in a power-on-hours order: by its stamp, or where its
// stamp is no time by its attribute 9 hours; none when it has neither.
struct hoursPlace
{
    bool known;
    double hours;
};
hoursPlace hours_Place(const frameSortKeys& k)
{
    if (k.powerOnHoursKnown)
    {
        return {true, k.powerOnHours};
    }
    return {k.attributeHoursKnown, k.attributeHours};
}

// Whether a goes before b in ascending (or, newestFirst, descending)
// power-on hours: frames without a place after all others, equal places by
// attribute 9 hours (frames without them after), then as they stand.
bool hours_Before(const frameSortKeys& a, const frameSortKeys& b, bool newestFirst)
{
    const hoursPlace pa = hours_Place(a);
    const hoursPlace pb = hours_Place(b);
    if (pa.known != pb.known)
    {
        return pa.known;
    }
    if (!pa.known)
    {
        return false;
    }
    if (pa.hours != pb.hours)
    {
        return newestFirst ? pa.hours > pb.hours : pa.hours < pb.hours;
    }
    if (a.attributeHoursKnown != b.attributeHoursKnown)
    {
        return a.attributeHoursKnown;
    }
    return a.attributeHoursKnown &&
           (newestFirst ? a.attributeHours > b.attributeHours : a.attributeHours < b.attributeHours);
}
} // namespace

bool attribute_Power_On_Hours(uint64_t raw, double* hours)
{
    uint64_t whole = 0;
    if (hours == nullptr || !smart_Raw_Reading(raw, 0, 4, &whole))
    {
        return false;
    }
    uint64_t milliseconds = 0;
    (void)smart_Raw_Reading(raw, 4, 3, &milliseconds);
    *hours = static_cast<double>(whole) + std::round(static_cast<double>(milliseconds) / 3600000.0 * 100.0) / 100.0;
    return true;
}

bool frame_Attribute_Power_On_Hours(const smartFrameRecord& record, double* hours)
{
    if (!record_Holds(record, FRAME_FIELD_SMART_ATTRIBUTES))
    {
        return false;
    }
    for (const smartAttributeRecord& a : record.attributes)
    {
        if (a.id == POWER_ON_HOURS_ATTRIBUTE)
        {
            return attribute_Power_On_Hours(a.raw, hours);
        }
    }
    return false;
}

frameSortKeys frame_Sort_Keys(const CSMARTFrame& frame)
{
    frameSortKeys keys;
    keys.timeStamp = time_Stamp_Key(frame);
    keys.timeStampKnown = keys.timeStamp != STAMP_OF_ALL_ONES;
    keys.powerOnHours = frame.get_Power_On_Hours();
    keys.powerOnHoursKnown =
        frame_Time_Stamp_Microseconds(frame.frame_Data().baseFrame.header.timeStamp) != STAMP_OF_ALL_ONES;
    keys.attributeHoursKnown = frame_Attribute_Power_On_Hours(frame.frame_Data(), &keys.attributeHours);
    keys.sortWord = frame.get_Frame_Sort_Word();
    return keys;
}

bool frame_Order_Compare(int mode, const frameSortKeys& a, const frameSortKeys& b)
{
    switch (mode)
    {
    case SORT_BY_TIME_STAMP:
        if (a.timeStampKnown != b.timeStampKnown)
        {
            return a.timeStampKnown;
        }
        return a.timeStampKnown && a.timeStamp < b.timeStamp;
    case SORT_BY_POWER_ON_HOURS:
        return hours_Before(a, b, false);
    case SORT_BY_POWER_ON_HOURS_NEWEST_FIRST:
        return hours_Before(a, b, true);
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

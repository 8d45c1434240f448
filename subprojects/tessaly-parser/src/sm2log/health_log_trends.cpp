// Trend statistics of the health log over its stored frames, and the
// accessors that pair a raw word with its scaled value.
#include <cmath>
#include <cstdlib>

#include "health_log.h"

namespace tessaly_parser
{
namespace
{
// Reduces the stored frames to averages, peaks and percentage changes, and reads single values out
// of one frame. The temperature average starts at frame 0, while the drop, peak and resistance
// trends take frame 1 as their starting point. get_Attribute_Current_Drop supplies the divisor for
// the change rate and for average_Per_Drop, which the write-fault and host-reset averages share.
// find_Last_Frame_With_All_MR_Heads picks the later end of the resistance comparison. Results
// leave through reference parameters, and several stay unwritten when the method returns false, so
// test the return value first.
constexpr uint16_t NO_RESISTANCE_READING = 0xDEAD;
constexpr size_t DROP_ATTRIBUTE_POSITION = 9;

// Zero and the marker both count as no reading; excluding zero also keeps it from becoming the
// divisor of a percentage.
bool has_Resistance(uint16_t word) { return word != 0 && word != NO_RESISTANCE_READING; }
} // namespace

// Returns false and leaves raw untouched when the frame has no record for the id.
bool CHealthLog::get_Attribute_Raw_At(uint32_t index, uint8_t attributeId, uint64_t& raw) const
{
    const smartAttributeRecord* a = find_Attribute_At(index, attributeId);
    if (a == nullptr)
    {
        return false;
    }
    raw = a->raw;
    return true;
}

uint16_t CHealthLog::get_Unlabelled_Word_At(uint32_t index) const { return record_At(index).image.words182[0]; }

std::pair<double, double> CHealthLog::get_RV_Max_Absolute_Mean_At(uint32_t index) const
{
    const CSMARTFrame& f = ordered(index);
    const uint8_t type = f.get_Frame_Interface_Type();
    // These two types carry no measurement: the first value becomes type minus one, so 0 gives -1
    // and 3 gives 2, and the second is 0.
    if (type == 0 || type == 3)
    {
        return {static_cast<double>(type) - 1.0, 0.0};
    }
    if (!is_SCSI_Family_Interface(type) && type != SM2_INTERFACE_SATA)
    {
        return {static_cast<double>(type), 0.0};
    }
    return {static_cast<double>(f.frame_Data().image.rvMaxAbsoluteMeanUnscaled), f.get_RV_Max_Absolute_Mean()};
}

std::pair<uint16_t, double> CHealthLog::get_Relative_Humidity_At(uint32_t index) const
{
    const uint16_t raw = ordered(index).get_Relative_Humidity();
    return {raw, raw * 0.1};
}

// Returns 1 in every case, so an average of 0 may also mean that no frame held a maximum.
int CHealthLog::get_Average_Max_Temperature(int& average, uint32_t count) const
{
    const uint32_t frames = std::min<uint32_t>(count, get_Frame_Count());
    if (frames == 0)
    {
        average = 0;
        return 1;
    }
    // Over the frames that hold a maximum temperature.
    int sum = 0;
    int summed = 0;
    for (uint32_t i = 0; i < frames; ++i)
    {
        if (!frame_Holds_At(i, FRAME_FIELD_MAXIMUM_TEMPERATURE))
        {
            continue;
        }
        int16_t tenths = 0;
        ordered(i).get_Frame_Field_19(&tenths);
        // Tenths are cut to whole degrees before summing and the division truncates again: 355 and
        // 369 add as 35 and 36, and 71 / 2 gives 35.
        sum += static_cast<int>(tenths / 10.0);
        ++summed;
    }
    // Signed: a log of sub-zero maxima averages below zero.
    average = summed != 0 ? sum / summed : 0;
    return 1;
}

// Nominal value at frame 1 less the one at index: 100 and then 97 gives a drop of 3. An index at
// or past the frame count is refused.
bool CHealthLog::get_Attribute_Current_Drop(uint32_t& drop, uint32_t index) const
{
    if (get_Frame_Count() < 2 || index >= get_Frame_Count())
    {
        return false;
    }
    const uint8_t first = ordered(1).get_SMART_Attribute_Record(DROP_ATTRIBUTE_POSITION).nominal;
    const uint8_t at = ordered(index).get_SMART_Attribute_Record(DROP_ATTRIBUTE_POSITION).nominal;
    drop = static_cast<uint32_t>(first) - at;
    return true;
}

bool CHealthLog::get_Attribute_Change_Rate(uint8_t attributeId, int& rate, uint32_t count) const
{
    uint32_t divisor = 0;
    if (get_Frame_Count() < 2 || !get_Attribute_Current_Drop(divisor, count))
    {
        return false;
    }
    // An unchanged nominal value would make the divisor zero.
    if (divisor == 0)
    {
        divisor = 1;
    }
    const smartAttributeRecord* first = m_interfaceType == SM2_INTERFACE_SATA ? find_Attribute_At(count, attributeId) : nullptr;
    const smartAttributeRecord* second = first;
    if (first == nullptr || first->nominal == 0 || second->nominal == 0)
    {
        rate = 0;
        return false;
    }
    rate = static_cast<int>(static_cast<float>(first->nominal - second->nominal) / static_cast<float>(divisor));
    return true;
}

bool CHealthLog::get_ACFF_Peak(int8_t smartFrameHeadRecord::*field, int& peak, uint32_t count) const
{
    const uint32_t frames = get_Frame_Count();
    if (frames < 3)
    {
        return true;
    }
    int running = 0;
    const size_t heads = std::min<size_t>(m_headCount, SMART_FRAME_MAX_HEADS);
    for (size_t h = 0; h < heads; ++h)
    {
        auto value = [&](uint32_t frame) { return static_cast<int>(record_At(frame).heads[h].*field); };
        // Half the difference between frames 1 and 2 is this head's margin. With values 10 and 4
        // it is 3, so once the peak stands at 10, a 12 is ignored (9 is below 10) and a 13
        // replaces it. The margin is worked out per head, but the running peak carries over from
        // head to head.
        const int base = std::abs(value(1) - value(2)) / 2;
        for (uint32_t j = 1; j < count && j < frames; ++j)
        {
            const int magnitude = std::abs(value(j));
            // A magnitude below the base never lowers the peak.
            if (magnitude - base >= running)
            {
                running = static_cast<uint8_t>(magnitude);
            }
        }
    }
    peak = running;
    return true;
}

bool CHealthLog::get_ACFF_Sine_1X_Peak(int& peak, uint32_t count) const
{
    return get_ACFF_Peak(&smartFrameHeadRecord::acffSine1X, peak, count);
}

bool CHealthLog::get_ACFF_Cosine_1X_Peak(int& peak, uint32_t count) const
{
    return get_ACFF_Peak(&smartFrameHeadRecord::acffCosine1X, peak, count);
}

// Searches downwards from bound, inclusive, or from the newest index the log has if bound lies
// beyond it, and stops at frame 2. Returns -1 when no frame qualifies.
int CHealthLog::find_Last_Frame_With_All_MR_Heads(uint32_t bound) const
{
    // Signed 64-bit, so an empty log gives a start of -1 instead of wrapping.
    const int64_t frames = get_Frame_Count();
    const int64_t start = bound < frames ? static_cast<int64_t>(bound) : frames - 1;
    if (start <= 1)
    {
        return -1;
    }
    const size_t heads = std::min<size_t>(m_headCount, SMART_FRAME_MAX_HEADS);
    // With no heads there is nothing to check, so the start frame is accepted as it is.
    if (heads == 0)
    {
        return static_cast<int>(start);
    }
    for (int64_t n = start; n >= 2; --n)
    {
        const smartFrameRecord& r = record_At(static_cast<uint32_t>(n));
        bool all = record_Holds(r, FRAME_FIELD_MR_HEAD_RESISTANCE);
        for (size_t h = 0; h < heads && all; ++h)
        {
            all = has_Resistance(frame_MR_Head_Resistance(r, h));
        }
        if (all)
        {
            return static_cast<int>(n);
        }
    }
    return -1;
}

bool CHealthLog::get_MR_Head_Resistance_Change_Percentage(float& percent, uint32_t bound) const
{
    // Frame 1 is the reference; a frame without MR head resistances (a 1380h
    // summary) gives way to the next frame that has them.
    const int64_t reference = get_Frame_Count() > 2 ? find_Frame_Holding(FRAME_FIELD_MR_HEAD_RESISTANCE, 1) : -1;
    const int found = reference >= 0 ? find_Last_Frame_With_All_MR_Heads(bound) : -1;
    // Covers both a failed search (-1) and a later frame that does not lie beyond the reference.
    if (found <= reference)
    {
        percent = 0.0F;
        return false;
    }
    bool allRead = true;
    float largest = 0.0F;
    const size_t heads = std::min<size_t>(m_headCount, SMART_FRAME_MAX_HEADS);
    for (size_t h = 0; h < heads; ++h)
    {
        const uint16_t a = frame_MR_Head_Resistance(record_At(static_cast<uint32_t>(reference)), h);
        const uint16_t reading = frame_MR_Head_Resistance(record_At(static_cast<uint32_t>(found)), h);
        const uint16_t b = reading == NO_RESISTANCE_READING ? 0 : reading;
        if (!has_Resistance(a))
        {
            allRead = false; // no reading in frame 1: no change to measure
            continue;
        }
        // The sign is dropped and the fraction cut: 400 to 350 is 12.5 percent and counts as 12.
        const float change = std::trunc(std::fabs(static_cast<float>(a - b) / static_cast<float>(a)) * 100.0F);
        largest = std::max(largest, change);
    }
    // The largest change among the heads that could be compared is delivered even when the return
    // value is false.
    percent = largest;
    return allRead;
}

// Count serves twice: as the index where the drop is measured, which must be below the frame
// count, and as the exclusive end of the sum. With count 4, a drop of 2 and frames 1 to 3 adding
// up to 10, the average is 5.
template <typename PerFrame>
bool CHealthLog::average_Per_Drop(uint32_t& average, uint32_t count, PerFrame perFrame) const
{
    uint32_t drop = 0;
    if (get_Frame_Count() < 2 || !get_Attribute_Current_Drop(drop, count))
    {
        return false;
    }
    const uint32_t end = std::min<uint32_t>(count, get_Frame_Count());
    uint32_t sum = 0;
    for (uint32_t i = 1; i < end; ++i)
    {
        sum += perFrame(i);
    }
    // Without a drop the plain sum is returned.
    average = drop != 0 ? sum / drop : sum;
    return true;
}

// The frame's count by the table of counters; a frame that holds none (a
// word of all ones, a layout that does not place it) adds nothing.
bool CHealthLog::get_Average_Write_Faults(uint32_t& average, uint32_t count) const
{
    return average_Per_Drop(average, count, [this](uint32_t i) {
        return static_cast<uint32_t>(counter_At(i, COUNTER_HEAD_WRITE_FAULTS).count);
    });
}

// Same walk and divisor as the write-fault average; only the counter read from the frames differs.
bool CHealthLog::get_Average_Host_Resets(uint32_t& average, uint32_t count) const
{
    return average_Per_Drop(average, count,
                            [this](uint32_t i) { return static_cast<uint32_t>(counter_At(i, COUNTER_COM_RESETS).count); });
}
} // namespace tessaly_parser

#include "sm2_older_log.h"

#include <algorithm>
#include <cmath>

#include "sm2_log.h"
#include "smart_head_record.h"

namespace tessaly_parser
{
namespace
{
constexpr uint16_t NO_MRR_READING = 0xDEAD;
constexpr uint16_t MRR_LOWEST_USABLE = 50;
constexpr uint16_t MRR_HIGHEST_USABLE = 1000;

// A head's MRR word in host order. The record of a regular frame keeps the
// word in the drive's byte order; the parse of a summary frame has already
// read its per-head area into host order.
uint16_t mrr_Reading(const CSMARTFrame& frame, size_t head)
{
    const uint16_t stored = frame.frame_Data().heads[head].mrHeadResistance;
    return frame.is_Summary_Frame() != 0 ? stored : swap_Bytes_16(stored);
}
} // namespace

COlderAtaSm2Log::COlderAtaSm2Log(int logVersion, uint16_t frameVersion, const uint8_t* log, uint64_t size)
    : m_frameVersion(frameVersion),
      m_log(std::make_unique<CAtaSm2Log>(logVersion, SM2_FRAME_OFFSET, logBufferView{log, size, size}))
{
}

// The older counters read a few of the frames: the others are not kept
// decoded (they would take more memory than the whole log).
opStatus COlderAtaSm2Log::parse_Log_Parts() { return m_log->parse_For_Analysis(frameRetention::decodeWhenRead); }

uint32_t COlderAtaSm2Log::get_Frame_Count() const { return m_log->get_Frame_Count(); }

std::string COlderAtaSm2Log::get_Serial_Number() const
{
    std::string serial;
    m_log->get_Serial_Number(serial);
    return serial;
}

bool COlderAtaSm2Log::frame_Attribute(uint32_t frame, uint8_t id, uint32_t& value) const
{
    const CHealthLog* log = get_Health_Log();
    if (log == nullptr || frame >= log->get_Frame_Count())
    {
        return false;
    }
    for (size_t position = 0; position < SMART_ATTRIBUTE_COUNT; ++position)
    {
        const smartAttributeRecord record = log->get_SMART_Attribute_Record_At(frame, position);
        if (record.id == id && id != 0)
        {
            value = static_cast<uint32_t>(record.raw & UINT32_MAX);
            return true;
        }
    }
    return false;
}

int64_t COlderAtaSm2Log::hours_Over(uint32_t n) const
{
    uint32_t first = 0;
    frame_Attribute(1, OLDER_SM2_POWER_ON_HOURS, first);
    int64_t hours = first;
    if (n < get_Frame_Count())
    {
        uint32_t other = 0;
        frame_Attribute(n, OLDER_SM2_POWER_ON_HOURS, other);
        hours -= other;
    }
    return hours > 0 ? hours : 1;
}

bool COlderAtaSm2Log::get_Attribute_Counts(uint8_t id, int32_t& rate, uint32_t n, int32_t& latest) const
{
    const uint32_t frames = get_Frame_Count();
    uint32_t poh = 0;
    if (frames < 2 || !frame_Attribute(1, OLDER_SM2_POWER_ON_HOURS, poh))
    {
        return false;
    }
    const uint32_t d = std::min(n, frames - 1);
    uint32_t newest = 0;
    uint32_t older = 0;
    if (!frame_Attribute(1, id, newest) || !frame_Attribute(d, id, older))
    {
        return false;
    }
    if (frames == 2)
    {
        rate = static_cast<int32_t>(newest);
        latest = static_cast<int32_t>(newest);
        return true;
    }
    rate = older < newest ? static_cast<int32_t>((newest - older) / static_cast<uint64_t>(hours_Over(n))) : 0;
    uint32_t second = 0;
    latest = static_cast<int32_t>(frame_Attribute(2, id, second) ? newest - second : newest);
    return true;
}

bool COlderAtaSm2Log::get_IOEDC_Counts(int32_t& rate, uint32_t n, int32_t& latest) const
{
    return get_Attribute_Counts(OLDER_SM2_IOEDC, rate, n, latest);
}

bool COlderAtaSm2Log::get_Retired_Sector_Counts(int32_t& rate, uint32_t n, int32_t& latest) const
{
    return get_Attribute_Counts(OLDER_SM2_RETIRED_SECTORS, rate, n, latest);
}

bool COlderAtaSm2Log::get_Pending_Spare_Counts(int32_t& rate, uint32_t n, int32_t& latest) const
{
    return get_Attribute_Counts(OLDER_SM2_PENDING_SPARE, rate, n, latest);
}

bool COlderAtaSm2Log::get_Shock_Counts(int32_t& rate, uint32_t n, int32_t& latest) const
{
    return get_Attribute_Counts(OLDER_SM2_SHOCK, rate, n, latest);
}

bool COlderAtaSm2Log::get_CRC_Error_Counts(int32_t& rate, uint32_t n, int32_t& latest) const
{
    return get_Attribute_Counts(OLDER_SM2_CRC_ERRORS, rate, n, latest);
}

bool COlderAtaSm2Log::get_Average_Max_Temperature(int32_t& average, uint32_t n) const
{
    const uint32_t frames = get_Frame_Count();
    if (frames < 2)
    {
        return false;
    }
    const uint32_t last = std::min(n, frames - 1);
    int64_t sum = 0;
    for (uint32_t frame = 1; frame <= last; ++frame)
    {
        int16_t tenths = 0;
        get_Health_Log()->get_Frame_Field_19_At(tenths, frame);
        sum += tenths / 10;
    }
    average = last == 0 ? 0 : static_cast<int32_t>(sum / last);
    return true;
}

bool COlderAtaSm2Log::get_MRR_Change_Percentage(double& percentage, uint32_t n) const
{
    const uint32_t frames = get_Frame_Count();
    if (frames <= 2)
    {
        return false;
    }
    const CHealthLog& log = *get_Health_Log();
    const size_t heads = std::min<size_t>(log.get_Log_Head_Count(), SMART_FRAME_MAX_HEADS);
    const auto mrr = [&log](uint32_t frame, size_t head) { return mrr_Reading(log.frame_At(frame), head); };
    const auto usable = [&](uint32_t frame) {
        for (size_t h = 0; h < heads; ++h)
        {
            if (mrr(frame, h) < MRR_LOWEST_USABLE || mrr(frame, h) > MRR_HIGHEST_USABLE)
            {
                return false;
            }
        }
        return true;
    };
    uint32_t reference = std::min(n, frames - 1);
    while (reference >= 2 && !usable(reference))
    {
        --reference;
    }
    if (reference < 2)
    {
        return false;
    }
    double largest = 0.0;
    for (size_t h = 0; h < heads; ++h)
    {
        const uint16_t newest = mrr(1, h);
        if (newest == 0 || newest == NO_MRR_READING)
        {
            return false;
        }
        const double base = mrr(reference, h);
        largest = std::max(largest, std::fabs(static_cast<double>(newest) - base) / base * 100.0);
    }
    percentage = largest;
    return true;
}

uint32_t COlderAtaSm2Log::write_Faults_Of(uint32_t frame) const
{
    const CHealthLog& log = *get_Health_Log();
    const uint32_t heads = log.get_Head_Count_At(frame);
    uint32_t sum = 0;
    for (uint32_t h = 0; h < heads && h < SMART_FRAME_MAX_HEADS; ++h)
    {
        sum += log.get_Head_Write_Faults_At(frame, h);
    }
    return sum;
}

template <typename PerFrame>
bool COlderAtaSm2Log::average_Over(int32_t& average, uint32_t n, int32_t& latest, PerFrame value) const
{
    const uint32_t frames = get_Frame_Count();
    uint32_t poh = 0;
    if (frames < 2 || !frame_Attribute(1, OLDER_SM2_POWER_ON_HOURS, poh))
    {
        return false;
    }
    const uint32_t last = std::min(n, frames - 1);
    uint64_t sum = 0;
    for (uint32_t frame = 1; frame <= last; ++frame)
    {
        sum += value(frame);
    }
    average = static_cast<int32_t>(sum / static_cast<uint64_t>(hours_Over(n)));
    latest = static_cast<int32_t>(value(1));
    return true;
}

bool COlderAtaSm2Log::get_Write_Fault_Counts(int32_t& average, uint32_t n, int32_t& latest) const
{
    return average_Over(average, n, latest, [this](uint32_t frame) { return write_Faults_Of(frame); });
}

bool COlderAtaSm2Log::get_Host_Reset_Counts(int32_t& average, uint32_t n, int32_t& latest) const
{
    return average_Over(average, n, latest,
                        [this](uint32_t frame) { return uint32_t{get_Health_Log()->get_COM_Resets_At(frame)}; });
}
} // namespace tessaly_parser

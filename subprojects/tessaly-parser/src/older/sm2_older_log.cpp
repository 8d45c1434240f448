#include "sm2_older_log.h"

#include <algorithm>
#include <cmath>

#include "sm2_log.h"
#include "smart_head_record.h"
#include "raw_readings.h"

namespace tessaly_parser
{
namespace
{
constexpr uint16_t NO_MRR_READING = 0xDEAD;
constexpr uint16_t MRR_LOWEST_USABLE = 50;
constexpr uint16_t MRR_HIGHEST_USABLE = 1000;
constexpr int16_t TENTHS_PER_DEGREE = 10;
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

COlderAtaSm2Log::countAnswer COlderAtaSm2Log::frame_Count(uint32_t frame, uint8_t id, uint32_t& value) const
{
    const CHealthLog* log = get_Health_Log();
    if (log == nullptr || frame >= log->get_Frame_Count() ||
        !log->frame_Holds_At(frame, FRAME_FIELD_SMART_ATTRIBUTES))
    {
        return countAnswer::absent;
    }
    for (size_t position = 0; position < SMART_ATTRIBUTE_COUNT; ++position)
    {
        const smartAttributeRecord record = log->get_SMART_Attribute_Record_At(frame, position);
        if (record.id == id && id != 0)
        {
            // The count in raw bytes 0-3 (the raw value's low 32 bits); all
            // ones is none.
            return smart_Raw_Count(record.raw, &value) ? countAnswer::read : countAnswer::noReading;
        }
    }
    return countAnswer::absent;
}

bool COlderAtaSm2Log::frame_Attribute(uint32_t frame, uint8_t id, uint32_t& value) const
{
    return frame_Count(frame, id, value) == countAnswer::read;
}

int64_t COlderAtaSm2Log::newest_Holding(smartFrameField field, uint32_t from) const
{
    const CHealthLog* log = get_Health_Log();
    return log == nullptr ? -1 : log->find_Frame_Holding(field, from);
}

std::optional<COlderAtaSm2Log::windowFrames> COlderAtaSm2Log::window_Of(smartFrameField field, uint32_t n) const
{
    const uint32_t frames = get_Frame_Count();
    const int64_t newest = frames < 2 ? -1 : newest_Holding(field, 1);
    if (newest < 0)
    {
        return std::nullopt;
    }
    const auto first = static_cast<uint32_t>(newest);
    windowFrames window{first, first, newest_Holding(field, first + 1)};
    const CHealthLog& log = *get_Health_Log();
    for (uint32_t far = std::min(n, frames - 1); far > window.newest; --far)
    {
        if (log.frame_Holds_At(far, field))
        {
            window.far = far;
            break;
        }
    }
    return window;
}

std::optional<int64_t> COlderAtaSm2Log::hours_Over(const windowFrames& window, uint32_t n, uint32_t newestHours) const
{
    int64_t hours = newestHours;
    if (n < get_Frame_Count())
    {
        // Hours of all ones in frame n leave the span unknown, never the
        // whole of frame 1's hours.
        uint32_t other = 0;
        if (frame_Count(window.far, OLDER_SM2_POWER_ON_HOURS, other) == countAnswer::noReading)
        {
            return std::nullopt;
        }
        hours -= other;
    }
    return hours > 0 ? hours : 1;
}

bool COlderAtaSm2Log::get_Attribute_Counts(uint8_t id, int32_t& rate, uint32_t n, int32_t& latest) const
{
    const std::optional<windowFrames> window = window_Of(FRAME_FIELD_SMART_ATTRIBUTES, n);
    uint32_t poh = 0;
    if (!window || !frame_Attribute(window->newest, OLDER_SM2_POWER_ON_HOURS, poh))
    {
        return false;
    }
    uint32_t newest = 0;
    uint32_t older = 0;
    // The counts are given as signed 32-bit numbers: one past them is none.
    if (!frame_Attribute(window->newest, id, newest) || !frame_Attribute(window->far, id, older) ||
        !smart_Value_Fits(newest, 31) || !smart_Value_Fits(older, 31))
    {
        return false;
    }
    if (get_Frame_Count() == 2)
    {
        rate = static_cast<int32_t>(newest);
        latest = static_cast<int32_t>(newest);
        return true;
    }
    const std::optional<int64_t> hours = hours_Over(*window, n, poh);
    // Frame 2 without the attribute leaves the latest change at frame 1's
    // count; a count of all ones there leaves it unknown.
    uint32_t second = 0;
    const countAnswer secondAnswer =
        window->second >= 0 ? frame_Count(static_cast<uint32_t>(window->second), id, second) : countAnswer::absent;
    if (!hours || secondAnswer == countAnswer::noReading)
    {
        return false;
    }
    rate = older < newest ? static_cast<int32_t>((newest - older) / static_cast<uint64_t>(*hours)) : 0;
    latest = static_cast<int32_t>(secondAnswer == countAnswer::read ? newest - second : newest);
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
    const CHealthLog& log = *get_Health_Log();
    const uint32_t last = std::min(n, frames - 1);
    int64_t sum = 0;
    uint32_t held = 0;
    for (uint32_t frame = 1; frame <= last; ++frame)
    {
        if (!log.frame_Holds_At(frame, FRAME_FIELD_MAXIMUM_TEMPERATURE))
        {
            continue;
        }
        int16_t tenths = 0;
        log.get_Frame_Field_19_At(tenths, frame);
        sum += tenths / TENTHS_PER_DEGREE;
        ++held;
    }
    if (last == 0)
    {
        average = 0;
        return true;
    }
    if (held == 0)
    {
        return false;
    }
    average = static_cast<int32_t>(sum / held);
    return true;
}

bool COlderAtaSm2Log::get_Latest_Max_Temperature(int32_t& latest) const
{
    const int64_t frame = get_Frame_Count() < 2 ? -1 : newest_Holding(FRAME_FIELD_MAXIMUM_TEMPERATURE, 1);
    if (frame < 0)
    {
        return false;
    }
    int16_t tenths = 0;
    get_Health_Log()->get_Frame_Field_19_At(tenths, static_cast<uint32_t>(frame));
    latest = tenths / TENTHS_PER_DEGREE;
    return true;
}

bool COlderAtaSm2Log::get_MRR_Change_Percentage(double& percentage, uint32_t n) const
{
    const uint32_t frames = get_Frame_Count();
    if (frames <= 2)
    {
        return false;
    }
    const int64_t newestHolding = newest_Holding(FRAME_FIELD_MR_HEAD_RESISTANCE, 1);
    if (newestHolding < 0)
    {
        return false;
    }
    const auto newest = static_cast<uint32_t>(newestHolding);
    const CHealthLog& log = *get_Health_Log();
    const size_t heads = std::min<size_t>(log.get_Log_Head_Count(), SMART_FRAME_MAX_HEADS);
    const auto mrr = [&log](uint32_t frame, size_t head) {
        return frame_MR_Head_Resistance(log.frame_At(frame).frame_Data(), head);
    };
    const auto usable = [&](uint32_t frame) {
        if (!log.frame_Holds_At(frame, FRAME_FIELD_MR_HEAD_RESISTANCE))
        {
            return false;
        }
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
    while (reference > newest && !usable(reference))
    {
        --reference;
    }
    if (reference <= newest)
    {
        return false;
    }
    double largest = 0.0;
    for (size_t h = 0; h < heads; ++h)
    {
        const uint16_t latest = mrr(newest, h);
        if (latest == 0 || latest == NO_MRR_READING)
        {
            return false;
        }
        const double base = mrr(reference, h);
        largest = std::max(largest, std::fabs(static_cast<double>(latest) - base) / base * 100.0);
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
bool COlderAtaSm2Log::average_Over(smartFrameField field, int32_t& average, uint32_t n, int32_t& latest,
                                   PerFrame value) const
{
    const std::optional<windowFrames> window = window_Of(FRAME_FIELD_SMART_ATTRIBUTES, n);
    const int64_t newest = newest_Holding(field, 1);
    uint32_t poh = 0;
    if (!window || !frame_Attribute(window->newest, OLDER_SM2_POWER_ON_HOURS, poh) || newest < 0)
    {
        return false;
    }
    const CHealthLog& log = *get_Health_Log();
    const uint32_t last = std::min(n, get_Frame_Count() - 1);
    uint64_t sum = 0;
    uint32_t held = 0;
    for (uint32_t frame = 1; frame <= last; ++frame)
    {
        if (log.frame_Holds_At(frame, field))
        {
            sum += value(frame);
            ++held;
        }
    }
    // A frame that does not hold the value counts as the mean of those that
    // do; a sum of frames none of which holds it is no reading.
    if (held == 0)
    {
        return false;
    }
    if (held < last)
    {
        sum = sum * last / held;
    }
    const std::optional<int64_t> hours = hours_Over(*window, n, poh);
    if (!hours)
    {
        return false;
    }
    average = static_cast<int32_t>(sum / static_cast<uint64_t>(*hours));
    latest = static_cast<int32_t>(value(static_cast<uint32_t>(newest)));
    return true;
}

bool COlderAtaSm2Log::get_Write_Fault_Counts(int32_t& average, uint32_t n, int32_t& latest) const
{
    return average_Over(FRAME_FIELD_HEAD_WRITE_FAULTS, average, n, latest,
                        [this](uint32_t frame) { return write_Faults_Of(frame); });
}

bool COlderAtaSm2Log::get_Host_Reset_Counts(int32_t& average, uint32_t n, int32_t& latest) const
{
    return average_Over(FRAME_FIELD_COM_RESETS, average, n, latest,
                        [this](uint32_t frame) { return uint32_t{get_Health_Log()->get_COM_Resets_At(frame)}; });
}
} // namespace tessaly_parser

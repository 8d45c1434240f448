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

int32_t older_Signed_32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

COlderAtaSm2Log::hoursAnswer COlderAtaSm2Log::frame_Hours(uint32_t frame, uint32_t& hours) const
{
    const CHealthLog* log = get_Health_Log();
    if (log == nullptr || frame >= log->get_Frame_Count() ||
        !log->frame_Holds_At(frame, FRAME_FIELD_SMART_ATTRIBUTES))
    {
        return hoursAnswer::absent;
    }
    for (size_t position = 0; position < SMART_ATTRIBUTE_COUNT; ++position)
    {
        const smartAttributeRecord record = log->get_SMART_Attribute_Record_At(frame, position);
        if (record.id == OLDER_SM2_POWER_ON_HOURS)
        {
            // Whole hours in raw bytes 0-3; all ones is none.
            return smart_Raw_Count(record.raw, &hours) ? hoursAnswer::read : hoursAnswer::noReading;
        }
    }
    return hoursAnswer::absent;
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
    // Frame n gives way to the nearest older frame that holds the field, as
    // its count is carried from an older frame: the hours are then those of
    // the frames the count was read between.
    const auto first = static_cast<uint32_t>(newest);
    const int64_t far = newest_Holding(field, std::max(first, std::min(n, frames - 1)));
    return windowFrames{first, far < 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(far))};
}

std::optional<int64_t> COlderAtaSm2Log::hours_Over(uint32_t n) const
{
    const std::optional<windowFrames> window = window_Of(FRAME_FIELD_SMART_ATTRIBUTES, n);
    uint32_t newest = 0;
    if (!window || frame_Hours(window->newest, newest) != hoursAnswer::read)
    {
        return std::nullopt;
    }
    int64_t hours = newest;
    if (n < get_Frame_Count())
    {
        // Hours of all ones in frame n (or no frame from n on to read them
        // from) leave the span unknown, never the whole of frame 1's hours.
        uint32_t other = 0;
        if (!window->far || frame_Hours(*window->far, other) == hoursAnswer::noReading)
        {
            return std::nullopt;
        }
        hours -= other;
    }
    return hours > 0 ? hours : 1;
}

bool COlderAtaSm2Log::get_Running_Total_Counts(frameCounter counter, int32_t& rate, uint32_t n,
                                               int32_t& latest) const
{
    const uint32_t frames = get_Frame_Count();
    const CHealthLog* log = get_Health_Log();
    if (frames < 2 || log == nullptr || counter >= FRAME_COUNTER_COUNT ||
        frame_Counter_Row(counter).kind != counterKind::runningTotal)
    {
        return false;
    }
    const std::optional<int64_t> hours = hours_Over(n);
    // Frame d, carried from the nearest older frame that holds a count;
    // frames 1 and 2 then carry one too (they are no older than frame d).
    const uint32_t far = std::clamp<uint32_t>(n, 1, frames - 1);
    const counterReading atFar = log->counter_From(far, counter);
    if (!hours || !atFar.held)
    {
        return false;
    }
    const counterReading newest = log->counter_From(1, counter);
    const auto count = static_cast<int64_t>(newest.count);
    if (frames == 2)
    {
        rate = older_Signed_32(count);
        latest = rate;
        return true;
    }
    const counterReading second = log->counter_From(2, counter);
    rate = older_Signed_32(atFar.count < newest.count ? (count - static_cast<int64_t>(atFar.count)) / *hours : 0);
    latest = older_Signed_32(count - static_cast<int64_t>(second.count));
    return true;
}

bool COlderAtaSm2Log::get_IOEDC_Counts(int32_t& rate, uint32_t n, int32_t& latest) const
{
    return get_Running_Total_Counts(COUNTER_IOEDC, rate, n, latest);
}

bool COlderAtaSm2Log::get_Retired_Sector_Counts(int32_t& rate, uint32_t n, int32_t& latest) const
{
    return get_Running_Total_Counts(COUNTER_RETIRED_SECTORS, rate, n, latest);
}

bool COlderAtaSm2Log::get_Pending_Spare_Counts(int32_t& rate, uint32_t n, int32_t& latest) const
{
    return get_Running_Total_Counts(COUNTER_PENDING_SECTORS, rate, n, latest);
}

bool COlderAtaSm2Log::get_Shock_Counts(int32_t& rate, uint32_t n, int32_t& latest) const
{
    return get_Running_Total_Counts(COUNTER_SHOCKS, rate, n, latest);
}

bool COlderAtaSm2Log::get_CRC_Error_Counts(int32_t& rate, uint32_t n, int32_t& latest) const
{
    return get_Running_Total_Counts(COUNTER_CRC_ERRORS, rate, n, latest);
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

bool COlderAtaSm2Log::sum_Over(frameCounter counter, int32_t& average, uint32_t n, int32_t& latest) const
{
    const uint32_t frames = get_Frame_Count();
    const CHealthLog* log = get_Health_Log();
    if (frames < 2 || log == nullptr || counter >= FRAME_COUNTER_COUNT)
    {
        return false;
    }
    const std::optional<int64_t> hours = hours_Over(n);
    const uint32_t last = std::min(n, frames - 1);
    uint64_t sum = 0;
    bool held = false;
    for (uint32_t frame = 1; frame <= last; ++frame)
    {
        // A frame without the count adds nothing.
        const counterReading reading = log->counter_At(frame, counter);
        sum += reading.count;
        held = held || reading.held;
    }
    if (!hours || !held)
    {
        return false;
    }
    average = older_Signed_32(static_cast<int64_t>(sum / static_cast<uint64_t>(*hours)));
    latest = older_Signed_32(static_cast<int64_t>(log->counter_At(1, counter).count));
    return true;
}

bool COlderAtaSm2Log::get_Write_Fault_Counts(int32_t& average, uint32_t n, int32_t& latest) const
{
    return sum_Over(COUNTER_HEAD_WRITE_FAULTS, average, n, latest);
}

bool COlderAtaSm2Log::get_Host_Reset_Counts(int32_t& average, uint32_t n, int32_t& latest) const
{
    return sum_Over(COUNTER_COM_RESETS, average, n, latest);
}
} // namespace tessaly_parser

#include "sm2_older_log.h"

#include <algorithm>
#include <cmath>

#include "raw_readings.h"
#include "sm2_log.h"
#include "smart_head_record.h"
#include "window_hours.h"

namespace tessaly_parser
{
namespace
{
constexpr uint16_t NO_MRR_READING = 0xDEAD;
constexpr uint16_t MRR_LOWEST_USABLE = 50;
constexpr uint16_t MRR_HIGHEST_USABLE = 1000;
constexpr int16_t TENTHS_PER_DEGREE = 10;

// Hours of 0 (or less) count as one.
double counted_Hours(double hours) { return hours > 0.0 ? hours : 1.0; }

// Hours scaled to the share a change was read across are a ratio of whole
// hours (window x read / reach), kept to the last bit of a double: a
// quotient over them that falls short of a whole number by that rounding
// alone is the whole number. A true quotient that is not whole lies at
// least 1 / (window x read) below the next whole number, more than this
// allowance while the change times the reach hours stays below 2^48.
constexpr double RATIO_ROUNDING = 0x1p-48;

// The whole count per hour of a change over the hours, truncated.
int32_t per_Hour(uint64_t change, double hours)
{
    const double quotient = static_cast<double>(change) / counted_Hours(hours);
    const double whole = quotient + quotient * RATIO_ROUNDING;
    return whole >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(whole);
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

int32_t older_Signed_32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int64_t COlderAtaSm2Log::newest_Holding(smartFrameField field, uint32_t from) const
{
    const CHealthLog* log = get_Health_Log();
    return log == nullptr ? -1 : log->find_Frame_Holding(field, from);
}

std::optional<int64_t> COlderAtaSm2Log::hours_At(uint32_t frame) const
{
    const CHealthLog* log = get_Health_Log();
    if (log == nullptr)
    {
        return std::nullopt;
    }
    int64_t timed = newest_Holding(FRAME_FIELD_SMART_ATTRIBUTES, frame);
    // Past the last frame that places a time, the log ends at that frame.
    for (uint32_t k = std::min(frame, log->get_Frame_Count()); timed < 0 && k > 1; --k)
    {
        if (log->frame_Holds_At(k - 1, FRAME_FIELD_SMART_ATTRIBUTES))
        {
            timed = k - 1;
        }
    }
    if (timed < 0)
    {
        return std::nullopt;
    }
    for (size_t position = 0; position < SMART_ATTRIBUTE_COUNT; ++position)
    {
        const smartAttributeRecord record = log->get_SMART_Attribute_Record_At(static_cast<uint32_t>(timed), position);
        if (record.id == OLDER_SM2_POWER_ON_HOURS)
        {
            // Whole hours in raw bytes 0-3; all ones is none.
            uint32_t hours = 0;
            return smart_Raw_Count(record.raw, &hours) ? std::optional<int64_t>(hours) : std::nullopt;
        }
    }
    return std::nullopt;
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
    if (frames == 2)
    {
        // Frame 1 is the oldest frame: its count is the rate and the change.
        const counterReading only = log->counter_At(1, counter);
        if (!only.held || !hours_At(1))
        {
            return false;
        }
        rate = older_Signed_32(static_cast<int64_t>(only.count));
        latest = rate;
        return true;
    }
    // The newest (a) and the oldest (b) frame of the window that hold the count.
    const uint32_t last = std::min(n, frames - 1);
    uint32_t a = 1;
    while (a <= last && !log->counter_At(a, counter).held)
    {
        ++a;
    }
    uint32_t b = last;
    while (b > a && !log->counter_At(b, counter).held)
    {
        --b;
    }
    if (a >= b)
    {
        return false;
    }
    const std::optional<int64_t> hoursA = hours_At(a);
    const std::optional<int64_t> hoursB = hours_At(b);
    if (!hoursA || !hoursB)
    {
        return false;
    }
    double hours = static_cast<double>(*hoursA - *hoursB);
    if (n >= frames)
    {
        // A window that reaches the oldest frame is over frame 1's hours, in
        // the share of frames 1..last the change was read across.
        const std::optional<int64_t> newest = hours_At(1);
        const std::optional<int64_t> oldest = hours_At(last);
        if (!newest || !oldest)
        {
            return false;
        }
        hours = window_Read_Hours(counted_Hours(static_cast<double>(*newest)), static_cast<double>(*newest - *oldest),
                                  static_cast<double>((*newest - *hoursA) + (*hoursB - *oldest)));
    }
    const uint64_t countA = log->counter_At(a, counter).count;
    const uint64_t countB = log->counter_At(b, counter).count;
    rate = per_Hour(countB < countA ? countA - countB : 0, hours);
    // Frame 1's count and frame 2's, each carried from the nearest older
    // frame that holds one (frame b at the latest).
    const uint64_t first = log->counter_From(1, counter).count;
    const uint64_t second = log->counter_From(2, counter).count;
    latest = older_Signed_32(static_cast<int64_t>(second < first ? first - second : 0));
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
    const uint32_t last = std::min(n, frames - 1);
    uint64_t sum = 0;
    bool held = false;
    int64_t unread = 0;
    for (uint32_t frame = 1; frame <= last; ++frame)
    {
        const counterReading reading = log->counter_At(frame, counter);
        if (reading.held)
        {
            sum += reading.count;
            held = true;
            continue;
        }
        // A frame without the count adds nothing, and its hours to the next
        // older frame are unread (the log's oldest frame has none).
        if (frame + 1 < frames)
        {
            const std::optional<int64_t> from = hours_At(frame);
            const std::optional<int64_t> to = hours_At(frame + 1);
            if (!from || !to)
            {
                return false;
            }
            unread += *from - *to;
        }
    }
    // The window's own hours, and its reach: to the frame after the window.
    const std::optional<int64_t> newest = hours_At(1);
    const std::optional<int64_t> windowEnd = n < frames ? hours_At(n) : std::optional<int64_t>(0);
    const std::optional<int64_t> reachEnd = hours_At(last + 1 < frames ? last + 1 : last);
    if (!held || !newest || !windowEnd || !reachEnd)
    {
        return false;
    }
    const double hours = window_Read_Hours(counted_Hours(static_cast<double>(*newest - *windowEnd)),
                                           static_cast<double>(*newest - *reachEnd), static_cast<double>(unread));
    average = per_Hour(sum, hours);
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

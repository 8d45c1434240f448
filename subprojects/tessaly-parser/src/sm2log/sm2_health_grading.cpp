// The grading of CSM2HealthAnalysis: per-metric levels 0-3 from the records
// and from the drive's SMART attributes, and the simulated-error mode.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "frame_counters.h"
#include "sm2_frame_header.h"
#include "sm2_health_analysis.h"
#include "smart_attribute_data.h"
#include "window_hours.h"

namespace tessaly_parser
{
namespace
{
constexpr uint32_t SENTINEL_16 = 0xFFFFU;
constexpr uint32_t SENTINEL_32 = 0xFFFFFFFFU;
constexpr double DAY_WINDOW_HOURS = 24.0;
constexpr double DAY_WINDOW_GAP = 25.0;
constexpr double LONG_WINDOW_HOURS = 25.0;

constexpr double MINIMUM_SPAN = 0.001;

double adjusted_Span(double span) { return span < MINIMUM_SPAN ? span + 1.0 : span; }

// Adds to a sum that stops at its sentinel: false (nothing added) when the
// sum already stands at the sentinel or the addition would pass it.
bool add_Bounded(uint32_t& sum, uint32_t value, uint32_t sentinel)
{
    if (sum == sentinel || value > sentinel - sum)
    {
        return false;
    }
    sum += value;
    return true;
}

constexpr size_t NO_RECORD = static_cast<size_t>(-1);

// The first record at or after `from` (newest first: the record itself or
// the nearest older one) that holds the value; NO_RECORD when none does.
size_t held_From(const std::vector<frameHealthRecord>& records, healthRecordValue value, size_t from)
{
    for (size_t i = from; i < records.size(); ++i)
    {
        if (records[i].holds(value))
        {
            return i;
        }
    }
    return NO_RECORD;
}

// A value the simulated-error mode writes into a record: held, and for a
// delta taken against the next older frame.
void hold(frameHealthRecord& r, healthRecordValue value)
{
    r.set_Held(value, true);
    r.deltaStepsOver[value] = 0;
}

// A rate over a window, truncated toward zero and kept to 32 bits. Hours
// that run backwards (frames whose stamps and attribute 9 disagree) give no
// rate.
uint32_t rate(uint32_t sum, double hours)
{
    const double r = static_cast<double>(sum) / hours;
    if (!(r > 0.0))
    {
        return 0;
    }
    return r >= static_cast<double>(SENTINEL_32) ? SENTINEL_32 : static_cast<uint32_t>(r);
}

// An integer value written into a record by the simulated-error mode,
// truncated toward zero and held within its field.
template <typename T> T sim_Value(double value)
{
    const double top = static_cast<double>(std::numeric_limits<T>::max());
    return value >= top ? std::numeric_limits<T>::max() : value <= 0.0 ? T{0} : static_cast<T>(value);
}

// The conditions of one rule, level 3 down to level 1; the simulated form of
// level 1 is used only in the simulated-error mode.
struct ruleConditions
{
    bool critical = false;
    bool warning = false;
    bool caution = false;
    bool simulatedCaution = false;
};

struct windowStatistics
{
    // A rate whose count no frame within its window's reach gave (no change
    // read) is no rate: its rule grades nothing.
    bool resetRead = false;
    uint32_t resetRate = 0;
    bool shockRead = false;
    uint32_t shockRate = 0;
    bool crcRead = false;
    uint32_t crcRate = 0;
    bool writeFaultRead = false;
    uint32_t writeFaultRate = 0;
    float avgMaxTemperature = 0.0F;
    float avgMinTemperature = 0.0F;
    uint32_t gListGrowth = 0;
    double workloadTBPerYear = 0.0;
    bool volts12Out = false;
    bool volts5Out = false;
    bool ioedcRead = false;
    uint32_t ioedcRate = 0;
    bool retiredRead = false;
    uint32_t retiredRate = 0;
    bool pendingRead = false;
    uint32_t pendingRate = 0;
    uint32_t timeoutSum = 0;
};

// How the records' counts are read over a window of records 0 .. end.
//
// The window's reach is its records and, for a sum of deltas, the timed
// frame next older than its end (the frame the end record's delta is taken
// against when every frame holds the count). A running total's delta enters
// the window's sum only when the frame it is taken against lies within the
// reach, so no count from beyond it enters; a count a frame keeps for itself
// enters where the record holds it.
//
// The window's hours for a count are its own hours in the share of its reach
// that the entering counts were read across (window_Read_Hours): for a
// running total the entering deltas form one chain, and the hours before its
// newest frame and after the frame its oldest delta is taken against are
// unread; for a count of the frame's own the hours of each record that does
// not hold it (back to the next older timed frame) are unread. With every
// frame holding the count these are the window's hours exactly.
class windowReader
{
  public:
    windowReader(const std::vector<frameHealthRecord>& records, const std::vector<double>& frameHours)
        : m_records(records), m_frameHours(frameHours),
          m_scsiFamily(!records.empty() && is_SCSI_Family_Interface(records[0].interfaceType))
    {
    }

    // A running total's delta, or a count of the frame's own (SCSI-family
    // frames keep their retired, IOEDC, pending and timeout counts for
    // themselves), as the table of counters says.
    bool is_Running_Total(healthRecordValue value) const { return record_Value_Is_Delta(value, !m_scsiFamily); }

    // Whether the record's value enters the sum of the window ending at end.
    bool enters(size_t i, healthRecordValue value, size_t end) const
    {
        const frameHealthRecord& r = m_records[i];
        if (!r.holds(value))
        {
            return false;
        }
        if (!is_Running_Total(value))
        {
            return true;
        }
        // A delta with no older frame to be taken against is the oldest
        // holder's (nothing changed yet): it enters and reads nothing.
        const size_t base = base_Frame(r, value);
        return base == NO_FRAME || base <= reach_Limit(end);
    }

    // The record's value as the window's sum takes it: nothing where it does
    // not enter - no estimate stands in for what the drive did not give.
    template <typename T> uint32_t entering(size_t i, healthRecordValue value, size_t end, T frameHealthRecord::*field) const
    {
        return enters(i, value, end) ? static_cast<uint32_t>(m_records[i].*field) : 0U;
    }

    // The window's hours for the value, adjusted as a span of no hours is;
    // nullopt when no change of the count was read within the reach.
    std::optional<double> hours(healthRecordValue value, size_t end) const
    {
        const double newest = m_records[0].poh;
        const double window = newest - m_records[end].poh;
        const double reachEnd = reach_Hours(end);
        double unread = 0.0;
        if (is_Running_Total(value))
        {
            size_t first = NO_RECORD;
            double chainEnd = 0.0;
            for (size_t i = 0; i <= end; ++i)
            {
                if (!enters(i, value, end))
                {
                    continue;
                }
                const size_t base = base_Frame(m_records[i], value);
                if (base != NO_FRAME && first == NO_RECORD)
                {
                    first = i;
                }
                chainEnd = base != NO_FRAME ? m_frameHours[base] : static_cast<double>(m_records[i].poh);
            }
            if (first == NO_RECORD)
            {
                return std::nullopt;
            }
            unread = (newest - m_records[first].poh) + (chainEnd - reachEnd);
        }
        else
        {
            bool any = false;
            for (size_t i = 0; i <= end; ++i)
            {
                const frameHealthRecord& r = m_records[i];
                if (r.holds(value))
                {
                    any = true;
                    continue;
                }
                const size_t older = static_cast<size_t>(r.frame) + 1;
                unread += r.poh - (older < m_frameHours.size() ? m_frameHours[older] : static_cast<double>(r.poh));
            }
            // Counts held only where no hour is read (the log's oldest timed
            // frame, whose hours begin nowhere) give no rate either.
            if (!any || (unread > 0.0 && newest - reachEnd - unread < MINIMUM_SPAN))
            {
                return std::nullopt;
            }
        }
        return adjusted_Span(window_Read_Hours(window, newest - reachEnd, unread));
    }

    // The day's reading of a total the records keep as read: the newest
    // record and the oldest at or newer than the day's end that hold it.
    // None (NO_RECORD) when the two are not two records: no two frames of
    // the day give the change.
    struct dayReading
    {
        size_t newest = NO_RECORD;
        size_t oldest = NO_RECORD;
        double hours = 0.0;
    };
    dayReading day(healthRecordValue value, size_t dayEnd) const
    {
        dayReading d;
        for (size_t i = 0; i <= dayEnd && i < m_records.size(); ++i)
        {
            if (m_records[i].holds(value))
            {
                d.newest = d.newest == NO_RECORD ? i : d.newest;
                d.oldest = i;
            }
        }
        if (d.newest == NO_RECORD || d.newest == d.oldest)
        {
            return {};
        }
        // The day's own hours where its newest and its last record hold the
        // count, else those between the two that do.
        d.hours = adjusted_Span(static_cast<double>(m_records[d.newest].poh) - m_records[d.oldest].poh);
        return d;
    }

  private:
    static constexpr size_t NO_FRAME = static_cast<size_t>(-1);

    // The timed frame the record's delta of the value is taken against.
    size_t base_Frame(const frameHealthRecord& r, healthRecordValue value) const
    {
        const uint16_t steps = r.deltaStepsOver[value];
        if (steps == frameHealthRecord::NO_OLDER_HOLDER)
        {
            return NO_FRAME;
        }
        const size_t base = static_cast<size_t>(r.frame) + 1 + steps;
        return base < m_frameHours.size() ? base : NO_FRAME;
    }
    // The oldest timed frame within the reach of the window ending at end.
    size_t reach_Limit(size_t end) const
    {
        const size_t next = static_cast<size_t>(m_records[end].frame) + 1;
        return next < m_frameHours.size() ? next : m_records[end].frame;
    }
    double reach_Hours(size_t end) const
    {
        const size_t next = static_cast<size_t>(m_records[end].frame) + 1;
        return next < m_frameHours.size() ? m_frameHours[next] : static_cast<double>(m_records[end].poh);
    }

    const std::vector<frameHealthRecord>& m_records;
    const std::vector<double>& m_frameHours;
    bool m_scsiFamily;
};

// A window's rate of the value; read false when no change was read.
void window_Rate(const windowReader& reader, healthRecordValue value, size_t end, uint32_t sum, bool& read,
                 uint32_t& rateOut)
{
    const std::optional<double> hours = reader.hours(value, end);
    read = hours.has_value();
    rateOut = read ? rate(sum, *hours) : 0;
}

void short_Window_Sums(const windowReader& reader, const std::vector<frameHealthRecord>& records,
                       const healthWindows& w, windowStatistics& s)
{
    uint32_t resets = 0;
    uint32_t crc = 0;
    uint32_t shock = 0;
    uint32_t writeFaults = 0;
    const size_t end = w.shortEnd;
    for (size_t i = 0; i <= end && i < records.size(); ++i)
    {
        // Each sum that stands at its sentinel, or would pass it, ends the
        // additions of this record.
        (void)(add_Bounded(resets, reader.entering(i, RECORD_RESETS, end, &frameHealthRecord::resets), SENTINEL_16) &&
               add_Bounded(crc, reader.entering(i, RECORD_CRC_ERRORS, end, &frameHealthRecord::crcDelta),
                           SENTINEL_32) &&
               add_Bounded(shock, reader.entering(i, RECORD_SHOCKS, end, &frameHealthRecord::shockDelta),
                           SENTINEL_32) &&
               add_Bounded(writeFaults,
                           reader.entering(i, RECORD_WRITE_FAULTS, end, &frameHealthRecord::writeFaults),
                           SENTINEL_16));
    }
    window_Rate(reader, RECORD_RESETS, end, resets, s.resetRead, s.resetRate);
    window_Rate(reader, RECORD_CRC_ERRORS, end, crc, s.crcRead, s.crcRate);
    window_Rate(reader, RECORD_SHOCKS, end, shock, s.shockRead, s.shockRate);
    window_Rate(reader, RECORD_WRITE_FAULTS, end, writeFaults, s.writeFaultRead, s.writeFaultRate);
}

void long_Window_Sums(const windowReader& reader, const std::vector<frameHealthRecord>& records,
                      const healthWindows& w, windowStatistics& s)
{
    uint32_t ioedc = 0;
    uint32_t retired = 0;
    uint32_t pending = 0;
    const size_t end = w.longEnd;
    for (size_t i = 0; i <= end && i < records.size(); ++i)
    {
        (void)(add_Bounded(ioedc, reader.entering(i, RECORD_IOEDC, end, &frameHealthRecord::ioedcDelta),
                           SENTINEL_32) &&
               add_Bounded(retired, reader.entering(i, RECORD_RETIRED, end, &frameHealthRecord::retiredDelta),
                           SENTINEL_32) &&
               add_Bounded(pending, reader.entering(i, RECORD_PENDING, end, &frameHealthRecord::pendingDelta),
                           SENTINEL_32));
    }
    window_Rate(reader, RECORD_IOEDC, end, ioedc, s.ioedcRead, s.ioedcRate);
    window_Rate(reader, RECORD_RETIRED, end, retired, s.retiredRead, s.retiredRate);
    window_Rate(reader, RECORD_PENDING, end, pending, s.pendingRead, s.pendingRate);
}

// Bytes moved over the day, per year, in TB, from the sectors read and
// written each counts, each over the hours it was read across. Counters that
// went down (a replaced board, a reset log), or that no two records of the
// day give, give no workload rather than a wrapped or a made-up one.
double workload_TB_Per_Year(const windowReader& reader, const std::vector<frameHealthRecord>& records,
                            const healthWindows& w)
{
    const windowReader::dayReading read = reader.day(RECORD_SECTORS_READ, w.dayEnd);
    const windowReader::dayReading written = reader.day(RECORD_SECTORS_WRITTEN, w.dayEnd);
    if (read.newest == NO_RECORD || written.newest == NO_RECORD)
    {
        return 0.0;
    }
    const uint64_t readNow = records[read.newest].sectorsRead;
    const uint64_t readThen = records[read.oldest].sectorsRead;
    const uint64_t writtenNow = records[written.newest].sectorsWritten;
    const uint64_t writtenThen = records[written.oldest].sectorsWritten;
    const uint64_t now = readNow + writtenNow;
    const uint64_t then = readThen + writtenThen;
    if (now <= then)
    {
        return 0.0;
    }
    const frameHealthRecord& newest = records[0];
    const bool bytes512 = newest.interfaceType == SM2_INTERFACE_SATA ||
                          (is_SCSI_Family_Interface(newest.interfaceType) && (newest.msConfig & 0x0200U) != 0);
    const double sectorBytes = bytes512 ? 512.0 : static_cast<double>(newest.sectorSize);
    if (read.hours == written.hours)
    {
        const double bytes = static_cast<double>(now - then) * sectorBytes;
        return bytes / read.hours * 8760.0 / 1.0e12;
    }
    // Each counter over its own hours.
    const auto change = [](uint64_t a, uint64_t b) { return static_cast<double>(a) - static_cast<double>(b); };
    const double bytesPerHour =
        (change(readNow, readThen) / read.hours + change(writtenNow, writtenThen) / written.hours) * sectorBytes;
    return bytesPerHour <= 0.0 ? 0.0 : bytesPerHour * 8760.0 / 1.0e12;
}

void day_Window_Statistics(const windowReader& reader, const std::vector<frameHealthRecord>& records,
                           const healthWindows& w, windowStatistics& s)
{
    // Each average is over the records that hold the temperature.
    float maxSum = 0.0F;
    float minSum = 0.0F;
    size_t maxCount = 0;
    size_t minCount = 0;
    for (size_t i = 0; i <= w.dayEnd; ++i)
    {
        const frameHealthRecord& r = records[i];
        s.volts12Out = s.volts12Out || (r.holds(RECORD_VOLTS_12) && (r.volts12 < 10.8F || r.volts12 > 13.2F));
        s.volts5Out = s.volts5Out || (r.holds(RECORD_VOLTS_5) && (r.volts5 < 4.75F || r.volts5 > 5.25F));
        const bool hasMax = r.holds(RECORD_MAX_TEMPERATURE);
        const bool hasMin = r.holds(RECORD_MIN_TEMPERATURE);
        maxCount += hasMax ? 1 : 0;
        minCount += hasMin ? 1 : 0;
        if (hasMax && r.maxTemperature < 0)
        {
            continue;
        }
        if (hasMax && std::trunc(maxSum) != 65535.0F)
        {
            maxSum += static_cast<float>(r.maxTemperature);
        }
        if (hasMin && r.minTemperature >= 0 && std::trunc(minSum) != 65535.0F)
        {
            minSum += static_cast<float>(r.minTemperature);
        }
    }
    s.avgMaxTemperature = maxCount != 0 ? maxSum / static_cast<float>(maxCount) : 0.0F;
    s.avgMinTemperature = minCount != 0 ? minSum / static_cast<float>(minCount) : 0.0F;
    // The G-list growth over the day, between the counts taken as the
    // workload takes its counts: a count of entries, not a rate.
    const windowReader::dayReading gList = reader.day(RECORD_G_LIST, w.dayEnd);
    if (gList.newest != NO_RECORD)
    {
        const uint32_t newestGList = records[gList.newest].gListEntries;
        const uint32_t oldestGList = records[gList.oldest].gListEntries;
        s.gListGrowth = newestGList > oldestGList ? newestGList - oldestGList : 0;
    }
    s.workloadTBPerYear = workload_TB_Per_Year(reader, records, w);
}

// The record whose count of a total the records keep as read stands for the
// day window's end, as the grading takes it: the oldest record of the day
// after the newest that holds the count; where none does, the end itself,
// which then holds the count (the simulated-error mode's values build on it).
size_t day_End_Holding(std::vector<frameHealthRecord>& records, healthRecordValue value, size_t dayEnd)
{
    for (size_t i = dayEnd; i > 0; --i)
    {
        if (records[i].holds(value))
        {
            return i;
        }
    }
    records[dayEnd].set_Held(value, true);
    return dayEnd;
}

windowStatistics compute_Statistics(const std::vector<frameHealthRecord>& records,
                                    const std::vector<double>& frameHours, const healthWindows& w)
{
    const windowReader reader(records, frameHours);
    windowStatistics s;
    short_Window_Sums(reader, records, w, s);
    day_Window_Statistics(reader, records, w, s);
    long_Window_Sums(reader, records, w, s);
    // The timeout sum: over every record, within the reach of the last.
    const size_t last = records.size() - 1;
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (s.timeoutSum < SENTINEL_16)
        {
            s.timeoutSum = std::min<uint32_t>(
                s.timeoutSum + reader.entering(i, RECORD_COMMAND_TIMEOUTS, last, &frameHealthRecord::commandTimeouts),
                SENTINEL_16);
        }
    }
    return s;
}
} // namespace

healthWindows CSM2HealthAnalysis::find_Windows() const
{
    healthWindows w;
    const size_t n = m_records.size();
    if (n == 0)
    {
        return w;
    }
    auto span = [this](size_t i) { return static_cast<double>(m_records[0].poh) - m_records[i].poh; };
    bool shortSet = false;
    for (size_t i = 0; i < n; ++i)
    {
        const double a = span(i);
        const bool last = i + 1 == n;
        if (!shortSet && (i == 11 || last))
        {
            w.shortEnd = i;
            w.shortHours = adjusted_Span(a);
            shortSet = true;
        }
        if (a >= DAY_WINDOW_GAP && w.dayHours < DAY_WINDOW_HOURS && i > 0)
        {
            w.dayEnd = i - 1;
            w.dayHours = adjusted_Span(span(i - 1));
        }
        else if (last && w.dayHours < DAY_WINDOW_HOURS)
        {
            w.dayEnd = i;
            w.dayHours = adjusted_Span(a);
        }
        if (i == 59 || last)
        {
            w.longEnd = i;
            w.longHours = adjusted_Span(a);
            if (w.longHours > LONG_WINDOW_HOURS)
            {
                break;
            }
        }
    }
    return w;
}

void CSM2HealthAnalysis::apply_Simulated_Error(const healthWindows& w, const healthLevelArray& simulated)
{
    constexpr healthMetric ORDER[] = {
        METRIC_RETIRED_SECT_NOM, METRIC_PENDING_SPARE_RAW, METRIC_IOEDC,     METRIC_SHOCK_CNT,
        METRIC_CMD_TO5,          METRIC_CMD_TO7,           METRIC_HI_PRIORITY_UNLOAD, METRIC_UNCORRECTABLE_ERR,
        METRIC_PENDING_SPARE,    METRIC_MAX_TEMP,          METRIC_MIN_TEMP,  METRIC_RESET,
        METRIC_V12,              METRIC_V5,                METRIC_WRT_FLT,   METRIC_CMD_TO,
        METRIC_CRC,              METRIC_G_LIST,            METRIC_WORKLOAD,
    };
    const auto treated = std::find_if(std::begin(ORDER), std::end(ORDER),
                                      [&](healthMetric m) { return simulated[m] != 0; });
    if (treated == std::end(ORDER) || m_records.empty())
    {
        return;
    }
    const healthMetric metric = *treated;
    const int32_t level = simulated[metric];
    std::vector<frameHealthRecord>& r = m_records;
    frameHealthRecord& newest = r[0];
    // The records from .. to get the value, which they hold from then on.
    auto fill = [&r](size_t from, size_t to, auto field, auto value, healthRecordValue held) {
        for (size_t i = from; i <= to && i < r.size(); ++i)
        {
            r[i].*field = value;
            hold(r[i], held);
        }
    };
    // A record 0 value that the rule then reads.
    auto set_Newest = [&newest](auto field, auto value, healthRecordValue held) {
        newest.*field = value;
        hold(newest, held);
    };
    const double perLong = 10.0 * w.longHours / static_cast<double>(w.longEnd) + 5.0;
    // The metric takes the simulated level; the newest record gets the value
    // that stands for it at warning or at critical level, and holds it.
    auto set_By_Level = [&](auto& field, uint16_t atWarning, uint16_t atCritical, healthRecordValue held) {
        m_levels[metric] = level;
        if (level == 2 || level == 3)
        {
            field = level == 3 ? atCritical : atWarning;
            hold(newest, held);
        }
    };
    auto shortValue = [&w](double perHour) { return perHour * w.shortHours / static_cast<double>(w.shortEnd) + 5.0; };
    switch (metric)
    {
    case METRIC_RETIRED_SECT_NOM:
        m_levels[metric] = level;
        if (simulated[METRIC_RETIRED_SECT] == 1)
        {
            set_Newest(&frameHealthRecord::retiredDelta, 10U, RECORD_RETIRED);
            fill(1, w.longEnd, &frameHealthRecord::retiredDelta, sim_Value<uint32_t>(perLong), RECORD_RETIRED);
        }
        break;
    case METRIC_PENDING_SPARE_RAW:
    case METRIC_IOEDC:
    case METRIC_SHOCK_CNT:
        m_levels[metric] = level;
        break;
    case METRIC_CMD_TO5:
        set_By_Level(newest.commandTimeouts5s, 205, 305, RECORD_TIMEOUTS_OVER_5S);
        break;
    case METRIC_CMD_TO7:
        set_By_Level(newest.commandTimeouts7s, 105, 205, RECORD_TIMEOUTS_OVER_7S);
        break;
    case METRIC_HI_PRIORITY_UNLOAD:
        set_By_Level(newest.emergencyRetractDelta, 1605, 1905, RECORD_EMERGENCY_RETRACTS);
        break;
    case METRIC_UNCORRECTABLE_ERR:
        set_By_Level(newest.uncorrectableDelta, 6, 105, RECORD_UNCORRECTABLE);
        break;
    case METRIC_PENDING_SPARE:
        if (level == 1)
        {
            set_Newest(&frameHealthRecord::pendingDelta, 10U, RECORD_PENDING);
            fill(1, w.longEnd, &frameHealthRecord::pendingDelta, sim_Value<uint32_t>(perLong), RECORD_PENDING);
        }
        break;
    case METRIC_MAX_TEMP:
        if (level == 1)
        {
            fill(0, w.dayEnd, &frameHealthRecord::maxTemperature, int16_t{65}, RECORD_MAX_TEMPERATURE);
        }
        else if (level == 2 || level == 3)
        {
            set_Newest(&frameHealthRecord::maxTemperature, static_cast<int16_t>(level == 3 ? 75 : 65), RECORD_MAX_TEMPERATURE);
        }
        break;
    case METRIC_MIN_TEMP:
        if (level == 1)
        {
            fill(0, w.dayEnd, &frameHealthRecord::minTemperature, int16_t{0}, RECORD_MIN_TEMPERATURE);
        }
        else if (level == 2 || level == 3)
        {
            set_Newest(&frameHealthRecord::minTemperature, static_cast<int16_t>(level == 3 ? -5 : 0), RECORD_MIN_TEMPERATURE);
        }
        break;
    case METRIC_RESET:
        if (level == 1)
        {
            set_Newest(&frameHealthRecord::resets, uint16_t{45}, RECORD_RESETS);
            fill(1, w.shortEnd, &frameHealthRecord::resets, sim_Value<uint16_t>(shortValue(45.0)), RECORD_RESETS);
        }
        else if (level == 2 || level == 3)
        {
            fill(0, w.shortEnd, &frameHealthRecord::resets, sim_Value<uint16_t>(shortValue(level == 3 ? 85.0 : 55.0)),
                 RECORD_RESETS);
        }
        break;
    case METRIC_V12:
        set_Newest(&frameHealthRecord::volts12, 18.2F, RECORD_VOLTS_12);
        break;
    case METRIC_V5:
        set_Newest(&frameHealthRecord::volts5, 10.25F, RECORD_VOLTS_5);
        break;
    case METRIC_WRT_FLT:
        set_Newest(&frameHealthRecord::writeFaults, uint32_t{level == 3 ? 2505U : 2005U}, RECORD_WRITE_FAULTS);
        fill(1, w.shortEnd, &frameHealthRecord::writeFaults,
             sim_Value<uint32_t>(shortValue(level == 3 ? 5005.0 : 4005.0)), RECORD_WRITE_FAULTS);
        break;
    case METRIC_CMD_TO:
        if (level == 1)
        {
            const size_t n = r.size();
            const uint16_t each = n <= 500 ? static_cast<uint16_t>(500 / n + 5) : uint16_t{5};
            fill(0, n - 1, &frameHealthRecord::commandTimeouts, each, RECORD_COMMAND_TIMEOUTS);
        }
        break;
    case METRIC_CRC:
        if (level == 1)
        {
            set_Newest(&frameHealthRecord::crcDelta, 6U, RECORD_CRC_ERRORS);
            fill(1, w.shortEnd, &frameHealthRecord::crcDelta, sim_Value<uint32_t>(shortValue(10.0)),
                 RECORD_CRC_ERRORS);
        }
        break;
    case METRIC_G_LIST:
        if (level == 1 && w.dayEnd > 0)
        {
            // Over the count at the window's end as the grading takes it.
            const size_t end = day_End_Holding(r, RECORD_G_LIST, w.dayEnd);
            set_Newest(&frameHealthRecord::gListEntries, r[end].gListEntries + 1005U, RECORD_G_LIST);
        }
        break;
    case METRIC_WORKLOAD:
    {
        const double limit = level == 3 ? m_workloadCriticalLimit : m_workloadWarningLimit;
        const double bytesPerHour = (5.0 + limit) * 1.0e12 / 8760.0;
        const uint64_t half = sim_Value<uint64_t>(w.dayHours * bytesPerHour / 512.0) / 2;
        const uint64_t read = r[day_End_Holding(r, RECORD_SECTORS_READ, w.dayEnd)].sectorsRead + half + 5;
        const uint64_t written = r[day_End_Holding(r, RECORD_SECTORS_WRITTEN, w.dayEnd)].sectorsWritten + half + 5;
        set_Newest(&frameHealthRecord::sectorsRead, read, RECORD_SECTORS_READ);
        set_Newest(&frameHealthRecord::sectorsWritten, written, RECORD_SECTORS_WRITTEN);
        break;
    }
    default:
        break;
    }
}

uint16_t CSM2HealthAnalysis::grade_Metrics(bool simulate, const healthLevelArray& simulated)
{
    if (m_records.size() < 2)
    {
        return 0;
    }
    const healthWindows w = find_Windows();
    if (simulate)
    {
        apply_Simulated_Error(w, simulated);
    }
    const windowStatistics s = compute_Statistics(m_records, m_frameHours, w);
    const frameHealthRecord& newest = m_records[0];
    // The newest record that holds a value; a metric no record holds gets no
    // verdict.
    auto newest_Of = [this](healthRecordValue value) -> const frameHealthRecord* {
        const size_t i = held_From(m_records, value, 0);
        return i == NO_RECORD ? nullptr : &m_records[i];
    };

    // Without simulation a rule raises its metric to the highest level whose
    // condition holds; in the simulated-error mode only to the simulated
    // level, and only when that level's condition holds.
    auto apply = [&](healthMetric metric, const ruleConditions& c) {
        if (!simulate)
        {
            raise(metric, c.critical ? 3 : c.warning ? 2 : c.caution ? 1 : 0);
            return;
        }
        const int32_t want = simulated[metric];
        const bool holds = (want == 3 && c.critical) || (want == 2 && c.warning) || (want == 1 && c.simulatedCaution);
        if (holds)
        {
            raise(metric, want);
        }
    };
    auto both = [](bool caution) { return ruleConditions{false, false, caution, caution}; };

    apply(METRIC_SERVICE_TIME_CRITICAL, {m_driveAgeWeeks > m_serviceCriticalWeeks, false, false, false});
    apply(METRIC_SERVICE_TIME_WARNING, {false, m_driveAgeWeeks > m_serviceWarningWeeks, false, false});
    if (const frameHealthRecord* ioedc = newest_Of(RECORD_IOEDC))
    {
        const bool ioedcCaution = s.ioedcRead && s.ioedcRate > 5 && ioedc->ioedcDelta > 5;
        if (newest.interfaceType == SM2_INTERFACE_SATA && s.ioedcRead)
        {
            apply(METRIC_IOEDC, {s.ioedcRate > 5, s.ioedcRate > 1, false, ioedcCaution});
        }
        else if (is_SCSI_Family_Interface(newest.interfaceType))
        {
            apply(METRIC_IOEDC, {ioedc->ioedcDelta > 5, ioedc->ioedcDelta > 1, false, ioedcCaution});
        }
    }
    if (const frameHealthRecord* resets = newest_Of(RECORD_RESETS); resets != nullptr && s.resetRead)
    {
        const bool resetCaution = s.resetRate > 40 && resets->resets > 40;
        apply(METRIC_RESET, {s.resetRate > 80, s.resetRate > 50, resetCaution, resetCaution});
    }
    apply(METRIC_WORKLOAD, {s.workloadTBPerYear > m_workloadCriticalLimit, s.workloadTBPerYear > m_workloadWarningLimit,
                            false, s.workloadTBPerYear > m_workloadWarningLimit});
    if (const frameHealthRecord* hottest = newest_Of(RECORD_MAX_TEMPERATURE))
    {
        const int16_t t = hottest->maxTemperature;
        apply(METRIC_MAX_TEMP, {t > 70, t > 60, false, t > 60 && s.avgMaxTemperature > 60.0F});
    }
    if (const frameHealthRecord* coldest = newest_Of(RECORD_MIN_TEMPERATURE))
    {
        const int16_t t = coldest->minTemperature;
        apply(METRIC_MIN_TEMP,
              {t < 0, t >= 0 && t <= 4, t > 4 && s.avgMinTemperature < 5.0F, s.avgMinTemperature < 5.0F});
    }
    if (const frameHealthRecord* faults = newest_Of(RECORD_WRITE_FAULTS); faults != nullptr && s.writeFaultRead)
    {
        const bool writeFaultWarning = s.writeFaultRate > 4000 && faults->writeFaults > 2000;
        apply(METRIC_WRT_FLT, {s.writeFaultRate > 5000 && faults->writeFaults > 2500, writeFaultWarning, false,
                               writeFaultWarning});
    }
    apply(METRIC_CMD_TO, both(s.timeoutSum > 499));
    if (const frameHealthRecord* retired = newest_Of(RECORD_RETIRED); retired != nullptr && s.retiredRead)
    {
        apply(METRIC_RETIRED_SECT, both(s.retiredRate > 5 && retired->retiredDelta > 5));
    }
    if (const frameHealthRecord* pending = newest_Of(RECORD_PENDING); pending != nullptr && s.pendingRead)
    {
        apply(METRIC_PENDING_SPARE, both(s.pendingRate > 5 && pending->pendingDelta > 5));
    }
    if (const frameHealthRecord* shocks = newest_Of(RECORD_SHOCKS); shocks != nullptr && s.shockRead)
    {
        apply(METRIC_SHOCK_CNT, both(s.shockRate > 50 && shocks->shockDelta > 20));
    }
    if (const frameHealthRecord* crc = newest_Of(RECORD_CRC_ERRORS); crc != nullptr && s.crcRead)
    {
        apply(METRIC_CRC, both(s.crcRate > 5 && crc->crcDelta > 1));
    }
    apply(METRIC_V5, both(s.volts5Out));
    apply(METRIC_V12, both(s.volts12Out));
    apply(METRIC_G_LIST, both(s.gListGrowth > 1000));
    return static_cast<uint16_t>(w.dayEnd);
}

void CSM2HealthAnalysis::grade_SMART_Attributes(const CAttributeData& attributes)
{
    smartAttributeRecord a{};
    uint8_t threshold = 0;
    if (attributes.find_Attribute(a, threshold, 5))
    {
        raise(METRIC_RETIRED_SECT_NOM,
              a.nominal < 10 ? 3 : a.nominal < 50 ? 2 : a.nominal < static_cast<int>(threshold) + 10 ? 1 : 0);
    }
    if (attributes.find_Attribute(a, threshold, 197) && a.nominal < 15)
    {
        raise(METRIC_PENDING_SPARE_RAW, 1);
    }
    // Raw counts of all ones are no reading: nothing is judged by them.
    // The SMART block's count of a counter, found by its attribute's id.
    const auto count = [&](frameCounter counter) {
        return attributes.find_Attribute(a, threshold, frame_Counter_Row(counter).attributeId)
                   ? attribute_Counter(a.raw, counter)
                   : counterReading{};
    };
    const counterReading over7 = count(COUNTER_TIMEOUTS_OVER_7S);
    if (over7.held)
    {
        // The over-5-s count (raw bits 16-31) includes those over 7.5 s (bits
        // 32-47); more of the latter is an inconsistent counter, not
        // thousands of timeouts.
        const counterReading over5 = count(COUNTER_TIMEOUTS_OVER_5S);
        if (over5.held)
        {
            const uint64_t between = over5.count > over7.count ? over5.count - over7.count : 0;
            raise(METRIC_CMD_TO5, between > 300 ? 3 : between > 200 ? 2 : 0);
        }
        raise(METRIC_CMD_TO7, over7.count > 200 ? 3 : over7.count > 100 ? 2 : 0);
    }
    const counterReading retracts = count(COUNTER_EMERGENCY_RETRACTS);
    if (retracts.held)
    {
        raise(METRIC_HI_PRIORITY_UNLOAD, retracts.count > 1900 ? 3 : retracts.count > 1600 ? 2 : 0);
    }
    const counterReading uncorrectable = count(COUNTER_UNCORRECTABLE);
    if (uncorrectable.held)
    {
        raise(METRIC_UNCORRECTABLE_ERR, uncorrectable.count == 100 ? 3 : uncorrectable.count > 1 ? 2 : 0);
    }
}
} // namespace tessaly_parser

#include "sm2_health_analysis.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "frame_counters.h"
#include "health_log.h"
#include "raw_readings.h"
#include "sm2_frame_header.h"
#include "sm2_log.h"
#include "sm2_log_classes.h"

namespace tessaly_parser
{
namespace
{
constexpr int SM2_LOG_VERSION = 2;
constexpr double MINIMUM_POH = 0.001;
constexpr double GRADABLE_POH = 12.0;
constexpr double LAST_RECORD_SPAN = 65535.0;

// Frames the drive saved for the factory, never for the field.
constexpr uint8_t FACTORY_SAVE_REASONS[] = {6, 20, 23};

// The rule engine's key of each metric, row by row in the metric order.
struct metricKey
{
    healthMetric metric;
    const char* key;
};
constexpr metricKey METRIC_KEYS[HEALTH_METRIC_COUNT] = {
    {METRIC_RETIRED_SECT_NOM, "retiredSectNom"},
    {METRIC_RETIRED_SECT, "retiredSect"},
    {METRIC_PENDING_SPARE_RAW, "pendingSpareRaw"},
    {METRIC_PENDING_SPARE, "pendingSpare"},
    {METRIC_V12, "v12"},
    {METRIC_V5, "v5"},
    {METRIC_MAX_TEMP, "maxTemp"},
    {METRIC_WORKLOAD, "workload"},
    {METRIC_SHOCK_CNT, "shockCnt"},
    {METRIC_WRT_FLT, "wrtFlt"},
    {METRIC_CRC, "crc"},
    {METRIC_RESET, "reset"},
    {METRIC_G_LIST, "gList"},
    {METRIC_CMD_TO, "cmdTO"},
    {METRIC_CMD_TO5, "cmdTO5"},
    {METRIC_CMD_TO7, "cmdTO7"},
    {METRIC_HI_PRIORITY_UNLOAD, "hiPriorityUnload"},
    {METRIC_SERVICE_TIME_WARNING, "DriveServiceInTime"},
    {METRIC_SERVICE_TIME_CRITICAL, "DriveServiceInTime"},
    {METRIC_MIN_TEMP, "minTemp"},
    {METRIC_IOEDC, "ioedc"},
    {METRIC_UNCORRECTABLE_ERR, "uncorrectableErr"},
};
static_assert([] {
    for (size_t m = 0; m < HEALTH_METRIC_COUNT; ++m)
    {
        if (METRIC_KEYS[m].metric != m || METRIC_KEYS[m].key == nullptr)
        {
            return false;
        }
    }
    return true;
}(), "one key per metric, in the metric order");

// Tenths of a degree to whole degrees, half away from zero.
int16_t whole_Degrees(int16_t tenths) { return static_cast<int16_t>(std::lround(tenths / 10.0)); }

} // namespace

const char* health_Metric_Key(healthMetric metric)
{
    return metric < HEALTH_METRIC_COUNT ? METRIC_KEYS[metric].key : "";
}

CSM2HealthAnalysis::CSM2HealthAnalysis(const uint8_t* buffer, uint32_t size, const std::string& fileName,
                                       const healthOutputInfo& output, uint64_t timeFrameHours, float startPOH,
                                       float endPOH, const productLimits& limits, int32_t driveAgeWeeks, bool judge,
                                       bool simulate, healthMetricLevels simulatedLevels, bool noCSV)
    : m_workloadWarningLimit(limits.workloadWarningTBPerYear),
      m_workloadCriticalLimit(limits.workloadCriticalTBPerYear), m_serviceWarningWeeks(limits.serviceWarningWeeks),
      m_serviceCriticalWeeks(limits.serviceCriticalWeeks), m_timeFrameHours(timeFrameHours), m_startPOH(startPOH),
      m_endPOH(endPOH), m_driveAgeWeeks(driveAgeWeeks)
{
    analyse(buffer, size, fileName, output, judge, simulate, simulatedLevels, noCSV);
}

void CSM2HealthAnalysis::analyse(const uint8_t* buffer, uint32_t size, const std::string& fileName,
                                 const healthOutputInfo& output, bool judge, bool simulate,
                                 const healthMetricLevels& simulated, bool noCSV)
{
    // The caller's buffer outlives the analysis: the reader reads it in place.
    const std::unique_ptr<CSm2Log> reader =
        buffer != nullptr ? std::make_unique<CSm2Log>(SM2_LOG_VERSION, CSm2Log::borrowedLog{buffer, size})
                          : std::make_unique<CSm2Log>(SM2_LOG_VERSION, fileName);
    m_status = reader->get_Status();
    if (m_status != STATUS_SUCCESS)
    {
        return;
    }
    const logBufferView view{reader->get_Log_Data(), reader->get_Log_Size(), reader->get_Log_Size()};
    const uint8_t interfaceType = reader->get_Interface_Type();
    const healthLevelArray& sim = simulated.levels;

    CHealthLog* healthLog = nullptr;
    const CAttributeData* attributes = nullptr;
    std::unique_ptr<CAtaSm2Log> ataLog;
    std::unique_ptr<CScsiSm2Log> scsiLog;
    if (interfaceType == SM2_INTERFACE_SATA)
    {
        ataLog = std::make_unique<CAtaSm2Log>(reader->get_Log_Version(), reader->get_Frame_Offset(), view);
        m_status = ataLog->parse_For_Analysis();
        healthLog = ataLog->get_Health_Log();
        attributes = ataLog->get_Attribute_Data();
    }
    else if (is_SCSI_Family_Interface(interfaceType))
    {
        // SCSI-family drives keep none of these metrics in their frames.
        constexpr healthMetric UNSUPPORTED[] = {METRIC_CRC,     METRIC_SHOCK_CNT,         METRIC_WORKLOAD,
                                                METRIC_CMD_TO7, METRIC_CMD_TO5,           METRIC_HI_PRIORITY_UNLOAD,
                                                METRIC_UNCORRECTABLE_ERR, METRIC_PENDING_SPARE_RAW};
        const bool unsupported =
            std::any_of(std::begin(UNSUPPORTED), std::end(UNSUPPORTED), [&](healthMetric m) { return sim[m] != 0; }) ||
            sim[METRIC_RETIRED_SECT_NOM] == 2 || sim[METRIC_RETIRED_SECT_NOM] == 3;
        if (simulate && unsupported)
        {
            m_status = STATUS_NOT_SUPPORTED;
            return;
        }
        scsiLog = std::make_unique<CScsiSm2Log>(reader->get_Log_Version(), reader->get_Frame_Offset(), 1, view);
        m_status = scsiLog->parse_For_Analysis();
        healthLog = scsiLog->get_Health_Log();
    }
    else
    {
        m_validationFailed = true;
        m_status = STATUS_VALIDATION_FAILURE;
        return;
    }
    if (m_status != STATUS_SUCCESS || healthLog == nullptr)
    {
        return;
    }
    if (!judge && !simulate)
    {
        m_status = write_Time_Frame_CSV(*healthLog, output);
        return;
    }
    if (healthLog->get_Frame_Count() < 2)
    {
        m_insufficientData = true;
        m_status = STATUS_VALIDATION_FAILURE;
        return;
    }
    if (attributes != nullptr && !simulate)
    {
        grade_SMART_Attributes(*attributes);
    }
    m_status = evaluate_And_Report(*healthLog, output, simulate, simulated, noCSV);
}

[[nodiscard]]
opStatus CSM2HealthAnalysis::evaluate_And_Report(CHealthLog& log, const healthOutputInfo& output, bool simulate,
                                                 const healthMetricLevels& simulated, bool noCSV)
{
    build_Frame_Records(log);
    const size_t n = m_records.size();
    const uint8_t type = log.get_Log_Interface_Type();
    const bool ata = type == SM2_INTERFACE_SATA;
    if (ata && (static_cast<size_t>(m_pohFrameCount) != n || m_pohFrameCount != m_writtenFrameCount))
    {
        m_insufficientData = true;
        return STATUS_VALIDATION_FAILURE;
    }
    const bool gradable = (ata || is_SCSI_Family_Interface(type)) && n >= 2 && m_records[0].poh >= GRADABLE_POH;
    if (!gradable)
    {
        if ((n > 0 && m_records[0].poh < GRADABLE_POH) || n <= 3)
        {
            m_insufficientData = true;
        }
        else
        {
            m_validationFailed = true;
        }
        return STATUS_VALIDATION_FAILURE;
    }
    const uint16_t dayEnd = grade_Metrics(simulate, simulated.levels);
    if (noCSV)
    {
        return STATUS_SUCCESS;
    }
    return write_Health_CSV(ata, 0, dayEnd, output, simulate);
}

[[nodiscard]] opStatus CSM2HealthAnalysis::write_Time_Frame_CSV(CHealthLog& log, const healthOutputInfo& output)
{
    build_Frame_Records(log);
    const size_t n = m_records.size();
    const uint8_t type = log.get_Log_Interface_Type();
    const bool ata = type == SM2_INTERFACE_SATA;
    if (n == 0 || (ata && static_cast<size_t>(m_pohFrameCount) != n) || m_records[0].poh < MINIMUM_POH)
    {
        m_insufficientData = true;
        return STATUS_VALIDATION_FAILURE;
    }
    if (!ata && !is_SCSI_Family_Interface(type))
    {
        return STATUS_SUCCESS;
    }
    const auto [first, last] = find_Time_Frame_Range();
    return write_Health_CSV(ata, first, last, output, false);
}

namespace
{
constexpr frameCounter NO_COUNTER = FRAME_COUNTER_COUNT;

// The record values that are counts of the frame: the counter an ATA record
// and a SCSI-family record takes each from (none: such frames keep no such
// count), and the record field. A count the frame keeps for itself goes into
// the record as read; a running total as its delta against the nearest
// older frame that holds it, unless the record keeps the total itself (the
// grading reads such a total at two records).
struct countedValue
{
    healthRecordValue value;
    frameCounter ata;
    frameCounter scsi;
    bool total; // a running total the record keeps as read
    void (*store)(frameHealthRecord&, uint64_t);
};
#define STORE(field) [](frameHealthRecord& r, uint64_t v) { r.field = static_cast<decltype(r.field)>(v); }
constexpr countedValue COUNTED_VALUES[] = {
    {RECORD_RESETS, COUNTER_COM_RESETS, COUNTER_COM_RESETS, false, STORE(resets)},
    {RECORD_G_LIST, COUNTER_G_LIST_ENTRIES, COUNTER_G_LIST_ENTRIES, true, STORE(gListEntries)},
    // The sum over the heads, kept to 16 bits.
    {RECORD_WRITE_FAULTS, COUNTER_HEAD_WRITE_FAULTS, COUNTER_HEAD_WRITE_FAULTS, false,
     [](frameHealthRecord& r, uint64_t v) { r.writeFaults = static_cast<uint32_t>(v & 0xFFFFU); }},
    {RECORD_RETIRED, COUNTER_RETIRED_SECTORS, COUNTER_SCSI_RETIRED_SECTORS, false, STORE(retiredDelta)},
    {RECORD_IOEDC, COUNTER_IOEDC, COUNTER_SCSI_IOEDC, false, STORE(ioedcDelta)},
    {RECORD_COMMAND_TIMEOUTS, COUNTER_COMMAND_TIMEOUTS, COUNTER_SCSI_COMMAND_TIMEOUTS, false, STORE(commandTimeouts)},
    {RECORD_LOAD_UNLOAD, COUNTER_LOAD_UNLOADS, COUNTER_SCSI_LOAD_UNLOADS, false, STORE(loadUnloadDelta)},
    {RECORD_PENDING, COUNTER_PENDING_SECTORS, COUNTER_REALLOCATED_CANDIDATES, false, STORE(pendingDelta)},
    {RECORD_SECTORS_READ, COUNTER_SECTORS_READ, NO_COUNTER, true, STORE(sectorsRead)},
    {RECORD_SECTORS_WRITTEN, COUNTER_SECTORS_WRITTEN, NO_COUNTER, true, STORE(sectorsWritten)},
    {RECORD_SHOCKS, COUNTER_SHOCKS, NO_COUNTER, false, STORE(shockDelta)},
    {RECORD_CRC_ERRORS, COUNTER_CRC_ERRORS, NO_COUNTER, false, STORE(crcDelta)},
    {RECORD_POWER_CYCLES, COUNTER_POWER_CYCLES, NO_COUNTER, false, STORE(powerCycleDelta)},
    {RECORD_TIMEOUTS_OVER_7S, COUNTER_TIMEOUTS_OVER_7S, NO_COUNTER, false, STORE(commandTimeouts7s)},
    {RECORD_SPIN_RETRIES, COUNTER_SPIN_RETRIES, NO_COUNTER, false, STORE(spinRetryDelta)},
    {RECORD_UNCORRECTABLE, COUNTER_UNCORRECTABLE, NO_COUNTER, false, STORE(uncorrectableDelta)},
    {RECORD_EMERGENCY_RETRACTS, COUNTER_EMERGENCY_RETRACTS, NO_COUNTER, false, STORE(emergencyRetractDelta)},
};
#undef STORE
} // namespace

bool record_Value_Is_Delta(healthRecordValue value, bool ata)
{
    for (const countedValue& v : COUNTED_VALUES)
    {
        if (v.value == value)
        {
            const frameCounter counter = ata ? v.ata : v.scsi;
            return counter != NO_COUNTER && frame_Counter_Row(counter).kind == counterKind::runningTotal && !v.total;
        }
    }
    return false;
}

namespace
{

// The record values of frame readings that are no counts, each held where
// the frame's layout places its field.
struct placedValue
{
    healthRecordValue value;
    smartFrameField field;
};
constexpr placedValue PLACED_VALUES[] = {
    {RECORD_MAX_TEMPERATURE, FRAME_FIELD_MAXIMUM_TEMPERATURE},
    {RECORD_MIN_TEMPERATURE, FRAME_FIELD_MINIMUM_TEMPERATURE},
    {RECORD_VOLTS_12, FRAME_FIELD_12_VOLTS},
    {RECORD_VOLTS_5, FRAME_FIELD_5_VOLTS},
    {RECORD_TRANSFER_BINS, FRAME_FIELD_TRANSFER_BINS},
    {RECORD_POWER_TELEMETRY, FRAME_FIELD_POWER_TELEMETRY},
    {RECORD_CIVE_SCORES, FRAME_FIELD_CIVE_SCORES},
};

// Every record value comes from one row of the two tables, or is the one
// worked out from two counters (over 5 s up to 7.5 s).
static_assert([] {
    size_t rows[HEALTH_RECORD_VALUE_COUNT] = {};
    for (const countedValue& c : COUNTED_VALUES)
    {
        ++rows[c.value];
    }
    for (const placedValue& p : PLACED_VALUES)
    {
        ++rows[p.value];
    }
    ++rows[RECORD_TIMEOUTS_OVER_5S];
    for (const size_t n : rows)
    {
        if (n != 1)
        {
            return false;
        }
    }
    return true;
}(), "one source per record value");

// 188's new timeouts over 5 s up to 7.5 s of each frame (newest first) that
// holds both its over-5-s count (those over 7.5 s among them) and its
// over-7.5-s count, against the nearest older frame that holds both: the
// new ones over 5 s less the new ones over 7.5 s. Counters that went down (a
// reset log) give no new timeouts instead of a wrapped count; the oldest
// frame that holds both has none.
std::vector<counterReading> timeouts_Over_5s_Up_To_7s(std::span<const counterReading> over5,
                                                      std::span<const counterReading> over7)
{
    std::vector<counterReading> between(over5.size());
    const size_t none = over5.size();
    size_t older = none;
    for (size_t i = over5.size(); i-- > 0;)
    {
        if (!over5[i].held || !over7[i].held)
        {
            continue;
        }
        const uint64_t c5 = over5[i].count;
        const uint64_t c7 = over7[i].count;
        const uint64_t n5 = older != none ? over5[older].count : c5;
        const uint64_t n7 = older != none ? over7[older].count : c7;
        uint64_t value = 0;
        if (c7 >= n7 && c5 >= n5)
        {
            const uint64_t new5 = c5 - n5;
            const uint64_t new7 = c7 - n7;
            value = new5 > new7 ? new5 - new7 : 0;
        }
        between[i] = {value, true};
        older = i;
    }
    return between;
}
} // namespace

// Every timed frame's counts (newest first), the deltas of the running
// totals, each taken against the nearest older timed frame that holds the
// count (a frame that gives no record too), and how many timed frames each
// delta steps over to reach it.
struct CSM2HealthAnalysis::logCounts
{
    std::vector<counterReading> read[FRAME_COUNTER_COUNT];
    std::vector<counterReading> delta[FRAME_COUNTER_COUNT];
    std::vector<uint16_t> stepsOver[FRAME_COUNTER_COUNT];
    std::vector<counterReading> timeoutsOver5s;

    logCounts(const CHealthLog& log, std::span<const uint32_t> timed)
    {
        for (const frameCounterRow& row : frame_Counter_Rows())
        {
            std::vector<counterReading>& readings = read[row.counter];
            readings.reserve(timed.size());
            for (const uint32_t c : timed)
            {
                readings.push_back(log.counter_At(c, row.counter));
            }
            if (row.kind != counterKind::runningTotal)
            {
                continue;
            }
            delta[row.counter] = running_Total_Deltas(readings);
            std::vector<uint16_t>& steps = stepsOver[row.counter];
            steps.assign(readings.size(), frameHealthRecord::NO_OLDER_HOLDER);
            for (size_t k = 0; k < readings.size(); ++k)
            {
                const size_t older = readings[k].held ? nearest_Held_From(readings, k + 1) : readings.size();
                if (older < readings.size())
                {
                    steps[k] = static_cast<uint16_t>(older - k - 1);
                }
            }
        }
        timeoutsOver5s = timeouts_Over_5s_Up_To_7s(read[COUNTER_TIMEOUTS_OVER_5S], read[COUNTER_TIMEOUTS_OVER_7S]);
    }
};

namespace
{
// Whether a frame's hours are refused against the last record kept: hours
// of 0 far below it, or more than 1000 above it.
bool refuse_Power_On_Hours(double poh, const std::vector<frameHealthRecord>& records)
{
    if (records.empty())
    {
        return false;
    }
    const double last = records.back().poh;
    return (poh < MINIMUM_POH && last - 100.0 > poh) || poh > last + 1000.0;
}

bool is_Factory_Frame(const CHealthLog& log, uint32_t frame)
{
    const uint8_t reason = log.get_SMART_Save_Flag_At(frame);
    return std::find(std::begin(FACTORY_SAVE_REASONS), std::end(FACTORY_SAVE_REASONS), reason) !=
           std::end(FACTORY_SAVE_REASONS);
}

// How a frame of the sorted log stands: whether it can be placed in time
// (its hours), and whether it gives a record. A frame that cannot be placed
// (no hours, hours refused, a stamp of all ones) is stepped over: its counts
// are no counts and it gives no hours. wroteSectors: an ATA frame carried
// attribute 241 after an accepted attribute 9, whatever its count.
struct framePlace
{
    bool timed = false;
    float hours = 0.0F;
    bool record = false;
    bool wroteSectors = false;
};

// ATA frames take their hours from attribute 9 in entry order; a frame of a
// drive that had not yet run (attribute 241 of 1200h or 1300h while the
// hours read so far are 0) is dropped.
framePlace place_ATA_Frame(const CHealthLog& log, uint32_t frame, const std::vector<frameHealthRecord>& records)
{
    framePlace place;
    const smartAttributeRecord* attributes = log.frame_At(frame).frame_Data().attributes;
    for (size_t position = 0; position < SMART_ATTRIBUTE_COUNT; ++position)
    {
        const smartAttributeRecord& a = attributes[position];
        if (a.id == 9)
        {
            double poh = 0.0;
            if (!attribute_Power_On_Hours(a.raw, &poh) || refuse_Power_On_Hours(poh, records))
            {
                return {};
            }
            place.hours = static_cast<float>(poh);
            place.timed = true;
        }
        else if (a.id == 241)
        {
            if (place.hours < MINIMUM_POH && (a.raw & ~0x100ULL) == 0x1200ULL)
            {
                return {};
            }
            place.wroteSectors = place.wroteSectors || place.timed;
        }
    }
    place.record = place.timed && !is_Factory_Frame(log, frame);
    return place;
}

// SCSI-family frames take theirs from the time stamp, which a 1180h frame
// does not keep and which is no time when all ones.
framePlace place_SCSI_Frame(const CHealthLog& log, uint32_t frame, const std::vector<frameHealthRecord>& records)
{
    const double poh = log.get_Power_On_Hours_At(frame);
    if (!log.frame_Holds_At(frame, FRAME_FIELD_POWER_ON_HOURS) || !log.power_On_Hours_Known_At(frame) ||
        refuse_Power_On_Hours(poh, records))
    {
        return {};
    }
    framePlace place;
    place.timed = true;
    place.hours = static_cast<float>(poh);
    place.record = !is_Factory_Frame(log, frame);
    return place;
}
} // namespace

// The counts of the record of the frame, from the table of counters: the
// values a frame does not hold (its layout does not place the field, or its
// count is the placeholder of all ones) the record does not hold either.
void CSM2HealthAnalysis::add_Counted_Values(const logCounts& counts, uint32_t timed, bool ata,
                                            frameHealthRecord& record)
{
    for (const countedValue& v : COUNTED_VALUES)
    {
        const frameCounter counter = ata ? v.ata : v.scsi;
        if (counter == NO_COUNTER)
        {
            record.set_Held(v.value, false);
            continue;
        }
        const bool asDelta = record_Value_Is_Delta(v.value, ata);
        const counterReading& reading = (asDelta ? counts.delta : counts.read)[counter][timed];
        v.store(record, reading.count);
        record.set_Held(v.value, reading.held);
        record.deltaStepsOver[v.value] = asDelta ? counts.stepsOver[counter][timed] : 0;
    }
    const counterReading& between = counts.timeoutsOver5s[timed];
    record.commandTimeouts5s = ata ? static_cast<uint16_t>(between.count) : 0;
    record.set_Held(RECORD_TIMEOUTS_OVER_5S, ata && between.held);
}

void CSM2HealthAnalysis::build_Frame_Records(CHealthLog& log)
{
    m_pohFrameCount = 0;
    m_writtenFrameCount = 0;
    m_records.clear();
    m_frameHours.clear();
    log.sort_Frames(SORT_BY_POWER_ON_HOURS_NEWEST_FIRST);
    const uint32_t frames = log.get_Frame_Count();
    const bool ata = log.get_Log_Interface_Type() == SM2_INTERFACE_SATA;

    // The frames that can be placed in time, newest first, and the records
    // they give: every frame up to the last record, and the next one that
    // can be placed (the frame the last record's deltas may reach).
    std::vector<uint32_t> timed;
    struct recordFrame
    {
        uint32_t frame;
        uint32_t timed;
    };
    std::vector<recordFrame> recordFrames;
    double newestPoh = 0.0;
    bool last = false;
    for (uint32_t c = 0; c < frames; ++c)
    {
        const framePlace place = ata ? place_ATA_Frame(log, c, m_records) : place_SCSI_Frame(log, c, m_records);
        if (!place.timed)
        {
            continue;
        }
        timed.push_back(c);
        m_frameHours.push_back(place.hours);
        if (last)
        {
            break;
        }
        if (!place.record)
        {
            continue;
        }
        // The record's hours now; its other values once every timed frame's
        // counts are known. Only frames that give a record count: a dropped
        // frame's hours must not make the log look inconsistent.
        frameHealthRecord record;
        record.poh = place.hours;
        record.frame = static_cast<uint32_t>(timed.size() - 1);
        if (ata)
        {
            ++m_pohFrameCount;
            m_writtenFrameCount += place.wroteSectors ? 1 : 0;
        }
        if (c == 0)
        {
            newestPoh = record.poh;
        }
        m_records.push_back(record);
        recordFrames.push_back({c, record.frame});
        last = newestPoh - record.poh >= LAST_RECORD_SPAN;
    }

    const logCounts counts(log, timed);
    for (size_t i = 0; i < m_records.size(); ++i)
    {
        frameHealthRecord& record = m_records[i];
        const uint32_t c = recordFrames[i].frame;
        record.heldValues = 0;
        for (const placedValue& p : PLACED_VALUES)
        {
            record.set_Held(p.value, log.frame_Holds_At(c, p.field));
        }
        int16_t maxTenths = 0;
        log.get_Frame_Field_19_At(maxTenths, c);
        record.maxTemperature = whole_Degrees(maxTenths);
        record.minTemperature = whole_Degrees(log.get_Minimum_Temperature_At(c));
        add_Counted_Values(counts, recordFrames[i].timed, ata, record);

        record.volts12 = static_cast<float>(log.get_12_Volts_At(c)) / 1000.0F;
        record.volts5 = static_cast<float>(log.get_5_Volts_At(c)) / 1000.0F;
        for (size_t bin = 0; bin < 4; ++bin)
        {
            record.readBins[bin] = log.get_Transfer_Length_Bin_At(c, true, bin);
            record.writeBins[bin] = log.get_Transfer_Length_Bin_At(c, false, bin);
        }
        record.avg12VPower = log.get_Avg_12V_Power_At(c) / 1000.0;
        record.avg5VPower = log.get_Avg_5V_Power_At(c) / 1000.0;
        for (size_t score = 0; score < 6; ++score)
        {
            record.civeScores[score] = log.get_CIVE_Score_At(c, score);
        }
        record.frameVersion = log.get_Frame_Version_At(c);
        record.msConfig = log.get_MSConfig_At(c);
        record.sectorSize = log.get_Sector_Size_At(c);
        record.interfaceType = log.get_Interface_Type_At(c);
    }
}

void CSM2HealthAnalysis::set_Records(std::vector<frameHealthRecord> records)
{
    m_records = std::move(records);
    m_frameHours.clear();
    for (size_t i = 0; i < m_records.size(); ++i)
    {
        m_records[i].frame = static_cast<uint32_t>(i);
        m_frameHours.push_back(m_records[i].poh);
    }
}

void CSM2HealthAnalysis::raise(healthMetric metric, int32_t level)
{
    if (m_levels[metric] < level)
    {
        m_levels[metric] = level;
    }
}
} // namespace tessaly_parser

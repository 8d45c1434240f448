#include "sm2_health_analysis.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>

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

constexpr uint64_t BITS_16 = 0xFFFFULL;
constexpr uint64_t BITS_32 = 0xFFFFFFFFULL;
constexpr uint64_t BITS_64 = ~0ULL;

// current - older of a counter kept in the raw value's low bits (the mask's
// width: 16, 32 or all 56 raw bits); 0 when the counter went down. None when
// either frame's counter is all ones: a count the drive did not keep leaves
// the delta unknown, never "no new events".
std::optional<uint64_t> counter_Delta(uint64_t current, uint64_t older, uint64_t mask)
{
    // A 32-bit counter (the sector counts of 5 and 197 among them) is the
    // count in raw bytes 0-3, read as the drive's own count is.
    const auto reading = [mask](uint64_t raw) -> std::optional<uint64_t> {
        if (mask == BITS_32)
        {
            uint32_t count = 0;
            return smart_Raw_Count(raw, &count) ? std::optional<uint64_t>(count) : std::nullopt;
        }
        uint64_t value = 0;
        return smart_Raw_Reading(raw, 0, mask == BITS_16 ? 2 : 7, &value) ? std::optional<uint64_t>(value)
                                                                          : std::nullopt;
    };
    const std::optional<uint64_t> now = reading(current);
    const std::optional<uint64_t> then = reading(older);
    if (!now || !then)
    {
        return std::nullopt;
    }
    return *now > *then ? *now - *then : 0;
}

// A counter's delta into its record field; a delta left unknown is 0 there
// and the record does not hold the value.
template <typename T>
void store_Delta(frameHealthRecord& record, T& field, healthRecordValue value, std::optional<uint64_t> delta)
{
    field = static_cast<T>(delta.value_or(0));
    if (!delta)
    {
        record.set_Held(value, false);
    }
}

// The counters of attribute 188 over 5 s (bits 16-31, which include those
// over 7.5 s) and over 7.5 s (bits 32-47), as new timeouts since the older
// frame: over 7.5 s, and over 5 s up to 7.5 s. A counter that went down
// (a reset log) gives no new timeouts instead of a wrapped count; one of all
// ones in either frame leaves what it counts in unknown (over 5 s up to
// 7.5 s needs both counters).
void command_Timeout_Deltas(uint64_t current, uint64_t older, frameHealthRecord& record)
{
    uint64_t c5 = 0;
    uint64_t c7 = 0;
    uint64_t n5 = 0;
    uint64_t n7 = 0;
    const bool over7 = smart_Raw_Reading(current, 4, 2, &c7) && smart_Raw_Reading(older, 4, 2, &n7);
    const bool over5 = over7 && smart_Raw_Reading(current, 2, 2, &c5) && smart_Raw_Reading(older, 2, 2, &n5);
    if (!over7)
    {
        record.set_Held(RECORD_TIMEOUTS_OVER_7S, false);
    }
    if (!over5)
    {
        record.set_Held(RECORD_TIMEOUTS_OVER_5S, false);
    }
    if (!over7 || c7 < n7)
    {
        return;
    }
    const auto new7 = static_cast<int32_t>(c7 - n7);
    record.commandTimeouts7s = static_cast<uint16_t>(new7);
    // An over-5-s counter that went down gives no new ones of its own; the
    // over-7.5-s count stands.
    if (over5 && c5 >= n5)
    {
        record.commandTimeouts5s = static_cast<uint16_t>(std::max(static_cast<int32_t>(c5 - n5) - new7, 0));
    }
}

// Low 32 bits plus the hundredths of an hour that the high bits carry in
// milliseconds; hours of all ones are no reading, milliseconds of all ones
// add none.
bool attribute_Power_On_Hours(uint64_t raw, double* poh)
{
    uint64_t hours = 0;
    if (!smart_Raw_Reading(raw, 0, 4, &hours))
    {
        return false;
    }
    uint64_t milliseconds = 0;
    (void)smart_Raw_Reading(raw, 4, 3, &milliseconds);
    *poh = static_cast<double>(hours) + std::round(static_cast<double>(milliseconds) / 3600000.0 * 100.0) / 100.0;
    return true;
}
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

bool CSM2HealthAnalysis::refuse_Power_On_Hours(double poh) const
{
    if (m_records.empty())
    {
        return false;
    }
    const double last = m_records.back().poh;
    return (poh < MINIMUM_POH && last - 100.0 > poh) || poh > last + 1000.0;
}

// The attribute values of an ATA frame. False drops the frame: no accepted
// power-on hours, or a frame of a drive that had not yet run.
bool CSM2HealthAnalysis::add_ATA_Values(const CHealthLog& log, uint32_t frame, frameHealthRecord& record,
                                        bool& wroteSectors)
{
    // The deltas are taken against the next older frame that has an
    // attribute table (a 1180h frame has none).
    const int64_t olderFrame = log.find_Frame_Holding(FRAME_FIELD_SMART_ATTRIBUTES, frame + 1);
    const bool hasOlder = olderFrame >= 0;
    const smartAttributeRecord* attributes = log.frame_At(frame).frame_Data().attributes;
    const smartAttributeRecord* olderAttributes =
        hasOlder ? log.frame_At(static_cast<uint32_t>(olderFrame)).frame_Data().attributes : nullptr;
    bool pohAccepted = false;
    bool sectorsReadUnknown = false;
    wroteSectors = false;
    for (size_t position = 0; position < SMART_ATTRIBUTE_COUNT; ++position)
    {
        const smartAttributeRecord& a = attributes[position];
        const uint64_t older = hasOlder ? olderAttributes[position].raw : 0;
        // The counter's delta into its field; not held unless both frames
        // read the counter. The oldest frame has no delta to take (0).
        auto take = [&](auto& field, healthRecordValue value, uint64_t mask) {
            if (hasOlder)
            {
                store_Delta(record, field, value, counter_Delta(a.raw, older, mask));
            }
        };
        switch (a.id)
        {
        case 9:
        {
            double poh = 0.0;
            if (!attribute_Power_On_Hours(a.raw, &poh) || refuse_Power_On_Hours(poh))
            {
                return false;
            }
            record.poh = static_cast<float>(poh);
            pohAccepted = true;
            break;
        }
        case 241:
            if (record.poh < MINIMUM_POH && (a.raw & ~0x100ULL) == 0x1200ULL)
            {
                return false;
            }
            // A count of all ones is no reading: the frame counts as one
            // without its sectors written.
            if (smart_Raw_Reading(a.raw, 0, 7, &record.sectorsWritten))
            {
                wroteSectors = wroteSectors || pohAccepted;
            }
            else
            {
                record.set_Held(RECORD_SECTORS_WRITTEN, false);
            }
            break;
        case 242:
            sectorsReadUnknown = !smart_Raw_Reading(a.raw, 0, 7, &record.sectorsRead);
            record.set_Held(RECORD_SECTORS_READ, !sectorsReadUnknown);
            break;
        case 191: take(record.shockDelta, RECORD_SHOCKS, BITS_32); break;
        case 12: take(record.powerCycleDelta, RECORD_POWER_CYCLES, BITS_32); break;
        case 199: take(record.crcDelta, RECORD_CRC_ERRORS, BITS_32); break;
        case 5: take(record.retiredDelta, RECORD_RETIRED, BITS_32); break;
        case 193: take(record.loadUnloadDelta, RECORD_LOAD_UNLOAD, BITS_32); break;
        case 197: take(record.pendingDelta, RECORD_PENDING, BITS_32); break;
        case 184: take(record.ioedcDelta, RECORD_IOEDC, BITS_32); break;
        case 188:
            take(record.commandTimeouts, RECORD_COMMAND_TIMEOUTS, BITS_16);
            if (hasOlder)
            {
                command_Timeout_Deltas(a.raw, older, record);
            }
            break;
        case 187: take(record.uncorrectableDelta, RECORD_UNCORRECTABLE, BITS_16); break;
        case 10: take(record.spinRetryDelta, RECORD_SPIN_RETRIES, BITS_64); break;
        case 192: take(record.emergencyRetractDelta, RECORD_EMERGENCY_RETRACTS, BITS_32); break;
        default: break;
        }
    }
    // Sectors read of no reading leave the frame's workload unknown, as
    // unwritten sectors do.
    wroteSectors = wroteSectors && !sectorsReadUnknown;
    return pohAccepted;
}

void CSM2HealthAnalysis::add_SCSI_Values(const CHealthLog& log, uint32_t frame, frameHealthRecord& record) const
{
    record.retiredDelta = log.get_Frame_Field_27_At(frame);
    record.ioedcDelta = log.get_Frame_Field_28_At(frame) & 0xFFU;
    record.commandTimeouts = log.get_Command_Timeout_9_At(frame) & 0xFFU;
    // Against the next older frame that holds the counter.
    const int64_t older = log.find_Frame_Holding(FRAME_FIELD_29, frame + 1);
    if (older >= 0)
    {
        store_Delta(record, record.loadUnloadDelta, RECORD_LOAD_UNLOAD,
                    counter_Delta(log.get_Frame_Field_29_At(frame),
                                  log.get_Frame_Field_29_At(static_cast<uint32_t>(older)), BITS_32));
    }
    record.pendingDelta = log.get_Reallocated_Candidate_Sectors_At(frame);
}

// Which of the record's values its frame holds: the frame values always
// through the frame's fields; the counters of an ATA record come from its
// attribute table, those of a SCSI-family record from the frame's fields;
// the counts only ATA drives keep from the attribute table alone. This runs
// before the values are read: a count of all ones that a frame's layout
// holds is then marked as not held where it is read.
void CSM2HealthAnalysis::mark_Held_Values(const CHealthLog& log, uint32_t frame, bool ata, frameHealthRecord& record)
{
    enum class from : uint8_t
    {
        frameField,  // the frame's own field, of every interface
        counter,     // ATA: the attribute table; SCSI family: the field
        ataCounter,  // ATA: the attribute table; no SCSI-family frame keeps it
    };
    struct source
    {
        healthRecordValue value;
        smartFrameField scsi; // the field of a SCSI-family frame
        from kind;
    };
    static constexpr source SOURCES[] = {
        {RECORD_MAX_TEMPERATURE, FRAME_FIELD_MAXIMUM_TEMPERATURE, from::frameField},
        {RECORD_MIN_TEMPERATURE, FRAME_FIELD_MINIMUM_TEMPERATURE, from::frameField},
        {RECORD_VOLTS_12, FRAME_FIELD_12_VOLTS, from::frameField},
        {RECORD_VOLTS_5, FRAME_FIELD_5_VOLTS, from::frameField},
        {RECORD_RESETS, FRAME_FIELD_COM_RESETS, from::frameField},
        {RECORD_G_LIST, FRAME_FIELD_G_LIST_ENTRIES, from::frameField},
        {RECORD_WRITE_FAULTS, FRAME_FIELD_HEAD_WRITE_FAULTS, from::frameField},
        {RECORD_RETIRED, FRAME_FIELD_27, from::counter},
        {RECORD_IOEDC, FRAME_FIELD_28, from::counter},
        {RECORD_COMMAND_TIMEOUTS, FRAME_FIELD_COMMAND_TIMEOUT_9, from::counter},
        {RECORD_LOAD_UNLOAD, FRAME_FIELD_29, from::counter},
        {RECORD_PENDING, FRAME_FIELD_REALLOCATED_CANDIDATES, from::counter},
        {RECORD_TRANSFER_BINS, FRAME_FIELD_TRANSFER_BINS, from::frameField},
        {RECORD_POWER_TELEMETRY, FRAME_FIELD_POWER_TELEMETRY, from::frameField},
        {RECORD_CIVE_SCORES, FRAME_FIELD_CIVE_SCORES, from::frameField},
        {RECORD_SECTORS_READ, FRAME_FIELD_SMART_ATTRIBUTES, from::ataCounter},
        {RECORD_SECTORS_WRITTEN, FRAME_FIELD_SMART_ATTRIBUTES, from::ataCounter},
        {RECORD_SHOCKS, FRAME_FIELD_SMART_ATTRIBUTES, from::ataCounter},
        {RECORD_CRC_ERRORS, FRAME_FIELD_SMART_ATTRIBUTES, from::ataCounter},
        {RECORD_POWER_CYCLES, FRAME_FIELD_SMART_ATTRIBUTES, from::ataCounter},
        {RECORD_TIMEOUTS_OVER_5S, FRAME_FIELD_SMART_ATTRIBUTES, from::ataCounter},
        {RECORD_TIMEOUTS_OVER_7S, FRAME_FIELD_SMART_ATTRIBUTES, from::ataCounter},
        {RECORD_SPIN_RETRIES, FRAME_FIELD_SMART_ATTRIBUTES, from::ataCounter},
        {RECORD_UNCORRECTABLE, FRAME_FIELD_SMART_ATTRIBUTES, from::ataCounter},
        {RECORD_EMERGENCY_RETRACTS, FRAME_FIELD_SMART_ATTRIBUTES, from::ataCounter},
    };
    static_assert(std::size(SOURCES) == HEALTH_RECORD_VALUE_COUNT);
    static_assert([] {
        for (size_t v = 0; v < std::size(SOURCES); ++v)
        {
            if (SOURCES[v].value != v)
            {
                return false;
            }
        }
        return true;
    }(), "one source per value, in the value order");
    record.heldValues = 0;
    for (const source& s : SOURCES)
    {
        const smartFrameField field = ata && s.kind != from::frameField ? FRAME_FIELD_SMART_ATTRIBUTES : s.scsi;
        record.set_Held(s.value, log.frame_Holds_At(frame, field));
    }
}

void CSM2HealthAnalysis::build_Frame_Records(CHealthLog& log)
{
    m_pohFrameCount = 0;
    m_writtenFrameCount = 0;
    m_records.clear();
    log.sort_Frames(SORT_BY_POWER_ON_HOURS_NEWEST_FIRST);
    const uint32_t frames = log.get_Frame_Count();
    const bool ata = log.get_Log_Interface_Type() == SM2_INTERFACE_SATA;
    const uint32_t heads = std::min<uint32_t>(log.get_Log_Head_Count(), SMART_FRAME_MAX_HEADS);
    m_records.reserve(frames);
    double newestPoh = 0.0;
    for (uint32_t c = 0; c < frames; ++c)
    {
        const uint8_t reason = log.get_SMART_Save_Flag_At(c);
        if (std::find(std::begin(FACTORY_SAVE_REASONS), std::end(FACTORY_SAVE_REASONS), reason) !=
            std::end(FACTORY_SAVE_REASONS))
        {
            continue;
        }
        frameHealthRecord record;
        int16_t maxTenths = 0;
        log.get_Frame_Field_19_At(maxTenths, c);
        record.maxTemperature = whole_Degrees(maxTenths);
        record.minTemperature = whole_Degrees(log.get_Minimum_Temperature_At(c));
        uint32_t writeFaults = 0;
        for (uint32_t h = 0; h < heads; ++h)
        {
            writeFaults += log.get_Head_Write_Faults_At(c, h);
        }
        record.writeFaults = writeFaults & 0xFFFFU;

        mark_Held_Values(log, c, ata, record);
        bool wroteSectors = false;
        if (ata)
        {
            if (!add_ATA_Values(log, c, record, wroteSectors))
            {
                continue;
            }
        }
        else
        {
            // A frame without a time stamp (1180h) cannot be placed in time.
            const double poh = log.get_Power_On_Hours_At(c);
            if (!log.frame_Holds_At(c, FRAME_FIELD_POWER_ON_HOURS) || refuse_Power_On_Hours(poh))
            {
                continue;
            }
            record.poh = static_cast<float>(poh);
            add_SCSI_Values(log, c, record);
        }

        record.volts12 = static_cast<float>(log.get_12_Volts_At(c)) / 1000.0F;
        record.volts5 = static_cast<float>(log.get_5_Volts_At(c)) / 1000.0F;
        record.resets = log.get_COM_Resets_At(c);
        record.gListEntries = log.get_G_List_Entries_At(c);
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

        // Only frames that give a record count: a dropped frame's hours must
        // not make the log look inconsistent.
        if (ata)
        {
            ++m_pohFrameCount;
            m_writtenFrameCount += wroteSectors ? 1 : 0;
        }
        if (c == 0)
        {
            newestPoh = record.poh;
        }
        m_records.push_back(record);
        if (newestPoh - record.poh >= LAST_RECORD_SPAN)
        {
            break;
        }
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

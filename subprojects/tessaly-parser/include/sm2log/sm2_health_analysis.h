// CSM2HealthAnalysis: the drive-health judgement of one hard drive from its
// SM2 log. The constructor does all the work: it loads and validates the log,
// builds the health log of frames, turns every usable frame into a
// frameHealthRecord (newest first), grades the 22 health metrics 0-3 and
// writes the health CSV - or, without judging, writes the health CSV over a
// span of power-on hours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "op_status.h"

namespace tessaly_parser
{
class CAttributeData;
class CHealthLog;

// The metrics, in the order of the level arrays.
enum healthMetric : size_t
{
    METRIC_RETIRED_SECT_NOM = 0,
    METRIC_RETIRED_SECT,
    METRIC_PENDING_SPARE_RAW,
    METRIC_PENDING_SPARE,
    METRIC_V12,
    METRIC_V5,
    METRIC_MAX_TEMP,
    METRIC_WORKLOAD,
    METRIC_SHOCK_CNT,
    METRIC_WRT_FLT,
    METRIC_CRC,
    METRIC_RESET,
    METRIC_G_LIST,
    METRIC_CMD_TO,
    METRIC_CMD_TO5,
    METRIC_CMD_TO7,
    METRIC_HI_PRIORITY_UNLOAD,
    METRIC_SERVICE_TIME_WARNING,
    METRIC_SERVICE_TIME_CRITICAL,
    METRIC_MIN_TEMP,
    METRIC_IOEDC,
    METRIC_UNCORRECTABLE_ERR,
    HEALTH_METRIC_COUNT
};

// The rule engine's key of a metric ("DriveServiceInTime" for both service-time entries).
const char* health_Metric_Key(healthMetric metric);

using healthLevelArray = std::array<int32_t, HEALTH_METRIC_COUNT>;

// The main program's per-metric level record as the analysis takes it: the
// simulated levels going in.
struct healthMetricLevels
{
    bool insufficientData = false;
    bool validationFailed = false;
    healthLevelArray levels{};
};

// Where the health CSV goes.
struct healthOutputInfo
{
    std::string name;   // the drive's serial number for file names, or the log name the user gave
    std::string folder; // may be empty ("./")
    bool named = false; // the user gave the log name
};

// The values of a record that it may not hold: a field its frame's layout
// does not place, or a count the frame does not give (the table of counters
// says where each stands and which value is its placeholder). A running
// total's delta is taken against the nearest older frame that gives the
// count, so a frame without it holds no delta and the next newer frame that
// has one holds the change across it. A window of the grading reads a count
// only within its reach (a delta taken against a frame beyond it does not
// enter) and over the hours the count was read across; a rule reads the
// newest record that holds the value, and the health CSV leaves it empty
// elsewhere.
enum healthRecordValue : uint8_t
{
    RECORD_MAX_TEMPERATURE = 0,
    RECORD_MIN_TEMPERATURE,
    RECORD_VOLTS_12,
    RECORD_VOLTS_5,
    RECORD_RESETS,
    RECORD_G_LIST,
    RECORD_WRITE_FAULTS,
    RECORD_RETIRED,
    RECORD_IOEDC,
    RECORD_COMMAND_TIMEOUTS,
    RECORD_LOAD_UNLOAD,
    RECORD_PENDING,
    RECORD_TRANSFER_BINS,
    RECORD_POWER_TELEMETRY,
    RECORD_CIVE_SCORES,
    // The attribute counts of ATA records alone (no SCSI-family frame keeps them).
    RECORD_SECTORS_READ,
    RECORD_SECTORS_WRITTEN,
    RECORD_SHOCKS,
    RECORD_CRC_ERRORS,
    RECORD_POWER_CYCLES,
    RECORD_TIMEOUTS_OVER_5S,
    RECORD_TIMEOUTS_OVER_7S,
    RECORD_SPIN_RETRIES,
    RECORD_UNCORRECTABLE,
    RECORD_EMERGENCY_RETRACTS,
    HEALTH_RECORD_VALUE_COUNT
};

// The per-frame values that the grading and the health CSV use.
struct frameHealthRecord
{
    float poh = 0.0F;
    float volts12 = 0.0F;
    float volts5 = 0.0F;
    int16_t maxTemperature = 0;
    uint64_t sectorsRead = 0;
    uint64_t sectorsWritten = 0;
    uint32_t shockDelta = 0;
    uint32_t writeFaults = 0;
    uint32_t crcDelta = 0;
    uint16_t resets = 0;
    uint32_t gListEntries = 0;
    int16_t minTemperature = 0;
    uint32_t powerCycleDelta = 0;
    uint32_t readBins[4] = {};
    uint32_t writeBins[4] = {};
    uint32_t retiredDelta = 0;
    uint32_t ioedcDelta = 0;
    uint16_t commandTimeouts = 0;
    uint16_t commandTimeouts5s = 0;
    uint16_t commandTimeouts7s = 0;
    uint32_t loadUnloadDelta = 0;
    uint32_t pendingDelta = 0;
    uint64_t spinRetryDelta = 0;
    uint32_t uncorrectableDelta = 0;
    uint32_t emergencyRetractDelta = 0;
    double avg12VPower = 0.0;
    double avg5VPower = 0.0;
    uint16_t civeScores[6] = {};
    uint16_t frameVersion = 0;
    uint16_t msConfig = 0;
    uint16_t sectorSize = 0;
    uint8_t interfaceType = 0;
    // The healthRecordValue bits this record holds; a record made by hand
    // (the tests of the grading and the writers) holds every value.
    uint32_t heldValues = UINT32_MAX;
    // Where the record stands among the log's timed frames (newest first),
    // and for the delta of each running total how many of those frames it
    // steps over to the frame it is taken against: 0 for the next older
    // frame, NO_OLDER_HOLDER where no older frame holds the count. Records
    // made by hand stand one frame apart, each delta against the next.
    uint32_t frame = 0;
    static constexpr uint16_t NO_OLDER_HOLDER = UINT16_MAX;
    uint16_t deltaStepsOver[HEALTH_RECORD_VALUE_COUNT] = {};
    static_assert(HEALTH_RECORD_VALUE_COUNT <= 32);

    bool holds(healthRecordValue value) const { return (heldValues >> value) & 1U; }
    void set_Held(healthRecordValue value, bool held)
    {
        const uint32_t bit = uint32_t{1} << value;
        heldValues = held ? heldValues | bit : heldValues & ~bit;
    }
};

// Whether the record keeps the value as the delta of a running total (ATA
// frames: the drive's attribute counts; SCSI-family frames keep most of
// those counts for themselves), by the table of counters.
bool record_Value_Is_Delta(healthRecordValue value, bool ata);

// The three windows of records the grading looks at, each from record 0 to
// its end index, with its length in hours.
struct healthWindows
{
    size_t shortEnd = 0; // e12
    double shortHours = 0.0;
    size_t dayEnd = 0; // e24
    double dayHours = 0.0;
    size_t longEnd = 0; // e60
    double longHours = 0.0;
};

class CSM2HealthAnalysis
{
  public:
    struct productLimits
    {
        double workloadWarningTBPerYear = 0.0;
        double workloadCriticalTBPerYear = 0.0;
        double serviceWarningWeeks = 0.0;
        double serviceCriticalWeeks = 0.0;
    };

    // buffer and size: the pulled SM2 log (the caller's; copied). A null
    // buffer loads fileName instead. judge: the qov check (grade and report);
    // simulate: the simulated-error mode with its levels; noCSV: grade
    // without writing the health CSV. Without judge or simulate the health
    // CSV is written over the time frame, or from startPOH to endPOH.
    CSM2HealthAnalysis(const uint8_t* buffer, uint32_t size, const std::string& fileName,
                       const healthOutputInfo& output, uint64_t timeFrameHours, float startPOH, float endPOH,
                       const productLimits& limits, int32_t driveAgeWeeks, bool judge, bool simulate,
                       healthMetricLevels simulatedLevels, bool noCSV);
    ~CSM2HealthAnalysis() = default;
    CSM2HealthAnalysis(const CSM2HealthAnalysis&) = delete;
    CSM2HealthAnalysis& operator=(const CSM2HealthAnalysis&) = delete;

    [[nodiscard]] opStatus get_Status() const { return m_status; }
    bool is_Insufficient_Data() const { return m_insufficientData; }
    bool is_Validation_Failed() const { return m_validationFailed; }
    const healthLevelArray& get_Levels() const { return m_levels; }
    const std::vector<frameHealthRecord>& get_Records() const { return m_records; }
    int32_t get_POH_Frame_Count() const { return m_pohFrameCount; }
    int32_t get_Written_Frame_Count() const { return m_writtenFrameCount; }

    // The steps, public for the tests that drive them on their own records.
    // The grading needs at least 2 records; it returns the day window's end.
    uint16_t grade_Metrics(bool simulate, const healthLevelArray& simulated);
    void grade_SMART_Attributes(const CAttributeData& attributes);
    healthWindows find_Windows() const;
    void apply_Simulated_Error(const healthWindows& windows, const healthLevelArray& simulated);
    // The records of the qovCSV road: (first, last) record indexes.
    std::pair<size_t, size_t> find_Time_Frame_Range() const;
    [[nodiscard]]
    opStatus write_ATA_Health_CSV(size_t first, size_t last, const healthOutputInfo& output, bool simulated) const;
    [[nodiscard]]
    opStatus write_SCSI_Health_CSV(size_t first, size_t last, const healthOutputInfo& output, bool simulated) const;
    // Replaces the records (tests of the grading and the writers): each
    // stands for a timed frame of its own, in the order given.
    void set_Records(std::vector<frameHealthRecord> records);
    // The hours of the log's timed frames, newest first: the frames the
    // records stand for and those between and next to them that give none.
    const std::vector<double>& get_Frame_Hours() const { return m_frameHours; }

  private:
    void analyse(const uint8_t* buffer, uint32_t size, const std::string& fileName, const healthOutputInfo& output,
                 bool judge, bool simulate, const healthMetricLevels& simulated, bool noCSV);
    [[nodiscard]]
    opStatus evaluate_And_Report(CHealthLog& log, const healthOutputInfo& output, bool simulate,
                                 const healthMetricLevels& simulated, bool noCSV);
    [[nodiscard]] opStatus write_Time_Frame_CSV(CHealthLog& log, const healthOutputInfo& output);
    void build_Frame_Records(CHealthLog& log);
    struct logCounts;
    static void add_Counted_Values(const logCounts& counts, uint32_t timed, bool ata, frameHealthRecord& record);
    [[nodiscard]]
    opStatus write_Health_CSV(bool ata, size_t first, size_t last, const healthOutputInfo& output,
                              bool simulated) const;
    void raise(healthMetric metric, int32_t level);

    opStatus m_status = STATUS_IN_PROGRESS;
    bool m_insufficientData = false;
    bool m_validationFailed = false;
    healthLevelArray m_levels{};
    std::vector<frameHealthRecord> m_records;
    std::vector<double> m_frameHours;
    double m_workloadWarningLimit = 0.0;
    double m_workloadCriticalLimit = 0.0;
    double m_serviceWarningWeeks = 0.0;
    double m_serviceCriticalWeeks = 0.0;
    uint64_t m_timeFrameHours = 0;
    float m_startPOH = 0.0F;
    float m_endPOH = 0.0F;
    int32_t m_driveAgeWeeks = 0;
    int32_t m_pohFrameCount = 0;
    int32_t m_writtenFrameCount = 0;
};
} // namespace tessaly_parser

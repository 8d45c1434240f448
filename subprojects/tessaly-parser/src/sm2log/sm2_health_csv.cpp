// The health CSV of CSM2HealthAnalysis: one header line and one line per
// record, newest first; ATA logs get 36 columns, SCSI-family logs 27.
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>

#include "op_status.h"
#include "parser_globals.h"
#include "secure_file.h"
#include "sm2_health_analysis.h"

namespace tessaly_parser
{
namespace
{
constexpr char SIMULATION_LINE[] = "SIMULATED ERROR: This output is part of an error simulation scenario";
constexpr char CSV_LOG_NAME[] = "SMART";
constexpr char CSV_EXTENSION[] = "csv";
constexpr uint16_t LUN_FRAME_VERSION = 0x1300;
// Names tried, "<name>_2.csv" on, when the run's file name already exists
// (a second run within the same second).
constexpr int MAX_NAMES = 100;

constexpr int ALWAYS_HELD = -1;

struct csvColumn
{
    const char* name;      // for frame version 1300h
    const char* otherName; // for the other versions (null: the same)
    bool scsi;             // also a column of SCSI-family logs
    void (*put)(std::ostream&, const frameHealthRecord&);
    // The healthRecordValue the column shows, left empty in a record that
    // does not hold it; ALWAYS_HELD for values every record has.
    int value = ALWAYS_HELD;
};

// Integers in plain decimal; floating values as a standard stream prints a
// double by default (6 significant digits, general notation). A value the
// record's frame does not hold is an empty field.
#define INTEGER(expr) [](std::ostream& os, const frameHealthRecord& r) { os << static_cast<int64_t>(expr); }
#define UNSIGNED(expr) [](std::ostream& os, const frameHealthRecord& r) { os << static_cast<uint64_t>(expr); }
#define FLOATING(expr) [](std::ostream& os, const frameHealthRecord& r) { os << static_cast<double>(expr); }

const csvColumn COLUMNS[] = {
    {"POH", nullptr, true, FLOATING(r.poh)},
    {"MaxTemperature", nullptr, true, INTEGER(r.maxTemperature), RECORD_MAX_TEMPERATURE},
    {"MinTemperature", nullptr, true, INTEGER(r.minTemperature), RECORD_MIN_TEMPERATURE},
    {"CumSectorRead", nullptr, false, UNSIGNED(r.sectorsRead), RECORD_SECTORS_READ},
    {"CumSectorWritten", nullptr, false, UNSIGNED(r.sectorsWritten), RECORD_SECTORS_WRITTEN},
    {"LoadUnload", nullptr, true, UNSIGNED(r.loadUnloadDelta), RECORD_LOAD_UNLOAD},
    {"RetiredSect", nullptr, true, UNSIGNED(r.retiredDelta), RECORD_RETIRED},
    {"PendingSpare", nullptr, true, UNSIGNED(r.pendingDelta), RECORD_PENDING},
    {"CRC", nullptr, false, UNSIGNED(r.crcDelta), RECORD_CRC_ERRORS},
    {"PwrCycle", nullptr, false, UNSIGNED(r.powerCycleDelta), RECORD_POWER_CYCLES},
    {"Reset", nullptr, true, UNSIGNED(r.resets), RECORD_RESETS},
    {"CumGlist", nullptr, true, UNSIGNED(r.gListEntries), RECORD_G_LIST},
    {"12V", nullptr, true, FLOATING(r.volts12), RECORD_VOLTS_12},
    {"5V", nullptr, true, FLOATING(r.volts5), RECORD_VOLTS_5},
    {"RdTxfLen<16KB", "RdTxfLen<4KB", true, UNSIGNED(r.readBins[0]), RECORD_TRANSFER_BINS},
    {"RdTxfLen16-512KB", "RdTxfLen4-16KB", true, UNSIGNED(r.readBins[1]), RECORD_TRANSFER_BINS},
    {"RdTxfLen512KB-2MB", "RdTxfLen16-128B", true, UNSIGNED(r.readBins[2]), RECORD_TRANSFER_BINS},
    {"RdTxfLen>2MB", "RdTxfLen>128KB", true, UNSIGNED(r.readBins[3]), RECORD_TRANSFER_BINS},
    {"WrtTxfLen<16KB", "WrtTxfLen<4KB", true, UNSIGNED(r.writeBins[0]), RECORD_TRANSFER_BINS},
    {"WrtTxfLen16-512KB", "WrtTxfLen4-16KB", true, UNSIGNED(r.writeBins[1]), RECORD_TRANSFER_BINS},
    {"WrtxfLen512KB-2MB", "WrtxfLen16-128KB", true, UNSIGNED(r.writeBins[2]), RECORD_TRANSFER_BINS},
    {"WrtTxfLen>2MB", "WrtTxfLen>128KB", true, UNSIGNED(r.writeBins[3]), RECORD_TRANSFER_BINS},
    {"CmdTimeout", nullptr, true, UNSIGNED(r.commandTimeouts), RECORD_COMMAND_TIMEOUTS},
    {"CmdTimeoutOver5Sec", nullptr, false, UNSIGNED(r.commandTimeouts5s), RECORD_TIMEOUTS_OVER_5S},
    {"CmdTimeoutOver7.5Sec", nullptr, false, UNSIGNED(r.commandTimeouts7s), RECORD_TIMEOUTS_OVER_7S},
    {"SpinRetryCount", nullptr, false, UNSIGNED(r.spinRetryDelta), RECORD_SPIN_RETRIES},
    {"UncorrectableErrors", nullptr, false, UNSIGNED(r.uncorrectableDelta), RECORD_UNCORRECTABLE},
    {"EmergencyRetractCount", nullptr, false, UNSIGNED(r.emergencyRetractDelta), RECORD_EMERGENCY_RETRACTS},
    {"Avg12VPower", nullptr, true, FLOATING(r.avg12VPower), RECORD_POWER_TELEMETRY},
    {"Avg5VPower", nullptr, true, FLOATING(r.avg5VPower), RECORD_POWER_TELEMETRY},
    {"CIVELowFreqScore", nullptr, true, UNSIGNED(r.civeScores[0]), RECORD_CIVE_SCORES},
    {"CIVEMidFreqScore", nullptr, true, UNSIGNED(r.civeScores[1]), RECORD_CIVE_SCORES},
    {"CIVEHighFreqScore", nullptr, true, UNSIGNED(r.civeScores[2]), RECORD_CIVE_SCORES},
    {"CIVEWorstLowFreqScore", nullptr, true, UNSIGNED(r.civeScores[3]), RECORD_CIVE_SCORES},
    {"CIVEWorstMidFreqScore", nullptr, true, UNSIGNED(r.civeScores[4]), RECORD_CIVE_SCORES},
    {"CIVEWorstHighFreqScore", nullptr, true, UNSIGNED(r.civeScores[5]), RECORD_CIVE_SCORES},
};
#undef INTEGER
#undef UNSIGNED
#undef FLOATING

std::string header_Line(bool ata, uint16_t newestFrameVersion)
{
    std::string line;
    for (const csvColumn& column : COLUMNS)
    {
        if (!ata && !column.scsi)
        {
            continue;
        }
        if (!line.empty())
        {
            line += ',';
        }
        const bool lun = newestFrameVersion == LUN_FRAME_VERSION || column.otherName == nullptr;
        line += lun ? column.name : column.otherName;
    }
    return line + '\n';
}

std::string record_Line(bool ata, const frameHealthRecord& record)
{
    std::ostringstream line;
    bool first = true;
    for (const csvColumn& column : COLUMNS)
    {
        if (!ata && !column.scsi)
        {
            continue;
        }
        if (!first)
        {
            line << ',';
        }
        first = false;
        if (column.value == ALWAYS_HELD || record.holds(static_cast<healthRecordValue>(column.value)))
        {
            column.put(line, record);
        }
    }
    line << '\n';
    return line.str();
}

// The name part of a user-chosen log name: up to its last "." (".report"
// stays whole: its "." marks no extension).
std::string chosen_Name(const std::string& name)
{
    return std::string(cut_File_Extension(name));
}

// Opens the new CSV exclusively: 0, 7 (no name), 35 (insecure folder) or 12.
// A name made from the serial number and the run's time stamp that already
// exists gets a number ("_2" on); a name the user chose is never replaced.
[[nodiscard]] opStatus open_Health_CSV(const healthOutputInfo& output, secureFileInfo** file)
{
    const std::string identifier = output.named ? chosen_Name(output.name) : output.name;
    const int mode = output.named ? LOG_NAME_USER_CHOSEN : LOG_NAME_IDENTIFIER_LOG_TIME;
    const int opened = open_New_Numbered_Log_File(identifier.c_str(), identifier.size() + 1, file, mode,
                                                  output.folder.c_str(), output.folder.size() + 1, CSV_LOG_NAME,
                                                  sizeof(CSV_LOG_NAME), CSV_EXTENSION, sizeof(CSV_EXTENSION),
                                                  output.named ? 1 : MAX_NAMES);
    if (opened == STATUS_SUCCESS)
    {
        return STATUS_SUCCESS;
    }
    if (*file != nullptr)
    {
        release_Secure_File_Info(file);
    }
    switch (opened)
    {
    case STATUS_MEMORY_FAILURE:
    case STATUS_INSECURE_PATH: return static_cast<opStatus>(opened);
    default: return STATUS_FILE_OPEN_ERROR;
    }
}

void say(const char* text)
{
    if (g_verbosity >= 1)
    {
        std::printf("%s\n", text);
    }
}
} // namespace

[[nodiscard]]
opStatus CSM2HealthAnalysis::write_ATA_Health_CSV(size_t first, size_t last, const healthOutputInfo& output,
                                                  bool simulated) const
{
    return write_Health_CSV(true, first, last, output, simulated);
}

[[nodiscard]]
opStatus CSM2HealthAnalysis::write_SCSI_Health_CSV(size_t first, size_t last, const healthOutputInfo& output,
                                                   bool simulated) const
{
    return write_Health_CSV(false, first, last, output, simulated);
}

[[nodiscard]]
opStatus CSM2HealthAnalysis::write_Health_CSV(bool ata, size_t first, size_t last, const healthOutputInfo& output,
                                              bool simulated) const
{
    secureFileInfo* file = nullptr;
    const opStatus opened = open_Health_CSV(output, &file);
    if (opened != STATUS_SUCCESS)
    {
        return opened;
    }
    std::string text = simulated ? std::string(SIMULATION_LINE) + '\n' : std::string();
    text += header_Line(ata, m_records.empty() ? 0 : m_records[0].frameVersion);
    bool written = print_To_Secure_File(file, "%s", text.c_str()) == SFE_OK;
    for (size_t i = first; written && i <= last && i < m_records.size(); ++i)
    {
        written = print_To_Secure_File(file, "%s", record_Line(ata, m_records[i]).c_str()) == SFE_OK;
    }
    // A file that could not be written, flushed or closed whole is removed
    // when it is closed, and the failure is the result.
    const bool flushed = written && flush_Secure_File(file) == SFE_OK;
    if (!written)
    {
        say("Error writing in file!");
    }
    else if (!flushed)
    {
        say("Error flushing data!");
    }
    const bool closed = close_Secure_File(file) == SFE_OK;
    if (!closed && written)
    {
        say("Error closing file!");
    }
    const opStatus result = written && flushed && closed ? STATUS_SUCCESS : STATUS_ERROR_WRITING_FILE;
    if (result == STATUS_SUCCESS && g_verbosity >= 1)
    {
        std::printf("Output - %s.\n", file->fullpath);
    }
    release_Secure_File_Info(&file);
    return result;
}

std::pair<size_t, size_t> CSM2HealthAnalysis::find_Time_Frame_Range() const
{
    const size_t n = m_records.size();
    if (n == 0)
    {
        return {0, 0};
    }
    constexpr float GIVEN = 0.001F;
    constexpr double MARGIN = 0.05;
    const bool startGiven = m_startPOH >= GIVEN;
    const bool endGiven = m_endPOH >= GIVEN;
    const double newest = m_records[0].poh;
    if (m_timeFrameHours != 0 || (!startGiven && !endGiven))
    {
        const double span = m_timeFrameHours != 0 ? static_cast<double>(m_timeFrameHours) : 24.0;
        for (size_t i = 0; i < n; ++i)
        {
            if (newest - m_records[i].poh >= span)
            {
                return {0, i};
            }
        }
        return {0, n - 1};
    }
    // The record before the first one more than the margin below a bound.
    auto before_First_Below = [this, n](double bound, size_t none) {
        for (size_t i = 0; i < n; ++i)
        {
            if (m_records[i].poh < bound - MARGIN)
            {
                return i == 0 ? size_t{0} : i - 1;
            }
        }
        return none;
    };
    const size_t first = endGiven ? before_First_Below(m_endPOH, 0) : 0;
    const size_t last = startGiven ? before_First_Below(m_startPOH, n - 1) : n - 1;
    return {first, last};
}
} // namespace tessaly_parser

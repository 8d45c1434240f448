// The drive-health run on a qualified device: the SSD check from SMART data
// for solid-state drives, else the SM2 log pulled into a file and judged,
// with the pending-LBA list file after a rebuild result.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "korvane_logs.h"
#include "korvane_logs_older.h"
#include "logs_operations.h"
#include "qov_health.h"
#include "qov_health_internal.h"
#include "qovr_texts.h"
#include "time_utils.h"
#include "type_conversion.h"

namespace
{
// Judges a drive's health by one of two routes and returns the result code. run_Qov_Drive_Health
// chooses the route from the media type and settles the base name of the report files. The
// solid-state route turns the SMART record into four values, judges the drive by its life left and
// writes the values to a CSV. The other route pulls the SM2 log into a file, leaves the judging to
// evaluate_SM2_Log and adds the pending-LBA list when the result asks for a rebuild. When the
// SMART record or the log cannot be had, the route ends early with an error code and no result
// line from this code.
constexpr uint8_t ATTRIBUTE_POWER_ON_HOURS = 9;
constexpr uint8_t ATTRIBUTE_TEMPERATURE = 194;
constexpr uint8_t ATTRIBUTE_SSD_LIFE_LEFT = 231;
constexpr uint8_t ATTRIBUTE_LIFETIME_WRITES = 241;
constexpr double ATA_WRITES_SCALE = 1.074;
// An NVMe data unit is 1000 blocks of 512 bytes, so this factor turns units into decimal
// gigabytes: 1000000 units give 512.
constexpr double NVME_DATA_UNIT_SCALE = 512.0 / 1000000.0;
constexpr int32_t KELVIN_OFFSET = 273;
constexpr uint32_t SMART_SETTLE_MILLISECONDS = 500;
constexpr uint32_t SM2_TRANSFER_LENGTH = 65536;

void say(const char* text)
{
    if (is_Verbose())
    {
        std::printf("%s\n", text);
    }
}

// The log path with its file part cut at its last '.' and "_prm.csv" added.
std::string ssd_CSV_Name(const std::string& logPath)
{
    const size_t separator = logPath.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? std::string() : logPath.substr(0, separator);
    std::string file = separator == std::string::npos ? logPath : logPath.substr(separator + 1);
    // Searched after the folder is split off, so a dot in a folder name is left alone:
    // out.d/drive.v2.bin gives out.d/drive.v2_prm.csv.
    if (const size_t dot = file.rfind('.'); dot != std::string::npos)
    {
        file.erase(dot);
    }
    file += QOV_CSV_SUFFIX;
    return folder.empty() ? file : folder + "/" + file;
}

// The CSV's header and value lines; a field the drive did not report is empty.
std::string ssd_CSV_Text(const qovSSDValues& values)
{
    std::ostringstream text;
    text << "POH,Temperature,SSDLifeLeft,CumWrites\n";
    // The commas are written outside this helper, so an unreported value keeps its column: without
    // a temperature the line can read 1200,,95,3000.
    const auto field = [&text](bool known, const auto& value) {
        if (known)
        {
            text << value;
        }
    };
    field(values.powerOnHoursKnown, values.powerOnHours);
    text << ',';
    field(values.temperatureKnown, values.temperature);
    text << ',';
    field(values.lifeLeftKnown, values.lifeLeft);
    text << ',';
    field(values.cumulativeWritesKnown, values.cumulativeWrites);
    text << '\n';
    return text.str();
}

int32_t ssd_Health_Check(tDevice* device, const std::string& logPath)
{
    olderSmartLogData smart{};
    const opStatus read = get_SMART_Attributes_Without_Revision(device, &smart);
    sleep_Milliseconds(SMART_SETTLE_MILLISECONDS);
    if (read != STATUS_SUCCESS)
    {
        return read == STATUS_NOT_SUPPORTED ? QOV_NOT_SUPPORTED : QOV_OPERATION_FAILURE;
    }
    const qovSSDValues values = qov_SSD_Values(device->drive_info.driveType, smart);
    const int32_t result = qov_SSD_Result(values);
    // A healthy result never goes out without its file; a warning always does.
    if (!write_Report_File(ssd_CSV_Name(logPath), ssd_CSV_Text(values), earlierReport::replaced))
    {
        const int32_t unwritten = result_After_Unwritten_Report(result);
        // qov_SSD_Result does not return QOV_CANNOT_OPEN_FILE itself, so this test holds just for
        // verdicts other than healthy: 190 is still printed and returned, while 0 has become 11
        // and gets no line.
        if (unwritten != QOV_CANNOT_OPEN_FILE)
        {
            print_Health_Result_Line(unwritten);
        }
        return unwritten;
    }
    print_Health_Result_Line(result);
    return result;
}

int32_t sm2_Run(tDevice* device, const qovHealthOptions& options, const std::string& baseName)
{
    std::string logPath;
    const opStatus pulled =
        pull_SM2_Log_To_File(device, SM2_PULL_MODE, options.outputFolder, baseName.c_str(), SM2_TRANSFER_LENGTH, &logPath);
    if (pulled == STATUS_NOT_SUPPORTED)
    {
        say("SM2 log not supported on this device");
        return QOV_NOT_SUPPORTED;
    }
    if (pulled != STATUS_SUCCESS)
    {
        say("Failed to pull SM2 log");
        return QOV_OPERATION_FAILURE;
    }
    say("Successfully pulled SM2 log for device");
    int32_t result = QOV_HEALTHY;
    // The status tells whether the log was evaluated, result what was found; whatever the
    // evaluation left in result is returned even when the status is a failure. The outcome of
    // writing the list is ignored, so 192 stands with or without that file.
    if (evaluate_SM2_Log(options, logPath.c_str(), &result) == STATUS_SUCCESS && result == QOV_PERFORM_REBUILD)
    {
        write_Pending_LBA_List_File(device, options);
    }
    return result;
}

bool is_Solid_State(const tDevice& device)
{
    return device.drive_info.mediaType == MEDIA_SSD || device.drive_info.mediaType == MEDIA_NVM;
}
} // namespace

qovSSDValues qov_SSD_Values(uint32_t driveType, const olderSmartLogData& smart)
{
    qovSSDValues values;
    if (driveType == NVME_DRIVE)
    {
        // Counters of all ones and temperatures of 0 K or FFFFh are no readings.
        const nvmeSmartLog& log = smart.attributes.nvmeSMARTAttr;
        values.powerOnHoursKnown = nvme_Counter_Is_Reading(log.powerOnHours);
        if (values.powerOnHoursKnown)
        {
            // A counter just under 2^128 rounds up to 2^128 as a double, which is past FLT_MAX,
            // and converting that to float would be undefined; the cap prevents it.
            values.powerOnHours = static_cast<float>(std::min(le128_To_Double(log.powerOnHours), double{FLT_MAX}));
        }
        // Low byte first: the bytes 36h 01h make 0136h, which is 310 K and gives 37 degrees below.
        const uint16_t kelvin = static_cast<uint16_t>(log.compositeTemperature[0] | log.compositeTemperature[1] << 8);
        values.temperatureKnown = nvme_Temperature_Is_Reading(kelvin);
        values.temperature = values.temperatureKnown ? int32_t{kelvin} - KELVIN_OFFSET : 0;
        // NVMe lets the percentage used pass 100, so this can turn negative: 120 used gives -20,
        // which qov_SSD_Result puts in its lowest band.
        values.lifeLeft = static_cast<int16_t>(100 - log.percentageUsed);
        values.lifeLeftKnown = true;
        values.cumulativeWritesKnown = nvme_Counter_Is_Reading(log.dataUnitsWritten);
        if (values.cumulativeWritesKnown)
        {
            values.cumulativeWrites = std::floor(le128_To_Double(log.dataUnitsWritten) * NVME_DATA_UNIT_SCALE + 0.5);
        }
        return values;
    }
    for (const ataSMARTAnalyzedAttribute& slot : smart.attributes.ataSMARTAttr)
    {
        if (!slot.valid)
        {
            continue;
        }
        // A raw field of all ones is no reading: its value stays unreported.
        const ataSMARTAttribute& a = slot.data;
        uint64_t raw = 0;
        switch (a.attributeNumber)
        {
        case ATTRIBUTE_POWER_ON_HOURS:
        {
            values.powerOnHoursKnown = smart_Raw_Reading(a.rawData, 0, 4, &raw);
            if (!values.powerOnHoursKnown)
            {
                break;
            }
            // Taken before the next call reuses raw for the milliseconds in bytes 4 to 6. Those
            // are rounded to hundredths of an hour: 1000000 ms is 0.2778 h and adds 0.28.
            const float hours = static_cast<float>(raw);
            // Milliseconds of all ones add none.
            const float part = smart_Raw_Reading(a.rawData, 4, 3, &raw)
                                   ? std::round(static_cast<float>(raw) / 3600000.0F * 100.0F) / 100.0F
                                   : 0.0F;
            values.powerOnHours = hours + part;
            break;
        }
        case ATTRIBUTE_TEMPERATURE:
            values.temperatureKnown = smart_Raw_Reading(a.rawData, 0, 2, &raw);
            // Narrowed to 16 bits and then read as signed, so that temperatures below zero
            // survive: FFFBh is -5.
            values.temperature = static_cast<int16_t>(static_cast<uint16_t>(raw));
            break;
        case ATTRIBUTE_SSD_LIFE_LEFT:
            values.lifeLeft = a.nominal;
            values.lifeLeftKnown = true;
            break;
        case ATTRIBUTE_LIFETIME_WRITES:
            values.cumulativeWritesKnown = smart_Raw_Value_Count(a.rawData, &raw);
            values.cumulativeWrites =
                values.cumulativeWritesKnown ? std::floor(static_cast<double>(raw) * ATA_WRITES_SCALE + 0.5) : 0.0;
            break;
        default: break;
        }
    }
    return values;
}

int32_t qov_SSD_Result(const qovSSDValues& values)
{
    // Has to come first: lifeLeft starts at 0, so an unreported value would otherwise be judged as
    // used up and give 220.
    if (!values.lifeLeftKnown)
    {
        return QOV_INSUFFICIENT_DATA;
    }
    if (values.lifeLeft > 10)
    {
        return QOV_HEALTHY;
    }
    return values.lifeLeft > 5 ? QOV_PERFORM_BACKUP : QOV_BACKUP_SSD_LIFE;
}

int32_t run_Qov_Drive_Health(tDevice* device, const qovHealthOptions& options)
{
    if (device == nullptr)
    {
        return QOV_OPERATION_FAILURE;
    }
    const bool solidState = is_Solid_State(*device);
    std::string baseName;
    if (options.outputFile != nullptr && options.outputFile[0] != '\0')
    {
        baseName = options.outputFile;
    }
    else
    {
        baseName = older_Log_File_Name(get_Serial_For_Log_File_Name(device), "SMART", solidState ? "" : "SM2", solidState);
    }
    if (solidState)
    {
        // The folder is joined here because ssd_CSV_Name works on a whole path; the SM2 route
        // hands folder and name on separately. A file name given by the caller loses its extension
        // in the CSV name: drive1.txt becomes drive1_prm.csv.
        return ssd_Health_Check(device, join_Folder_And_Name(options.outputFolder, baseName));
    }
    return sm2_Run(device, options, baseName);
}

// The solid-state drive health check from SMART attributes or the NVMe health log.
#include "morvick_SMART_operations.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "logs_operations.h"
#include "type_conversion.h"

namespace
{
constexpr uint8_t ATTRIBUTE_POWER_ON_HOURS = 9;
constexpr uint8_t ATTRIBUTE_TEMPERATURE = 194;
constexpr uint8_t ATTRIBUTE_SSD_LIFE_LEFT = 231;
constexpr uint8_t ATTRIBUTE_LIFETIME_WRITES = 241;

constexpr double ATA_WRITES_SCALE = 1.074;
// An NVMe data unit is 1000 blocks of 512 bytes, so this factor gives decimal gigabytes: 1000000
// units make 512. The literals must stay floating point, as integer division would yield 0.
constexpr double NVME_DATA_UNIT_SCALE = 512.0 / 1000000.0;
constexpr int32_t KELVIN_OFFSET = 273;

// Hours in raw bytes 0-3, plus the whole hours of the milliseconds in raw
// bytes 4-6. Hours of all ones are no reading; milliseconds of all ones add
// none.
bool ata_Power_On_Hours(const ataSMARTAttribute& attribute, double* powerOnHours)
{
    // When the hours are no reading, the function returns before *powerOnHours is touched.
    uint64_t hours = 0;
    if (!smart_Raw_Reading(attribute.rawData, 0, 4, &hours))
    {
        return false;
    }
    uint64_t milliseconds = 0;
    (void)smart_Raw_Reading(attribute.rawData, 4, 3, &milliseconds);
    // Three bytes fit a float exactly and hold at most about 4.66 hours. For example 9000000 ms is
    // 2.5 hours, and the outer trunc leaves 2 to add.
    const float partHours = static_cast<float>(milliseconds) / 3600000.0f;
    const float wholeHours = std::trunc(std::trunc(partHours * 100.0f) / 100.0f);
    *powerOnHours = static_cast<double>(hours) + static_cast<double>(wholeHours);
    return true;
}

// Walks the whole table and picks attributes by number, so slot order does not matter; if a number
// occurs twice, the later slot wins. An attribute that is absent leaves its fields as the caller
// reset them.
void ata_Values(const ataSMARTLogData& ata, ssdHealthValues* values)
{
    for (const ataSMARTAnalyzedAttribute& slot : ata.attributes)
    {
        if (!slot.valid)
        {
            continue;
        }
        const ataSMARTAttribute& attribute = slot.data;
        uint64_t raw = 0;
        switch (attribute.attributeNumber)
        {
        case ATTRIBUTE_POWER_ON_HOURS:
            values->powerOnHoursKnown = ata_Power_On_Hours(attribute, &values->powerOnHours);
            break;
        case ATTRIBUTE_TEMPERATURE:
            values->temperatureKnown = smart_Raw_Reading(attribute.rawData, 0, 2, &raw);
            // Going through int16_t keeps temperatures below zero: raw FFF6h becomes -10. The
            // value counts only when temperatureKnown is set.
            values->temperature = static_cast<int16_t>(static_cast<uint16_t>(raw));
            break;
        case ATTRIBUTE_SSD_LIFE_LEFT:
            // Life left comes from the attribute's nominal value, not from its raw bytes as the
            // others do.
            values->lifeLeft = attribute.nominal;
            values->lifeLeftKnown = true;
            break;
        case ATTRIBUTE_LIFETIME_WRITES:
            values->cumulativeWritesKnown = smart_Raw_Value_Count(attribute.rawData, &raw);
            // A raw count of 1000 gives 1000 * 1.074 + 0.5 = 1074.5.
            values->cumulativeWrites =
                values->cumulativeWritesKnown ? static_cast<double>(raw) * ATA_WRITES_SCALE + 0.5 : 0;
            break;
        default: break;
        }
    }
}

// Fills the same fields as ata_Values from the NVMe health log, so that grading and reporting need
// not know the drive type.
void nvme_Values(const nvmeSmartLog& log, ssdHealthValues* values)
{
    // Counters of all ones and temperatures of 0 K or FFFFh are no readings.
    values->powerOnHoursKnown = nvme_Counter_Is_Reading(log.powerOnHours);
    values->powerOnHours = values->powerOnHoursKnown ? le128_To_Double(log.powerOnHours) : 0;
    const uint16_t kelvin = static_cast<uint16_t>(log.compositeTemperature[0] | log.compositeTemperature[1] << 8);
    values->temperatureKnown = nvme_Temperature_Is_Reading(kelvin);
    // The log holds whole kelvins: 310 becomes 37 and 263 becomes -10.
    values->temperature = values->temperatureKnown ? int32_t{kelvin} - KELVIN_OFFSET : 0;
    // NVMe lets percentage used go past 100 on a worn drive. The clamp makes 130 a life left of 0;
    // without it, 100 - 130 would wrap to 226 in a uint8_t and grade as good. A value of 7 gives
    // 93.
    values->lifeLeft = log.percentageUsed >= 100 ? 0 : static_cast<uint8_t>(100 - log.percentageUsed);
    values->lifeLeftKnown = true;
    values->cumulativeWritesKnown = nvme_Counter_Is_Reading(log.dataUnitsWritten);
    values->cumulativeWrites =
        values->cumulativeWritesKnown ? le128_To_Double(log.dataUnitsWritten) * NVME_DATA_UNIT_SCALE + 0.5 : 0;
}

// A null and an empty fileName are treated alike: both give a numbered SMART file named from the
// device.
[[nodiscard]] opStatus open_Report(tDevice* device, tLogFileHandle& file, const char* folder, const char* fileName)
{
    if (fileName != nullptr && fileName[0] != '\0')
    {
        return file.open_With_Identifier(fileName, LOG_NAME_USER_CHOSEN, folder, nullptr, "csv");
    }
    return file.open_Numbered(device, folder, "SMART", "csv");
}

// The value line: a field the drive did not report is empty.
std::string report_Values_Line(const ssdHealthValues& values)
{
    // Sized for the largest 128-bit NVMe counter, which has 39 digits in decimal.
    char hours[48] = {};
    char temperature[16] = {};
    char lifeLeft[8] = {};
    char writes[48] = {};
    if (values.powerOnHoursKnown)
    {
        std::snprintf(hours, sizeof(hours), "%0.f", values.powerOnHours);
    }
    if (values.temperatureKnown)
    {
        std::snprintf(temperature, sizeof(temperature), "%d", values.temperature);
    }
    if (values.lifeLeftKnown)
    {
        std::snprintf(lifeLeft, sizeof(lifeLeft), "%d", values.lifeLeft);
    }
    if (values.cumulativeWritesKnown)
    {
        std::snprintf(writes, sizeof(writes), "%0.02f", values.cumulativeWrites);
    }
    // The commas are written even around empty fields, so the columns keep their places: 1234
    // hours, no temperature, 93 percent and 512.5 written give "1234,,93,512.50".
    return std::string(hours) + "," + temperature + "," + lifeLeft + "," + writes + "\n";
}

bool write_Report_Lines(tLogFileHandle& file, const ssdHealthValues& values)
{
    // The column names must stay in the order in which report_Values_Line joins its fields.
    if (print_To_Secure_File(file.record(), "%s", "POH,Temperature,SSDLifeLeft,CumWrites\n") != SFE_OK)
    {
        return false;
    }
    return print_To_Secure_File(file.record(), "%s", report_Values_Line(values).c_str()) == SFE_OK;
}

void verbose_Line(const tDevice* device, const char* text)
{
    if (device->verbosityLevel >= 1)
    {
        std::printf("%s\n", text);
    }
}
} // namespace

// driveType must be the type smart was read from, since it decides which member of attributes is
// used. Success means only that the data was looked at; the Known flags tell which values were
// found.
[[nodiscard]] opStatus get_SSD_Health_Values(uint32_t driveType, const smartLogData* smart, ssdHealthValues* values)
{
    if (smart == nullptr || values == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *values = ssdHealthValues{};
    switch (driveType)
    {
    case ATA_DRIVE: ata_Values(smart->attributes.ataSMARTAttr, values); return STATUS_SUCCESS;
    case NVME_DRIVE: nvme_Values(smart->attributes.nvmeSMARTAttr, values); return STATUS_SUCCESS;
    default: return STATUS_NOT_SUPPORTED;
    }
}

// Unknown is tested first, because lifeLeft is no reading then and would still fall into one of
// the grades. Otherwise 0 to 5 is critical, 6 to 10 a warning and 11 or more good.
int32_t grade_SSD_Life_Left(const ssdHealthValues& values)
{
    if (!values.lifeLeftKnown)
    {
        return SSD_LIFE_GRADE_UNKNOWN;
    }
    if (values.lifeLeft <= 5)
    {
        return SSD_LIFE_GRADE_CRITICAL;
    }
    return values.lifeLeft <= 10 ? SSD_LIFE_GRADE_WARNING : SSD_LIFE_GRADE_GOOD;
}

// Reads the SMART data, grades it, then writes the report unless noFile is set. *grade is set
// before any file work, so it holds even when the report fails; if the read or the drive type
// fails, it is left as it was.
[[nodiscard]]
opStatus check_Drive_Health_From_SMART(tDevice* device, const char* folder, const char* fileName, int32_t* grade,
                                       bool noFile)
{
    if (device == nullptr || grade == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    smartLogData smart{};
    if (const opStatus read = get_SMART_Attributes(device, &smart); read != STATUS_SUCCESS)
    {
        return read;
    }
    ssdHealthValues values{};
    if (const opStatus taken = get_SSD_Health_Values(device->drive_info.driveType, &smart, &values);
        taken != STATUS_SUCCESS)
    {
        return taken;
    }
    *grade = grade_SSD_Life_Left(values);
    if (noFile)
    {
        return STATUS_SUCCESS;
    }
    tLogFileHandle file;
    if (const opStatus opened = open_Report(device, file, folder, fileName); opened != STATUS_SUCCESS)
    {
        verbose_Line(device, "Error in opening the file!");
        // A file that could not be made is told apart from a read that failed.
        return opened == STATUS_FAILURE ? STATUS_FILE_OPEN_ERROR : opened;
    }
    if (!write_Report_Lines(file, values))
    {
        verbose_Line(device, "Error writing in file!");
        file.close();   // the secure-file layer removes a file whose write failed
        return STATUS_ERROR_WRITING_FILE;
    }
    // Flush and close are both checked, because buffered data may fail to reach the disk only at
    // these steps.
    if (!file.flush())
    {
        verbose_Line(device, "Error flushing data!");
        file.close();
        return STATUS_ERROR_WRITING_FILE;
    }
    // Copied while the file is open, so the message below does not depend on what the handle keeps
    // after close().
    const std::string path = file.path();
    if (!file.close())
    {
        verbose_Line(device, "Error closing file!");
        return STATUS_ERROR_WRITING_FILE;
    }
    if (device->verbosityLevel >= 1)
    {
        std::printf("Output - %s.\n", path.c_str());
    }
    return STATUS_SUCCESS;
}

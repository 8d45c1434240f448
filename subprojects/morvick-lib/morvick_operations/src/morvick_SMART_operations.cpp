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
constexpr double NVME_DATA_UNIT_SCALE = 512.0 / 1000000.0;
constexpr int KELVIN_OFFSET = 273;

uint64_t raw_Value(const ataSMARTAttribute& attribute, size_t bytes)
{
    uint64_t value = 0;
    for (size_t index = bytes; index-- > 0;)
    {
        value = value << 8 | attribute.rawData[index];
    }
    return value;
}

// Hours in raw bytes 0-3, plus the whole hours of the milliseconds in raw bytes 4-6.
double ata_Power_On_Hours(const ataSMARTAttribute& attribute)
{
    const uint32_t hours = static_cast<uint32_t>(raw_Value(attribute, 4));
    const uint32_t milliseconds = static_cast<uint32_t>(attribute.rawData[4] | attribute.rawData[5] << 8 |
                                                        attribute.rawData[6] << 16);
    const float partHours = static_cast<float>(milliseconds) / 3600000.0f;
    const float wholeHours = std::trunc(std::trunc(partHours * 100.0f) / 100.0f);
    return static_cast<double>(hours) + static_cast<double>(wholeHours);
}

void ata_Values(const ataSMARTLogData& ata, ssdHealthValues* values)
{
    for (const ataSMARTAnalyzedAttribute& slot : ata.attributes)
    {
        if (!slot.valid)
        {
            continue;
        }
        const ataSMARTAttribute& attribute = slot.data;
        switch (attribute.attributeNumber)
        {
        case ATTRIBUTE_POWER_ON_HOURS:
            values->powerOnHours = ata_Power_On_Hours(attribute);
            values->powerOnHoursKnown = true;
            break;
        case ATTRIBUTE_TEMPERATURE:
            values->temperature = static_cast<int16_t>(raw_Value(attribute, 2));
            values->temperatureKnown = true;
            break;
        case ATTRIBUTE_SSD_LIFE_LEFT:
            values->lifeLeft = attribute.nominal;
            values->lifeLeftKnown = true;
            break;
        case ATTRIBUTE_LIFETIME_WRITES:
            values->cumulativeWrites = static_cast<double>(raw_Value(attribute, 7)) * ATA_WRITES_SCALE + 0.5;
            values->cumulativeWritesKnown = true;
            break;
        default: break;
        }
    }
}

void nvme_Values(const nvmeSmartLog& log, ssdHealthValues* values)
{
    values->powerOnHours = le128_To_Double(log.powerOnHours);
    values->powerOnHoursKnown = true;
    // A composite temperature of 0 K is a drive that reports none.
    const int kelvin = log.compositeTemperature[0] | log.compositeTemperature[1] << 8;
    values->temperatureKnown = kelvin != 0;
    values->temperature = values->temperatureKnown ? static_cast<int16_t>(kelvin - KELVIN_OFFSET) : 0;
    values->lifeLeft = log.percentageUsed >= 100 ? 0 : static_cast<uint8_t>(100 - log.percentageUsed);
    values->lifeLeftKnown = true;
    values->cumulativeWrites = le128_To_Double(log.dataUnitsWritten) * NVME_DATA_UNIT_SCALE + 0.5;
    values->cumulativeWritesKnown = true;
}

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
    char hours[48] = {};
    char temperature[8] = {};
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
    return std::string(hours) + "," + temperature + "," + lifeLeft + "," + writes + "\n";
}

bool write_Report_Lines(tLogFileHandle& file, const ssdHealthValues& values)
{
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
    if (!file.flush())
    {
        verbose_Line(device, "Error flushing data!");
        file.close();
        return STATUS_ERROR_WRITING_FILE;
    }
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

// The maker's power telemetry log: request, pull, parse and report.
#include "korvane_power_telemetry.h"

#include "ata_log_sct.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "drive_operations.h"
#include "korvane_vendor_codes.h"
#include "logs_operations.h"
#include "scsi_cmds.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>

namespace
{
constexpr const char* LOG_NAME = "PWRTEL";
constexpr const char* LOG_EXTENSION = "pwr";
constexpr uint16_t DIAGNOSTIC_LENGTH = 16;
constexpr uint32_t DIAGNOSTIC_TIMEOUT_SECONDS = 15;
constexpr size_t MEASUREMENT_LENGTH = 6;
constexpr size_t HEADER_LENGTH = 44;

// The log's size: 0 when the drive has none.
uint32_t telemetry_Size(tDevice* device)
{
    uint32_t size = 0;
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        if (get_ATA_Log_Size(device, KORVANE_ATA_LOG_POWER_TELEMETRY, &size, true, false) != STATUS_SUCCESS)
        {
            return 0;
        }
    }
    else if (device->drive_info.driveType == SCSI_DRIVE)
    {
        if (get_SCSI_Error_History_Size(device, KORVANE_ERROR_HISTORY_POWER_TELEMETRY, &size, false,
                                        is_SCSI_Read_Buffer_16_Supported(device)) != STATUS_SUCCESS)
        {
            return 0;
        }
    }
    return size;
}

void copy_Text(char* field, size_t fieldSize, const uint8_t* bytes)
{
    std::memcpy(field, bytes, fieldSize - 1);
    field[fieldSize - 1] = '\0';
}
} // namespace

bool power_Telemetry_Available(tDevice* device)
{
    return device != nullptr && telemetry_Size(device) > 0;
}

opStatus save_Power_Telemetry_Log(tDevice* device, const char* outputFolder, uint32_t transferSize)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return get_ATA_Log(device, KORVANE_ATA_LOG_POWER_TELEMETRY, LOG_NAME, LOG_EXTENSION, true, false, false, nullptr, 0,
                           outputFolder, transferSize, 0);
    case SCSI_DRIVE:
        return get_SCSI_Error_History(device, KORVANE_ERROR_HISTORY_POWER_TELEMETRY, LOG_NAME, false,
                                      is_SCSI_Read_Buffer_16_Supported(device), LOG_EXTENSION, false, nullptr, 0,
                                      outputFolder, transferSize, nullptr);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

opStatus start_Power_Measurement(tDevice* device, uint16_t seconds, uint8_t measurementType)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(ATA_LOG_PAGE_LENGTH, device->os_info.minimumAlignment);
        if (!page)
        {
            return STATUS_MEMORY_FAILURE;
        }
        page[0] = KORVANE_ATA_LOG_POWER_TELEMETRY;
        page[1] = 0x01;
        page[4] = static_cast<uint8_t>(seconds & 0xFF);
        page[5] = static_cast<uint8_t>(seconds >> 8);
        page[6] = measurementType;
        return send_ATA_Write_Log_Ext_Cmd(device, KORVANE_ATA_LOG_POWER_TELEMETRY, 0, page.get(), ATA_LOG_PAGE_LENGTH, false);
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(DIAGNOSTIC_LENGTH, device->os_info.minimumAlignment);
        if (!page)
        {
            return STATUS_MEMORY_FAILURE;
        }
        page[0] = KORVANE_DIAGNOSTIC_PAGE_POWER_TELEMETRY;
        page[1] = 0x01;
        page[3] = 0x0C;
        page[4] = static_cast<uint8_t>(seconds >> 8);
        page[5] = static_cast<uint8_t>(seconds & 0xFF);
        page[6] = measurementType;
        return scsi_Send_Diagnostic(device, 0, true, false, false, false, DIAGNOSTIC_LENGTH, page.get(),
                                    DIAGNOSTIC_LENGTH, DIAGNOSTIC_TIMEOUT_SECONDS);
    }
    return STATUS_NOT_SUPPORTED;
}

opStatus get_Power_Telemetry_Data(tDevice* device, korvanePwrTelemetry* telemetry)
{
    if (device == nullptr || telemetry == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType != ATA_DRIVE && device->drive_info.driveType != SCSI_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const uint32_t size = telemetry_Size(device);
    if (size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read =
        device->drive_info.driveType == ATA_DRIVE
            ? get_ATA_Log(device, KORVANE_ATA_LOG_POWER_TELEMETRY, nullptr, nullptr, true, false, true, log.get(), size, nullptr, 0,
                          0)
            : get_SCSI_Error_History(device, KORVANE_ERROR_HISTORY_POWER_TELEMETRY, nullptr, false,
                                     is_SCSI_Read_Buffer_16_Supported(device), nullptr, true, log.get(), size, nullptr,
                                     0, nullptr);
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    if (size < HEADER_LENGTH)
    {
        return STATUS_INVALID_LENGTH;
    }
    std::memset(telemetry, 0, sizeof(*telemetry));
    const uint8_t* data = log.get();
    const std::span<const uint8_t> bytes(data, size);
    telemetry->affectsMultipleLogicalUnits = get_Number_Of_Logical_Units(device) > 1;
    copy_Text(telemetry->serialNumber, sizeof(telemetry->serialNumber), data);
    telemetry->powerCycleCount = le16_At(bytes, 8);
    telemetry->requestedStartTime = get_Le(bytes, 10, 6);
    telemetry->freeRunningStartTime = get_Le(bytes, 16, 6);
    telemetry->majorRevision = data[22];
    telemetry->minorRevision = data[23];
    copy_Text(telemetry->signature, sizeof(telemetry->signature), &data[24]);
    telemetry->measurementTime = le16_At(bytes, 32);
    const size_t endOffset = std::min<size_t>(le16_At(bytes, 34), size);
    telemetry->numberOfMeasurements = le16_At(bytes, 36);
    const size_t firstOffset = le16_At(bytes, 38);
    telemetry->measurementType = data[40];
    telemetry->temperature = data[41];
    telemetry->measurementWindow = le16_At(bytes, 42);
    if (telemetry->numberOfMeasurements != 0 && firstOffset < endOffset)
    {
        size_t at = firstOffset;
        for (uint16_t index = 0; index < telemetry->numberOfMeasurements && index < POWER_TELEMETRY_MAX_MEASUREMENTS &&
                                 at + MEASUREMENT_LENGTH <= endOffset;
             ++index, at += MEASUREMENT_LENGTH)
        {
            powerTelemetryMeasurement& entry = telemetry->measurements[index];
            entry.fiveVoltMilliWatts = le16_At(bytes, at);
            entry.twelveVoltMilliWatts = le16_At(bytes, at + 2);
            entry.reserved = le16_At(bytes, at + 4);
            if (entry.fiveVoltMilliWatts == 0 && entry.twelveVoltMilliWatts == 0)
            {
                break;
            }
        }
    }
    return STATUS_SUCCESS;
}

void print_Power_Telemetry(const korvanePwrTelemetry* telemetry)
{
    if (telemetry == nullptr)
    {
        return;
    }
    printf("Power Telemetry\n");
    printf("\tSerial Number: %s\n", telemetry->serialNumber);
    printf("\tRevision: %u.%u\n", telemetry->majorRevision, telemetry->minorRevision);
    printf("\tTemperature (C): %u\n", telemetry->temperature);
    printf("\tPower Cycle Count: %u\n", telemetry->powerCycleCount);
    if (telemetry->measurementTime == 0)
    {
        printf("\tMeasurement Time (seconds): 600\t (No previous request. Free-running mode)\n");
    }
    else
    {
        printf("\tMeasurement Time (seconds): %u\n", telemetry->measurementTime);
    }
    printf("\tMeasurement Window (ms): %u\n", telemetry->measurementWindow);
    printf("\nIndividual Power Measurements\n");
    printf("    #\t     Time       \t  5V Pwr (W)\t  12V Pwr (W)\t  Total (W)\n");
    const uint64_t start =
        telemetry->measurementTime != 0 ? telemetry->requestedStartTime : telemetry->freeRunningStartTime;
    const uint8_t type = telemetry->measurementType;
    double sum5 = 0;
    double sum12 = 0;
    double min5 = 0;
    double max5 = 0;
    double min12 = 0;
    double max12 = 0;
    uint32_t printed = 0;
    const uint16_t count = std::min(telemetry->numberOfMeasurements, POWER_TELEMETRY_MAX_MEASUREMENTS);
    for (uint16_t index = 0; index < count; ++index)
    {
        const powerTelemetryMeasurement& entry = telemetry->measurements[index];
        if (entry.fiveVoltMilliWatts == 0 && entry.twelveVoltMilliWatts == 0)
        {
            break;
        }
        const double time = static_cast<double>(start + static_cast<uint64_t>(index) * telemetry->measurementWindow);
        const double five = entry.fiveVoltMilliWatts / 1000.0;
        const double twelve = entry.twelveVoltMilliWatts / 1000.0;
        switch (type)
        {
        case POWER_TELEMETRY_5V:
            printf("%5u\t%16.6f\t%12.3f\t%13s\t%11.3f\n", index, time, five, "N/A", five);
            break;
        case POWER_TELEMETRY_12V:
            printf("%5u\t%16.6f\t%12s\t%13.3f\t%11.3f\n", index, time, "N/A", twelve, twelve);
            break;
        default:
            printf("%5u\t%16.6f\t%12.3f\t%13.3f\t%11.3f\n", index, time, five, twelve, five + twelve);
            break;
        }
        if (printed == 0)
        {
            min5 = max5 = five;
            min12 = max12 = twelve;
        }
        sum5 += five;
        sum12 += twelve;
        min5 = std::min(min5, five);
        max5 = std::max(max5, five);
        min12 = std::min(min12, twelve);
        max12 = std::max(max12, twelve);
        ++printed;
    }
    printf("\n");
    if (printed > 0)
    {
        if (type == POWER_TELEMETRY_5V || type == POWER_TELEMETRY_BOTH)
        {
            printf(" 5 Volt Power (W):\tAverage: %6.3f \tMinimum: %6.3f \tMaximum: %6.3f\n", sum5 / printed, min5,
                   max5);
        }
        if (type == POWER_TELEMETRY_12V || type == POWER_TELEMETRY_BOTH)
        {
            printf("12 Volt Power (W):\tAverage: %6.3f \tMinimum: %6.3f \tMaximum: %6.3f\n", sum12 / printed, min12,
                   max12);
        }
    }
    if (telemetry->affectsMultipleLogicalUnits)
    {
        printf("NOTE: All power measurements are for the full device, not individual logical units.\n");
    }
}

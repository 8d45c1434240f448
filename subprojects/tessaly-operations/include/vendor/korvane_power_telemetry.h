// The maker's power telemetry: the drive measures its 5 V and 12 V power over
// a window and keeps the samples in a vendor log (ATA log B4h, SCSI
// error-history buffer 54h). Requesting a measurement, pulling the log to a
// file ("PWRTEL", extension "pwr"), reading it into a record and printing it.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

inline constexpr uint16_t POWER_TELEMETRY_MAX_MEASUREMENTS = 1024;

// Measurement types.
inline constexpr uint8_t POWER_TELEMETRY_BOTH = 0;
inline constexpr uint8_t POWER_TELEMETRY_5V = 5;
inline constexpr uint8_t POWER_TELEMETRY_12V = 12;

struct powerTelemetryMeasurement
{
    uint16_t fiveVoltMilliWatts;
    uint16_t twelveVoltMilliWatts;
    uint16_t reserved;
};

struct korvanePwrTelemetry
{
    bool affectsMultipleLogicalUnits;
    char serialNumber[9];
    uint16_t powerCycleCount;
    uint64_t requestedStartTime;     // milliseconds
    uint64_t freeRunningStartTime;   // milliseconds
    uint8_t majorRevision;
    uint8_t minorRevision;
    char signature[9];
    uint16_t measurementTime;        // seconds; 0: free-running
    uint16_t numberOfMeasurements;
    uint8_t measurementType;
    uint8_t temperature;             // degrees Celsius
    uint16_t measurementWindow;      // milliseconds
    powerTelemetryMeasurement measurements[POWER_TELEMETRY_MAX_MEASUREMENTS];
};

bool power_Telemetry_Available(tDevice* device);
[[nodiscard]] opStatus save_Power_Telemetry_Log(tDevice* device, const char* outputFolder, uint32_t transferSize);
[[nodiscard]] opStatus start_Power_Measurement(tDevice* device, uint16_t seconds, uint8_t measurementType);
[[nodiscard]] opStatus get_Power_Telemetry_Data(tDevice* device, korvanePwrTelemetry* telemetry);
void print_Power_Telemetry(const korvanePwrTelemetry* telemetry);

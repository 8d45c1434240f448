// The health check of solid-state drives from their SMART data: power-on
// hours, temperature, life left and cumulative writes, a grade from the life
// left, and a two-line CSV report.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"
#include "smart_attributes.h"

// Grades of the life left.
inline constexpr int32_t SSD_LIFE_GRADE_UNKNOWN = 0;   // the drive does not report its life left
inline constexpr int32_t SSD_LIFE_GRADE_WARNING = 1;   // 6-10 % left
inline constexpr int32_t SSD_LIFE_GRADE_CRITICAL = 2;  // 0-5 % left
inline constexpr int32_t SSD_LIFE_GRADE_GOOD = 3;      // 11 % or more left

// Each value comes with whether the drive reported it: a value it did not
// report stays 0 and is no reading.
struct ssdHealthValues
{
    double powerOnHours;
    bool powerOnHoursKnown;      // ATA attribute 9 present, or an NVMe health log; hours of all ones are none
    int32_t temperature;         // degrees Celsius (an NVMe drive's kelvin can pass 16 bits of them)
    bool temperatureKnown;       // ATA attribute 194 present, or an NVMe composite temperature
                                 // (neither raw bytes 0-1 of all ones nor 0 K or FFFFh)
    uint8_t lifeLeft;            // percent
    bool lifeLeftKnown;          // ATA attribute 231 present, or any NVMe health log
    double cumulativeWrites;     // gigabytes
    bool cumulativeWritesKnown;  // ATA attribute 241 present, or an NVMe health log; all ones are none
};

// The four values from a filled SMART record: ATA attributes 9, 194, 231 and
// 241 (valid slots only; a missing one is unknown, as is a raw field of all
// ones), or the NVMe health log (a counter of all ones and a composite
// temperature of 0 K or FFFFh are unknown). 2 for other drive types.
[[nodiscard]] opStatus get_SSD_Health_Values(uint32_t driveType, const smartLogData* smart, ssdHealthValues* values);

// 2 for 0-5 % left, 1 for 6-10 %, 3 for more, 0 when the life left is unknown.
int32_t grade_SSD_Life_Left(const ssdHealthValues& values);

// Reads the SMART data, stores the grade, and unless noFile writes
// "POH,Temperature,SSDLifeLeft,CumWrites" and the values as a CSV file:
// folder + fileName + ".csv" when a file name is given (never replaced), else
// folder/serial_SMART_stamp.csv (a check repeated within the same second
// takes "_2" and on before ".csv"). A field the drive does not report is
// empty. 0, 2 for drives without SMART data, the status of
// the SMART read, the status of the file open (6, 7, 35, 1), or 24 when the
// file could not be written whole (it is then removed).
[[nodiscard]]
opStatus check_Drive_Health_From_SMART(tDevice* device, const char* folder, const char* fileName, int32_t* grade,
                                       bool noFile);

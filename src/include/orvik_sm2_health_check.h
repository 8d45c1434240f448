// The Drive Health Check of a hard drive (qov) and the health CSV over a
// time frame (qovCSV): the inputs the SM2 health analysis needs - product
// limits, the drive's age, the simulated error - and the driver that runs
// the analysis on a pulled SM2 log and turns its result into the health
// result code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "op_status.h"
#include "orvik_exit_codes.h"
#include "orvik_health_levels.h"

struct tDevice;

// Limits of the drive's product class.
struct healthLimits
{
    double workloadWarningTBPerYear;  // annualised workload above which the workload metric is 2
    double workloadCriticalTBPerYear; // ... and 3
    double serviceTimeWarningWeeks;   // the warranty length in weeks
    double serviceTimeCriticalWeeks;  // the warranty length plus 26 weeks
};

// The limits of the device's class (NAS line, then surveillance line, then
// enterprise line decide; the standard class otherwise); sets the warranty
// years that the result texts name.
void get_Health_Limits(const tDevice* device, healthLimits& limits);

// A manufacture or calendar week; 0 in either field means unknown.
struct manufactureWeek
{
    uint8_t week;
    uint16_t year;
};

// The manufacture date of the vendor identify page's date text (trimmed of
// white space): "YYWW" or "MMDDYYYY" (its "%Y%W" week). Anything else, a
// number that does not read, or week 00, is unknown.
manufactureWeek manufacture_Week_From_Vendor_Text(std::string_view text);
// This week, local time ("%Y%W"); unknown when the clock cannot be read.
manufactureWeek current_Week();
// Age in weeks from the manufacture week to today: 52 per year plus the
// weeks between; 0 when either is unknown.
int32_t drive_Age_Weeks(manufactureWeek made, manufactureWeek today);

// The drive's age in weeks from its manufacture date: the ATA drive
// information (also behind an adapter that may bridge to NVMe), else the SCSI
// drive information, else for ATA drives the vendor identify page. 0 when the
// date is unknown or incomplete (a year without a week).
int32_t get_Drive_LifeTime(tDevice* device);
// The same for the health check, which must not take a date it could not
// read for a new drive: FAILURE (weeks 0) when no source gave a date and a
// source the drive offers failed to read twice (its IDENTIFY or log directory
// in the drive information, a listed FARM log, or the vendor identify page of
// a drive of the maker's family, an abort included). A drive that offers no
// date is 0 weeks old.
[[nodiscard]] opStatus read_Drive_LifeTime(tDevice* device, int32_t& weeks);

// The levels of a simulated health result code (the record keeps its other
// fields); false, record unchanged, for a code that is not simulated.
bool set_Simulated_Health_Levels(uint32_t code, healthLevels& levels);

// The file name an outputLog gives: the text cut at its last "." (unless that
// leaves no name: ".report" names .report, "./report" names report) and then
// after its last "/". Empty, "." or ".." where the text names no file.
std::string output_Log_Name(std::string_view outputLog);

// outputPath and outputLog as a folder and a file name: the name of
// output_Log_Name; a folder in the outputLog counts only without an
// outputPath.
void get_Output_Folder_And_Name(const std::optional<std::string>& outputPath,
                                const std::optional<std::string>& outputLog, std::string& folder, std::string& name);

// fwInfo: "===Firmware Version information===" and the model, serial number
// and firmware revision (the bridged drive's behind USB and IEEE 1394
// bridges), whatever the verbosity.
void print_Firmware_Version_Info(const tDevice* device);

// What the driver needs of the device and the command line.
struct sm2HealthCheckRequest
{
    std::string serialForFileNames; // the drive's serial number as log file names use it
    healthLimits limits{};          // qov: the device's product limits
    int32_t driveAgeWeeks = 0;      // qov: the drive's age
    std::optional<std::string> outputPath;
    std::optional<std::string> outputLog;
    bool qov = false;      // judge the drive; without it the health CSV over the time frame
    float startPOH = 0.0F; // qovCSV only
    float endPOH = 0.0F;
    uint64_t timeFrame = 0;
    bool simulate = false; // errorCode given (with qov)
    int32_t errorCode = -1;
    bool noCSV = false;
};

// Runs the SM2 health analysis on the pulled log (the caller's buffer) and
// answers the health result code: 0, 80, 81, 100-245, or the file and
// simulation failures 5, 8, 10, 12, 14. Prints the result line when the code
// is not 0 or when judging. A judged drive whose health CSV could not be
// written keeps a verdict other than healthy (100-245): the file failure's
// line (5, 10 or 12) is printed and the verdict's line after it; a healthy
// verdict then answers the file failure's code alone.
eUtilityExitCode run_SM2_Health_Check(const uint8_t* log, uint32_t logSize, const sm2HealthCheckRequest& request);

// The code of a status that says a health CSV could not be written: 12 for an
// insecure path, 5 for a file that cannot be opened, 10 for a write that
// failed; none for any other status. The drive was graded before the file was
// tried, so its verdict still stands beside the file failure.
std::optional<eUtilityExitCode> unwritten_CSV_Code(opStatus status);

// The older utility's drive-health run: the SSD check from SMART data, the
// SM2 log pulled into a file and judged (health JSON tree, threshold and
// result-code tables), the frame CSV "_prm.csv" and the pending-LBA list file
// "_lst.lba". The program's per-device loop qualifies the drive and then
// calls run_Qov_Drive_Health; `--inputLog` calls evaluate_SM2_Log on a file
// with no drive.
//
// Messages follow the utility's verbosity (g_verbosity); the result line is
// the utility's own (print_Health_Result_Line).
//
// Every report file is written through the secure-file layer: names built
// from the drive's serial number are made safe for one file name. The SM2 log
// and a CSV named by the user are created exclusively (an existing file is
// never overwritten). The CSVs whose names the program builds ("..._prm.csv")
// and the pending-LBA list repeat their names from run to run: each is
// written whole under a temporary name in the same folder and then put in
// place of an earlier file of that name, so a reader finds the old file or
// the new one and never a part. A file whose write failed is removed, with
// the failure reported. A CSV that could not be written leaves a verdict
// other than healthy as it is (its result line printed after the failure);
// a healthy verdict then ends the run with QOV_CANNOT_OPEN_FILE and no result
// line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device_record.h"
#include "op_status.h"
#include "defect_repair.h"
#include "qovr_classification.h"
#include "smart_attributes_older.h"

typedef struct jsonTreeNode jsonTreeNode;

namespace tessaly_parser
{
class CSm2Log;
}

// Result codes of the health run (also the program's exit code).
enum qovHealthResult : int32_t
{
    QOV_HEALTHY = 0,
    QOV_OPERATION_FAILURE = 3,
    QOV_NOT_SUPPORTED = 4,
    QOV_MEMORY_FAILURE = 7,
    QOV_CANNOT_OPEN_FILE = 11, // a report CSV could not be written
    QOV_INSUFFICIENT_DATA = 81,
    QOV_HIGH_TEMPERATURE = 100,
    QOV_CHECK_CABLE = 101,
    QOV_SHOCK = 102,
    QOV_VIBRATION = 105,
    QOV_EXCESSIVE_RESETS = 106,
    QOV_PERFORM_BACKUP = 190,
    QOV_PERFORM_REBUILD = 192,
    QOV_BACKUP_IOEDC = 200,
    QOV_BACKUP_RETIRED_SECTORS = 201,
    QOV_BACKUP_PENDING_SPARE = 202,
    QOV_BACKUP_SSD_LIFE = 220,
};

// The four product-dependent thresholds of the judgement (built-in values
// 4000, 2000, 50 and 20).
using qovHealthThresholds = qovrHealthThresholds;

// Adjusts the thresholds for the drive: called with the log's serial number
// and the product index right before the judgement.
typedef void (*qovThresholdHook)(const char* serialNumber, int16_t productIndex, qovHealthThresholds* thresholds);

struct qovHealthOptions
{
    const char* outputFolder = nullptr; // null or empty: none
    const char* outputFile = nullptr;   // null or empty: none
    int16_t productIndex = -1;
    qovHealthThresholds thresholds;
    qovThresholdHook setThresholds = nullptr; // null: the thresholds above as they stand
};

// ---------------------------------------------------------------------------
// SM2 health JSON
// ---------------------------------------------------------------------------

// Builds "Log Parameters", "SM2 Tester Identification", "Qov Parameters" and
// "SM2 Log" into root from a loaded SM2 log. 0; 4 when the reader is not
// loaded or not an ATA log; 5 with fewer than 2 frames (only "Log
// Parameters" is added); else the failing step's status. serialNumber
// receives the health log's serial number.
int32_t build_SM2_Health_JSON(const tessaly_parser::CSm2Log& reader, jsonTreeNode* root, uint32_t rateFrameCount,
                              int frameMode, std::string& serialNumber);

// ---------------------------------------------------------------------------
// Judgement and frame CSV
// ---------------------------------------------------------------------------

// Judges the "Qov Parameters" node: sets *result when a rule fires (3 for a
// null node).
void evaluate_Health_Parameters(jsonTreeNode* qovParameters, const qovHealthThresholds& thresholds, int32_t* result);

// The values the frame CSV takes from each frame node of "SM2 Log".
struct qovFrameParameters
{
    uint16_t idleTime = 0;
    // The maximum temperature in tenths of a degree; none when the frame
    // node's text is empty (the frame holds no maximum temperature).
    std::optional<int32_t> temperatureTenths;
    int64_t child4 = 0;
    double powerOnHours = 0.0;
    int64_t child6 = 0;
    // None when the frame node's text is empty (the frame holds no count:
    // the attribute's six raw bytes are all ones).
    std::optional<uint64_t> sectorsWritten;
    std::optional<uint64_t> sectorsRead;
};
// Reads the frame nodes of "SM2 Log", dropping frames whose hours jump and
// frames without hours (an empty text: hours of all ones).
std::vector<qovFrameParameters> collect_Frame_Parameters(jsonTreeNode* sm2Log);
// The CSV file name for a log path and the caller's output folder and file.
std::string frame_CSV_Name(const char* logPath, const char* outputFolder, const char* outputFile);
// Writes the frame CSV of the first frame: its hours, its maximum
// temperature (from the next frame that holds one when it holds none; an
// empty field when no frame does) in whole degrees, and its
// sectors read and written. True when written. Too few frames, or a first frame
// under 12 hours, give false - and result 81 when the first frame is under 12
// hours and no rule fired before. A CSV that could not be written gives false
// and, when the result was healthy (0), result 11 (QOV_CANNOT_OPEN_FILE); any
// other result is kept.
bool write_Frame_Parameters_CSV(jsonTreeNode* sm2Log, const qovHealthOptions& options, const char* logPath,
                                int32_t* result);

// Loads the SM2 log file, judges it, writes the frame CSV and prints the
// result line. 0 when the tree was built; 4 when the file cannot be loaded
// (result 3, no result line); else the status of build_SM2_Health_JSON. When
// the CSV of a healthy verdict could not be written the result is 11 and no
// result line is printed; any other verdict keeps its code and its line.
// *result holds the starting value on entry (0 for a fresh evaluation).
int32_t evaluate_SM2_Log(const qovHealthOptions& options, const char* logPath, int32_t* result);
// The same on a log already loaded (fuzzing and tests).
int32_t evaluate_Loaded_SM2_Log(const qovHealthOptions& options, const tessaly_parser::CSm2Log& reader,
                                const char* logPath, int32_t* result);

// ---------------------------------------------------------------------------
// Pending-LBA list file
// ---------------------------------------------------------------------------

// The "_lst.lba" bytes of a pending list: header ("dLBA", 02h, 00h, count low
// 16 bits), run entries and the terminator. Empty when the runs need more
// units than the file format's 65534-unit buffer holds.
std::vector<uint8_t> build_Pending_LBA_List(const pendingDefect* list, uint32_t count);
// Prints the pending list as a table: a title line, a column line, then one
// line per entry, numbered from 1, for the first count entries (count taken
// as unsigned 16-bit). No run of the program calls it.
void print_Pending_LBA_Table(const pendingDefect* list, uint32_t count);
// Reads the drive's pending list and, with more than 999 entries, writes
// "<serial>_lst.lba" (in the output folder). True when the file was written.
bool write_Pending_LBA_List_File(tDevice* device, const qovHealthOptions& options);

// ---------------------------------------------------------------------------
// SSD check
// ---------------------------------------------------------------------------

// Each value comes with whether the drive reported it; the CSV leaves a
// field the drive did not report empty.
struct qovSSDValues
{
    float powerOnHours = 0.0F;
    bool powerOnHoursKnown = false; // ATA attribute 9 present, or an NVMe health log; hours of all ones are none
    int32_t temperature = 0;        // degrees Celsius (an NVMe drive's kelvin can pass 16 bits of them)
    bool temperatureKnown = false;  // ATA attribute 194 present, or an NVMe composite temperature
                                    // (neither raw bytes 0-1 of all ones nor 0 K or FFFFh)
    int16_t lifeLeft = 0;
    bool lifeLeftKnown = false; // ATA attribute 231 present, or any NVMe health log
    double cumulativeWrites = 0.0;
    bool cumulativeWritesKnown = false; // ATA attribute 241 present, or an NVMe health log; all ones are none
};
// The four values from a filled SMART record (ATA or NVMe drive type).
qovSSDValues qov_SSD_Values(uint32_t driveType, const olderSmartLogData& smart);
// 0 above 10 % life left, 190 for 6-10 %, 220 for 5 % or less, 81 when the
// drive does not report its life left.
int32_t qov_SSD_Result(const qovSSDValues& values);

// ---------------------------------------------------------------------------
// The drive-health run
// ---------------------------------------------------------------------------

// The run on a qualified device (a supported product with an ATA or NVMe
// drive type): the SSD check for SSD and NVM media, else the SM2 run.
// Returns the status the program exits with: the health result, or 11 when
// the CSV of a healthy drive could not be written.
int32_t run_Qov_Drive_Health(tDevice* device, const qovHealthOptions& options);

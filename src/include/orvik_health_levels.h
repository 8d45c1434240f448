// Per-metric health levels of one drive, as the SM2 health analysis grades
// them, and the rule engine that turns them into a health result code.
#pragma once

#include <cstdint>

// Levels of every metric field: 0 not flagged, 1 caution, 2 warning,
// 3 critical. Any other value is flagged by no rule.
enum eHealthLevel : int32_t
{
    HEALTH_LEVEL_NONE = 0,
    HEALTH_LEVEL_CAUTION = 1,
    HEALTH_LEVEL_WARNING = 2,
    HEALTH_LEVEL_CRITICAL = 3,
};

struct healthLevels
{
    bool insufficientData;           // too little data for a judgement (result 81)
    bool validationFailure;          // the log failed validation (result 80)
    int32_t retiredSectNom;          // retired sectors, from the normalised SMART value
    int32_t retiredSect;             // retired sectors, from their count
    int32_t pendingSpareRaw;         // pending sectors
    int32_t pendingSpare;            // pending-spare sectors
    int32_t v12;                     // 12 V supply fluctuation
    int32_t v5;                      // 5 V supply fluctuation
    int32_t maxTemp;
    int32_t workload;                // annualised workload against the rated workload
    int32_t shockCnt;
    int32_t wrtFlt;                  // write faults (vibration)
    int32_t crc;                     // interface CRC errors
    int32_t reset;                   // host resets
    int32_t gList;                   // grown-defect list entries
    int32_t cmdTO;                   // command timeouts
    int32_t cmdTO5;                  // command timeouts over 5 s, at most 7.5 s
    int32_t cmdTO7;                  // command timeouts over 7.5 s
    int32_t hiPriorityUnload;        // emergency head retracts
    int32_t driveServiceInTimeWarning;   // 2: warranty time reached (out of warranty)
    int32_t driveServiceInTimeCritical;  // 3: beyond warranty plus 26 weeks
    int32_t minTemp;
    int32_t ioedc;                   // data checksum errors
    int32_t uncorrectableErr;        // uncorrectable reads
};

// The health result code of a record: the first metric of the critical order
// at level 3, else of the warning order at level 2, else of the caution order
// at level 1, else 0 (healthy) - or 80 (log validation failure) when some
// metric holds a level outside 0-3. The two failure flags are not looked at. Also sets the
// out-of-warranty state from driveServiceInTimeWarning (2 = out of warranty).
int32_t evaluate_Health_Levels(healthLevels levels);

// One order alone; the first two use the out-of-warranty state of the last
// evaluation (false before the first).
int32_t check_Critical_Health_Levels(const healthLevels& levels);
int32_t check_Warning_Health_Levels(const healthLevels& levels);
int32_t check_Caution_Health_Levels(const healthLevels& levels);

// Stores code (or outOfWarrantyCode, when the drive is out of warranty and
// hasOutOfWarrantyCode is set) into *result when it is still 0 and answers
// true; leaves a non-zero result alone and answers false.
bool set_Health_Result_Once(int32_t* result, bool hasOutOfWarrantyCode, int32_t code, int32_t outOfWarrantyCode);

// The out-of-warranty state of the last evaluation.
bool health_Out_Of_Warranty();

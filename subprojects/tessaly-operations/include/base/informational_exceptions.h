// The SCSI informational-exceptions control mode page (1Ch), read and
// written, and the informational-exceptions log page (2Fh) read with it: how
// and whether a drive reports its failure prediction.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// Informational Exceptions Control mode page (1Ch).
struct informationalExceptionsControl
{
    bool isValid;
    bool sixByteCommandUsed;
    bool ps;
    uint8_t deviceSpecificParameter;
    bool perf;
    bool ebf;
    bool ewasc;
    bool dexcpt;
    bool test;
    bool ebackerr;
    bool logerr;
    uint8_t mrie;
    uint32_t intervalTimer;   // 100 ms units
    uint32_t reportCount;
};

// Informational Exceptions log page (2Fh).
struct informationalExceptionsLog
{
    bool isValid;
    uint8_t additionalSenseCode;
    uint8_t additionalSenseCodeQualifier;
    uint8_t mostRecentTemperatureReading;
};

[[nodiscard]]
opStatus get_SCSI_Informational_Exceptions_Info(tDevice* device, uint8_t pageControl,
                                                informationalExceptionsControl* controlData,
                                                informationalExceptionsLog* logData);
[[nodiscard]]
opStatus set_SCSI_Informational_Exceptions_Info(tDevice* device, bool save,
                                                const informationalExceptionsControl* controlData);

// Self-test reports and the ATA off-line data collection: the self-test log
// printed as a table, the progress of a running test with its status text,
// and SMART EXECUTE OFF-LINE IMMEDIATE's data collection with its countdown.
#pragma once

#include "device_record.h"
#include "dst_operations.h"
#include "op_status.h"

#include <cstdint>

inline constexpr size_t SELF_TEST_RUN_STRING_MAX_LENGTH = 22;
inline constexpr size_t SELF_TEST_EXECUTION_STATUS_MAX_LENGTH = 30;
inline constexpr size_t SELF_TEST_ERROR_LBA_STRING_MAX_LENGTH = 21;
inline constexpr size_t SELF_TEST_SENSE_INFO_STRING_MAX_LENGTH = 21;

// Prints the self-test log, newest entry first: 0, or 6 for a null record.
[[nodiscard]] opStatus print_DST_Log_Entries(const dstLogEntries* entries);

// Prints the percent complete and the status text of the last or running
// test: 0 (passed, or no verdict), 1 failed, 4 running, 5 aborted, or the
// error of the progress read.
[[nodiscard]] opStatus print_DST_Progress(tDevice* device);

// ATA only (other drive types 2). true when the drive offers SMART EXECUTE
// OFF-LINE IMMEDIATE (SMART enabled, the SMART feature set listed, capability
// bit 0); abortsOnCommand and seconds are filled when SMART READ DATA works.
bool get_SMART_Offline_Data_Collection_Info(tDevice* device, bool* abortsOnCommand, uint16_t* seconds);
// Byte 362 of SMART READ DATA.
[[nodiscard]] opStatus get_SMART_Offline_Data_Collection_Status(tDevice* device, uint8_t* status);
// Starts the off-line data collection, counts its time down and prints how it
// ended: 0, 2 when not offered, or the start command's failure.
[[nodiscard]] opStatus run_SMART_Offline_Data_Collection(tDevice* device);

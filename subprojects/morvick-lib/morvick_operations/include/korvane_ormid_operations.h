// Vendor diagnostic commands of the maker's Ormid platform over ATA SCT:
// waiting for an SCT action, the panic logs (count and pull to a file), the
// diagnostic information and diagnostic identify pages, the over-provisioning
// tunable check; and the TEST bit of the SCSI informational-exceptions
// control mode page.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "korvane_vendor_codes.h"
#include "op_status.h"

inline constexpr uint32_t ORMID_PANIC_PAYLOAD = 504;
// A panic log longer than this many segments is refused: the drive would be
// handing out segments without end.
inline constexpr uint32_t ORMID_PANIC_MAX_SEGMENTS = 8192;

// Polls the SCT status once a second until the awaited command (action,
// function) is done: 0; 19 the status names another command; 14 more than
// maxPolls busy polls (900 while the drive reports FFFFh); the status read's
// failure otherwise.
[[nodiscard]]
opStatus wait_For_SCT_Action_Complete(tDevice* device, uint32_t maxPolls, uint16_t actionCode, uint16_t functionCode);
[[nodiscard]]
opStatus wait_For_Ormid_SCT_Complete(tDevice* device, uint32_t maxPolls);

// count is FFFFFFFFh until known. 1 when the drive says its count is not valid.
[[nodiscard]]
opStatus get_Ormid_Panic_Log_Count(tDevice* device, int32_t* count);
// Panic log `index` into "PANIC_<index>" / ".bin": the 504-byte payloads of
// its segments. A log that cannot be read whole (no segment at all, a failed
// read part-way, no last segment within the bound) fails and leaves no file.
[[nodiscard]]
opStatus read_ATA_Ormid_Panic_Log(tDevice* device, uint8_t index, const char* folder);
// The same after checking the index against the count (6 when not below it).
[[nodiscard]]
opStatus pull_Ormid_Panic_Log(tDevice* device, uint8_t index, const char* folder);
// The 512-byte diagnostic information / identify page into the caller's buffer.
[[nodiscard]]
opStatus get_ATA_Ormid_Diag_Info(tDevice* device, uint8_t* buffer, uint32_t bufferSize);
[[nodiscard]]
opStatus get_ATA_Ormid_Diag_Identify_Info(tDevice* device, uint8_t* buffer, uint32_t bufferSize);

// Whether the over-provisioning can be switched between 7 % and 28 %: the
// percentage to switch to and the maximum LBA that gives it. 1 with the
// reason printed (verbosity 1 and above) when it cannot.
[[nodiscard]]
opStatus check_ATA_Ormid_Tunable(tDevice* device, int32_t* newOP, uint64_t* newMaxLBA);
// The over-provisioning and new capacity for a raw capacity (GiB) and user
// capacity (GB): false when the over-provisioning is neither 7 nor 28.
bool ormid_Tunable_Capacity(uint64_t rawGiB, uint64_t userGB, int32_t* newOP, uint64_t* newCapacityGB);

// Sets or clears TEST (byte 2 bit 2) of mode page 1Ch, saved.
[[nodiscard]]
opStatus set_Informational_Exceptions_Test_Bit(tDevice* device, bool set);

// The maker's vendor settings of a drive. The low-current spin-up state is
// here so far; the other vendor settings join this header later.
#pragma once

#include "dst_operations.h"
#include "device_record.h"

#include <cstdint>

// Low-current spin-up states of SCT feature D001h.
enum eLowCurrentSpinupState : int32_t
{
    LOW_CURRENT_SPINUP_UNKNOWN = 0,
    LOW_CURRENT_SPINUP_ENABLED = 1,
    LOW_CURRENT_SPINUP_DISABLED = 2,
    LOW_CURRENT_SPINUP_ULTRA_LOW_ENABLED = 3,
};

// An ATA drive of the maker's family whose SCT feature D001h can be read.
bool is_Low_Current_Spinup_SCT_Supported(tDevice* device);

// Through SCT (useSCT): the D001h state, 0 when it cannot be read; otherwise
// IDENTIFY word 155 bit 1 of a fresh IDENTIFY. 0 for other drives.
int32_t get_Low_Current_Spinup_State(tDevice* device, bool useSCT);

#include "op_status.h"

// ---------------------------------------------------------------------------
// In-drive diagnostic (IDD): the maker's short and long vendor self-test.
// ---------------------------------------------------------------------------
enum eIDDTestType : int
{
    IDD_TEST_SHORT = 0,
    IDD_TEST_LONG = 1,
};

struct iddSupportedFeatures
{
    bool shortIddSupported;
    bool longIddSupported;
};

inline constexpr uint8_t IDD_STATUS_IN_PROGRESS = 15;
inline constexpr uint64_t IDD_NO_TIME_ESTIMATE = UINT64_MAX;
// How long a polled IDD may run before the wait gives up: no drive takes a
// day for it, and a drive that never finishes must not hang the caller.
inline constexpr uint64_t IDD_POLL_DEADLINE_SECONDS = 24 * 60 * 60;

[[nodiscard]] opStatus get_IDD_Support(tDevice* device, iddSupportedFeatures* support);
[[nodiscard]] opStatus get_Approximate_IDD_Time(tDevice* device, int testType, uint64_t* seconds);
// The IDD status (0-15); a status that cannot be read is a failure.
[[nodiscard]] opStatus get_IDD_Status(tDevice* device, uint8_t* status);
void translate_IDD_Status_To_String(uint8_t status, char* text, bool justRanDST);
[[nodiscard]] opStatus start_IDD_Operation(tDevice* device, int testType, bool captive);
// Starts an IDD and, with poll, waits for its end (at most
// IDD_POLL_DEADLINE_SECONDS; then 25, TIMEOUT). 4 when one already runs.
[[nodiscard]] opStatus run_IDD(tDevice* device, int testType, bool pollForProgress, bool captive);

// ---------------------------------------------------------------------------
// Kelmstead: the maker's lowest-power setting.
// ---------------------------------------------------------------------------
enum eKelmsteadSetting : int
{
    KELMSTEAD_ENABLE = 1,
    KELMSTEAD_DISABLE = 2,
    KELMSTEAD_LIMITED = 3,
};

// Either out pointer may be null. 2 for drives outside the maker's family.
[[nodiscard]] opStatus korvane_Get_Kelmstead(tDevice* device, bool* supported, bool* enabled);
[[nodiscard]] opStatus korvane_Set_Kelmstead(tDevice* device, int setting);

// The addressable capacity of a drive. Reading the native maximum is here so
// far; setting and restoring the maximum join this header later.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

// Native maximum LBA of an ATA drive through the Accessible Max Address
// feature or the Host Protected Area; with neither, all ones and 2. A failed
// command returns its status and leaves the value as it was.
[[nodiscard]] opStatus get_Native_Max_LBA(tDevice* device, uint64_t* nativeMaxLBA);

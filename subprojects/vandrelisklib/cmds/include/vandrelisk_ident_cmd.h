// The vendor form of IDENTIFY DEVICE of the maker's ATA drives: one of
// several vendor identify pages (page 9 holds the manufacture date).
#pragma once

#include <cstdint>

#include "device_record.h"
#include "korvane_vendor_codes.h"
#include "op_status.h"

inline constexpr uint32_t KORVANE_IDENTIFY_PAGE_LENGTH = 512;
inline constexpr size_t KORVANE_IDENTIFY_DATE_OFFSET = 208;
inline constexpr size_t KORVANE_IDENTIFY_DATE_LENGTH = 8;

// Reads vendor identify page pageNumber into a 512-byte buffer. 2 for a drive
// outside the maker's own family (nothing sent), 6 for a null buffer, else the
// command's status.
[[nodiscard]] opStatus korvane_ATA_Identify(tDevice* device, uint8_t pageNumber, uint8_t* buffer);

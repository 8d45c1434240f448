// Numbers in option arguments. Each answers false for text that is no number
// of the field's kind or does not fit the field; nothing is stored then.
#pragma once

#include <cstdint>

// Decimal digits only (no sign, no blank), at most max.
bool read_Decimal_Unsigned(const char* text, uint64_t max, uint64_t& value);

// -v: a whole decimal integer, signed (0 or less is quiet).
bool read_Verbosity(const char* text, int32_t& verbosity);

// --errorLimit: a decimal number of LBAs up to 65535, optionally followed by
// a sector word ("l", "p", "logical", "physical"); adjust is set when that
// word holds the letter l.
bool read_Error_Limit(const char* text, uint16_t& limit, bool& adjust);

// --timeFrame (hours), --delayCMDSegment (milliseconds), --errorCode: checked
// integer input without unit.
bool read_Hours(const char* text, uint64_t& hours);
bool read_Milliseconds(const char* text, uint32_t& milliseconds);
bool read_Error_Code(const char* text, int32_t& code);

// --startPOH, --endPOH: a finite number of power-on hours.
bool read_Power_On_Hours(const char* text, float& hours);

// --logTransferLength: decimal number with an optional unit ("B", "BLOCKS",
// "SECTORS", "KB", "KiB", "MB", "MiB", "GB", "GiB", "TB", "TiB"); the byte
// count must not exceed what one log read carries (65535 pages of 512 bytes).
inline constexpr uint64_t MAX_LOG_TRANSFER_BYTES = 65535ULL * 512;
bool read_Transfer_Length(const char* text, uint32_t& bytes);

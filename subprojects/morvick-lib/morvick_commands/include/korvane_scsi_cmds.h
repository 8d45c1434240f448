// Korvane vendor SCSI commands.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "korvane_vendor_codes.h"
#include "op_status.h"

inline constexpr uint32_t KORVANE_CUSTOMER_SMART_DATA_MAX_FIELD = 0xFFFFFF;   // offset and length are 24 bits

// Vendor SMART data types (byte 2 of the E6h command).
enum eKorvaneCustomerSmartDataType : uint8_t
{
    KORVANE_SMART_DATA_SM2 = 0,
    KORVANE_SMART_DATA_PARTIAL = 1,
    KORVANE_SMART_DATA_LAST_N_HOURS = 2,
    KORVANE_SMART_DATA_SUMMARY = 5,
    KORVANE_SMART_DATA_REFUSED = 18,
};

// READ CUSTOMER SMART DATA (E6h): a 10-byte CDB with the mode byte, the data
// type, a 24-bit byte offset and a 24-bit transfer length; data in, 15 s. A
// zero length or null buffer sends no data phase. 6 for an offset or length
// that does not fit 24 bits.
[[nodiscard]]
opStatus korvane_SCSI_Read_Customer_SMART_Data(tDevice* device, uint8_t modeByte, uint8_t type, uint32_t offset,
                                               uint32_t length, uint8_t* buffer);

// What a REQUEST SENSE brought back, read only from the bytes the drive
// moved: a sense key, ASC or ASCQ that did not come back is no answer, and
// a progress indication that did not come back is absent, never 0.
#pragma once

#include "checked_allocation.h"
#include "device_record.h"
#include "op_status.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"

#include <cstdint>
#include <optional>
#include <span>

struct returnedSense
{
    senseDataFields fields {};         // parsed from the returned bytes only
    std::optional<uint16_t> progress;  // fixed sense bytes 16-17 (sense-key-specific), when they came back
};

// True when the response code and the sense key, ASC and ASCQ came back:
// fixed sense (70h, 71h) through byte 13, descriptor sense (72h, 73h)
// through byte 3.
constexpr bool sense_Codes_Returned(std::span<const uint8_t> returned)
{
    if (returned.empty())
    {
        return false;
    }
    switch (returned[0] & 0x7F)
    {
    case SCSI_SENSE_CUR_INFO_FIXED:
    case SCSI_SENSE_DEFERRED_ERR_FIXED:
        return scsi_Field_Returned(returned, 12, 2);
    case SCSI_SENSE_CUR_INFO_DESC:
    case SCSI_SENSE_DEFERRED_ERR_DESC:
        return scsi_Field_Returned(returned, 1, 3);
    default:
        return false;
    }
}

// REQUEST SENSE of length bytes (descriptor or fixed form asked). The
// command's own failure is its status; codes that did not come back are
// FAILURE.
[[nodiscard]] inline opStatus request_Returned_Sense(tDevice* device, bool descriptorFormat, uint32_t length,
                                                     returnedSense* answer)
{
    *answer = returnedSense {};
    tAlignedBuffer sense = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!sense)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = scsi_Request_Sense_Cmd(device, descriptorFormat, sense.get(), length);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, sense.get(), length);
    if (!sense_Codes_Returned(returned))
    {
        return STATUS_FAILURE;
    }
    get_Sense_Data_Fields(returned.data(), static_cast<uint32_t>(returned.size()), &answer->fields);
    if (answer->fields.fixedFormat != 0 && scsi_Field_Returned(returned, 16, 2))
    {
        answer->progress = static_cast<uint16_t>(returned[16] << 8 | returned[17]);
    }
    return STATUS_SUCCESS;
}

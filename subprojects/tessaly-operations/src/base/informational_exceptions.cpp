// The informational-exceptions control mode page, read through MODE SENSE (10)
// or, where that fails, MODE SENSE (6), and written back through the MODE
// SELECT of the same length; the informational-exceptions log page with it.
#include "informational_exceptions.h"

#include "checked_allocation.h"
#include "scsi_cmds.h"

#include <cstring>

namespace
{
constexpr uint8_t IE_CONTROL_PAGE = 0x1C;
constexpr uint8_t IE_LOG_PAGE = 0x2F;
constexpr uint32_t IE_MODE_10_LENGTH = 20;
constexpr uint32_t IE_MODE_6_LENGTH = 16;
} // namespace

[[nodiscard]]
opStatus get_SCSI_Informational_Exceptions_Info(tDevice* device, uint8_t pageControl,
                                                informationalExceptionsControl* controlData,
                                                informationalExceptionsLog* logData)
{
    if (device == nullptr || controlData == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (logData != nullptr)
    {
        constexpr uint16_t IE_LOG_LENGTH = 12;
        tAlignedBuffer log = make_Zeroed_Aligned_Buffer(IE_LOG_LENGTH, device->os_info.minimumAlignment);
        if (log &&
            scsi_Log_Sense_Cmd(device, true, LPC_CUMULATIVE_VALUES, IE_LOG_PAGE, 0, 0, log.get(), IE_LOG_LENGTH) ==
                STATUS_SUCCESS &&
            (log[0] & 0x3F) == IE_LOG_PAGE && log[1] == 0 && log[4] == 0 && log[5] == 0)
        {
            logData->isValid = true;
            logData->additionalSenseCode = log[8];
            logData->additionalSenseCodeQualifier = log[9];
            logData->mostRecentTemperatureReading = log[10];
        }
    }
    tAlignedBuffer mode = make_Zeroed_Aligned_Buffer(IE_MODE_10_LENGTH, device->os_info.minimumAlignment);
    if (!mode)
    {
        return STATUS_NOT_SUPPORTED;
    }
    size_t pageOffset = 8;
    uint8_t deviceSpecific = 0;
    if (scsi_Mode_Sense_10(device, IE_CONTROL_PAGE, IE_MODE_10_LENGTH, 0, true, false, pageControl, mode.get()) ==
        STATUS_SUCCESS)
    {
        deviceSpecific = mode[3];
    }
    else
    {
        memset(mode.get(), 0, IE_MODE_10_LENGTH);
        if (scsi_Mode_Sense_6(device, IE_CONTROL_PAGE, IE_MODE_6_LENGTH, 0, true, pageControl, mode.get()) !=
            STATUS_SUCCESS)
        {
            return STATUS_NOT_SUPPORTED;
        }
        pageOffset = 4;
        deviceSpecific = mode[2];
        controlData->sixByteCommandUsed = true;
    }
    const uint8_t* page = &mode[pageOffset];
    if ((page[0] & 0x3F) == IE_CONTROL_PAGE)
    {
        controlData->isValid = true;
        controlData->deviceSpecificParameter = deviceSpecific;
        controlData->ps = (page[0] & 0x80) != 0;
        controlData->perf = (page[2] & 0x80) != 0;
        controlData->ebf = (page[2] & 0x20) != 0;
        controlData->ewasc = (page[2] & 0x10) != 0;
        controlData->dexcpt = (page[2] & 0x08) != 0;
        controlData->test = (page[2] & 0x04) != 0;
        controlData->ebackerr = (page[2] & 0x02) != 0;
        controlData->logerr = (page[2] & 0x01) != 0;
        controlData->mrie = page[3] & 0x0F;
        controlData->intervalTimer =
            static_cast<uint32_t>(page[4]) << 24 | static_cast<uint32_t>(page[5]) << 16 | page[6] << 8 | page[7];
        controlData->reportCount =
            static_cast<uint32_t>(page[8]) << 24 | static_cast<uint32_t>(page[9]) << 16 | page[10] << 8 | page[11];
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus set_SCSI_Informational_Exceptions_Info(tDevice* device, bool save,
                                                const informationalExceptionsControl* controlData)
{
    if (device == nullptr || controlData == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t length = controlData->sixByteCommandUsed ? IE_MODE_6_LENGTH : IE_MODE_10_LENGTH;
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!list)
    {
        return STATUS_MEMORY_FAILURE;
    }
    size_t pageOffset = 0;
    if (controlData->sixByteCommandUsed)
    {
        list[0] = 0x0C;
        list[2] = controlData->deviceSpecificParameter;
        pageOffset = 4;
    }
    else
    {
        list[1] = 0x0C;
        list[3] = controlData->deviceSpecificParameter;
        pageOffset = 8;
    }
    uint8_t* page = &list[pageOffset];
    page[0] = static_cast<uint8_t>(IE_CONTROL_PAGE | (controlData->ps ? 0x80 : 0));
    page[1] = 0x0A;
    page[2] = static_cast<uint8_t>((controlData->perf ? 0x80 : 0) | (controlData->ebf ? 0x20 : 0) |
                                   (controlData->ewasc ? 0x10 : 0) | (controlData->dexcpt ? 0x08 : 0) |
                                   (controlData->test ? 0x04 : 0) | (controlData->ebackerr ? 0x02 : 0) |
                                   (controlData->logerr ? 0x01 : 0));
    page[3] = controlData->mrie;
    for (int index = 0; index < 4; ++index)
    {
        page[4 + index] = static_cast<uint8_t>(controlData->intervalTimer >> (24 - 8 * index));
        page[8 + index] = static_cast<uint8_t>(controlData->reportCount >> (24 - 8 * index));
    }
    if (controlData->sixByteCommandUsed)
    {
        return scsi_Mode_Select_6(device, static_cast<uint8_t>(length), true, save, false, list.get(), length);
    }
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), true, save, false, list.get(), length);
}

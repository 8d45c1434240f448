// The informational-exceptions control mode page, read through MODE SENSE (10)
// or, where that fails, MODE SENSE (6), and written back through the MODE
// SELECT of the same length; the informational-exceptions log page with it.
#include "informational_exceptions.h"

#include "checked_allocation.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "byte_order.h"

#include <cstring>

namespace
{
constexpr uint32_t IE_MODE_10_LENGTH = 20;
constexpr uint32_t IE_MODE_6_LENGTH = 16;
constexpr size_t IE_PAGE_FIELDS = 12;   // page code to the report count (bytes 8-11)

// The informational exception of the log page's general parameter (0000h),
// found by its code. The record is valid when its ASC and ASCQ (parameter bytes 4-5)
// came back; the temperature (byte 6) follows only in a parameter long enough
// to hold it: past a whole parameter it is not reported, past a cut one it
// could not be read, FFh is no valid temperature, and each way the record
// keeps 0 (no reading). A log that did not come back is silent: the check
// then asks the drive itself.
void read_Exceptions_Log(tDevice* device, informationalExceptionsLog* logData)
{
    constexpr uint16_t IE_LOG_LENGTH = SCSI_WHOLE_LOG_PAGE_LENGTH;   // the page whole: 0000h may stand anywhere
    constexpr uint16_t GENERAL_PARAMETER = 0x0000;
    constexpr size_t ASC_OFFSET = 4;           // ASC, then ASCQ
    constexpr size_t TEMPERATURE_OFFSET = 6;   // the most recent temperature reading
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(IE_LOG_LENGTH, device->os_info.minimumAlignment);
    scsiPageView view{};
    if (!log ||
        scsi_Log_Sense_Cmd(device, true, LPC_CUMULATIVE_VALUES, SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS,
                           SCSI_LOG_SUBPAGE_NONE, 0, log.get(), IE_LOG_LENGTH) != STATUS_SUCCESS ||
        scsi_Log_Page_View(scsi_Returned_Data(device, log.get(), IE_LOG_LENGTH), SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS,
                           SCSI_LOG_SUBPAGE_NONE, &view) != STATUS_SUCCESS)
    {
        return;
    }
    scsiLogParameter general{};
    (void)scsi_Find_Log_Parameter(view, GENERAL_PARAMETER, &general);
    if (scsi_Parameter_Field(general, ASC_OFFSET, 2) != eFieldAnswer::PRESENT)
    {
        return;
    }
    logData->isValid = true;
    logData->additionalSenseCode = general.data[ASC_OFFSET - 4];
    logData->additionalSenseCodeQualifier = general.data[ASC_OFFSET - 3];
    if (scsi_Parameter_Field(general, TEMPERATURE_OFFSET, 1) == eFieldAnswer::PRESENT &&
        scsi_Temperature_Is_Reading(general.data[TEMPERATURE_OFFSET - 4]))
    {
        logData->mostRecentTemperatureReading = general.data[TEMPERATURE_OFFSET - 4];
    }
}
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
        read_Exceptions_Log(device, logData);
    }
    tAlignedBuffer mode = make_Zeroed_Aligned_Buffer(IE_MODE_10_LENGTH, device->os_info.minimumAlignment);
    if (!mode)
    {
        return STATUS_NOT_SUPPORTED;
    }
    bool sixByte = false;
    uint32_t length = IE_MODE_10_LENGTH;
    if (scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL, IE_MODE_10_LENGTH, 0, true, false,
                           pageControl, mode.get()) != STATUS_SUCCESS)
    {
        memset(mode.get(), 0, IE_MODE_10_LENGTH);
        if (scsi_Mode_Sense_6(device, SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL, IE_MODE_6_LENGTH, 0, true,
                              pageControl, mode.get()) != STATUS_SUCCESS)
        {
            return STATUS_NOT_SUPPORTED;
        }
        sixByte = true;
        length = IE_MODE_6_LENGTH;
        controlData->sixByteCommandUsed = true;
    }
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, mode.get(), length);
    const size_t headerLength = sixByte ? 4 : 8;
    if (returned.size() < headerLength)
    {
        return STATUS_NOT_SUPPORTED;   // the mode parameter header did not come back
    }
    const uint8_t deviceSpecific = returned[sixByte ? 2 : 3];
    scsiModePageView view{};
    if (scsi_Mode_Page_View(returned, sixByte, SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL, 0, &view) !=
        STATUS_SUCCESS)
    {
        // Another page is no page 1Ch (isValid stays false); a page that did not come back cannot be read.
        const size_t pageAt = headerLength + (sixByte ? returned[3] : get_Be(returned, 6, 2));
        return scsi_Field_Returned(returned, pageAt, 2) ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
    }
    // Only a page that came back whole is taken: it is what a later MODE SELECT is built from.
    if (!view.whole || !scsi_Field_Returned(view.page, 0, IE_PAGE_FIELDS))
    {
        return STATUS_NOT_SUPPORTED;
    }
    const std::span<const uint8_t> page = view.page;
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
        controlData->intervalTimer = static_cast<uint32_t>(get_Be(page, 4, 4));
        controlData->reportCount = static_cast<uint32_t>(get_Be(page, 8, 4));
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
    page[0] = static_cast<uint8_t>(SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL | (controlData->ps ? 0x80 : 0));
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

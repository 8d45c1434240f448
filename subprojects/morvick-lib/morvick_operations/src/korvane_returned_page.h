// The log page a LOG SENSE of the maker's logs brought back.
#pragma once

#include <cstdint>
#include <span>

#include "device_record.h"
#include "op_status.h"
#include "scsi_returned_data.h"

// Called right after the LOG SENSE into buffer (length bytes): the page the
// drive returned, when it is the page and subpage asked for. FAILURE when its
// header did not come back, it names another page, or the drive stopped short
// of its own page length before the allocation length was filled (a page cut
// by the allocation length is the part asked for).
[[nodiscard]] inline opStatus korvane_Returned_Log_Page(const tDevice* device, const uint8_t* buffer, uint32_t length,
                                                        uint8_t pageCode, uint8_t subpageCode,
                                                        std::span<const uint8_t>* page)
{
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, buffer, length);
    scsiPageView view{};
    if (page == nullptr || scsi_Log_Page_View(returned, pageCode, subpageCode, &view) != STATUS_SUCCESS ||
        scsi_Page_Cut_Short(view, returned, length))
    {
        return STATUS_FAILURE;
    }
    *page = view.page;
    return STATUS_SUCCESS;
}

// Decoders of the vital product data pages more than one caller reads.
#pragma once

#include <cstdint>
#include <span>

#include "device_record.h"
#include "op_status.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"

// INQUIRY of a VPD page into buffer (length bytes, zeroed and aligned by the
// caller), and the view of the page the drive returned. The INQUIRY's own
// status when it failed; FAILURE when the page header did not come back or
// the answer names another page.
[[nodiscard]] opStatus scsi_Read_Vpd_Page(tDevice* device, uint8_t* buffer, uint32_t length, uint8_t pageCode,
                                          scsiPageView* view);

// The Block Device Characteristics page (B1h). A field the page does not
// hold reads as 0 and its flag says it is absent.
struct blockDeviceCharacteristics
{
    uint16_t rotationRate;  // bytes 4-5: 0 not reported, 1 non-rotating, else rpm
    uint8_t productType;    // byte 6
    uint8_t blockEraseRequirement;    // byte 7, bits 7-6: after a block erase
    uint8_t cryptoEraseRequirement;   // byte 7, bits 5-4: after a cryptographic erase
    uint8_t formFactor;     // byte 7, bits 3-0
    uint8_t zoned;          // byte 8, bits 5-4
    uint32_t depopulationTime;        // bytes 12-15, in seconds
    bool rotationRateReturned;
    bool productTypeReturned;
    bool eraseAndFormFactorReturned;  // byte 7
    bool zonedReturned;
    bool depopulationTimeReturned;
};

// page: the page as the drive returned it (a scsiPageView's bytes).
blockDeviceCharacteristics decode_Block_Device_Characteristics(std::span<const uint8_t> page);

// Decoders of vital product data pages.
#include "scsi_vpd_pages.h"

#include "byte_order.h"
#include "scsi_cmds.h"

// A successful INQUIRY alone is not enough. The view is made from the bytes the device returned,
// not from the whole buffer, and scsi_Vpd_Page_View decides the final status. The view is reset
// before the command goes out, so it holds no old data when scsi_Inquiry fails.
opStatus scsi_Read_Vpd_Page(tDevice* device, uint8_t* buffer, uint32_t length, uint8_t pageCode, scsiPageView* view)
{
    if (device == nullptr || buffer == nullptr || view == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *view = scsiPageView{};
    const opStatus status = scsi_Inquiry(device, buffer, length, pageCode, true, false);
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    return scsi_Vpd_Page_View(scsi_Returned_Data(device, buffer, length), pageCode, view);
}

blockDeviceCharacteristics decode_Block_Device_Characteristics(std::span<const uint8_t> page)
{
    const auto returned = [page](size_t offset, size_t width) { return scsi_Field_Returned(page, offset, width); };
    // Bytes past the end of the page read as 0, so the Returned flags are needed to tell a
    // reported zero from an absent field.
    const auto byte_At = [page](size_t offset) -> uint8_t { return offset < page.size() ? page[offset] : 0; };
    blockDeviceCharacteristics decoded{};
    decoded.rotationRate = be16_At(page, 4);
    decoded.rotationRateReturned = returned(4, 2);
    decoded.productType = byte_At(6);
    decoded.productTypeReturned = returned(6, 1);
    // Byte 7 packs three fields: 93h splits into block erase 2, cryptographic erase 1 and form
    // factor 3.
    decoded.blockEraseRequirement = static_cast<uint8_t>((byte_At(7) >> 6) & 0x03);
    decoded.cryptoEraseRequirement = static_cast<uint8_t>((byte_At(7) >> 4) & 0x03);
    decoded.formFactor = static_cast<uint8_t>(byte_At(7) & 0x0F);
    decoded.eraseAndFormFactorReturned = returned(7, 1);
    decoded.zoned = static_cast<uint8_t>((byte_At(8) >> 4) & 0x03);
    decoded.zonedReturned = returned(8, 1);
    decoded.depopulationTime = be32_At(page, 12);
    decoded.depopulationTimeReturned = returned(12, 4);
    return decoded;
}

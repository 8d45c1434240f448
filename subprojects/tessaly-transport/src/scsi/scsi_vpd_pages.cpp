// Decoders of vital product data pages.
#include "scsi_vpd_pages.h"

#include "byte_order.h"

blockDeviceCharacteristics decode_Block_Device_Characteristics(std::span<const uint8_t> page)
{
    const auto byte_At = [page](size_t offset) -> uint8_t { return offset < page.size() ? page[offset] : 0; };
    blockDeviceCharacteristics decoded{};
    decoded.rotationRate = be16_At(page, 4);
    decoded.productType = byte_At(6);
    decoded.blockEraseRequirement = static_cast<uint8_t>((byte_At(7) >> 6) & 0x03);
    decoded.cryptoEraseRequirement = static_cast<uint8_t>((byte_At(7) >> 4) & 0x03);
    decoded.formFactor = static_cast<uint8_t>(byte_At(7) & 0x0F);
    decoded.zoned = static_cast<uint8_t>((byte_At(8) >> 4) & 0x03);
    decoded.depopulationTime = be32_At(page, 12);
    return decoded;
}

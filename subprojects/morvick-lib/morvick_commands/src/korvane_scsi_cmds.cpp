// Korvane vendor SCSI commands.
#include "korvane_scsi_cmds.h"

#include <cstdio>

#include "scsi_send_path.h"

namespace
{
constexpr uint32_t CUSTOMER_SMART_DATA_CDB_LENGTH = 10;
constexpr uint32_t CUSTOMER_SMART_DATA_TIMEOUT_SECONDS = 15;

// Writes the low 24 bits, high byte first: 0x012345 becomes 01 23 45. Bits above 24 would be
// dropped without notice, which is why the caller checks offset and length against the maximum
// beforehand.
void put_Be24(uint8_t* field, uint32_t value)
{
    field[0] = static_cast<uint8_t>(value >> 16);
    field[1] = static_cast<uint8_t>(value >> 8);
    field[2] = static_cast<uint8_t>(value);
}
} // namespace

[[nodiscard]]
opStatus korvane_SCSI_Read_Customer_SMART_Data(tDevice* device, uint8_t modeByte, uint8_t type, uint32_t offset,
                                               uint32_t length, uint8_t* buffer)
{
    if (device == nullptr || offset > KORVANE_CUSTOMER_SMART_DATA_MAX_FIELD ||
        length > KORVANE_CUSTOMER_SMART_DATA_MAX_FIELD)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint8_t cdb[CUSTOMER_SMART_DATA_CDB_LENGTH] = {};
    cdb[0] = KORVANE_SCSI_READ_CUSTOMER_SMART_DATA;
    cdb[1] = modeByte;
    cdb[2] = type;
    // The offset fills bytes 3 to 5 and the length bytes 6 to 8; byte 9 keeps its zero from the
    // initialiser.
    put_Be24(&cdb[3], offset);
    put_Be24(&cdb[6], length);
    const bool hasData = length != 0 && buffer != nullptr;
    if (device->verbosityLevel > 1)
    {
        std::printf("Sending Korvane Read Customer SMART Data\n");
    }
    // Sense data lands in the device record, so each call passes the same buffer and a later
    // command can replace what an earlier one left.
    return scsi_Send_Cdb_Int(device, cdb, CUSTOMER_SMART_DATA_CDB_LENGTH, hasData ? buffer : nullptr,
                             hasData ? length : 0, hasData ? XFER_DATA_IN : XFER_NO_DATA,
                             device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN,
                             CUSTOMER_SMART_DATA_TIMEOUT_SECONDS);
}

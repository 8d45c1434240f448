// One ATA command in flight (ataPassthroughCommand), its initialisers and the
// dispatcher that picks the transport by the device's pass-through type.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

enum ataCommandType : int32_t
{
    ATA_CMD_TYPE_UNKNOWN = 0,
    ATA_CMD_TYPE_TASKFILE = 1,           // 28-bit
    ATA_CMD_TYPE_EXTENDED_TASKFILE = 2,  // 48-bit
    ATA_CMD_TYPE_COMPLETE_TASKFILE = 3,  // 48-bit plus ICC and AUX
};

enum ataProtocol : int32_t
{
    ATA_PROTOCOL_UNKNOWN = 0,
    ATA_PROTOCOL_PIO = 1,
    ATA_PROTOCOL_DMA = 2,
    ATA_PROTOCOL_NO_DATA = 3,
    ATA_PROTOCOL_DEV_RESET = 4,
    ATA_PROTOCOL_DEV_DIAG = 5,
    ATA_PROTOCOL_DMA_QUE = 6,
    ATA_PROTOCOL_PACKET = 7,
    ATA_PROTOCOL_PACKET_DMA = 8,
    ATA_PROTOCOL_DMA_FPDMA = 9,
    ATA_PROTOCOL_SOFT_RESET = 10,
    ATA_PROTOCOL_HARD_RESET = 11,
    ATA_PROTOCOL_RET_INFO = 12,
    ATA_PROTOCOL_UDMA = 13,
};

enum ataTransferUnits : int32_t
{
    ATA_PT_512B_BLOCKS = 0,
    ATA_PT_LOGICAL_SECTOR_SIZE = 1,
    ATA_PT_NUMBER_OF_BYTES = 2,
    ATA_PT_NO_DATA_TRANSFER = 3,
};

enum ataLengthLocation : int32_t
{
    ATA_PT_LEN_NO_DATA = 0,
    ATA_PT_LEN_FEATURES_REGISTER = 1,
    ATA_PT_LEN_SECTOR_COUNT = 2,
    ATA_PT_LEN_TPSIU = 3,
};

// The outgoing registers, in the order of bytes 2-19 of a host-to-device FIS.
struct ataTaskFileRegisters
{
    uint8_t command;
    uint8_t feature;
    uint8_t lbaLo;
    uint8_t lbaMid;
    uint8_t lbaHi;
    uint8_t deviceHead;
    uint8_t lbaLoExt;
    uint8_t lbaMidExt;
    uint8_t lbaHiExt;
    uint8_t featureExt;
    uint8_t count;
    uint8_t countExt;
    uint8_t icc;
    uint8_t deviceControl;
    uint8_t aux1;
    uint8_t aux2;
    uint8_t aux3;
    uint8_t aux4;
};

struct ataPassthroughCommand
{
    ataCommandType commandType;
    eDataTransferDirection commandDirection;
    ataProtocol protocol;
    ataTaskFileRegisters tfr;
    ataReturnTFRs rtfr;
    uint8_t* ptrData;
    uint32_t dataSize;
    uint8_t* ptrSenseData;
    uint8_t senseDataSize;
    uint32_t timeout;  // seconds
    ataTransferUnits transferUnits;
    ataLengthLocation lengthLocation;
    uint8_t multipleCount;
    uint8_t needRTFRs;
    uint8_t forceCDBSize;  // 0, or 12, 16 or 32
    uint8_t fwdlFirstSegment;
    uint8_t fwdlLastSegment;
    bool holdsSecret;  // the data is never shown (secret_data.h)
};

// ATA status register bits.
constexpr uint8_t ATA_STATUS_BIT_BUSY = 0x80;
constexpr uint8_t ATA_STATUS_BIT_READY = 0x40;
constexpr uint8_t ATA_STATUS_BIT_DEVICE_FAULT = 0x20;
constexpr uint8_t ATA_STATUS_BIT_SEEK_COMPLETE = 0x10;
constexpr uint8_t ATA_STATUS_BIT_DATA_REQUEST = 0x08;
constexpr uint8_t ATA_STATUS_BIT_CORRECTION = 0x04;
constexpr uint8_t ATA_STATUS_BIT_SENSE_DATA_AVAILABLE = 0x02;
constexpr uint8_t ATA_STATUS_BIT_ERROR = 0x01;
// ATA error register bits.
constexpr uint8_t ATA_ERROR_BIT_UNCORRECTABLE = 0x40;
constexpr uint8_t ATA_ERROR_BIT_ABORT = 0x04;

// Values of the device's dmaMode.
constexpr uint32_t ATA_DMA_MODE_NO_DMA = 0;
constexpr uint32_t ATA_DMA_MODE_DMA = 1;
constexpr uint32_t ATA_DMA_MODE_MWDMA = 2;
constexpr uint32_t ATA_DMA_MODE_UDMA = 3;

constexpr uint32_t ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS = 15;
constexpr uint32_t LEGACY_DRIVE_SEC_SIZE = 512;

// The device register a command starts from: A0h (00h without legacy
// device-head bits), plus 10h for device 1; 00h without a device.
uint8_t get_Default_Device_Head(const tDevice* device);

// Initialisers: every field not named is zero; the sense buffer is the
// device's lastCommandSenseData (252 bytes) and the timeout 15 seconds.
ataPassthroughCommand init_ATA_28bit_Non_Data_Command(tDevice* device, uint8_t command, bool needRTFRs);
ataPassthroughCommand init_ATA_28bit_PIO_Command(tDevice* device, uint8_t command, eDataTransferDirection direction,
                                                 uint8_t count, uint8_t* buffer, uint32_t size);
ataPassthroughCommand init_ATA_48bit_Non_Data_Command(tDevice* device, uint8_t command, bool needRTFRs);
ataPassthroughCommand init_ATA_DMA_Command(tDevice* device, uint8_t command, bool extended,
                                           eDataTransferDirection direction, uint16_t count, uint8_t* buffer,
                                           uint32_t size);

// Sends the command by the device's pass-through type; 6 for a type without
// an ATA sender (nothing is sent).
[[nodiscard]] opStatus ata_Passthrough_Command(tDevice* device, ataPassthroughCommand* command);

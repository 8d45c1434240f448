// Queued commands: the legacy DMA QUEUED reads and writes and the native
// command queuing (NCQ) commands. One command travels at a time, with the tag
// the caller picks. The tag goes in count 7:3, PRIO in count 15:14; a
// non-zero ICC or AUX selects the complete (32-byte) form.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"

// READ / WRITE FPDMA QUEUED: sectors (size / logical block size) in the
// 16-bit feature. A null buffer, a size that is not whole sectors or more
// than 65536 sectors is refused with 6.
[[nodiscard]] opStatus ata_NCQ_Read_FPDMA_Queued(tDevice* device, bool fua, uint64_t lba, uint8_t* buffer, uint32_t size,
                                   uint8_t prio, uint8_t tag, uint8_t icc);
[[nodiscard]] opStatus ata_NCQ_Write_FPDMA_Queued(tDevice* device, bool fua, uint64_t lba, uint8_t* buffer, uint32_t size,
                                    uint8_t prio, uint8_t tag, uint8_t icc);
// RECEIVE / SEND FPDMA QUEUED: 512-byte blocks in the 16-bit feature (whole
// blocks, at most 65536, else 6); subcommand in count 12:8.
[[nodiscard]] opStatus ata_NCQ_Receive_FPDMA_Queued(tDevice* device, uint8_t subcommand, uint8_t prio, uint8_t tag, uint64_t lba,
                                      uint32_t aux, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_NCQ_Read_Log_DMA_Ext(tDevice* device, uint8_t logAddress, uint16_t page, uint8_t* buffer, uint32_t size,
                                  uint16_t logFeature, uint8_t prio, uint8_t tag);
[[nodiscard]] opStatus ata_NCQ_Send_FPDMA_Queued(tDevice* device, uint8_t subcommand, uint8_t prio, uint8_t tag, uint64_t lba,
                                   uint32_t aux, uint8_t* buffer, uint32_t size);
[[nodiscard]] opStatus ata_NCQ_Data_Set_Management(tDevice* device, uint8_t auxByte, uint8_t* buffer, uint32_t size, uint8_t prio,
                                     uint8_t tag);
[[nodiscard]] opStatus ata_NCQ_Write_Log_DMA_Ext(tDevice* device, uint8_t logAddress, uint16_t page, uint8_t* buffer, uint32_t size,
                                   uint8_t prio, uint8_t tag);
// NCQ NON-DATA: subcommand in feature 3:0, the 12 subcommand-specific bits in
// feature 15:4; returned registers requested.
[[nodiscard]] opStatus ata_NCQ_Non_Data(tDevice* device, uint8_t subcommand, uint16_t subcommandSpecific, uint8_t countHigh,
                          uint8_t tag, uint64_t lba, uint32_t aux);
[[nodiscard]] opStatus ata_NCQ_Abort_NCQ_Queue(tDevice* device, uint8_t abortType, uint8_t prio, uint8_t tag, uint8_t ttag);
[[nodiscard]] opStatus ata_NCQ_Deadline_Handling(tDevice* device, bool rdnc, bool wdnc, uint8_t tag);
[[nodiscard]] opStatus ata_NCQ_Set_Features(tDevice* device, uint8_t setFeaturesSubcommand, uint8_t count, uint8_t lbaLow,
                              uint8_t lbaMid, uint16_t lbaHighWord, uint8_t tag);
[[nodiscard]] opStatus ata_NCQ_ZAC_Management_Out(tDevice* device, uint16_t actionWord, uint64_t zoneId, bool auxFlag, uint8_t tag);
// READ / WRITE DMA QUEUED (EXT): sectors in the feature (8 bits, at most 256,
// in the 28-bit form); refused as the FPDMA transfers are.
[[nodiscard]] opStatus ata_Read_DMA_Queued(tDevice* device, bool extended, uint64_t lba, uint8_t* buffer, uint32_t size,
                             uint8_t tag);
[[nodiscard]] opStatus ata_Write_DMA_Queued(tDevice* device, bool extended, uint64_t lba, uint8_t* buffer, uint32_t size,
                              uint8_t tag);

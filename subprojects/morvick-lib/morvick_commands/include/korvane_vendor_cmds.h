// The maker's vendor commands that the vendor log pulls use: SDBP in and
// out (a request/answer channel), UDS control and its IBT subset (trace and
// buffer control), NVMe diagnostic command and response blocks, the media
// cache flush, two vendor SCT actions and the triggers. Each exists per
// transport; the dispatchers pick the form by the drive type (ATA, SCSI,
// NVMe) and answer 2 for any other type. Nothing is retried.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "korvane_vendor_codes.h"
#include "op_status.h"

// The flags byte of a UDS control request code (0-12), and whether the code
// carries data; false for a code outside the table.
bool korvane_UDS_Control_Flags(uint8_t requestCode, uint8_t* flags, bool* carriesData);
// The same for the IBT subset (codes 0-2).
bool korvane_IBT_Control_Flags(uint8_t requestCode, uint8_t* flags, bool* carriesData);

[[nodiscard]]
opStatus korvane_SDBP_In(tDevice* device, uint8_t* buffer, uint32_t length);
[[nodiscard]]
opStatus korvane_SDBP_Out(tDevice* device, uint8_t* buffer, uint32_t length);
// offset and length: the offset in 512-byte sectors, the length in bytes.
// 6 for a request code outside the table, nothing sent.
[[nodiscard]]
opStatus korvane_UDS_Control(tDevice* device, uint8_t requestCode, uint32_t offset, uint8_t* buffer, uint32_t length);
[[nodiscard]]
opStatus korvane_IBT_Control(tDevice* device, uint8_t requestCode, uint32_t offset, uint8_t* buffer, uint32_t length);
// ATA: vendor SCT action C009h; SCSI: REZERO UNIT.
[[nodiscard]]
opStatus korvane_Rezero(tDevice* device);

[[nodiscard]]
opStatus korvane_ATA_SDBP_In(tDevice* device, uint8_t* buffer, uint32_t length);
[[nodiscard]]
opStatus korvane_ATA_SDBP_Out(tDevice* device, uint8_t* buffer, uint32_t length);
[[nodiscard]]
opStatus korvane_SCSI_SDBP_In(tDevice* device, uint8_t* buffer, uint32_t length);
[[nodiscard]]
opStatus korvane_SCSI_SDBP_Out(tDevice* device, uint8_t* buffer, uint32_t length);
[[nodiscard]]
opStatus korvane_NVMe_SDBP_In(tDevice* device, uint8_t* buffer, uint32_t length);
[[nodiscard]]
opStatus korvane_NVMe_SDBP_Out(tDevice* device, uint8_t* buffer, uint32_t length);

// The UDS control command with a flags byte (also the IBT forms).
[[nodiscard]]
opStatus korvane_ATA_UDS_Control(tDevice* device, uint8_t flags, uint32_t offset, uint8_t* buffer, uint32_t length);
[[nodiscard]]
opStatus korvane_SCSI_UDS_Control(tDevice* device, uint8_t flags, uint32_t offset, uint8_t* buffer, uint32_t length);
[[nodiscard]]
opStatus korvane_NVMe_UDS_Control(tDevice* device, uint8_t flags, uint32_t offset, uint8_t* buffer, uint32_t length);
// F7h with request code 0 (data in), 1 or 2 (no data), 10h added with the flag.
[[nodiscard]]
opStatus korvane_SCSI_UDS_Request(tDevice* device, uint8_t requestCode, bool flag, uint32_t offset, uint8_t* buffer,
                                  uint32_t length);
// LOG SELECT of the 12-byte vendor parameter list.
[[nodiscard]]
opStatus korvane_SCSI_Vendor_Log_Select(tDevice* device, bool flag);
// READ (10) of LBA FFFFFF04h, one block, discarded.
[[nodiscard]]
opStatus korvane_SCSI_Legacy_UDS_Trigger(tDevice* device);

// NVMe diagnostic command block (out) and response block (in); the
// completion's dword 0 goes to *completionDword0 (also on failure).
[[nodiscard]]
opStatus korvane_NVMe_Send_Diag_Dcb(tDevice* device, uint32_t namespaceId, uint32_t firstValue, uint32_t secondValue,
                                    uint8_t* buffer, uint32_t length, uint32_t timeoutMs,
                                    uint32_t* completionDword0);
[[nodiscard]]
opStatus korvane_NVMe_Send_Diag_Drb(tDevice* device, uint32_t namespaceId, uint32_t firstValue, uint32_t secondValue,
                                    uint8_t* buffer, uint32_t length, uint32_t timeoutMs,
                                    uint32_t* completionDword0);

// Only for drives of the maker's own family (2 otherwise, nothing sent).
[[nodiscard]]
opStatus korvane_ATA_Flush_Media_Cache(tDevice* device, uint8_t feature, uint8_t count);
[[nodiscard]]
opStatus korvane_ATA_SCT_Vendor_C017(tDevice* device);
[[nodiscard]]
opStatus korvane_ATA_SCT_Vendor_C009(tDevice* device);

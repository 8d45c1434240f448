// The SAT ATA PASS-THROUGH (12), (16) and (32) CDBs: building them from an
// ataPassthroughCommand, sending them through the SCSI send path, getting the
// returned registers back (descriptor sense, fixed sense, the results log or a
// RETURN RESPONSE INFORMATION request) and judging the ATA status. Adapter
// quirks learned on the way stay in the device record.
#pragma once

#include <cstdint>

#include "ata_passthrough.h"
#include "device_record.h"
#include "op_status.h"
#include "scsi_opcodes.h"
#include "scsi_service_actions.h"

// The 32-byte form: VARIABLE LENGTH with service action SCSI_SA_ATA_PASS_THROUGH_32.
constexpr uint8_t ATA_PASS_THROUGH_32 = SCSI_VARIABLE_LENGTH;
constexpr uint32_t SAT_CDB_MAX_LEN = 32;

// Builds the CDB into cdb (at least SAT_CDB_MAX_LEN bytes, zeroed here) and
// stores its length. May change the record: lengthLocation (quirk TSPIU) and
// count (a one-block 28-bit transfer with count 0). 6 for a record no CDB can
// carry.
[[nodiscard]]
opStatus build_SAT_CDB(const tDevice* device, uint8_t* cdb, uint8_t* cdbLength, ataPassthroughCommand* command);

// Each ORs its bits into byte `index` of the CDB.
[[nodiscard]]
opStatus set_SAT_Protocol_Field(uint8_t* cdb, ataProtocol protocol, eDataTransferDirection direction, uint8_t index);
[[nodiscard]]
opStatus set_SAT_Transfer_Fields(uint8_t* cdb, ataLengthLocation lengthLocation, ataTransferUnits units,
                                 eDataTransferDirection direction, uint8_t index);
[[nodiscard]] opStatus set_SAT_Multiple_Count(uint8_t* cdb, uint8_t multipleCount, uint8_t index);
[[nodiscard]] opStatus set_SAT_Off_Line_Field(uint8_t* cdb, uint32_t timeoutSeconds, uint8_t index);
[[nodiscard]] opStatus set_SAT_CK_COND_Bit(uint8_t* cdb, uint8_t index);
// Places the registers by the opcode in byte 0; 6 for an unknown opcode or a
// command type the CDB cannot carry.
[[nodiscard]] opStatus set_SAT_Registers_In_CDB(uint8_t* cdb, const ataPassthroughCommand* command);

// Bits msb..lsb of one byte, shifted down to bit 0.
uint8_t get_Bit_Range_uint8(uint8_t value, uint8_t msb, uint8_t lsb);

// The sender of pass-through type 0.
[[nodiscard]] opStatus send_SAT_Passthrough_Command(tDevice* device, ataPassthroughCommand* command);

// Returned registers from an ATA Status Return descriptor of descriptor-format
// sense data (EXTEND decides whether the extended registers are taken): 0 when
// found and decoded whole within the sense length, else 1.
[[nodiscard]]
opStatus get_RTFRs_From_Sense_Descriptors(const uint8_t* sense, uint32_t senseLength, ataReturnTFRs* registers);

// Entry logIndex of the ATA PASS-THROUGH results log page (16h): 0, 2 when the
// entry is not there, 13 (WARNING INCOMPLETE RTFRS) when the answer was cut
// before the entry's end, 7 without memory.
[[nodiscard]]
opStatus get_Return_TFRs_From_Passthrough_Results_Log(tDevice* device, ataReturnTFRs* registers, uint8_t logIndex);

// A RETURN RESPONSE INFORMATION request: 0, 2 when the answer is not an ATA
// Status Return descriptor, 13 (WARNING INCOMPLETE RTFRS) when fewer than its
// 14 bytes came back, 7 without memory.
[[nodiscard]] opStatus request_Return_TFRs_From_Device(tDevice* device, ataReturnTFRs* registers);

// Descriptor-format sense data (response code 72h or 73h): as
// get_RTFRs_From_Sense_Descriptors; 6 for any other format.
[[nodiscard]] opStatus get_RTFRs_From_Descriptor_Format_Sense_Data(const uint8_t* sense, uint32_t senseLength,
                                                                   ataReturnTFRs* registers);

// Fixed-format sense data (70h or 71h) with ATA PASS-THROUGH INFORMATION
// AVAILABLE (00h/1Dh) into the record's registers: error, status, device and
// count from the INFORMATION field, the low LBA bytes from the command-specific
// field. With EXTEND and an upper part that did not fit, the true upper
// registers come from a descriptor that follows, the results log, or a
// descriptor-format REQUEST SENSE (not on an adapter that answers RETURN
// RESPONSE INFORMATION): 0 when found, 13 when they stay incomplete, 6 for
// other sense data or a REQUEST SENSE answer in another format, 7 without
// memory, the log read's status when it failed. All-zero registers give 1:
// they say nothing about the command.
[[nodiscard]] opStatus get_RTFRs_From_Fixed_Format_Sense_Data(tDevice* device, const uint8_t* sense,
                                                              uint32_t senseLength, ataPassthroughCommand* command);

// True when the record's sense data gave its returned registers (into its
// rtfr): from an ATA Status Return descriptor, from fixed-format 00h/1Dh
// sense (complete or not), or, on an adapter that answers RETURN RESPONSE
// INFORMATION, from that request where the sense gave none or only empty ones.
bool get_RTFRs_From_Sense_Data(tDevice* device, ataPassthroughCommand* command);

// Legacy USB-to-ATA bridges that carry an ATA command in a vendor CDB of their
// own instead of the SAT ATA PASS-THROUGH CDB, one family per pass-through
// type: 1 Cypress, 2 Prolific, 3 TI, 4 NEC, 5 PSP. After the command a second
// CDB reads the drive's registers back (TI excepted: its status comes from the
// send result). A command whose registers cannot be read back never reports
// success: a read-back that fails, or brings no status, leaves the status
// register as it was and the answer FAILURE (1), or 2 or 4 when the read-back
// answered so.
#pragma once

#include <cstdint>

#include "ata_passthrough.h"
#include "device_record.h"
#include "op_status.h"

// The senders, chosen by the route table. 2 for what a family cannot carry
// (48-bit commands on Cypress and TI, a protocol or direction NEC or PSP has
// no bits for; nothing sent), 7 without memory, 14 when the command ran past
// its timeout.
[[nodiscard]] opStatus send_Cypress_Legacy_Passthrough_Command(tDevice* device, ataPassthroughCommand* command);
[[nodiscard]] opStatus send_Prolific_Legacy_Passthrough_Command(tDevice* device, ataPassthroughCommand* command);
[[nodiscard]] opStatus send_TI_Legacy_Passthrough_Command(tDevice* device, ataPassthroughCommand* command);
[[nodiscard]] opStatus send_NEC_Legacy_Passthrough_Command(tDevice* device, ataPassthroughCommand* command);
[[nodiscard]] opStatus send_PSP_Legacy_Passthrough_Command(tDevice* device, ataPassthroughCommand* command);

// The command CDBs. cdb holds at least 16 bytes (PSP: 18), zeroed here.
constexpr uint32_t LEGACY_BRIDGE_CDB_LEN = 16;
constexpr uint32_t PSP_CDB_LEN_28 = 12;
constexpr uint32_t PSP_CDB_LEN_48 = 18;
[[nodiscard]] opStatus build_Cypress_Legacy_CDB(uint8_t* cdb, const ataPassthroughCommand* command);
[[nodiscard]] opStatus build_NEC_Legacy_CDB(uint8_t* cdb, const ataPassthroughCommand* command);
// A 48-bit command needs the extended-register CDB sent first (twoCdbs set).
[[nodiscard]] opStatus build_Prolific_Legacy_CDB(uint8_t* commandCdb, uint8_t* extendedCdb, bool* twoCdbs,
                                   const ataPassthroughCommand* command);
[[nodiscard]] opStatus build_PSP_Legacy_CDB(uint8_t* cdb, uint8_t* cdbLength, const ataPassthroughCommand* command);
// useF0Opcode: F0h in byte 0 instead of 3Ch; useValue: byte 1 carries the
// 3-bit value instead of 08h.
[[nodiscard]] opStatus build_TI_Legacy_CDB(uint8_t* cdb, const ataPassthroughCommand* command, bool useF0Opcode, bool useValue,
                             uint8_t value);

// The register read-backs: the returned registers into command->rtfr. When
// the ATA command itself ended with 8 nothing is sent and 8 is the answer.
// PSP: a reply that holds no registers answers 13 (WARNING INCOMPLETE RTFRS).
[[nodiscard]] opStatus get_Cypress_Legacy_Return_TFRs(tDevice* device, ataPassthroughCommand* command, opStatus commandStatus);
[[nodiscard]] opStatus get_NEC_Legacy_Return_TFRs(tDevice* device, ataPassthroughCommand* command, opStatus commandStatus);
[[nodiscard]] opStatus get_Prolific_Legacy_Return_TFRs(tDevice* device, ataPassthroughCommand* command, opStatus commandStatus);
[[nodiscard]] opStatus get_PSP_Legacy_Return_TFRs(tDevice* device, ataPassthroughCommand* command, opStatus commandStatus);

// Turns the PSP bridge's pass-through on or off (a 12-byte F0h CDB, no data).
[[nodiscard]] opStatus enable_PSP_Legacy_Passthrough(tDevice* device, bool enable);

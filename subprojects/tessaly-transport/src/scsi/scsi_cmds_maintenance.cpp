// Sanitize, format and maintenance builders: SANITIZE, FORMAT UNIT, FORMAT
// WITH PRESET, REPORT LUNS, the MAINTENANCE IN / OUT service actions, READ
// MEDIA SERIAL NUMBER and READ / WRITE ATTRIBUTE.
#include "scsi_cmds.h"

#include "checked_allocation.h"
#include "memory_safety.h"
#include "scsi_cmd_builder.h"
#include "scsi_opcodes.h"

using namespace scsi_builder;

namespace
{

// One MAINTENANCE IN / OUT service action: 12-byte CDB with the service action
// in byte 1 and the allocation (parameter list) length in bytes 6-9.
struct tMaintenanceForm
{
    // The first string announces the command and the second names it. Builders that print their
    // own announcement pass a null first string and keep the second.
    tCommandText text;
    uint8_t operationCode;
    // Written to CDB byte 1 without a mask, so it must fit the five-bit service action field, 0x1F
    // at most.
    uint8_t serviceAction;
};

// The service action has meaning only together with the operation code: 0x0E is Report Priority
// under MAINTENANCE IN and Set Priority under MAINTENANCE OUT, and 0x0F pairs the two timestamp
// commands in the same way. An entry with the wrong operation code would therefore send a
// different, valid command.
constexpr tMaintenanceForm REPORT_IDENTIFYING_INFORMATION{
    {"Sending SCSI Report Identifying Information", "Report Identifying Information"}, SCSI_MAINTENANCE_IN, 0x05};
constexpr tMaintenanceForm REPORT_ALIASES{{"Sending SCSI Report Aliases", "Report Aliases"}, SCSI_MAINTENANCE_IN, 0x0B};
constexpr tMaintenanceForm REPORT_TASK_MANAGEMENT_FUNCTIONS{
    {"Sending SCSI Report Supported Task Management Functions", "Report Supported Task Management Functions"},
    SCSI_MAINTENANCE_IN, 0x0D};
constexpr tMaintenanceForm REPORT_PRIORITY{{"Sending SCSI Report Priority", "Report Priority"}, SCSI_MAINTENANCE_IN,
                                           0x0E};
constexpr tMaintenanceForm REPORT_TIMESTAMP{{"Sending SCSI Report Timestamp", "Report Timestamp"}, SCSI_MAINTENANCE_IN,
                                            0x0F};
constexpr tMaintenanceForm SET_IDENTIFYING_INFORMATION{
    {"Sending SCSI Set Identifying Information", "Set Identifying Information"}, SCSI_MAINTENANCE_OUT, 0x06};
constexpr tMaintenanceForm SET_TARGET_PORT_GROUPS{{"Sending SCSI Set Target Port Groups", "Set Target Port Groups"},
                                                  SCSI_MAINTENANCE_OUT, 0x0A};
// Under MAINTENANCE IN the same 0x0C is REPORT SUPPORTED OPERATION CODES, which
// scsi_Report_Supported_Operation_Codes builds itself because it also learns from the answer.
constexpr tMaintenanceForm REMOVE_I_T_NEXUS{{"Sending SCSI Remove I_T Nexus", "Remove I_T Nexus"}, SCSI_MAINTENANCE_OUT,
                                            0x0C};
constexpr tMaintenanceForm SET_PRIORITY{{"Sending SCSI Set Priority", "Set Priority"}, SCSI_MAINTENANCE_OUT, 0x0E};
constexpr tMaintenanceForm SET_TIMESTAMP{{"Sending SCSI Set Timestamp", "Set Timestamp"}, SCSI_MAINTENANCE_OUT, 0x0F};

// Fills only what the forms share and returns the CDB by value, so a caller can add its own fields
// (byte 2, bytes 4-5 or byte 10) before handing it to maintenance_In or maintenance_Out.
tCdb maintenance_Cdb(const tMaintenanceForm& form, uint32_t length)
{
    tCdb cdb(12, form.operationCode);
    cdb.set(1, form.serviceAction).put(6, length, 4);
    return cdb;
}

// IN forms read allocationLength bytes; OUT forms send dataLength bytes when
// the parameter list length is not 0.
[[nodiscard]]
opStatus maintenance_In(tDevice* device, const tMaintenanceForm& form, const tCdb& cdb, uint32_t allocationLength,
                        uint8_t* buffer)
{
    // The CDB already carries a length by now, so allocationLength must be the value given to
    // maintenance_Cdb. Otherwise the target and the host would disagree on the size of the
    // transfer.
    return send_Command(device, form.text, cdb, data_In_When(allocationLength, buffer));
}

// Takes two lengths: parameterListLength is what the CDB told the target, dataLength is what the
// host transfers. Nothing here compares them, so the caller has to keep them consistent.
[[nodiscard]]
opStatus maintenance_Out(tDevice* device, const tMaintenanceForm& form, const tCdb& cdb,
                         uint32_t parameterListLength, uint8_t* data, uint32_t dataLength)
{
    // A zero parameter list length means no data phase at all, and data and dataLength are then
    // ignored even if they are set.
    const tDataPhase phase = parameterListLength != 0 ? tDataPhase{XFER_DATA_OUT, data, dataLength} : NO_DATA;
    return send_Command(device, form.text, cdb, phase);
}

constexpr tCommandText SANITIZE_TEXT{"Sending SCSI Sanitize Command", "Sanitize"};
} // namespace

// Common path of the four sanitize forms below. It sends whatever parameter list it is given;
// scsi_Sanitize_Overwrite builds the list for the one form that has data.
[[nodiscard]]
opStatus scsi_Sanitize_Cmd(tDevice* device, uint8_t serviceAction, bool immediate, bool znr, bool ause,
                           uint16_t parameterListLength, uint8_t* data)
{
    if (device != nullptr)
    {
        // Clears the stored sense data before sending, so that sense left by an earlier command
        // cannot be taken for the outcome of this one.
        safe_memset(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, 0, SPC3_SENSE_LEN);
    }
    tCdb cdb(10, SCSI_SANITIZE);
    // Three flags share byte 1 with the five-bit service action. With immediate and ause set and
    // service action 0x03, the byte is 0x80 | 0x20 | 0x03 = 0xA3.
    cdb.set(1, static_cast<uint8_t>(bit(immediate, 7) | bit(znr, 6) | bit(ause, 5) | (serviceAction & 0x1F)))
        .put(7, parameterListLength, 2);
    // Only overwrite sends a parameter list. The comparison uses the unmasked argument while the
    // CDB takes its low five bits, so pass the service action without any higher bits.
    const eDataTransferDirection direction =
        serviceAction == SCSI_SANITIZE_OVERWRITE ? XFER_DATA_OUT : XFER_NO_DATA;
    return send_Command(device, SANITIZE_TEXT, cdb, {direction, data, parameterListLength});
}

// Builds the overwrite parameter list, a four-byte header followed by the pattern, and sends it
// through scsi_Sanitize_Cmd. The caller's pattern is copied, so it is not modified.
[[nodiscard]]
opStatus scsi_Sanitize_Overwrite(tDevice* device, bool ause, bool znr, bool immediate, bool invertBetweenPasses,
                                 uint8_t test, uint8_t overwriteCount, const uint8_t* pattern,
                                 uint16_t patternLength)
{
    // The pattern may not be longer than one logical block. A length of 0 is accepted with a null
    // pattern, and then the list is the header alone.
    if (device == nullptr || (patternLength != 0 && pattern == nullptr) ||
        patternLength > device->drive_info.deviceBlockSize)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Header plus pattern: a 512-byte pattern gives a list of 516 bytes, and this total goes into
    // the CDB, while the header states the 512.
    const uint32_t listLength = patternLength + 4U;
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(listLength, device->os_info.minimumAlignment);
    if (!list)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // Inversion takes bit 7, test bits 5-6 and the pass count bits 0-4. Inversion with test 1 and
    // 3 passes gives 0x80 | 0x20 | 0x03 = 0xA3. A count above 31 loses its upper bits, so 33 would
    // be sent as 1.
    list[0] = static_cast<uint8_t>(bit(invertBetweenPasses, 7) | ((test & 0x03) << 5) | (overwriteCount & 0x1F));
    // The pattern length is big-endian, as SCSI requires: 512 is stored as 0x02, 0x00. Byte 1 is
    // not written and keeps the zero from the allocation.
    list[2] = static_cast<uint8_t>(patternLength >> 8);
    list[3] = static_cast<uint8_t>(patternLength);
    if (patternLength != 0)
    {
        safe_memcpy(&list[4], patternLength, pattern, patternLength);
    }
    return scsi_Sanitize_Cmd(device, SCSI_SANITIZE_OVERWRITE, immediate, znr, ause,
                             static_cast<uint16_t>(listLength), list.get());
}

// Block erase, cryptographic erase and exit failure mode have no parameter list, hence the zero
// length and null data. Note that the flag order here (ause, immediate, znr) differs from that of
// scsi_Sanitize_Cmd; since all are bool, the compiler does not catch a swap.
[[nodiscard]] opStatus scsi_Sanitize_Block_Erase(tDevice* device, bool ause, bool immediate, bool znr)
{
    return scsi_Sanitize_Cmd(device, SCSI_SANITIZE_BLOCK_ERASE, immediate, znr, ause, 0, nullptr);
}

[[nodiscard]] opStatus scsi_Sanitize_Crypto_Erase(tDevice* device, bool ause, bool immediate, bool znr)
{
    return scsi_Sanitize_Cmd(device, SCSI_SANITIZE_CRYPTOGRAPHIC_ERASE, immediate, znr, ause, 0, nullptr);
}

[[nodiscard]] opStatus scsi_Sanitize_Exit_Failure_Mode(tDevice* device)
{
    return scsi_Sanitize_Cmd(device, SCSI_SANITIZE_EXIT_FAILURE_MODE, false, false, false, 0, nullptr);
}

// The caller supplies the timeout because a format can run far longer than an ordinary command.
[[nodiscard]]
opStatus scsi_Format_Unit(tDevice* device, uint8_t fmtpinfo, bool longList, bool formatData, bool completeList,
                          uint8_t defectListFormat, uint8_t vendorSpecific, uint8_t* data, uint32_t dataLength,
                          uint8_t ffmt, uint32_t timeoutSeconds)
{
    const tCommandText text{"Sending SCSI Format Unit", "Format Unit"};
    // Announced before the argument check, so a rejected call still shows up in the output. The
    // command then goes out through send_Announced, which leaves the announcing to its caller.
    announce(device, text);
    if (formatData && data == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tCdb cdb(6, SCSI_FORMAT_UNIT);
    // Byte 1 packs five fields. With fmtpinfo 2, formatData and completeList set and
    // defectListFormat 0, it is 0x80 | 0x10 | 0x08 = 0x98.
    cdb.set(1, static_cast<uint8_t>(((fmtpinfo & 0x03) << 6) | bit(longList, 5) | bit(formatData, 4) |
                                    bit(completeList, 3) | (defectListFormat & 0x07)))
        .set(2, vendorSpecific)
        .set(4, ffmt & 0x03);
    // The data phase follows the formatData bit, not the pointer: without the bit the target
    // expects no parameter list, so data and dataLength are ignored.
    const tDataPhase phase = formatData ? tDataPhase{XFER_DATA_OUT, data, dataLength} : NO_DATA;
    return send_Announced(device, text, cdb, phase, timeoutSeconds);
}

[[nodiscard]]
opStatus scsi_Format_With_Preset(tDevice* device, bool immediate, bool formatMaxLBA, uint32_t presetID,
                                 uint32_t timeoutSeconds)
{
    // FORMAT WITH PRESET shares its operation code, 38h, with the MEDIUM SCAN command of optical
    // devices, which is why that constant is used here.
    tCdb cdb(10, SCSI_MEDIUM_SCAN);
    cdb.set(1, static_cast<uint8_t>(bit(immediate, 7) | bit(formatMaxLBA, 6))).put(2, presetID, 4);
    return send_Command(device, {"Sending SCSI Format With Preset", "Format With Preset"}, cdb, NO_DATA,
                        timeoutSeconds);
}

[[nodiscard]]
opStatus scsi_Report_Luns(tDevice* device, uint8_t selectReport, uint32_t allocationLength, uint8_t* buffer)
{
    tCdb cdb(12, SCSI_REPORT_LUNS);
    cdb.set(2, selectReport).put(6, allocationLength, 4);
    return send_Command(device, {"Sending SCSI Report LUNs", "Report LUNs"}, cdb,
                        data_In_When(allocationLength, buffer));
}

[[nodiscard]] opStatus scsi_Report_Aliases(tDevice* device, uint32_t allocationLength, uint8_t* buffer)
{
    return maintenance_In(device, REPORT_ALIASES, maintenance_Cdb(REPORT_ALIASES, allocationLength),
                          allocationLength, buffer);
}

[[nodiscard]]
opStatus scsi_Report_Priority(tDevice* device, uint8_t priorityReported, uint32_t allocationLength,
                              uint8_t* buffer)
{
    tCdb cdb = maintenance_Cdb(REPORT_PRIORITY, allocationLength);
    // The reported priority is a two-bit field at the top of byte 2, so a value of 2 becomes 0x80.
    cdb.set(2, static_cast<uint8_t>((priorityReported & 0x03) << 6));
    return maintenance_In(device, REPORT_PRIORITY, cdb, allocationLength, buffer);
}

[[nodiscard]]
opStatus scsi_Set_Priority(tDevice* device, uint8_t itlNexusToSet, uint32_t parameterListLength, uint8_t* data,
                           uint32_t dataLength)
{
    tCdb cdb = maintenance_Cdb(SET_PRIORITY, parameterListLength);
    cdb.set(2, static_cast<uint8_t>((itlNexusToSet & 0x03) << 6));
    return maintenance_Out(device, SET_PRIORITY, cdb, parameterListLength, data, dataLength);
}

[[nodiscard]]
opStatus scsi_Report_Identifying_Information(tDevice* device, uint16_t restricted, uint32_t allocationLength,
                                             uint8_t identifyingInformationType, uint8_t* buffer)
{
    tCdb cdb = maintenance_Cdb(REPORT_IDENTIFYING_INFORMATION, allocationLength);
    // The information type is a seven-bit field in bits 1-7 of byte 10, with bit 0 reserved. Type
    // 0x02 is sent as 0x04, and the top bit of a value above 0x7F is lost in the cast.
    cdb.put(4, restricted, 2).set(10, static_cast<uint8_t>(identifyingInformationType << 1));
    return maintenance_In(device, REPORT_IDENTIFYING_INFORMATION, cdb, allocationLength, buffer);
}

[[nodiscard]]
opStatus scsi_Set_Identifying_Information(tDevice* device, uint16_t restricted, uint32_t parameterListLength,
                                          uint8_t identifyingInformationType, uint8_t* data, uint32_t dataLength)
{
    tCdb cdb = maintenance_Cdb(SET_IDENTIFYING_INFORMATION, parameterListLength);
    // Same layout as in the report form, so a type written here is read back with the same
    // argument there.
    cdb.put(4, restricted, 2).set(10, static_cast<uint8_t>(identifyingInformationType << 1));
    return maintenance_Out(device, SET_IDENTIFYING_INFORMATION, cdb, parameterListLength, data, dataLength);
}

[[nodiscard]]
opStatus scsi_Report_Supported_Task_Management_Functions(tDevice* device, bool repd, uint32_t allocationLength,
                                                         uint8_t* buffer)
{
    tCdb cdb = maintenance_Cdb(REPORT_TASK_MANAGEMENT_FUNCTIONS, allocationLength);
    cdb.set(2, bit(repd, 7));
    return maintenance_In(device, REPORT_TASK_MANAGEMENT_FUNCTIONS, cdb, allocationLength, buffer);
}

[[nodiscard]] opStatus scsi_Report_Timestamp(tDevice* device, uint32_t allocationLength, uint8_t* buffer)
{
    return maintenance_In(device, REPORT_TIMESTAMP, maintenance_Cdb(REPORT_TIMESTAMP, allocationLength),
                          allocationLength, buffer);
}

[[nodiscard]] opStatus scsi_Set_Timestamp(tDevice* device, uint32_t parameterListLength, uint8_t* data)
{
    // One length serves both as the stated parameter list length and as the transfer size, so data
    // must hold at least parameterListLength bytes.
    return maintenance_Out(device, SET_TIMESTAMP, maintenance_Cdb(SET_TIMESTAMP, parameterListLength),
                           parameterListLength, data, parameterListLength);
}

[[nodiscard]]
opStatus scsi_Remove_I_T_Nexus(tDevice* device, uint32_t parameterListLength, uint8_t* data, uint32_t dataLength)
{
    return maintenance_Out(device, REMOVE_I_T_NEXUS, maintenance_Cdb(REMOVE_I_T_NEXUS, parameterListLength),
                           parameterListLength, data, dataLength);
}

[[nodiscard]]
opStatus scsi_Set_Target_Port_Groups(tDevice* device, uint32_t parameterListLength, uint8_t* data,
                                     uint32_t dataLength)
{
    return maintenance_Out(device, SET_TARGET_PORT_GROUPS,
                           maintenance_Cdb(SET_TARGET_PORT_GROUPS, parameterListLength), parameterListLength, data,
                           dataLength);
}

[[nodiscard]] opStatus scsi_Read_Media_Serial_Number(tDevice* device, uint32_t allocationLength, uint8_t* buffer)
{
    tCdb cdb(12, SCSI_SERVICE_ACTION_IN_12);
    // Service action 0x01 selects this command among those that share the SERVICE ACTION IN(12)
    // operation code.
    cdb.set(1, 0x01).put(6, allocationLength, 4);
    return send_Command(device, {"Sending SCSI Read Media Serial Number", "Read Media Serial Number"}, cdb,
                        data_In_When(allocationLength, buffer));
}

[[nodiscard]]
opStatus scsi_Read_Attribute(tDevice* device, uint8_t serviceAction, uint32_t restricted,
                             uint8_t logicalVolumeNumber, uint8_t partitionNumber, uint16_t firstAttributeIdentifier,
                             uint32_t allocationLength, bool cache, uint8_t* buffer)
{
    tCdb cdb(16, SCSI_READ_ATTRIBUTE);
    // restricted has three bytes (2-4), so values above 0xFFFFFF do not fit. Byte 6 is left alone
    // between the volume and partition numbers.
    cdb.set(1, serviceAction & 0x1F)
        .put(2, restricted, 3)
        .set(5, logicalVolumeNumber)
        .set(7, partitionNumber)
        .put(8, firstAttributeIdentifier, 2)
        .put(10, allocationLength, 4)
        .set(14, bit(cache, 0));
    return send_Command(device, {"Sending SCSI Read Attribute", "Read Attribute"}, cdb,
                        data_In_When(allocationLength, buffer));
}

[[nodiscard]]
opStatus scsi_Write_Attribute(tDevice* device, bool writeThroughCache, uint32_t restricted,
                              uint8_t logicalVolumeNumber, uint8_t partitionNumber, uint32_t parameterListLength,
                              uint8_t* data)
{
    tCdb cdb(16, SCSI_WRITE_ATTRIBUTE);
    // Unlike READ ATTRIBUTE, there is no attribute identifier in bytes 8-9: each attribute in the
    // parameter list carries its own. The length stays in bytes 10-13.
    cdb.set(1, bit(writeThroughCache, 0))
        .put(2, restricted, 3)
        .set(5, logicalVolumeNumber)
        .set(7, partitionNumber)
        .put(10, parameterListLength, 4);
    return send_Command(device, {"Sending SCSI Write Attribute", "Write Attribute"}, cdb,
                        data_Out_When(parameterListLength, data));
}

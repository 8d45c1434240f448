// The shared builder pattern and the general SCSI builders: sense, capacity,
// diagnostics, buffers, security protocol, start/stop, defect data, block
// reassignment, persistent reservations, mode select and log select.
#include "scsi_cmds.h"

#include "command_send.h"
#include "scsi_cmd_builder.h"
#include "scsi_opcodes.h"
#include "scsi_send_path.h"
#include "secret_data.h"

#include <cstdio>

namespace scsi_builder
{
// Builds one CDB per function and passes it, with its data phase and texts, to a shared send
// routine. A builder with a fixed sending line mostly uses send_Command; one that prints a value
// in its line, or needs the segment flags, goes to send_Announced itself. From there
// scsi_Send_Cdb_Int carries the command out, the sense lands in the device record, and its status
// is returned unchanged. Values too wide for their CDB field are cut by a mask, a shift or put,
// without an error, so the callers must keep to the ranges.
uint32_t timeout_Without_Limit()
{
    return route_Supports_Infinite_Timeout() ? UINT32_MAX : UINT32_C(4294967);
}

// A null device prints nothing here, because builders announce before any check of the pointer.
void announce(const tDevice* device, const tCommandText& text)
{
    if (device != nullptr && device->verbosityLevel >= 2 && text.sendingLine != nullptr)
    {
        printf("%s\n", text.sendingLine);
    }
}

[[nodiscard]]
opStatus send_Announced(tDevice* device, const tCommandText& text, const tCdb& cdb, const tDataPhase& phase,
                        uint32_t timeoutSeconds, bool firstSegment, bool lastSegment)
{
    // The sense buffer belongs to the device record, so the next command sent this way uses the
    // same bytes: read the sense before sending again. A null device gives a null sense pointer
    // and is itself passed on.
    uint8_t* sense = device != nullptr ? device->drive_info.lastCommandSenseData : nullptr;
    const opStatus status = scsi_Send_Cdb_Int(device, cdb.data(), cdb.length(), phase.data, phase.length,
                                              phase.direction, sense, SPC3_SENSE_LEN, timeoutSeconds,
                                              firstSegment, lastSegment, phase.holdsSecret);
    // Prints under the same verbosity as the sending line, for success and failure alike, so the
    // two lines come in pairs.
    if (device != nullptr && device->verbosityLevel >= 2)
    {
        print_Function_Return_Status(text.shortName, status);
    }
    return status;
}

[[nodiscard]]
opStatus send_Command(tDevice* device, const tCommandText& text, const tCdb& cdb, const tDataPhase& phase,
                      uint32_t timeoutSeconds)
{
    // Leaves both segment flags at false; a builder that has to set them calls the two halves
    // itself.
    announce(device, text);
    return send_Announced(device, text, cdb, phase, timeoutSeconds);
}
} // namespace scsi_builder

using namespace scsi_builder;

namespace
{
// Must use the same threshold as announce, since it guards the sending lines that builders format
// themselves. Otherwise a return line could appear without its sending line.
bool verbose(const tDevice* device)
{
    return device != nullptr && device->verbosityLevel >= 2;
}

// Data length of a security protocol transfer; false when it does not fit.
bool security_Transfer_Bytes(bool inc512, uint32_t length, uint32_t* bytes)
{
    // Widened before multiplying, so the overflow can be seen: 0x7FFFFF blocks give 4294966784
    // bytes and fit, 0x800000 blocks give exactly 2^32 and do not. On false, the caller's byte
    // count is left untouched.
    const uint64_t total = inc512 ? static_cast<uint64_t>(length) * 512U : length;
    if (total > UINT32_MAX)
    {
        return false;
    }
    *bytes = static_cast<uint32_t>(total);
    return true;
}

tCdb security_Protocol_Cdb(uint8_t operationCode, uint8_t protocol, uint16_t protocolSpecific, bool inc512,
                           uint32_t length)
{
    tCdb cdb(12, operationCode);
    // The length goes in as the caller counted it, in the unit that bit 7 of byte 4 states, while
    // the data phase needs bytes. With inc512 and a length of 2, the CDB says 2 and the phase
    // 1024.
    cdb.set(1, protocol).put(2, protocolSpecific, 2).set(4, bit(inc512, 7)).put(6, length, 4);
    return cdb;
}

// Fills what the 6-byte and 10-byte forms have in common. The parameter list length is left to the
// caller, because it sits at byte 4 in one and at bytes 7 and 8 in the other. Page format with
// save pages gives 0x11 in byte 1.
tCdb mode_Select_Cdb(uint8_t operationCode, uint8_t cdbLength, bool pageFormat, bool savePages,
                     bool revertToDefaults)
{
    tCdb cdb(cdbLength, operationCode);
    cdb.set(1, static_cast<uint8_t>(bit(pageFormat, 4) | bit(revertToDefaults, 1) | bit(savePages, 0)));
    return cdb;
}
} // namespace

[[nodiscard]] opStatus scsi_Request_Sense_Cmd(tDevice* device, bool descriptorFormat, uint8_t* buffer, uint16_t length)
{
    const tCommandText text{"Sending SCSI Request Sense Command", "Request Sense"};
    announce(device, text);
    // Refused after the sending line was printed, so this path shows no return line.
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tCdb cdb(6, SCSI_REQUEST_SENSE);
    // The allocation length has a single byte here, so it is capped at the sense length instead of
    // being cut to its low 8 bits. The data phase below keeps the caller's full length.
    cdb.set(1, bit(descriptorFormat, 0))
        .set(4, static_cast<uint8_t>(length < SPC3_SENSE_LEN ? length : SPC3_SENSE_LEN));
    return send_Announced(device, text, cdb, {XFER_DATA_IN, buffer, length}, TIMEOUT_DEFAULT);
}

[[nodiscard]] opStatus scsi_Read_Capacity_10(tDevice* device, uint8_t* buffer, uint16_t length)
{
    // Without a buffer the command still goes out, but with no data phase.
    const tDataPhase phase = buffer != nullptr ? data_In_When(length, buffer) : NO_DATA;
    return send_Command(device, {"Sending SCSI Read Capacity 10 command", "Read Capacity 10"},
                        tCdb(10, SCSI_READ_CAPACITY_10),
                        phase);
}

[[nodiscard]] opStatus scsi_Read_Capacity_16(tDevice* device, uint8_t* buffer, uint32_t allocationLength)
{
    tCdb cdb(16, SCSI_SERVICE_ACTION_IN_16);
    // 0x10 is the service action that makes this operation code READ CAPACITY (16).
    // is_Remembered_Question looks for it in byte 1, so the answer can be replayed from the memo.
    cdb.set(1, 0x10).put(10, allocationLength, 4);
    return send_Command(device, {"Sending SCSI Read Capacity 16 command", "Read Capacity 16"}, cdb,
                        data_In_When(allocationLength, buffer));
}

[[nodiscard]]
opStatus scsi_Send_Diagnostic(tDevice* device, uint8_t selfTestCode, bool pageFormat, bool selfTest,
                              bool deviceOffline, bool unitOffline, uint16_t parameterListLength, uint8_t* data,
                              uint16_t dataLength, uint32_t timeoutSeconds)
{
    tCdb cdb(6, SCSI_SEND_DIAGNOSTIC);
    // The self-test code takes the top three bits: code 2 gives 0x40, and page format alone gives
    // 0x10. That last form, sent with a list whose first byte is 00h, is the one
    // is_Read_Only_Command accepts as changing nothing, so the remembered answers survive it.
    cdb.set(1, static_cast<uint8_t>((selfTestCode << 5) | bit(pageFormat, 4) | bit(selfTest, 2) |
                                    bit(deviceOffline, 1) | bit(unitOffline, 0)))
        .put(3, parameterListLength, 2);
    // The CDB states parameterListLength while the transfer uses dataLength; the caller must keep
    // the two in step.
    const tDataPhase phase = data != nullptr ? tDataPhase{XFER_DATA_OUT, data, dataLength} : NO_DATA;
    return send_Command(device, {"Sending SCSI Send Diagnostic Command", "Send Diagnostic"}, cdb, phase,
                        timeoutSeconds);
}

[[nodiscard]]
opStatus scsi_Receive_Diagnostic_Results(tDevice* device, bool pageCodeValid, uint8_t pageCode,
                                         uint16_t allocationLength, uint8_t* buffer, uint32_t timeoutSeconds)
{
    // The line carries the page code, so it is printed here and the text passed on has a null
    // sending line.
    if (verbose(device))
    {
        printf("Sending SCSI Receive Diagnostic Results, page code = 0x%02X\n", pageCode);
    }
    tCdb cdb(6, SCSI_RECEIVE_DIAGNOSTIC_RESULTS);
    cdb.set(1, bit(pageCodeValid, 0)).set(2, pageCode).put(3, allocationLength, 2);
    return send_Announced(device, {nullptr, "Receive Diagnostic Results"}, cdb,
                          data_In_When(allocationLength, buffer), timeoutSeconds);
}

[[nodiscard]]
opStatus scsi_Read_Buffer(tDevice* device, uint8_t mode, uint8_t bufferID, uint32_t bufferOffset,
                          uint32_t allocationLength, uint8_t* buffer)
{
    tCdb cdb(10, SCSI_READ_BUFFER);
    // Offset and length have three bytes each, so both must stay at or below 0xFFFFFF: offset
    // 0x012345 becomes 01 23 45. The mode byte goes in whole, without a mask.
    cdb.set(1, mode).set(2, bufferID).put(3, bufferOffset, 3).put(6, allocationLength, 3);
    return send_Command(device, {"Sending SCSI Read Buffer", "Read Buffer"}, cdb,
                        data_In_When(allocationLength, buffer));
}

[[nodiscard]]
opStatus scsi_Read_Buffer_16(tDevice* device, uint8_t mode, uint8_t modeSpecific, uint8_t bufferID,
                             uint64_t bufferOffset, uint32_t allocationLength, uint8_t* buffer)
{
    tCdb cdb(16, SCSI_READ_BUFFER_16);
    // Unlike the 10-byte form, this one has an 8-byte offset from byte 2 on, which moves the
    // buffer ID to byte 14. Mode specific 1 with mode 0x0A gives 0x2A in byte 1.
    cdb.set(1, static_cast<uint8_t>((modeSpecific << 5) | (mode & 0x1F)))
        .put(2, bufferOffset, 8)
        .put(10, allocationLength, 4)
        .set(14, bufferID);
    return send_Command(device, {"Sending SCSI Read Buffer 16", "Read Buffer 16"}, cdb,
                        data_In_When(allocationLength, buffer));
}

[[nodiscard]]
opStatus scsi_Write_Buffer(tDevice* device, uint8_t mode, uint8_t modeSpecific, uint8_t bufferID,
                           uint32_t bufferOffset, uint32_t parameterListLength, uint8_t* data, bool firstSegment,
                           bool lastSegment, uint32_t timeoutSeconds)
{
    const tCommandText text{"Sending SCSI Write Buffer", "Write Buffer"};
    tCdb cdb(10, SCSI_WRITE_BUFFER);
    // The mode is not masked here, so it must stay at or below 0x1F or it would run into the mode
    // specific bits above it.
    cdb.set(1, static_cast<uint8_t>((modeSpecific << 5) | mode))
        .set(2, bufferID)
        .put(3, bufferOffset, 3)
        .put(6, parameterListLength, 3);
    // Some modes carry no data. The CDB keeps the stated length even when a null pointer drops the
    // data phase.
    const tDataPhase phase =
        data != nullptr && parameterListLength != 0 ? tDataPhase{XFER_DATA_OUT, data, parameterListLength} : NO_DATA;
    announce(device, text);
    // A timeout of 0 stands for the 30 seconds of TIMEOUT_WRITE_BUFFER. The flags tell the send
    // path where a download in segments begins and ends.
    return send_Announced(device, text, cdb, phase, timeoutSeconds == 0 ? TIMEOUT_WRITE_BUFFER : timeoutSeconds,
                          firstSegment, lastSegment);
}

[[nodiscard]]
opStatus scsi_Security_Protocol_In(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                                   bool inc512, uint32_t allocationLength, uint8_t* buffer)
{
    uint32_t bytes = 0;
    // Checked before the announcement, so a length that does not fit prints nothing and sends
    // nothing.
    if (!security_Transfer_Bytes(inc512, allocationLength, &bytes))
    {
        return STATUS_BAD_PARAMETER;
    }
    const tDataPhase phase =
        buffer != nullptr && allocationLength != 0 ? tDataPhase{XFER_DATA_IN, buffer, bytes} : NO_DATA;
    return send_Command(device, {"Sending SCSI Security Protocol In", "Security Protocol In"},
                        security_Protocol_Cdb(0xA2, securityProtocol, securityProtocolSpecific, inc512,
                                              allocationLength),
                        phase);
}

[[nodiscard]]
opStatus scsi_Security_Protocol_Out(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                                    bool inc512, uint32_t transferLength, uint8_t* data, uint32_t timeoutSeconds)
{
    uint32_t bytes = 0;
    if (!security_Transfer_Bytes(inc512, transferLength, &bytes))
    {
        return STATUS_BAD_PARAMETER;
    }
    // Marks the data as secret according to the protocol, and send_Announced hands the mark down
    // with the buffer. Dropping the fourth member would quietly fall back to false, and the
    // payload could then be shown.
    const tDataPhase phase = data != nullptr && transferLength != 0
                                 ? tDataPhase{XFER_DATA_OUT, data, bytes, security_Protocol_Holds_Secret(securityProtocol)}
                                 : NO_DATA;
    return send_Command(device, {"Sending SCSI Security Protocol Out", "Security Protocol Out"},
                        security_Protocol_Cdb(0xB5, securityProtocol, securityProtocolSpecific, inc512,
                                              transferLength),
                        phase, timeoutSeconds);
}

[[nodiscard]]
opStatus scsi_Start_Stop_Unit(tDevice* device, bool immediate, uint8_t powerConditionModifier,
                              uint8_t powerCondition, bool noFlush, bool loadEject, bool start)
{
    tCdb cdb(6, SCSI_START_STOP_UNIT);
    // Power condition 3 gives 0x30 in byte 4; noFlush with start gives 0x05. With immediate set,
    // the drive answers before the change is complete, so success does not mean the new state is
    // reached.
    cdb.set(1, bit(immediate, 0))
        .set(3, powerConditionModifier & 0x0F)
        .set(4, static_cast<uint8_t>((powerCondition << 4) | bit(noFlush, 2) | bit(loadEject, 1) | bit(start, 0)));
    return send_Command(device, {"Sending SCSI Start Stop Unit", "Start Stop Unit"}, cdb, NO_DATA,
                        TIMEOUT_START_STOP);
}

[[nodiscard]] opStatus scsi_Prevent_Allow_Medium_Removal(tDevice* device, uint8_t prevent)
{
    tCdb cdb(6, SCSI_PREVENT_ALLOW_MEDIUM_REMOVAL);
    // Prevent is a two-bit field; higher bits of the argument are dropped.
    cdb.set(4, prevent & 0x03);
    return send_Command(device, {"Sending SCSI Prevent Allow Medium Removal", "Prevent Allow Medium Removal"}, cdb,
                        NO_DATA);
}

[[nodiscard]] opStatus scsi_Rezero_Unit(tDevice* device)
{
    return send_Command(device, {"Sending SCSI Rezero Unit", "Rezero Unit"}, tCdb(6, SCSI_REZERO_UNIT), NO_DATA);
}

[[nodiscard]]
opStatus scsi_Read_Defect_Data_10(tDevice* device, bool requestPList, bool requestGList, uint8_t defectListFormat,
                                  uint16_t allocationLength, uint8_t* buffer)
{
    tCdb cdb(10, SCSI_READ_DEFECT_DATA_10);
    // Both lists with format 5 give 0x1D. The 12-byte form below puts the same bits in byte 1, not
    // byte 2.
    cdb.set(2, static_cast<uint8_t>(bit(requestPList, 4) | bit(requestGList, 3) | (defectListFormat & 0x07)))
        .put(7, allocationLength, 2);
    return send_Command(device, {"Sending SCSI Read Defect Data 10", "Read Defect Data 10"}, cdb,
                        data_In_When(allocationLength, buffer));
}

[[nodiscard]]
opStatus scsi_Read_Defect_Data_12(tDevice* device, bool requestPList, bool requestGList, uint8_t defectListFormat,
                                  uint32_t addressDescriptorIndex, uint32_t allocationLength, uint8_t* buffer)
{
    tCdb cdb(12, SCSI_READ_DEFECT_DATA_12);
    // Compared with the 10-byte form, the length grows from two bytes to four, and the index lets
    // a long list be read in parts by starting at a later descriptor.
    cdb.set(1, static_cast<uint8_t>(bit(requestPList, 4) | bit(requestGList, 3) | (defectListFormat & 0x07)))
        .put(2, addressDescriptorIndex, 4)
        .put(6, allocationLength, 4);
    return send_Command(device, {"Sending SCSI Read Defect Data 12", "Read Defect Data 12"}, cdb,
                        data_In_When(allocationLength, buffer));
}

[[nodiscard]]
opStatus scsi_Reassign_Blocks(tDevice* device, bool longLBA, bool longList, uint32_t dataLength, uint8_t* data)
{
    // The list is the whole point of the command, so a null pointer is refused before anything is
    // printed or sent.
    if (data == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tCdb cdb(6, SCSI_REASSIGN_BLOCKS);
    // The CDB has no length field: the list states its own length in its header. The two flags
    // must therefore match how the caller laid out the data, longLBA for 8-byte addresses and
    // longList for a 4-byte list length.
    cdb.set(1, static_cast<uint8_t>(bit(longLBA, 1) | bit(longList, 0)));
    return send_Command(device, {"Sending SCSI Reassign Blocks", "Reassign Blocks"}, cdb,
                        {XFER_DATA_OUT, data, dataLength});
}

[[nodiscard]]
opStatus scsi_Persistent_Reserve_In(tDevice* device, uint8_t serviceAction, uint16_t allocationLength,
                                    uint8_t* buffer)
{
    // Masked once, up front, so the number printed is the number sent: 0x21 becomes 1 in both.
    const uint8_t action = serviceAction & 0x1F;
    if (verbose(device))
    {
        printf("Sending SCSI Persistent Reserve In - %u\n", action);
    }
    tCdb cdb(10, SCSI_PERSISTENT_RESERVE_IN);
    cdb.set(1, action).put(7, allocationLength, 2);
    const tDataPhase phase = buffer != nullptr ? data_In_When(allocationLength, buffer) : NO_DATA;
    return send_Announced(device, {nullptr, "Persistent Reserve In"}, cdb, phase, TIMEOUT_DEFAULT);
}

[[nodiscard]]
opStatus scsi_Persistent_Reserve_Out(tDevice* device, uint8_t serviceAction, uint8_t scope, uint8_t type,
                                     uint32_t parameterListLength, uint8_t* data)
{
    const uint8_t action = serviceAction & 0x1F;
    if (verbose(device))
    {
        printf("Sending SCSI Persistent Reserve Out - %u\n", action);
    }
    tCdb cdb(10, SCSI_PERSISTENT_RESERVE_OUT);
    // Scope fills the high half of byte 2 and type the low half, so scope 0 with type 5 gives
    // 0x05. The length has four bytes from byte 5 on, where Persistent Reserve In has two from
    // byte 7.
    cdb.set(1, action).set(2, static_cast<uint8_t>((scope << 4) | (type & 0x0F))).put(5, parameterListLength, 4);
    const tDataPhase phase = data != nullptr ? data_Out_When(parameterListLength, data) : NO_DATA;
    return send_Announced(device, {nullptr, "Persistent Reserve Out"}, cdb, phase, TIMEOUT_DEFAULT);
}

[[nodiscard]]
opStatus scsi_Mode_Select_6(tDevice* device, uint8_t parameterListLength, bool pageFormat, bool savePages,
                            bool revertToDefaults, uint8_t* data, uint32_t dataLength)
{
    tCdb cdb = mode_Select_Cdb(0x15, 6, pageFormat, savePages, revertToDefaults);
    cdb.set(4, parameterListLength);
    // parameterListLength decides whether there is a data phase, dataLength how long it is. A list
    // length of 0 sends no data even when a buffer is given. Mode Select is not among the
    // read-only commands, so note_Answer forgets remembered mode pages after it.
    const tDataPhase phase = parameterListLength != 0 ? tDataPhase{XFER_DATA_OUT, data, dataLength} : NO_DATA;
    return send_Command(device, {"Sending SCSI Mode Select 6", "Mode Select 6"}, cdb, phase);
}

[[nodiscard]]
opStatus scsi_Mode_Select_10(tDevice* device, uint16_t parameterListLength, bool pageFormat, bool savePages,
                             bool revertToDefaults, uint8_t* data, uint32_t dataLength)
{
    tCdb cdb = mode_Select_Cdb(0x55, 10, pageFormat, savePages, revertToDefaults);
    // Two length bytes allow a list of up to 65535 bytes, against 255 in the 6-byte form.
    cdb.put(7, parameterListLength, 2);
    const tDataPhase phase = parameterListLength != 0 ? tDataPhase{XFER_DATA_OUT, data, dataLength} : NO_DATA;
    return send_Command(device, {"Sending SCSI Mode Select 10", "Mode Select 10"}, cdb, phase);
}

[[nodiscard]]
opStatus scsi_Log_Select_Cmd(tDevice* device, bool parameterCodeReset, bool saveParameters, uint8_t pageControl,
                             uint8_t pageCode, uint8_t subpageCode, uint16_t parameterListLength, uint8_t* data,
                             uint32_t dataLength)
{
    if (verbose(device))
    {
        printf("Sending SCSI Log Select Command, page code 0x%02x\n", pageCode);
    }
    tCdb cdb(10, SCSI_LOG_SELECT);
    cdb.set(1, static_cast<uint8_t>(bit(parameterCodeReset, 1) | bit(saveParameters, 0)))
        .set(2, static_cast<uint8_t>((pageControl << 6) | (pageCode & 0x3F)))
        .set(3, subpageCode)
        .put(7, parameterListLength, 2);
    // As in the Mode Select builders, the list length decides on the phase and dataLength sets its
    // size. A parameter code reset can thus be sent with no list at all.
    const tDataPhase phase = parameterListLength != 0 ? tDataPhase{XFER_DATA_OUT, data, dataLength} : NO_DATA;
    return send_Announced(device, {nullptr, "Log Select"}, cdb, phase, TIMEOUT_DEFAULT);
}

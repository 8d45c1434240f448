// The NVMe dispatcher and the NVMe command builders.
#include "nvme_cmds.h"

#include "checked_allocation.h"
#include "command_route.h"
#include "data_dump.h"
#include "secret_data.h"
#include "device_helpers.h"
#include "memory_safety.h"
#include "nvme_status_text.h"

#include <cstdio>
#include <cstring>

namespace
{
// nvme_Firmware_Image_Dl and nvme_Firmware_Commit fall back to this when the caller passes a
// timeout of 0, and nvme_Format sets it unconditionally. The other builders keep
// NVME_COMMAND_TIMEOUT_SECONDS from admin_Command or nvm_Command.
constexpr uint32_t LONG_COMMAND_TIMEOUT_SECONDS = 30;

// Trace strings for send_Builder: sendingLine is printed before the command goes out, shortName
// labels its status afterwards. The struct does not own the text; the builders here pass string
// literals, which outlive the call.
struct tNvmeCommandText
{
    const char* sendingLine;
    const char* shortName;
};

// The direction the opcode's data-transfer bits (1-0) ask for.
bool direction_Matches_Opcode(uint8_t opcode, eDataTransferDirection direction)
{
    // The low two bits of an NVMe opcode encode the transfer direction. Identify is 06h, so its
    // bits are 10b and XFER_DATA_IN is accepted; Flush is 00h and accepts XFER_NO_DATA.
    switch (opcode & 0x03)
    {
    case 0:
        return direction == XFER_NO_DATA;
    case 1:
        return direction == XFER_DATA_OUT;
    case 2:
        return direction == XFER_DATA_IN;
    default:
        // Bits 11b mean a transfer both ways, so either order of the two phases is accepted.
        return direction == XFER_DATA_IN_OUT || direction == XFER_DATA_OUT_IN;
    }
}

// The Identify answers one open remembers: only through the host's own NVMe
// driver (a bridge's packets are its own), and only where the opener asked.
bool identify_Memo_Applies(const tDevice* device)
{
    // replay_Identify and note_Identify both ask this first, so a device without the flag neither
    // reads nor changes the memo. nvme_Send_Command tests the same passthroughType value for its
    // osPath.
    return (device->deviceFlags & REMEMBER_ANSWERS) != 0 &&
           device->drive_info.passThroughHackSet.passthroughType == ATA_PASSTHROUGH_SAT;
}

// Decides both what may be stored and what may be replayed. The size must equal
// NVME_IDENTIFY_DATA_LEN exactly, because both copies move that fixed number of bytes to or from
// ptrData without looking at dataSize again.
bool is_Remembered_Identify(const nvmeCmdCtx& cmd)
{
    return cmd.commandType == NVM_ADMIN_CMD && cmd.cmd.adminCmd.opcode == NVME_ADMIN_IDENTIFY &&
           cmd.commandDirection == XFER_DATA_IN && cmd.ptrData != nullptr && cmd.dataSize == NVME_IDENTIFY_DATA_LEN;
}

// Commands that only read: they leave every Identify answer as it was.
bool only_Reads(const nvmeCmdCtx& cmd)
{
    if (cmd.commandType == NVM_ADMIN_CMD)
    {
        const uint8_t opcode = cmd.cmd.adminCmd.opcode;
        // An opcode missing from this list counts as one that may change the drive. That is the
        // cautious side: a harmless command such as Security Receive merely costs a repeated
        // Identify, while a wrongly listed one would leave stale answers in use.
        return opcode == NVME_ADMIN_IDENTIFY || opcode == NVME_ADMIN_GET_LOG_PAGE || opcode == NVME_ADMIN_GET_FEATURES;
    }
    // Any command type other than NVM_ADMIN_CMD is judged by the NVM opcodes, where the same
    // numbers have other meanings.
    const uint8_t opcode = cmd.cmd.nvmCmd.opcode;
    return opcode == NVME_IO_READ || opcode == NVME_IO_COMPARE || opcode == NVME_IO_VERIFY;
}

// The namespace, CDW10 (which carries the CNS value) and CDW11 form the key of an answer. Slots
// that were never filled or were forgotten fail on valid before their other fields matter.
bool same_Identify(const tRememberedIdentify& answer, const nvmeCmdCtx& cmd)
{
    return answer.valid && answer.nsid == cmd.cmd.adminCmd.nsid && answer.cdw10 == cmd.cmd.adminCmd.cdw10 &&
           answer.cdw11 == cmd.cmd.adminCmd.cdw11;
}

// The Identify answer this open already received, copied into the command's
// buffer: true when there was one.
bool replay_Identify(tDevice* device, nvmeCmdCtx& cmd)
{
    if (!identify_Memo_Applies(device) || !is_Remembered_Identify(cmd))
    {
        return false;
    }
    for (const tRememberedIdentify& answer : device->answerMemo.identifies)
    {
        if (same_Identify(answer, cmd))
        {
            std::memcpy(cmd.ptrData, answer.data, NVME_IDENTIFY_DATA_LEN);
            // The completion is cleared, so its valid flags do not carry over anything from an
            // earlier use of the same command context.
            cmd.commandCompletionData = {};
            // Nothing was sent, so the time of the previous real command must not be taken for
            // this one's.
            device->drive_info.lastCommandTimeNanoSeconds = 0;
            return true;
        }
    }
    return false;
}

// After a command reached the drive: a successful Identify is kept; a command
// that may change the drive forgets every Identify answer.
void note_Identify(tDevice* device, const nvmeCmdCtx& cmd, opStatus status)
{
    tAnswerMemo& memo = device->answerMemo;
    if (!identify_Memo_Applies(device))
    {
        return;
    }
    // This comes before the status check on purpose: a command that failed may still have changed
    // something on the drive, so the answers are dropped whatever the result was.
    if (!only_Reads(cmd))
    {
        for (tRememberedIdentify& answer : memo.identifies)
        {
            answer.valid = false;
        }
        return;
    }
    if (status != STATUS_SUCCESS || !is_Remembered_Identify(cmd))
    {
        return;
    }
    // The slots are used as a ring, so the oldest place is overwritten once all are taken. A key
    // is not stored twice, because this point is reached only after replay_Identify found no valid
    // slot with the same key. The modulo keeps the index inside the array whatever nextIdentify
    // holds.
    tRememberedIdentify& place = memo.identifies[memo.nextIdentify % REMEMBERED_IDENTIFY_COUNT];
    memo.nextIdentify = (memo.nextIdentify + 1) % REMEMBERED_IDENTIFY_COUNT;
    place.valid = true;
    place.nsid = cmd.cmd.adminCmd.nsid;
    place.cdw10 = cmd.cmd.adminCmd.cdw10;
    place.cdw11 = cmd.cmd.adminCmd.cdw11;
    std::memcpy(place.data, cmd.ptrData, NVME_IDENTIFY_DATA_LEN);
}

// Level 2 turns on the builders' one-line messages. The dispatcher uses higher levels: above 2 for
// the command and completion fields, above 3 for data buffers on the OS path.
bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 2;
}

// A zeroed admin (NVM) command with its opcode, direction and data buffer.
nvmeCmdCtx admin_Command(uint8_t opcode, eDataTransferDirection direction, uint8_t* data, uint32_t length)
{
    // Starting from an empty context matters: fields a builder does not set, such as nsid and the
    // remaining command dwords, go out as zero. Unlike nvm_Command, this does not touch the
    // device, so builders may call it before the null check in send_Builder.
    nvmeCmdCtx cmd{};
    cmd.commandType = NVM_ADMIN_CMD;
    cmd.commandDirection = direction;
    cmd.cmd.adminCmd.opcode = opcode;
    // The buffer is recorded twice, here as the address inside the command and below as ptrData
    // and dataSize for the dispatcher. The two must stay in step. The buffer remains the caller's.
    cmd.cmd.adminCmd.addr = reinterpret_cast<uintptr_t>(data);
    cmd.cmd.adminCmd.dataLen = length;
    cmd.ptrData = data;
    cmd.dataSize = length;
    cmd.timeout = NVME_COMMAND_TIMEOUT_SECONDS;
    return cmd;
}

// NVM counterpart of admin_Command. It reads the namespace ID from the device, so callers must
// have ruled out a null device first; the null check in send_Builder would come too late.
nvmeCmdCtx nvm_Command(const tDevice* device, uint8_t opcode, eDataTransferDirection direction, uint8_t* data,
                       uint32_t length)
{
    nvmeCmdCtx cmd{};
    cmd.commandType = NVM_CMD;
    cmd.commandDirection = direction;
    cmd.cmd.nvmCmd.opcode = opcode;
    cmd.cmd.nvmCmd.nsid = device->drive_info.namespaceID;
    cmd.cmd.nvmCmd.prp1 = reinterpret_cast<uintptr_t>(data);
    cmd.ptrData = data;
    cmd.dataSize = length;
    cmd.timeout = NVME_COMMAND_TIMEOUT_SECONDS;
    return cmd;
}

// The builders' shared steps around the dispatcher.
[[nodiscard]] opStatus send_Builder(tDevice* device, nvmeCmdCtx& cmd, const tNvmeCommandText& text)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (verbose(device))
    {
        printf("%s\n", text.sendingLine);
    }
    // The context is passed by address so that the completion data ends up in the caller's cmd.
    // nvme_Get_Features and nvme_Asynchronous_Event_Request read it after this returns.
    const opStatus status = nvme_Send_Command(device, &cmd);
    if (verbose(device))
    {
        print_Function_Return_Status(text.shortName, status);
    }
    return status;
}

// CDW10 half of a 64-bit block address; the cast drops the upper bits. LBA 123456789h gives
// 23456789h here and 1 from lba_High for CDW11.
uint32_t lba_Low(uint64_t lba)
{
    return static_cast<uint32_t>(lba);
}

uint32_t lba_High(uint64_t lba)
{
    return static_cast<uint32_t>(lba >> 32);
}

// Builds the upper bits of CDW12: limited retry in bit 31, forced unit access in bit 30 and the
// four protection bits in 29 to 26. With fua alone the result is 40000000h. Protection bits above
// the low four are masked off so they cannot spill into the fua bit.
uint32_t io_Control(bool limitedRetry, bool fua, uint8_t protectionInformation)
{
    return (limitedRetry ? UINT32_C(1) << 31 : 0) | (fua ? UINT32_C(1) << 30 : 0) |
           (static_cast<uint32_t>(protectionInformation & 0x0F) << 26);
}

// Shared path of Read, Write, Compare, Verify and Write Uncorrectable, which all place the LBA in
// CDW10 and CDW11 and the block count in CDW12. Commands without data pass a null buffer and
// length 0.
[[nodiscard]]
opStatus read_Write_Compare(tDevice* device, uint8_t opcode, eDataTransferDirection direction,
                            const tNvmeCommandText& text, uint64_t lba, uint16_t blocks, uint32_t control,
                            uint8_t* data, uint32_t length)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = nvm_Command(device, opcode, direction, data, length);
    cmd.cmd.nvmCmd.cdw10 = lba_Low(lba);
    cmd.cmd.nvmCmd.cdw11 = lba_High(lba);
    // The block count goes into the low 16 bits unchanged. NVMe counts it from zero, so a caller
    // passes 7 to address 8 blocks. The control word must leave those 16 bits clear.
    cmd.cmd.nvmCmd.cdw12 = control | blocks;
    return send_Builder(device, cmd, text);
}

[[nodiscard]]
opStatus security_Command(tDevice* device, uint8_t opcode, eDataTransferDirection direction,
                          const tNvmeCommandText& text, uint8_t securityProtocol, uint16_t protocolSpecific,
                          uint8_t nvmeSpecific, uint8_t* data, uint32_t length)
{
    nvmeCmdCtx cmd = admin_Command(opcode, direction, data, length);
    // Protocol in bits 31 to 24, protocol-specific value in 23 to 8, NVMe-specific byte in 7 to 0.
    // Protocol 01h with specific value 0001h gives 01000100h.
    cmd.cmd.adminCmd.cdw10 = (static_cast<uint32_t>(securityProtocol) << 24) |
                             (static_cast<uint32_t>(protocolSpecific) << 8) | nvmeSpecific;
    // The transfer length here is in bytes, unlike the dword counts of Get Log Page and firmware
    // download.
    cmd.cmd.adminCmd.cdw11 = length;
    // Set for data going to the drive under a protocol that security_Protocol_Holds_Secret
    // reports. A receive leaves it false. nvme_Send_Command hands the flag to secretCommandScope.
    cmd.holdsSecret = direction == XFER_DATA_OUT && security_Protocol_Holds_Secret(securityProtocol);
    return send_Builder(device, cmd, text);
}

// Common path for Register, Acquire and Release, which all send a parameter buffer to the drive
// and differ in opcode and CDW10. Report reads data and has its own builder.
[[nodiscard]]
opStatus reservation_Command(tDevice* device, uint8_t opcode, const tNvmeCommandText& text, uint32_t cdw10,
                             uint8_t* data, uint32_t length)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = nvm_Command(device, opcode, XFER_DATA_OUT, data, length);
    cmd.cmd.nvmCmd.cdw10 = cdw10;
    return send_Builder(device, cmd, text);
}

// Fixed log pages: the buffer must hold the page's minimum.
[[nodiscard]]
opStatus get_Fixed_Log_Page(tDevice* device, uint8_t logIdentifier, uint32_t nsid, uint8_t* data, uint32_t length,
                            uint32_t minimumLength, uint32_t lengthSent)
{
    // A missing or short buffer gives STATUS_UNKNOWN here, not the STATUS_BAD_PARAMETER that the
    // other argument checks return. Callers that tell the two apart depend on this.
    if (data == nullptr || length < minimumLength)
    {
        return STATUS_UNKNOWN;
    }
    nvmeGetLogPageCmdOpts options{};
    options.nsid = nsid;
    options.addr = data;
    // lengthSent may be smaller than the buffer: the SMART page always asks for 512 bytes, while
    // the other fixed pages ask for the caller's whole length.
    options.dataLen = lengthSent;
    options.lid = logIdentifier;
    return nvme_Get_Log_Page(device, &options);
}
} // namespace

// Every builder here ends in this function. It checks the direction, tries the remembered Identify
// answers, traces, routes the command, turns the completion into a status and updates both
// lastNVMeResult and the memo. The returned status is the drive's own verdict when a status dword
// came back and the OS did not refuse the command; otherwise it is what the route reported.
[[nodiscard]] opStatus nvme_Send_Command(tDevice* device, nvmeCmdCtx* cmd)
{
    if (device == nullptr || cmd == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    cmd->device = device;
    // The opcode is read through adminCmd for NVM commands too, so both command layouts must keep
    // the opcode in the same place. A mismatch is refused before anything is sent or
    // lastNVMeResult is touched.
    if (!direction_Matches_Opcode(cmd->cmd.adminCmd.opcode, cmd->commandDirection))
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t verbosity = device->verbosityLevel;
    // This object lives until the function returns, so it spans the traces, the routed command and
    // the returned-data dump. It must therefore be created before any of them.
    const secretCommandScope secret(device, cmd->holdsSecret);
    const bool osPath = device->drive_info.passThroughHackSet.passthroughType == ATA_PASSTHROUGH_SAT;
    // An Identify this open already had answered is not sent again, and the
    // trace shows only what reaches the drive.
    if (replay_Identify(device, *cmd))
    {
        // A replay counts as a fresh success, so the status of an earlier command must not remain
        // visible to code that reads lastNVMeResult.
        device->drive_info.lastNVMeResult = {};
        return STATUS_SUCCESS;
    }
    if (verbosity > 2)
    {
        print_NVMe_Cmd_Verbose(cmd);
    }
    if (osPath && verbosity > 3 && cmd->ptrData != nullptr && cmd->commandDirection == XFER_DATA_OUT)
    {
        print_Command_Data(device, "\t  Data Buffer being sent:", cmd->ptrData, cmd->dataSize);
    }
    if (!has_NVMe_Sender(device->drive_info.passThroughHackSet.passthroughType))
    {
        return STATUS_BAD_PARAMETER;
    }
    const opStatus sent = route_NVMe_Command(cmd);
    opStatus status = sent;
    const nvmeCompletionData& completion = cmd->commandCompletionData;
    tLastNVMeResult& last = device->drive_info.lastNVMeResult;
    if (completion.dw3Valid)
    {
        last.status = completion.dw3;
        // These three results mean the OS could not or would not pass the command on, so they
        // outrank whatever the status dword says. In other cases the drive's status replaces the
        // route's result, which can turn a route success into a failure or the reverse.
        if (sent != STATUS_OS_PASSTHROUGH_FAILURE && sent != STATUS_OS_COMMAND_NOT_AVAILABLE &&
            sent != STATUS_OS_COMMAND_BLOCKED)
        {
            status = get_NVMe_Status_Result(completion.dw3);
        }
    }
    else
    {
        // Without a valid status dword the route's result stands, and the stored status is cleared
        // so it cannot be taken from the previous command.
        last.status = 0;
    }
    last.commandSpecific = completion.dw0Valid ? completion.dw0 : 0;
    // This must follow the translation above: an Identify is remembered on the final status, not
    // on the route's result, which may be success although the drive reported an error.
    note_Identify(device, *cmd, status);
    if (verbosity > 2)
    {
        print_NVMe_Cmd_Result_Verbose(cmd);
        if (osPath)
        {
            print_Command_Time(device->drive_info.lastCommandTimeNanoSeconds);
            if (verbosity > 3 && cmd->ptrData != nullptr && cmd->commandDirection == XFER_DATA_IN)
            {
                print_Command_Data(device, "\t  Data Buffer being returned:", cmd->ptrData, cmd->dataSize);
            }
        }
    }
    return status;
}

[[nodiscard]]
opStatus nvme_Abort_Command(tDevice* device, uint16_t commandIdentifier, uint16_t submissionQueueIdentifier)
{
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_ABORT, XFER_NO_DATA, nullptr, 0);
    // Queue identifier in the upper half, command identifier in the lower: queue 1 and command 5
    // give 00010005h.
    cmd.cmd.adminCmd.cdw10 = (static_cast<uint32_t>(submissionQueueIdentifier) << 16) | commandIdentifier;
    return send_Builder(device, cmd, {"Sending NVMe Abort Command", "Abort"});
}

[[nodiscard]]
opStatus nvme_Asynchronous_Event_Request(tDevice* device, uint8_t* logPageIdentifier, uint8_t* eventInformation,
                                         uint8_t* eventType)
{
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_ASYNC_EVENT_REQUEST, XFER_NO_DATA, nullptr, 0);
    const opStatus status =
        send_Builder(device, cmd, {"Sending NVMe Asynchronous Event Request Command", "Asynchronous Event Request"});
    // A completion dword of 00020101h yields log page 02h, event information 01h and event type 1.
    // Each output pointer may be null. The outputs are written whatever the status, so a caller
    // must check the status before using them.
    const uint32_t dword0 = cmd.commandCompletionData.dw0;
    if (logPageIdentifier != nullptr)
    {
        *logPageIdentifier = static_cast<uint8_t>(dword0 >> 16);
    }
    if (eventInformation != nullptr)
    {
        *eventInformation = static_cast<uint8_t>(dword0 >> 8);
    }
    if (eventType != nullptr)
    {
        *eventType = static_cast<uint8_t>(dword0 & 0x07);
    }
    return status;
}

[[nodiscard]] opStatus nvme_Device_Self_Test(tDevice* device, uint32_t nsid, uint8_t selfTestCode)
{
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_DEVICE_SELF_TEST, XFER_NO_DATA, nullptr, 0);
    cmd.cmd.adminCmd.nsid = nsid;
    cmd.cmd.adminCmd.cdw10 = selfTestCode;
    return send_Builder(device, cmd, {"Sending NVMe Device Self Test Command", "Device Self Test"});
}

[[nodiscard]]
opStatus nvme_Security_Send(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                            uint8_t nvmeSpecific, uint8_t* data, uint32_t length)
{
    return security_Command(device, NVME_ADMIN_SECURITY_SEND, XFER_DATA_OUT, {"Sending NVMe Security Send Command", "Security Send"},
                            securityProtocol, securityProtocolSpecific, nvmeSpecific, data, length);
}

[[nodiscard]]
opStatus nvme_Security_Receive(tDevice* device, uint8_t securityProtocol, uint16_t securityProtocolSpecific,
                               uint8_t nvmeSpecific, uint8_t* data, uint32_t length)
{
    return security_Command(device, NVME_ADMIN_SECURITY_RECEIVE, XFER_DATA_IN,
                            {"Sending NVMe Security Receive Command", "Security Receive"}, securityProtocol,
                            securityProtocolSpecific, nvmeSpecific, data, length);
}

[[nodiscard]]
opStatus nvme_Firmware_Image_Dl(tDevice* device, uint32_t offset, uint32_t length, uint8_t* data,
                                bool firstSegment, bool lastSegment, uint32_t timeoutSeconds)
{
    // At least one dword is needed: the count below is sent minus one, and a length under 4 would
    // wrap it to FFFFFFFFh.
    if (length < 4)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_FIRMWARE_DOWNLOAD, XFER_DATA_OUT, data, length);
    // Length is sent as dwords counted from zero and offset as plain dwords. A 4096-byte segment
    // at offset 8192 gives 1023 and 2048. Both divisions drop a remainder, so callers should keep
    // the values multiples of 4.
    cmd.cmd.adminCmd.cdw10 = length / 4 - 1;
    cmd.cmd.adminCmd.cdw11 = offset / 4;
    cmd.timeout = timeoutSeconds != 0 ? timeoutSeconds : LONG_COMMAND_TIMEOUT_SECONDS;
    cmd.fwdlFirstSegment = firstSegment ? 1 : 0;
    cmd.fwdlLastSegment = lastSegment ? 1 : 0;
    return send_Builder(device, cmd, {"Sending NVMe Firmware Image Download Command", "Firmware Image Download"});
}

[[nodiscard]]
opStatus nvme_Firmware_Commit(tDevice* device, uint8_t commitAction, uint8_t firmwareSlot, uint32_t timeoutSeconds)
{
    // The slot field is three bits wide. A larger slot would run into the commit action, which
    // starts at bit 3. Slot 2 with action 1 gives 0Ah.
    if (firmwareSlot > 7)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_FIRMWARE_COMMIT, XFER_NO_DATA, nullptr, 0);
    cmd.cmd.adminCmd.cdw10 = firmwareSlot | (static_cast<uint32_t>(commitAction) << 3);
    cmd.timeout = timeoutSeconds != 0 ? timeoutSeconds : LONG_COMMAND_TIMEOUT_SECONDS;
    return send_Builder(device, cmd, {"Sending NVMe Firmware Commit Command", "Firmware Commit"});
}

// data must have room for NVME_IDENTIFY_DATA_LEN bytes, since no length is passed in. This is the
// request the dispatcher may answer from its memo, and its size always fits the memo's rule.
[[nodiscard]] opStatus nvme_Identify(tDevice* device, uint8_t* data, uint32_t nsid, uint32_t cns)
{
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_IDENTIFY, XFER_DATA_IN, data, NVME_IDENTIFY_DATA_LEN);
    cmd.cmd.adminCmd.nsid = nsid;
    cmd.cmd.adminCmd.cdw10 = cns;
    return send_Builder(device, cmd, {"Sending NVMe Identify Command", "Identify"});
}

[[nodiscard]] opStatus nvme_Get_Features(tDevice* device, nvmeFeaturesCmdOpt* options)
{
    if (options == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_GET_FEATURES, XFER_DATA_IN, options->dataPtr, options->dataLength);
    cmd.cmd.adminCmd.nsid = options->nsid;
    // The select value goes above the feature identifier: select 1 with feature 06h gives 0106h.
    cmd.cmd.adminCmd.cdw10 = (static_cast<uint32_t>(options->sel) << 8) | options->fid;
    cmd.cmd.adminCmd.cdw11 = options->featSetGetValue;
    const opStatus status = send_Builder(device, cmd, {"Sending NVMe Get Features Command", "Get Features"});
    // featSetGetValue is input and output at once: it goes out as CDW11 and is replaced by
    // completion dword 0 on success. After a failure the caller's value is untouched; a success
    // without a valid dword 0 stores 0.
    if (status == STATUS_SUCCESS)
    {
        options->featSetGetValue = cmd.commandCompletionData.dw0Valid ? cmd.commandCompletionData.dw0 : 0;
    }
    return status;
}

[[nodiscard]] opStatus nvme_Set_Features(tDevice* device, nvmeFeaturesCmdOpt* options)
{
    if (options == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_SET_FEATURES, XFER_DATA_OUT, options->dataPtr, options->dataLength);
    // Bit 31 asks the drive to keep the value across resets and power cycles. Saving feature 06h
    // gives 80000006h.
    cmd.cmd.adminCmd.cdw10 = (options->sv != 0 ? UINT32_C(1) << 31 : 0) | options->fid;
    cmd.cmd.adminCmd.cdw11 = options->featSetGetValue;
    return send_Builder(device, cmd, {"Sending NVMe Set Features Command", "Set Features"});
}

[[nodiscard]]
opStatus nvme_Sanitize(tDevice* device, bool noDeallocateAfterSanitize, bool invertBetweenPasses,
                       uint8_t overwritePasses, bool allowUnrestrictedExit, uint8_t sanitizeAction,
                       uint32_t overwritePattern)
{
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_SANITIZE, XFER_NO_DATA, nullptr, 0);
    // An overwrite (action 3) with 3 passes gives 33h, and allowing unrestricted exit adds 8 for
    // 3Bh. The pass count is masked to four bits, so 16 becomes 0, which NVMe reads as 16 passes.
    cmd.cmd.adminCmd.cdw10 = (noDeallocateAfterSanitize ? UINT32_C(1) << 9 : 0) |
                             (invertBetweenPasses ? UINT32_C(1) << 8 : 0) |
                             (static_cast<uint32_t>(overwritePasses & 0x0F) << 4) |
                             (allowUnrestrictedExit ? UINT32_C(1) << 3 : 0) | (sanitizeAction & 0x07U);
    cmd.cmd.adminCmd.cdw11 = overwritePattern;
    return send_Builder(device, cmd, {"Sending NVMe Sanitize Command", "Sanitize"});
}

[[nodiscard]] opStatus nvme_Get_Log_Page(tDevice* device, nvmeGetLogPageCmdOpts* options)
{
    if (options == nullptr || options->dataLen < 4)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_GET_LOG_PAGE, XFER_DATA_IN, options->addr, options->dataLen);
    // The dword count is sent minus one and split over two fields because it can exceed 16 bits.
    // 512 bytes give 7Fh, all in CDW10; 1 MiB gives 3FFFFh, with FFFFh in CDW10 and 3 in CDW11.
    // The length check above keeps the subtraction from wrapping.
    const uint32_t dwords = options->dataLen / 4 - 1;
    nvmeAdminCommand& admin = cmd.cmd.adminCmd;
    admin.nsid = options->nsid;
    admin.metadata = reinterpret_cast<uintptr_t>(options->metaData);
    admin.metadataLen = options->metaDataLen;
    admin.cdw10 = ((dwords & 0xFFFF) << 16) | (options->rae != 0 ? UINT32_C(1) << 15 : 0) |
                  ((options->lsp & 0x0F) << 8) | options->lid;
    admin.cdw11 = dwords >> 16;
    admin.cdw12 = static_cast<uint32_t>(options->offset);
    admin.cdw13 = static_cast<uint32_t>(options->offset >> 32);
    return send_Builder(device, cmd, {"Sending NVMe Get Log Page Command", "Get Log Page"});
}

[[nodiscard]] opStatus nvme_Format(tDevice* device, nvmeFormatCmdOpts* options)
{
    // These three values are not masked when CDW10 is built, so an oversized one would spill into
    // the neighbouring field. pil and mset are masked to one bit there instead. Secure erase
    // setting 1 with LBA format 2 gives 202h.
    if (options == nullptr || options->pi > 7 || options->ses > 7 || options->lbaf > 15)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = admin_Command(NVME_ADMIN_FORMAT_NVM, XFER_NO_DATA, nullptr, 0);
    cmd.cmd.adminCmd.nsid = options->nsid;
    cmd.cmd.adminCmd.cdw10 = (static_cast<uint32_t>(options->ses) << 9) |
                             (static_cast<uint32_t>(options->pil & 0x01) << 8) |
                             (static_cast<uint32_t>(options->pi) << 5) |
                             (static_cast<uint32_t>(options->mset & 0x01) << 4) | options->lbaf;
    cmd.timeout = LONG_COMMAND_TIMEOUT_SECONDS;
    return send_Builder(device, cmd, {"Sending NVMe Format Command", "Format"});
}

[[nodiscard]] opStatus nvme_Flush(tDevice* device)
{
    // Needed here although send_Builder checks too, because nvm_Command reads the namespace ID
    // from the device first.
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = nvm_Command(device, NVME_IO_FLUSH, XFER_NO_DATA, nullptr, 0);
    return send_Builder(device, cmd, {"Sending NVMe Flush Command", "Flush"});
}

[[nodiscard]]
opStatus nvme_Write(tDevice* device, uint64_t lba, uint16_t numberOfLogicalBlocks, bool limitedRetry, bool fua,
                    uint8_t protectionInformation, uint8_t directiveType, uint8_t* data, uint32_t length)
{
    // The directive type takes bits 23 to 20, a field that the other block commands here leave
    // zero. With fua and directive type 1 the control word is 40100000h.
    const uint32_t control = io_Control(limitedRetry, fua, protectionInformation) |
                             (static_cast<uint32_t>(directiveType & 0x0F) << 20);
    return read_Write_Compare(device, NVME_IO_WRITE, XFER_DATA_OUT, {"Sending NVMe Write Command", "Write"}, lba,
                              numberOfLogicalBlocks, control, data, length);
}

[[nodiscard]]
opStatus nvme_Read(tDevice* device, uint64_t lba, uint16_t numberOfLogicalBlocks, bool limitedRetry, bool fua,
                   uint8_t protectionInformation, uint8_t* data, uint32_t length)
{
    return read_Write_Compare(device, NVME_IO_READ, XFER_DATA_IN, {"Sending NVMe Read Command", "Read"}, lba,
                              numberOfLogicalBlocks, io_Control(limitedRetry, fua, protectionInformation), data,
                              length);
}

[[nodiscard]]
opStatus nvme_Compare(tDevice* device, uint64_t lba, uint16_t numberOfLogicalBlocks, bool limitedRetry, bool fua,
                      uint8_t protectionInformation, uint8_t* data, uint32_t length)
{
    // Compare sends the expected data to the drive, which does the comparing, so the direction is
    // out although nothing is written. only_Reads lists it for the same reason.
    return read_Write_Compare(device, NVME_IO_COMPARE, XFER_DATA_OUT, {"Sending NVMe Compare Command", "Compare"}, lba,
                              numberOfLogicalBlocks, io_Control(limitedRetry, fua, protectionInformation), data,
                              length);
}

[[nodiscard]]
opStatus nvme_Verify(tDevice* device, uint64_t lba, bool limitedRetry, bool fua, uint8_t protectionInformation,
                     uint16_t numberOfLogicalBlocks)
{
    return read_Write_Compare(device, NVME_IO_VERIFY, XFER_NO_DATA, {"Sending NVMe Verify Command", "Verify"}, lba,
                              numberOfLogicalBlocks, io_Control(limitedRetry, fua, protectionInformation), nullptr,
                              0);
}

[[nodiscard]] opStatus nvme_Write_Uncorrectable(tDevice* device, uint64_t lba, uint16_t numberOfLogicalBlocks)
{
    return read_Write_Compare(device, NVME_IO_WRITE_UNCORRECTABLE, XFER_NO_DATA,
                              {"Sending NVMe Write Uncorrectable Command", "Write Uncorrectable"}, lba,
                              numberOfLogicalBlocks, 0, nullptr, 0);
}

[[nodiscard]]
opStatus nvme_Dataset_Management(tDevice* device, uint8_t numberOfRanges, bool deallocate, bool integralWrite,
                                 bool integralRead, uint8_t* data, uint32_t length)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = nvm_Command(device, NVME_IO_DATASET_MANAGEMENT, XFER_DATA_OUT, data, length);
    cmd.cmd.nvmCmd.cdw10 = numberOfRanges;
    // Deallocate is bit 2 and the two access hints are bits 1 and 0. The range count in CDW10 is
    // passed unchanged and NVMe counts it from zero, so 0 means one range.
    cmd.cmd.nvmCmd.cdw11 = (deallocate ? 4U : 0U) | (integralWrite ? 2U : 0U) | (integralRead ? 1U : 0U);
    return send_Builder(device, cmd, {"Sending NVMe Dataset Management Command", "Dataset Management"});
}

[[nodiscard]]
opStatus nvme_Reservation_Report(tDevice* device, bool extendedDataStructure, uint8_t* data, uint32_t length)
{
    if (device == nullptr || length < 4)
    {
        return STATUS_BAD_PARAMETER;
    }
    nvmeCmdCtx cmd = nvm_Command(device, NVME_IO_RESERVATION_REPORT, XFER_DATA_IN, data, length);
    // A count of dwords minus one, like Get Log Page; the check for at least 4 bytes prevents it
    // from wrapping.
    cmd.cmd.nvmCmd.cdw10 = length / 4 - 1;
    cmd.cmd.nvmCmd.cdw11 = extendedDataStructure ? 1 : 0;
    return send_Builder(device, cmd, {"Sending NVMe Reservation Report Command", "Reservation Report"});
}

[[nodiscard]]
opStatus nvme_Reservation_Register(tDevice* device, uint8_t changePersistThroughPowerLoss, bool ignoreExistingKey,
                                   uint8_t registerAction, uint8_t* data, uint32_t length)
{
    // The persistence change takes the top two bits, so a value of 3 with ignoreExistingKey and
    // action 0 gives C0000008h. Acquire and Release put the reservation type in bits 15 to 8
    // instead.
    const uint32_t cdw10 = (static_cast<uint32_t>(changePersistThroughPowerLoss) << 30) |
                           (ignoreExistingKey ? 8U : 0U) | (registerAction & 0x07U);
    return reservation_Command(device, NVME_IO_RESERVATION_REGISTER,
                               {"Sending NVMe Reservation Register Command", "Reservation Register"}, cdw10, data,
                               length);
}

[[nodiscard]]
opStatus nvme_Reservation_Acquire(tDevice* device, uint8_t reservationType, bool ignoreExistingKey,
                                  uint8_t acquireAction, uint8_t* data, uint32_t length)
{
    const uint32_t cdw10 = (static_cast<uint32_t>(reservationType) << 8) | (ignoreExistingKey ? 8U : 0U) |
                           (acquireAction & 0x07U);
    return reservation_Command(device, NVME_IO_RESERVATION_ACQUIRE, {"Sending NVMe Reservation Acquire Command", "Reservation Acquire"},
                               cdw10, data, length);
}

[[nodiscard]]
opStatus nvme_Reservation_Release(tDevice* device, uint8_t reservationType, bool ignoreExistingKey,
                                  uint8_t releaseAction, uint8_t* data, uint32_t length)
{
    const uint32_t cdw10 = (static_cast<uint32_t>(reservationType) << 8) | (ignoreExistingKey ? 8U : 0U) |
                           (releaseAction & 0x07U);
    return reservation_Command(device, NVME_IO_RESERVATION_RELEASE, {"Sending NVMe Reservation Release Command", "Reservation Release"},
                               cdw10, data, length);
}

[[nodiscard]] opStatus nvme_Get_SMART_Log_Page(tDevice* device, uint32_t nsid, uint8_t* data, uint32_t length)
{
    return get_Fixed_Log_Page(device, NVME_LOG_SMART_HEALTH, nsid, data, length, 512, 512);
}

[[nodiscard]] opStatus nvme_Get_ERROR_Log_Page(tDevice* device, uint8_t* data, uint32_t length)
{
    // One error entry is 64 bytes, hence the minimum. The whole length is requested, so a 256-byte
    // buffer asks for 4 entries.
    return get_Fixed_Log_Page(device, NVME_LOG_ERROR_INFORMATION, 0, data, length, 64, length);
}

[[nodiscard]] opStatus nvme_Get_FWSLOTS_Log_Page(tDevice* device, uint8_t* data, uint32_t length)
{
    return get_Fixed_Log_Page(device, NVME_LOG_FIRMWARE_SLOT, 0, data, length, 512, length);
}

[[nodiscard]] opStatus nvme_Get_CmdSptEfft_Log_Page(tDevice* device, uint8_t* data, uint32_t length)
{
    return get_Fixed_Log_Page(device, NVME_LOG_COMMANDS_SUPPORTED_AND_EFFECTS, 0, data, length, 4096, length);
}

[[nodiscard]] opStatus nvme_Get_DevSelfTest_Log_Page(tDevice* device, uint8_t* data, uint32_t length)
{
    // 564 bytes is the full page: a 4-byte header and 20 results of 28 bytes each.
    return get_Fixed_Log_Page(device, NVME_LOG_DEVICE_SELF_TEST, 0, data, length, 564, length);
}

// Goes to nvme_Get_Log_Page directly instead of through get_Fixed_Log_Page. It asks for 512 bytes
// without taking a length, so data must have at least that much room. At verbosity 2 its own
// messages enclose those of Get Log Page.
[[nodiscard]] opStatus nvme_Read_Ext_Smt_Log(tDevice* device, uint8_t* data)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (verbose(device))
    {
        printf("Reading NVMe Ext SMART Log\n");
    }
    nvmeGetLogPageCmdOpts options{};
    options.nsid = device->drive_info.namespaceID;
    options.addr = data;
    options.dataLen = 512;
    options.lid = NVME_LOG_VENDOR_EXTENDED_SMART;
    const opStatus status = nvme_Get_Log_Page(device, &options);
    if (verbose(device))
    {
        print_Function_Return_Status("Read Ext SMART Log", status);
    }
    return status;
}

[[nodiscard]] opStatus nvme_Reset(tDevice* device)
{
    // The flag picks the kind of reset: false for the controller, true for the whole subsystem.
    // Neither passes through nvme_Send_Command, so lastNVMeResult and the Identify memo are not
    // updated here.
    return route_NVMe_Reset(device, false);
}

[[nodiscard]] opStatus nvme_Subsystem_Reset(tDevice* device)
{
    return route_NVMe_Reset(device, true);
}

[[nodiscard]] opStatus nvme_Read_Ctrl_Reg(tDevice* device, nvmeBarCtrlRegisters* registers)
{
    if (device == nullptr || registers == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const size_t pageSize = get_System_Pagesize();
    // The size is narrowed to 32 bits for the route call below, so a value that does not fit is
    // refused along with a failed query of 0.
    if (pageSize == 0 || pageSize > UINT32_MAX)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The route gets a whole page-aligned page, not the caller's structure, which may be smaller
    // and unaligned.
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(pageSize, pageSize);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (verbose(device))
    {
        printf("Reading PCI Bar Registers\n");
    }
    const opStatus status = route_Read_NVMe_Registers(device, page.get(), static_cast<uint32_t>(pageSize));
    if (status == STATUS_SUCCESS)
    {
        // Copied only after success, so a failed read leaves the caller's registers as they were.
        // The structure must not be larger than a page, since that is all that was read.
        safe_memcpy(registers, sizeof(*registers), page.get(), sizeof(*registers));
    }
    if (verbose(device))
    {
        print_Function_Return_Status("PCI Bar Registers", status);
    }
    return status;
}

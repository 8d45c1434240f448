// SAT ATA PASS-THROUGH: CDB, send, returned registers and their judgement.
#include "sat_passthrough.h"
#include "scsi_returned_data.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ata_cmds.h"
#include "ata_command_codes.h"
#include "ata_command_printers.h"
#include "ata_opcodes.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_send_path.h"
#include "scsi_sense.h"
#include "type_conversion.h"

namespace
{
constexpr uint8_t SAT_EXTEND_BIT = 0x01;
constexpr uint8_t SAT_CK_COND_BIT = 0x20;
constexpr uint8_t SAT_T_TYPE_BIT = 0x10;
constexpr uint8_t SAT_T_DIR_BIT = 0x08;
constexpr uint8_t SAT_BYTE_BLOCK_BIT = 0x04;



// Where the protocol and flags bytes stand in each CDB size.
struct satLayout
{
    uint8_t protocolByte;
    uint8_t flagsByte;
};

satLayout layout_Of(uint8_t opcode)
{
    return opcode == ATA_PASS_THROUGH_32 ? satLayout{10, 11} : satLayout{1, 2};
}

bool any_Extended_Register(const ataTaskFileRegisters& r)
{
    return r.lbaLoExt != 0 || r.lbaMidExt != 0 || r.lbaHiExt != 0 || r.featureExt != 0 || r.countExt != 0;
}

bool any_ICC_Or_AUX(const ataTaskFileRegisters& r)
{
    return r.icc != 0 || r.aux1 != 0 || r.aux2 != 0 || r.aux3 != 0 || r.aux4 != 0;
}

// The CDB size and opcode for a record; 0 when none can carry it.
uint8_t choose_Opcode(const tDevice* device, const ataPassthroughCommand& c)
{
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    switch (c.forceCDBSize)
    {
    case 12:
        return any_Extended_Register(c.tfr) || any_ICC_Or_AUX(c.tfr) ? 0 : SCSI_ATA_PASS_THROUGH_12;
    case 16:
        return any_ICC_Or_AUX(c.tfr) ? 0 : SCSI_ATA_PASS_THROUGH_16;
    case 32:
        return ATA_PASS_THROUGH_32;
    default:
        break;
    }
    switch (c.commandType)
    {
    case ATA_CMD_TYPE_TASKFILE:
        return hacks.NA1 ? SCSI_ATA_PASS_THROUGH_16 : SCSI_ATA_PASS_THROUGH_12;
    case ATA_CMD_TYPE_EXTENDED_TASKFILE:
        return hacks.A1EXT && !any_Extended_Register(c.tfr) ? SCSI_ATA_PASS_THROUGH_12 : SCSI_ATA_PASS_THROUGH_16;
    case ATA_CMD_TYPE_COMPLETE_TASKFILE:
        return ATA_PASS_THROUGH_32;
    default:
        return 0;
    }
}

uint8_t cdb_Length_Of(uint8_t opcode)
{
    switch (opcode)
    {
    case SCSI_ATA_PASS_THROUGH_12:
        return 12;
    case SCSI_ATA_PASS_THROUGH_16:
        return 16;
    default:
        return 32;
    }
}

bool is_Reset(ataProtocol protocol)
{
    return protocol == ATA_PROTOCOL_SOFT_RESET || protocol == ATA_PROTOCOL_HARD_RESET;
}

bool exempt_From_Count_Correction(const ataPassthroughCommand& c)
{
    if (c.protocol != ATA_PROTOCOL_PIO)
    {
        return false;
    }
    return c.tfr.command == ATA_CMD_FORMAT_TRACK ||
           (c.tfr.command == ATA_CMD_WRITE_SAME_LEGACY && (c.tfr.feature == 0x22 || c.tfr.feature == 0xDD));
}

bool wants_CK_COND(const tDevice* device, const ataPassthroughCommand& c)
{
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    const bool pioDataIn = c.protocol == ATA_PROTOCOL_PIO && c.commandDirection == XFER_DATA_IN;
    return c.needRTFRs && !pioDataIn && c.protocol != ATA_PROTOCOL_DMA_FPDMA && (!hacks.NCHK || hacks.CHK) &&
           !hacks.CHKE;
}
} // namespace

uint8_t get_Bit_Range_uint8(uint8_t value, uint8_t msb, uint8_t lsb)
{
    genericint_t input{};
    input.sizeInBytes = 1;
    input.u8 = value;
    return generic_Get_Bit_Range(input, 1, msb, lsb).u8;
}

namespace
{
// SAT's protocol code, shifted into place, for each protocol; the data forms
// have one code per direction.
struct satProtocolCode
{
    ataProtocol protocol;
    int16_t code;     // any direction; -1 when the code depends on it
    int16_t codeIn;
    int16_t codeOut;
};

constexpr satProtocolCode satProtocolCodes[] = {
    {ATA_PROTOCOL_PIO, -1, 0x08, 0x0A},         {ATA_PROTOCOL_UDMA, -1, 0x14, 0x16},
    {ATA_PROTOCOL_DMA, 0x0C, 0, 0},             {ATA_PROTOCOL_NO_DATA, 0x06, 0, 0},
    {ATA_PROTOCOL_DEV_RESET, 0x12, 0, 0},       {ATA_PROTOCOL_DEV_DIAG, 0x10, 0, 0},
    {ATA_PROTOCOL_DMA_QUE, 0x0E, 0, 0},         {ATA_PROTOCOL_DMA_FPDMA, 0x18, 0, 0},
    {ATA_PROTOCOL_SOFT_RESET, 0x02, 0, 0},      {ATA_PROTOCOL_HARD_RESET, 0x00, 0, 0},
    {ATA_PROTOCOL_RET_INFO, 0x1E, 0, 0},
};
} // namespace

[[nodiscard]]
opStatus set_SAT_Protocol_Field(uint8_t* cdb, ataProtocol protocol, eDataTransferDirection direction, uint8_t index)
{
    for (const satProtocolCode& row : satProtocolCodes)
    {
        if (row.protocol != protocol)
        {
            continue;
        }
        int16_t code = row.code;
        if (code < 0)
        {
            code = direction == XFER_DATA_IN ? row.codeIn : direction == XFER_DATA_OUT ? row.codeOut : -1;
        }
        if (code < 0)
        {
            return STATUS_BAD_PARAMETER;  // a data protocol without a direction
        }
        cdb[index] |= static_cast<uint8_t>(code);
        return STATUS_SUCCESS;
    }
    return STATUS_BAD_PARAMETER;
}

[[nodiscard]]
opStatus set_SAT_Transfer_Fields(uint8_t* cdb, ataLengthLocation lengthLocation, ataTransferUnits units,
                                 eDataTransferDirection direction, uint8_t index)
{
    cdb[index] |= static_cast<uint8_t>(lengthLocation) & 0x03;
    const bool dataIn = direction == XFER_DATA_IN;
    switch (lengthLocation)
    {
    case ATA_PT_LEN_FEATURES_REGISTER:
    case ATA_PT_LEN_SECTOR_COUNT:
        if (dataIn)
        {
            cdb[index] |= SAT_T_DIR_BIT;
        }
        if (units == ATA_PT_512B_BLOCKS)
        {
            cdb[index] |= SAT_BYTE_BLOCK_BIT;
        }
        else if (units == ATA_PT_LOGICAL_SECTOR_SIZE)
        {
            cdb[index] |= SAT_BYTE_BLOCK_BIT | SAT_T_TYPE_BIT;
        }
        break;
    case ATA_PT_LEN_TPSIU:
        if (dataIn)
        {
            cdb[index] |= SAT_T_DIR_BIT;
        }
        break;
    default:
        break;
    }
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus set_SAT_Multiple_Count(uint8_t* cdb, uint8_t multipleCount, uint8_t index)
{
    cdb[index] |= static_cast<uint8_t>((multipleCount & 0x07) << 5);
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus set_SAT_Off_Line_Field(uint8_t* cdb, uint32_t timeoutSeconds, uint8_t index)
{
    uint8_t code = 0;
    switch (timeoutSeconds)
    {
    case 2:
        code = 1;
        break;
    case 6:
        code = 2;
        break;
    case 14:
        code = 3;
        break;
    default:
        break;
    }
    cdb[index] |= static_cast<uint8_t>(code << 6);
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus set_SAT_CK_COND_Bit(uint8_t* cdb, uint8_t index)
{
    cdb[index] |= SAT_CK_COND_BIT;
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus set_SAT_Registers_In_CDB(uint8_t* cdb, const ataPassthroughCommand* command)
{
    if (cdb == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const ataTaskFileRegisters& r = command->tfr;
    const ataCommandType type = command->commandType;
    switch (cdb[0])
    {
    case SCSI_ATA_PASS_THROUGH_12:
    {
        const uint8_t bytes[] = {r.feature, r.count, r.lbaLo, r.lbaMid, r.lbaHi, r.deviceHead, r.command};
        std::memcpy(cdb + 3, bytes, sizeof(bytes));
        return STATUS_SUCCESS;
    }
    case SCSI_ATA_PASS_THROUGH_16:
    {
        if (type == ATA_CMD_TYPE_COMPLETE_TASKFILE)
        {
            return STATUS_BAD_PARAMETER;
        }
        const uint8_t bytes[] = {0,       r.feature, 0,      r.count, 0,      r.lbaLo,      0,
                                 r.lbaMid, 0,        r.lbaHi, r.deviceHead, r.command};
        std::memcpy(cdb + 3, bytes, sizeof(bytes));
        if (type == ATA_CMD_TYPE_EXTENDED_TASKFILE)
        {
            cdb[1] |= SAT_EXTEND_BIT;
            cdb[3] = r.featureExt;
            cdb[5] = r.countExt;
            cdb[7] = r.lbaLoExt;
            cdb[9] = r.lbaMidExt;
            cdb[11] = r.lbaHiExt;
        }
        return STATUS_SUCCESS;
    }
    case ATA_PASS_THROUGH_32:
    {
        cdb[17] = r.lbaHi;
        cdb[18] = r.lbaMid;
        cdb[19] = r.lbaLo;
        cdb[21] = r.feature;
        cdb[23] = r.count;
        cdb[24] = r.deviceHead;
        cdb[25] = r.command;
        if (type == ATA_CMD_TYPE_EXTENDED_TASKFILE || type == ATA_CMD_TYPE_COMPLETE_TASKFILE)
        {
            cdb[10] |= SAT_EXTEND_BIT;
            cdb[14] = r.lbaHiExt;
            cdb[15] = r.lbaMidExt;
            cdb[16] = r.lbaLoExt;
            cdb[20] = r.featureExt;
            cdb[22] = r.countExt;
        }
        if (type == ATA_CMD_TYPE_COMPLETE_TASKFILE)
        {
            cdb[27] = r.icc;
            cdb[28] = r.aux4;
            cdb[29] = r.aux3;
            cdb[30] = r.aux2;
            cdb[31] = r.aux1;
        }
        return STATUS_SUCCESS;
    }
    default:
        return STATUS_BAD_PARAMETER;
    }
}

[[nodiscard]]
opStatus build_SAT_CDB(const tDevice* device, uint8_t* cdb, uint8_t* cdbLength, ataPassthroughCommand* command)
{
    if (device == nullptr || cdb == nullptr || cdbLength == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand& c = *command;
    std::memset(cdb, 0, SAT_CDB_MAX_LEN);
    *cdbLength = 0;
    if (device->drive_info.passThroughHackSet.TSPIU)
    {
        c.lengthLocation = ATA_PT_LEN_TPSIU;
    }
    const uint8_t opcode = choose_Opcode(device, c);
    if (opcode == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    cdb[0] = opcode;
    *cdbLength = cdb_Length_Of(opcode);
    if (opcode == ATA_PASS_THROUGH_32)
    {
        cdb[7] = 0x18;  // additional CDB length
        cdb[8] = static_cast<uint8_t>(SCSI_SA_ATA_PASS_THROUGH_32 >> 8);
        cdb[9] = static_cast<uint8_t>(SCSI_SA_ATA_PASS_THROUGH_32);
    }
    const satLayout at = layout_Of(opcode);
    if (set_SAT_Protocol_Field(cdb, c.protocol, c.commandDirection, at.protocolByte) != STATUS_SUCCESS)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (is_Reset(c.protocol))
    {
        // A reset carries nothing but its off-line time.
        return set_SAT_Off_Line_Field(cdb, c.timeout, at.flagsByte);
    }
    // Both only set bits of a CDB already checked: they cannot fail.
    (void)set_SAT_Multiple_Count(cdb, c.multipleCount, at.protocolByte);
    (void)set_SAT_Transfer_Fields(cdb, c.lengthLocation, c.transferUnits, c.commandDirection, at.flagsByte);
    if (c.commandType == ATA_CMD_TYPE_TASKFILE && c.commandDirection != XFER_NO_DATA &&
        c.dataSize == LEGACY_DRIVE_SEC_SIZE && c.tfr.count == 0 && c.lengthLocation != ATA_PT_LEN_TPSIU &&
        !exempt_From_Count_Correction(c))
    {
        c.tfr.count = 1;
    }
    const opStatus placed = set_SAT_Registers_In_CDB(cdb, &c);
    if (wants_CK_COND(device, c))
    {
        (void)set_SAT_CK_COND_Bit(cdb, at.flagsByte);  // sets one bit: cannot fail
    }
    return placed;
}

namespace
{
// The registers of a descriptor; the extended ones count only with EXTEND
// set, or always when the adapter needs that (RSIE).
ataReturnTFRs decode_ATA_Status_Return(const uint8_t* d, bool ignoreExtendBit)
{
    return get_ATA_Status_Return_Registers(d, (d[2] & 0x01) != 0 || ignoreExtendBit);
}

// An ATA Status Return descriptor at the start of bytes that came back:
// PRESENT when its 14 bytes came back and it names itself (09h, 0Ch);
// ABSENT when they are another structure, or end whole before it; NOT
// RETURNED when they were cut before its end (its registers could not be
// read).
eFieldAnswer status_Return_In(std::span<const uint8_t> bytes, bool whole)
{
    if (scsi_Field_Returned(bytes, 0, 2) && !is_ATA_Status_Return_Descriptor(bytes.data()))
    {
        return eFieldAnswer::ABSENT;
    }
    if (scsi_Field_Returned(bytes, 0, ATA_STATUS_RETURN_DESCRIPTOR_SIZE))
    {
        return eFieldAnswer::PRESENT;
    }
    return whole ? eFieldAnswer::ABSENT : eFieldAnswer::NOT_RETURNED;
}

// The outcome of a request for the registers: taken from the descriptor
// (SUCCESS), none there (NOT SUPPORTED), or cut short (INCOMPLETE RTFRS).
opStatus take_Status_Return(const tDevice* device, eFieldAnswer answer, std::span<const uint8_t> descriptor,
                            ataReturnTFRs* registers)
{
    switch (answer)
    {
    case eFieldAnswer::PRESENT:
        *registers = decode_ATA_Status_Return(descriptor.data(), device->drive_info.passThroughHackSet.RSIE);
        return STATUS_SUCCESS;
    case eFieldAnswer::NOT_RETURNED:
        return STATUS_WARNING_INCOMPLETE_RTFRS;
    case eFieldAnswer::ABSENT:
        break;
    }
    return STATUS_NOT_SUPPORTED;
}

// The entry of an ATA PASS-THROUGH results page whose parameter code is the
// entry's index, from the bytes that came back, wherever the page holds it.
eFieldAnswer results_Log_Entry(std::span<const uint8_t> returned, uint8_t entryIndex,
                               std::span<const uint8_t>* descriptor)
{
    constexpr size_t PAGE_HEADER_LENGTH = 4;
    scsiPageView view{};
    if (scsi_Log_Page_View(returned, SCSI_LOG_PAGE_ATA_PASS_THROUGH_RESULTS, 0, &view) != STATUS_SUCCESS)
    {
        // A header that did not come back could not be read; another page holds no entry.
        return returned.size() < PAGE_HEADER_LENGTH ? eFieldAnswer::NOT_RETURNED : eFieldAnswer::ABSENT;
    }
    // An entry the page does not hold answers as a whole parameter without
    // data (absent), one past a cut as a cut one (not returned).
    scsiLogParameter entry{};
    (void)scsi_Find_Log_Parameter(view, entryIndex, &entry);
    *descriptor = entry.data;
    return status_Return_In(entry.data, entry.whole);
}
} // namespace

[[nodiscard]]
opStatus get_RTFRs_From_Sense_Descriptors(const uint8_t* sense, uint32_t senseLength, ataReturnTFRs* registers)
{
    senseDataFields fields{};
    get_Sense_Data_Fields(sense, senseLength, &fields);
    const senseAtaStatusReturn& found = fields.ataStatusReturnDescriptor;
    if (fields.fixedFormat || !found.valid || registers == nullptr)
    {
        return STATUS_FAILURE;
    }
    *registers = found.registers;
    if (!found.extend)
    {
        registers->countExt = registers->lbaLoExt = registers->lbaMidExt = registers->lbaHiExt = 0;
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus get_Return_TFRs_From_Passthrough_Results_Log(tDevice* device, ataReturnTFRs* registers, uint8_t logIndex)
{
    if (device == nullptr || registers == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The page whole: its fifteen entries may stand among vendor parameters,
    // so no count of entries bounds it.
    constexpr uint32_t length = SCSI_WHOLE_LOG_PAGE_LENGTH;
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!page)
    {
        std::printf("Calloc Failure!\n");
        return STATUS_MEMORY_FAILURE;
    }
    // LOG SENSE of the ATA PASS-THROUGH results page, current cumulative values,
    // from its first parameter: the entry is found by its code.
    const uint8_t cdb[10] = {SCSI_LOG_SENSE, 0, static_cast<uint8_t>(0x40 | SCSI_LOG_PAGE_ATA_PASS_THROUGH_RESULTS),
                             0, 0, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0};
    const opStatus sent =
        scsi_Send_Cdb_Int(device, cdb, sizeof(cdb), page.get(), length, XFER_DATA_IN, nullptr, 0, 0);
    if (sent != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    std::span<const uint8_t> descriptor;
    const eFieldAnswer entry =
        results_Log_Entry(scsi_Returned_Data(device, page.get(), length), logIndex & 0x0F, &descriptor);
    return take_Status_Return(device, entry, descriptor, registers);
}

[[nodiscard]] opStatus request_Return_TFRs_From_Device(tDevice* device, ataReturnTFRs* registers)
{
    if (device == nullptr || registers == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(ATA_STATUS_RETURN_DESCRIPTOR_SIZE,
                                                     device->os_info.minimumAlignment);
    tAlignedBuffer sense = make_Zeroed_Aligned_Buffer(SPC3_SENSE_LEN, device->os_info.minimumAlignment);
    if (!data || !sense)
    {
        std::printf("Calloc aligned Failure!\n");
        return STATUS_MEMORY_FAILURE;
    }
    uint8_t cdb[16] = {};
    const bool sixteen = device->drive_info.passThroughHackSet.NA1;
    cdb[0] = sixteen ? SCSI_ATA_PASS_THROUGH_16 : SCSI_ATA_PASS_THROUGH_12;
    cdb[1] |= 0x1E;  // protocol 15: RETURN RESPONSE INFORMATION
    cdb[2] |= 0x03;  // T_LENGTH: the transfer length stands in the transport
    if (device->verbosityLevel >= 2)
    {
        std::printf("Sending SAT Return Response Information\n");
    }
    const opStatus sent = scsi_Send_Cdb_Int(device, cdb, sixteen ? 16 : 12, data.get(),
                                            ATA_STATUS_RETURN_DESCRIPTOR_SIZE, XFER_DATA_IN, sense.get(),
                                            SPC3_SENSE_LEN, ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS);
    opStatus result = STATUS_NOT_SUPPORTED;
    if (sent == STATUS_SUCCESS)
    {
        // The registers only from the descriptor bytes that came back.
        const std::span<const uint8_t> returned =
            scsi_Returned_Data(device, data.get(), ATA_STATUS_RETURN_DESCRIPTOR_SIZE);
        const bool whole = returned.size() == ATA_STATUS_RETURN_DESCRIPTOR_SIZE;
        result = take_Status_Return(device, status_Return_In(returned, whole), returned, registers);
    }
    if (device->verbosityLevel >= 2)
    {
        print_Function_Return_Status("SAT Return Response Information", result);
    }
    return result;
}

namespace
{
// What the register retrieval found out about one command.
struct registerRetrieval
{
    opStatus status;     // the send status, possibly replaced
    bool judge;          // the registers came from the drive and say how it went
    bool retryAsDMA;     // the adapter refused UDMA; DMA may work
};

bool sense_Came_Back(const senseDataFields& fields)
{
    return fields.validStructure && fields.responseCode >= SCSI_SENSE_CUR_INFO_FIXED &&
           fields.responseCode <= SCSI_SENSE_DEFERRED_ERR_DESC;
}

// Registers made from a descriptor-format sense without an ATA descriptor.
void registers_From_Sense_Codes(const senseDataFields& f, ataPassthroughCommand& c, registerRetrieval& out)
{
    ataReturnTFRs& r = c.rtfr;
    struct row
    {
        uint8_t key;
        uint8_t asc;
        uint8_t ascq;
        uint8_t status;
        int16_t error;  // -1: unchanged
    };
    static constexpr row rows[] = {
        {SENSE_KEY_NOT_READY, 0x3A, 0x00, 0x11, 0x02},       {SENSE_KEY_MEDIUM_ERROR, 0x11, 0x00, 0x11, 0x40},
        {SENSE_KEY_MEDIUM_ERROR, 0x14, 0x01, 0x11, 0x10},    {SENSE_KEY_HARDWARE_ERROR, 0x44, 0x00, 0x20, -1},
        {SENSE_KEY_ILLEGAL_REQUEST, 0x21, 0x00, 0x11, 0x10}, {SENSE_KEY_UNIT_ATTENTION, 0x28, 0x00, 0x11, 0x20},
        {SENSE_KEY_UNIT_ATTENTION, 0x47, 0x03, 0x11, 0x08},  {SENSE_KEY_DATA_PROTECT, 0x27, 0x00, 0x11, 0x40},
        {SENSE_KEY_ABORTED_COMMAND, 0x47, 0x03, 0x11, 0x80},
    };
    if (f.senseKey == SENSE_KEY_NO_ERROR)
    {
        r.status = 0x50;
        r.error = 0x00;
        return;
    }
    if (f.senseKey == SENSE_KEY_ILLEGAL_REQUEST && f.asc == 0x24 && f.ascq == 0x00)
    {
        out.retryAsDMA = c.protocol == ATA_PROTOCOL_UDMA;
        return;
    }
    for (const row& candidate : rows)
    {
        if (candidate.key == f.senseKey && candidate.asc == f.asc && candidate.ascq == f.ascq && f.fru == 0)
        {
            r.status = candidate.status;
            if (candidate.error >= 0)
            {
                r.error = static_cast<uint8_t>(candidate.error);
            }
            return;
        }
    }
    if (f.senseKey == SENSE_KEY_ABORTED_COMMAND)
    {
        r.status = 0x11;
        r.error = 0x04;
    }
}

// Fixed-format sense with ATA PASS-THROUGH INFORMATION AVAILABLE (00h/1Dh).
void registers_From_Fixed_Sense(tDevice* device, const senseDataFields& f, ataPassthroughCommand& c,
                                registerRetrieval& out)
{
    ataReturnTFRs& r = c.rtfr;
    const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    const uint32_t information = static_cast<uint32_t>(f.information);
    r.error = static_cast<uint8_t>(information >> 24);
    r.status = static_cast<uint8_t>(information >> 16);
    r.device = static_cast<uint8_t>(information >> 8);
    r.count = static_cast<uint8_t>(information);
    const uint32_t commandSpecific = static_cast<uint32_t>(f.commandSpecificInformation);
    const uint8_t flags = static_cast<uint8_t>(commandSpecific >> 24);
    const bool extend = (flags & 0x80) != 0;
    const bool countUpperNonZero = (flags & 0x40) != 0;
    const bool lbaUpperNonZero = (flags & 0x20) != 0;
    const uint8_t logIndex = flags & 0x0F;
    r.countExt = 0;
    r.lbaLoExt = 0;
    r.lbaMidExt = 0;
    r.lbaHiExt = 0;
    if (extend)
    {
        if (countUpperNonZero)
        {
            r.countExt = 0xFF;
        }
        if (lbaUpperNonZero)
        {
            r.lbaLoExt = 0xFF;
            r.lbaMidExt = 0xFF;
            r.lbaHiExt = 0xFF;
        }
        if (countUpperNonZero || lbaUpperNonZero)
        {
            out.status = STATUS_WARNING_INCOMPLETE_RTFRS;
        }
        const uint8_t* sense = c.ptrSenseData;
        if (logIndex != 0)
        {
            ataReturnTFRs logged{};
            const commandTracesKeeper keep(device);
            out.status = get_Return_TFRs_From_Passthrough_Results_Log(device, &logged, logIndex - 1);
            if (out.status == STATUS_SUCCESS)
            {
                r = logged;
            }
        }
        else if (f.additionalDataAvailable && sense != nullptr &&
                 static_cast<uint32_t>(f.additionalDataOffset) + ATA_STATUS_RETURN_DESCRIPTOR_SIZE <=
                     c.senseDataSize &&
                 is_ATA_Status_Return_Descriptor(sense + f.additionalDataOffset))
        {
            r = decode_ATA_Status_Return(sense + f.additionalDataOffset, hacks.RSIE);
            out.status = STATUS_SUCCESS;
        }
        else if (hacks.RS)
        {
            ataReturnTFRs requested{};
            const commandTracesKeeper keep(device);
            const opStatus asked = request_Return_TFRs_From_Device(device, &requested);
            if (asked == STATUS_SUCCESS)
            {
                r = requested;
            }
            else if (asked == STATUS_NOT_SUPPORTED)
            {
                device->drive_info.passThroughHackSet.RS = false;
            }
        }
    }
    // the low LBA bytes always come from the command-specific information
    r.lbaLo = static_cast<uint8_t>(commandSpecific >> 16);
    r.lbaMid = static_cast<uint8_t>(commandSpecific >> 8);
    r.lbaHi = static_cast<uint8_t>(commandSpecific);
}

// Registers that came back but cannot be true: the adapter accepts CK_COND
// and returns nothing useful. Learned for the rest of the run.
void learn_Unusable_Registers(tDevice* device, const ataReturnTFRs& r)
{
    if (r.status != 0 && !((r.status & ATA_STATUS_BIT_ERROR) && r.error == 0))
    {
        return;
    }
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    hacks.CHKE = true;
    if (!hacks.hacksSetByAdapterID && !hacks.NORTFR)
    {
        hacks.RS = true;
        hacks.RSTD = true;
    }
}

registerRetrieval retrieve_Registers(tDevice* device, const senseDataFields& f, opStatus sendStatus,
                                     ataPassthroughCommand& c)
{
    registerRetrieval out{sendStatus, false, false};
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    if (!sense_Came_Back(f))
    {
        // Nothing came back: the registers stay as they are (zero). A caller
        // that needs them may still get them from the adapter.
        const bool noSense = c.ptrSenseData == nullptr || c.ptrSenseData[0] == 0;
        if (noSense && c.needRTFRs && hacks.RS && sendStatus != STATUS_BAD_PARAMETER &&
            sendStatus != STATUS_OS_PASSTHROUGH_FAILURE && sendStatus != STATUS_OS_COMMAND_NOT_AVAILABLE)
        {
            const commandTracesKeeper keep(device);
            if (request_Return_TFRs_From_Device(device, &c.rtfr) != STATUS_SUCCESS && !hacks.hacksSetByAdapterID)
            {
                hacks.RS = false;
                if (hacks.CHKE)
                {
                    hacks.NORTFR = true;
                }
            }
        }
        return out;
    }
    const senseAtaStatusReturn& descriptor = f.ataStatusReturnDescriptor;
    if (!f.fixedFormat && descriptor.valid)
    {
        c.rtfr = descriptor.registers;
        if (!descriptor.extend && !hacks.RSIE)
        {
            c.rtfr.countExt = c.rtfr.lbaLoExt = c.rtfr.lbaMidExt = c.rtfr.lbaHiExt = 0;
        }
        out.judge = true;
    }
    else if (f.fixedFormat && f.asc == 0x00 && f.ascq == 0x1D)
    {
        registers_From_Fixed_Sense(device, f, c, out);
        out.judge = true;
    }
    else if (!f.fixedFormat)
    {
        registers_From_Sense_Codes(f, c, out);
    }
    if (out.judge)
    {
        learn_Unusable_Registers(device, c.rtfr);
    }
    return out;
}

// The status of a command from its status and error registers.
[[nodiscard]]
opStatus judge_Registers(tDevice* device, ataPassthroughCommand& c, const senseDataFields& f, opStatus sendStatus)
{
    const ataReturnTFRs& r = c.rtfr;
    if (r.status & ATA_STATUS_BIT_BUSY)
    {
        return STATUS_IN_PROGRESS;
    }
    if (r.status & ATA_STATUS_BIT_DEVICE_FAULT)
    {
        return STATUS_FAILURE;
    }
    if (r.status == 0)
    {
        // An empty status register is not a success: the registers did not
        // really come back. Say so, unless the SCSI layer knows of a failure.
        const bool onlyRegistersAvailable = sendStatus == STATUS_SUCCESS || (f.asc == 0x00 && f.ascq == 0x1D);
        return onlyRegistersAvailable ? STATUS_WARNING_INCOMPLETE_RTFRS : sendStatus;
    }
    opStatus judged = STATUS_SUCCESS;
    if (r.status & ATA_STATUS_BIT_ERROR)
    {
        judged = (r.error & ATA_ERROR_BIT_ABORT) ? STATUS_ABORTED : STATUS_FAILURE;
    }
    if (device->drive_info.ata_Options.senseDataReportingEnabled && (r.status & ATA_STATUS_BIT_SENSE_DATA_AVAILABLE) &&
        c.tfr.command != ATA_REQUEST_SENSE_DATA)
    {
        // The request overwrites the command's sense data and time: keep them.
        const commandTracesKeeper keep(device);
        uint8_t key = 0, asc = 0, ascq = 0;
        if (ata_Request_Sense_Data(device, &key, &asc, &ascq) == STATUS_SUCCESS)
        {
            if (device->verbosityLevel >= 3)
            {
                std::printf("\t  ATA Sense Data reported:\n");
            }
            const opStatus mapped = check_Sense_Key_ASC_ASCQ_And_FRU(device, key, asc, ascq, 0);
            if (mapped != judged && (key != 0 || asc != 0 || ascq != 0))
            {
                judged = mapped;
            }
        }
    }
    return judged;
}

// An ATA command moves exactly the sectors it names: a data-in command the
// drive ended without error but that left part of the buffer unfilled did not
// deliver its data. That is a failed command, not a success with zeros where
// the data should be. A command that failed anyway keeps its own status (a
// refused command reports its whole length as residual), so the retries that
// key on a refusal see the status they expect.
[[nodiscard]] opStatus judge_Data_In_Length(const tDevice* device, const ScsiIoCtx& ctx, opStatus status)
{
    const bool cameShort = ctx.direction == XFER_DATA_IN && ctx.residual != 0;
    const opStatus judged = scsi_Judge_Wrapped_Data_In(cameShort, status);
    if (judged != status && device->verbosityLevel >= 3)
    {
        std::printf("\tShort transfer: %" PRIu32 " of %" PRIu32 " bytes returned\n", ctx.dataLength - ctx.residual,
                    ctx.dataLength);
    }
    return judged;
}
} // namespace

[[nodiscard]] opStatus send_SAT_Passthrough_Command(tDevice* device, ataPassthroughCommand* command)
{
    if (device == nullptr || command == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataPassthroughCommand& c = *command;
    tAlignedBuffer ownSense;
    if (c.ptrSenseData == nullptr)
    {
        ownSense = make_Zeroed_Aligned_Buffer(SPC3_SENSE_LEN, device->os_info.minimumAlignment);
        if (!ownSense)
        {
            return STATUS_MEMORY_FAILURE;
        }
        c.ptrSenseData = ownSense.get();
        c.senseDataSize = static_cast<uint8_t>(SPC3_SENSE_LEN);
    }
    const auto release_Own_Sense = [&] {
        if (ownSense)
        {
            c.ptrSenseData = nullptr;
            c.senseDataSize = 0;
        }
    };

    c.timeout = std::max(c.timeout, device->drive_info.defaultTimeoutSeconds);
    if (c.timeout == 0)
    {
        c.timeout = ATA_DEFAULT_COMMAND_TIMEOUT_SECONDS;
    }

    uint8_t cdb[SAT_CDB_MAX_LEN];
    uint8_t cdbLength = 0;
    const opStatus built = build_SAT_CDB(device, cdb, &cdbLength, &c);
    if (built != STATUS_SUCCESS)
    {
        device->drive_info.lastCommandRTFRs = c.rtfr;
        release_Own_Sense();
        return built;
    }
    if (device->verbosityLevel >= 3)
    {
        print_ATA_Passthrough_Command(&c);
    }

    ScsiIoCtx ctx{};
    ctx.device = device;
    std::memcpy(ctx.cdb, cdb, cdbLength);
    ctx.cdbLength = cdbLength;
    ctx.direction = c.commandDirection;
    ctx.pdata = c.ptrData;
    ctx.dataLength = c.dataSize;
    ctx.psense = c.ptrSenseData;
    ctx.senseDataSize = c.senseDataSize;
    ctx.timeout = c.timeout;
    ctx.pAtaCmdOpts = &c;
    ctx.holdsSecret = c.holdsSecret;
    senseDataFields fields{};
    std::memset(device->drive_info.lastCommandSenseData, 0, SPC3_SENSE_LEN);
    device->drive_info.lastCommandTimeNanoSeconds = 0;

    const opStatus sendStatus = private_SCSI_Send_CDB(&ctx, &fields);
    const registerRetrieval retrieved = retrieve_Registers(device, fields, sendStatus, c);

    if (device->verbosityLevel >= 3)
    {
        print_ATA_Return_Registers(&c, device);
        print_Command_Time(device->drive_info.lastCommandTimeNanoSeconds);
    }

    opStatus result = retrieved.status;
    if (retrieved.judge)
    {
        const opStatus judged = judge_Registers(device, c, fields, retrieved.status);
        result = retrieved.status == STATUS_WARNING_INCOMPLETE_RTFRS ? STATUS_WARNING_INCOMPLETE_RTFRS : judged;
    }
    else if (!sense_Came_Back(fields) && c.needRTFRs && result == STATUS_SUCCESS && c.rtfr.status == 0)
    {
        // The caller asked for the registers and none came back.
        result = STATUS_WARNING_INCOMPLETE_RTFRS;
    }
    result = judge_Data_In_Length(device, ctx, result);
    if (last_Command_Outlasted(device, c.timeout))
    {
        result = STATUS_COMMAND_TIMEOUT;
    }
    device->drive_info.lastCommandRTFRs = c.rtfr;
    release_Own_Sense();

    if (retrieved.retryAsDMA)
    {
        c.protocol = ATA_PROTOCOL_DMA;
        c.rtfr = ataReturnTFRs{};
        result = send_SAT_Passthrough_Command(device, &c);
        if (result == STATUS_SUCCESS)
        {
            device->drive_info.ata_Options.dmaMode = ATA_DMA_MODE_DMA;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Returned registers from the sense data of a record, outside the send path
// ---------------------------------------------------------------------------

namespace
{
constexpr uint8_t RESPONSE_CODE_MASK = 0x7F;

bool is_Descriptor_Format(const uint8_t* sense, uint32_t senseLength)
{
    const uint8_t code = senseLength > 0 ? static_cast<uint8_t>(sense[0] & RESPONSE_CODE_MASK) : 0;
    return code == SCSI_SENSE_CUR_INFO_DESC || code == SCSI_SENSE_CUR_INFO_DESC + 1;
}

bool registers_Are_Empty(const ataReturnTFRs& r)
{
    return r.error == 0 && r.status == 0 && r.count == 0 && r.lbaLo == 0 && r.lbaMid == 0 && r.lbaHi == 0 &&
           r.device == 0;
}

// The search of an EXTEND fixed-format sense whose upper registers did not
// fit: the results log, else descriptor-format sense asked for anew.
[[nodiscard]] opStatus seek_Upper_Registers(tDevice* device, uint8_t logIndex, ataReturnTFRs& r)
{
    opStatus result = STATUS_WARNING_INCOMPLETE_RTFRS;
    if (logIndex != 0)
    {
        ataReturnTFRs logged{};
        result = get_Return_TFRs_From_Passthrough_Results_Log(device, &logged, static_cast<uint8_t>(logIndex - 1));
        if (result == STATUS_SUCCESS)
        {
            r = logged;
            return result;
        }
        // A failed read's status stands unless the sense asked anew says more.
    }
    if (device->drive_info.passThroughHackSet.RS)
    {
        return result;
    }
    tAlignedBuffer asked = make_Zeroed_Aligned_Buffer(SPC3_SENSE_LEN, device->os_info.minimumAlignment);
    if (!asked)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (scsi_Request_Sense_Cmd(device, true, asked.get(), SPC3_SENSE_LEN) != STATUS_SUCCESS)
    {
        return result;
    }
    // The registers only from the sense bytes that came back.
    const auto returned = static_cast<uint32_t>(scsi_Returned_Data(device, asked.get(), SPC3_SENSE_LEN).size());
    if (returned == 0 || !is_Descriptor_Format(asked.get(), returned))
    {
        return STATUS_BAD_PARAMETER;
    }
    return get_RTFRs_From_Sense_Descriptors(asked.get(), returned, &r) == STATUS_SUCCESS
               ? STATUS_SUCCESS
               : STATUS_WARNING_INCOMPLETE_RTFRS;
}
} // namespace

opStatus get_RTFRs_From_Descriptor_Format_Sense_Data(const uint8_t* sense, uint32_t senseLength,
                                                     ataReturnTFRs* registers)
{
    if (sense == nullptr || registers == nullptr || !is_Descriptor_Format(sense, senseLength))
    {
        return STATUS_BAD_PARAMETER;
    }
    return get_RTFRs_From_Sense_Descriptors(sense, senseLength, registers);
}

opStatus get_RTFRs_From_Fixed_Format_Sense_Data(tDevice* device, const uint8_t* sense, uint32_t senseLength,
                                                ataPassthroughCommand* command)
{
    constexpr uint32_t FIXED_SENSE_MIN = 14;  // through ASC and ASCQ
    if (device == nullptr || sense == nullptr || command == nullptr || senseLength < FIXED_SENSE_MIN)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint8_t code = static_cast<uint8_t>(sense[0] & RESPONSE_CODE_MASK);
    if ((code != SCSI_SENSE_CUR_INFO_FIXED && code != SCSI_SENSE_CUR_INFO_FIXED + 1) || sense[12] != 0x00 ||
        sense[13] != 0x1D)
    {
        return STATUS_BAD_PARAMETER;
    }
    ataReturnTFRs& r = command->rtfr;
    r.error = sense[3];
    r.status = sense[4];
    r.device = sense[5];
    r.count = sense[6];
    r.lbaLo = sense[9];
    r.lbaMid = sense[10];
    r.lbaHi = sense[11];
    const uint8_t flags = sense[8];
    const bool extend = (flags & 0x80) != 0;
    const bool countUpperNonZero = (flags & 0x40) != 0;
    const bool lbaUpperNonZero = (flags & 0x20) != 0;
    r.countExt = extend && countUpperNonZero ? 0xFF : 0;
    r.lbaLoExt = r.lbaMidExt = r.lbaHiExt = extend && lbaUpperNonZero ? 0xFF : 0;
    opStatus result = STATUS_SUCCESS;
    if (extend && (countUpperNonZero || lbaUpperNonZero))
    {
        constexpr uint32_t DESCRIPTOR_AT = 18;
        const bool descriptorFollows = sense[7] == 0x18 &&
                                       senseLength >= DESCRIPTOR_AT + ATA_STATUS_RETURN_DESCRIPTOR_SIZE &&
                                       is_ATA_Status_Return_Descriptor(sense + DESCRIPTOR_AT);
        bool found = false;
        if (descriptorFollows)
        {
            const uint8_t* descriptor = sense + DESCRIPTOR_AT;
            found = (descriptor[2] & 0x01) != 0;
            r = get_ATA_Status_Return_Registers(descriptor, found);
        }
        if (!found)
        {
            result = seek_Upper_Registers(device, flags & 0x0F, r);
        }
    }
    // Empty registers say nothing about the command: never taken as a good
    // status (50h), whatever the protocol.
    if (registers_Are_Empty(r))
    {
        return STATUS_FAILURE;
    }
    return result;
}

bool get_RTFRs_From_Sense_Data(tDevice* device, ataPassthroughCommand* command)
{
    if (device == nullptr || command == nullptr || command->ptrSenseData == nullptr || command->senseDataSize == 0)
    {
        return false;
    }
    const uint8_t* sense = command->ptrSenseData;
    const uint32_t length = command->senseDataSize;
    const bool returnResponseInformation = device->drive_info.passThroughHackSet.RS;
    const auto request = [&] {
        ataReturnTFRs requested{};
        if (request_Return_TFRs_From_Device(device, &requested) != STATUS_SUCCESS)
        {
            return false;
        }
        command->rtfr = requested;
        return true;
    };
    if (is_Descriptor_Format(sense, length))
    {
        return get_RTFRs_From_Sense_Descriptors(sense, length, &command->rtfr) == STATUS_SUCCESS;
    }
    const uint8_t code = static_cast<uint8_t>(sense[0] & RESPONSE_CODE_MASK);
    const bool fixedPassthroughInformation = (code == SCSI_SENSE_CUR_INFO_FIXED ||
                                              code == SCSI_SENSE_CUR_INFO_FIXED + 1) &&
                                             length >= 14 && sense[12] == 0x00 && sense[13] == 0x1D;
    if (fixedPassthroughInformation)
    {
        const opStatus fixed = get_RTFRs_From_Fixed_Format_Sense_Data(device, sense, length, command);
        if ((fixed == STATUS_WARNING_INCOMPLETE_RTFRS || fixed == STATUS_FAILURE) && returnResponseInformation)
        {
            return request();
        }
        return fixed == STATUS_SUCCESS || fixed == STATUS_WARNING_INCOMPLETE_RTFRS;
    }
    return returnResponseInformation && request();
}

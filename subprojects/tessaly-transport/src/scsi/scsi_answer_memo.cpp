// The answer memo of the SCSI send path.
#include "scsi_answer_memo.h"

#include <algorithm>
#include <cstring>

#include "ata_command_codes.h"
#include "ata_log_addresses.h"
#include "ata_opcodes.h"
#include "host_seams.h"
#include "scsi_opcodes.h"
#include "scsi_sense.h"
#include "scsi_service_actions.h"

namespace
{
// SMART READ DATA changes as the drive runs (a self-test's progress, counters):
// an answer is used again only this long (a self-test poll waits longer).
constexpr uint64_t VOLATILE_ANSWER_LIFETIME_NS = UINT64_C(5000000000);

// The ATA command, feature and log address a SAT CDB carries.
struct satCommand
{
    bool isSat;
    uint8_t command;
    uint8_t feature;
    uint8_t lbaLow;
};

satCommand sat_Command(const uint8_t* cdb, uint32_t cdbLength)
{
    if (cdb[0] == SCSI_ATA_PASS_THROUGH_12 && cdbLength >= 12)
    {
        return {true, cdb[9], cdb[3], cdb[5]};
    }
    if (cdb[0] == SCSI_ATA_PASS_THROUGH_16 && cdbLength >= 16)
    {
        return {true, cdb[14], cdb[4], cdb[8]};
    }
    return {};
}

bool is_Smart_Read(uint8_t feature)
{
    return feature == ATA_SMART_READ_DATA || feature == ATA_SMART_READ_THRESHOLDS || feature == ATA_SMART_READ_LOG ||
           feature == ATA_SMART_RETURN_STATUS;
}

// ATA commands that only read: identification, logs, SMART reads, sectors,
// buffers, the native maximum and the power mode.
bool is_Read_Only_Ata(const satCommand& ata)
{
    switch (ata.command)
    {
    case ATA_IDENTIFY:
    case ATA_IDENTIFY_PACKET_DEVICE:
    case ATA_READ_LOG_EXT:
    case ATA_READ_LOG_EXT_DMA:
    case ATA_READ_BUFFER:
    case ATA_READ_BUFFER_DMA:
    case ATA_REQUEST_SENSE_DATA:
    case ATA_CMD_READ_SECTORS:
    case ATA_CMD_READ_SECTORS_EXT:
    case ATA_CMD_READ_DMA:
    case ATA_CMD_READ_DMA_EXT:
    case ATA_CMD_READ_MULTIPLE:
    case ATA_CMD_READ_MULTIPLE_EXT:
    case ATA_CMD_READ_VERIFY_SECTORS:
    case ATA_CMD_READ_VERIFY_SECTORS_EXT:
    case ATA_CMD_READ_NATIVE_MAX_ADDRESS:
    case ATA_CMD_READ_NATIVE_MAX_ADDRESS_EXT:
    case ATA_CMD_CHECK_POWER_MODE:
        return true;
    case ATA_SMART_CMD:
        return is_Smart_Read(ata.feature);
    default:
        return false;
    }
}

bool is_Volatile_Question(const uint8_t* cdb, uint32_t cdbLength)
{
    const satCommand ata = sat_Command(cdb, cdbLength);
    return ata.isSat && ata.command == ATA_SMART_CMD && ata.feature == ATA_SMART_READ_DATA;
}

uint64_t now_Ns()
{
    return host_Services().monotonicNanoseconds();
}

// The place of the ATA device register in a SAT CDB, or 0 for another CDB.
size_t device_Register_Place(const uint8_t* cdb, uint32_t cdbLength)
{
    if (cdb[0] == SCSI_ATA_PASS_THROUGH_12 && cdbLength >= 12)
    {
        return 8;
    }
    if (cdb[0] == SCSI_ATA_PASS_THROUGH_16 && cdbLength >= 16)
    {
        return 13;
    }
    return 0;
}

// The same bytes, the same direction and length. The obsolete bits 7 and 5 of
// the ATA device register (A0h before the drive is known to be SATA) do not
// make another question.
bool same_Question(const tRememberedAnswer& answer, const ScsiIoCtx& ctx)
{
    if (answer.cdbLength != ctx.cdbLength || answer.dataLength != ctx.dataLength)
    {
        return false;
    }
    constexpr uint8_t OBSOLETE_DEVICE_BITS = 0xA0;
    const size_t devicePlace = device_Register_Place(ctx.cdb, ctx.cdbLength);
    for (size_t i = 0; i < ctx.cdbLength; ++i)
    {
        const uint8_t mask = devicePlace != 0 && i == devicePlace ? static_cast<uint8_t>(~OBSOLETE_DEVICE_BITS) : 0xFF;
        if ((answer.cdb[i] & mask) != (ctx.cdb[i] & mask))
        {
            return false;
        }
    }
    return true;
}

// The sense of a refusal: key, ASC and ASCQ.
struct refusalSense
{
    uint8_t senseKey = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
};

refusalSense refusal_Of(const tRememberedAnswer& answer)
{
    refusalSense refusal;
    uint8_t fru = 0;
    get_Sense_Key_ASC_ASCQ_FRU(answer.sense, REMEMBERED_ANSWER_SENSE_BYTES, &refusal.senseKey, &refusal.asc,
                               &refusal.ascq, &fru);
    return refusal;
}

bool is_Unknown_Operation(const refusalSense& refusal)
{
    return refusal.senseKey == SENSE_KEY_ILLEGAL_REQUEST && refusal.asc == 0x20 && refusal.ascq == 0x00;
}

// The operation a CDB asks for: the operation code and, for the operation
// codes that carry one in byte 1, the service action (a target may know one
// service action of an operation code and not another).
uint16_t operation_Of(const uint8_t* cdb, uint32_t cdbLength)
{
    constexpr uint16_t NO_SERVICE_ACTION = 0xFF;
    switch (cdb[0])
    {
    case SCSI_PERSISTENT_RESERVE_IN:
    case SCSI_PERSISTENT_RESERVE_OUT:
    case SCSI_READ_ATTRIBUTE:
    case SCSI_SERVICE_ACTION_IN_16:
    case SCSI_SERVICE_ACTION_OUT_16:
    case SCSI_MAINTENANCE_IN:
    case SCSI_MAINTENANCE_OUT:
    case SCSI_SERVICE_ACTION_IN_12:
        return static_cast<uint16_t>(cdb[0] << 8 | (cdbLength >= 2 ? cdb[1] & 0x1F : 0));
    default:
        return static_cast<uint16_t>(cdb[0] << 8 | NO_SERVICE_ACTION);
    }
}

bool is_Mode_Sense(uint8_t opcode)
{
    return opcode == SCSI_MODE_SENSE_6 || opcode == SCSI_MODE_SENSE_10;
}

// A MODE SENSE refusal that names the page's own code in the CDB (invalid
// field, C/D set, field pointer at the page code or the subpage code) refuses
// that page whatever the page control and whichever MODE SENSE asks. The
// field pointer of byte 2 covers the page control too: it names the page code
// when the bit pointer does, or when the current values were asked, which
// every page the target has answers.
bool refuses_Mode_Page(const tRememberedAnswer& answer, const uint8_t* cdb, uint32_t cdbLength)
{
    constexpr uint8_t PAGE_CODE_MASK = 0x3F;
    constexpr uint8_t HIGHEST_PAGE_CODE_BIT = 5;
    if (!answer.refused || !is_Mode_Sense(answer.cdb[0]) || !is_Mode_Sense(cdb[0]) || cdbLength < 4 ||
        (answer.cdb[2] & PAGE_CODE_MASK) != (cdb[2] & PAGE_CODE_MASK) || answer.cdb[3] != cdb[3])
    {
        return false;
    }
    const refusalSense refusal = refusal_Of(answer);
    if (refusal.senseKey != SENSE_KEY_ILLEGAL_REQUEST || refusal.asc != 0x24 || refusal.ascq != 0x00)
    {
        return false;
    }
    senseKeySpecific specific{};
    get_Sense_Key_Specific_Information(answer.sense, REMEMBERED_ANSWER_SENSE_BYTES, &specific);
    if (specific.senseKeySpecificValid == 0 || specific.type != SENSE_KEY_SPECIFIC_FIELD_POINTER ||
        specific.fieldPointer.cdbOrData == 0)
    {
        return false;
    }
    const senseKeySpecificFieldPointer& field = specific.fieldPointer;
    if (field.fieldPointer == 3)
    {
        return true;
    }
    const bool currentValuesAsked = (answer.cdb[2] >> 6) == 0;
    return field.fieldPointer == 2 &&
           (field.bitPointerValid != 0 ? field.bitPointer <= HIGHEST_PAGE_CODE_BIT : currentValuesAsked);
}

// An INQUIRY answer to a shorter question of the same page (or of the
// standard data) that came back whole, as its own length field states it.
bool holds_Whole_Inquiry(const tRememberedAnswer& answer, const ScsiIoCtx& ctx)
{
    constexpr uint8_t EVPD = 0x01;
    constexpr uint8_t CMDDT = 0x02;
    constexpr uint32_t INQUIRY_CDB_LENGTH = 6;
    if (answer.refused || answer.cdb[0] != SCSI_INQUIRY || ctx.cdb[0] != SCSI_INQUIRY ||
        answer.cdbLength != INQUIRY_CDB_LENGTH || ctx.cdbLength != INQUIRY_CDB_LENGTH ||
        (ctx.cdb[1] & CMDDT) != 0 || answer.cdb[1] != ctx.cdb[1] || answer.cdb[2] != ctx.cdb[2] ||
        answer.cdb[5] != ctx.cdb[5] || ctx.dataLength <= answer.dataLength || answer.residual > answer.dataLength)
    {
        return false;
    }
    const uint32_t came = answer.dataLength - answer.residual;
    const bool vpd = (ctx.cdb[1] & EVPD) != 0;
    const uint32_t headerBytes = vpd ? 4 : 5;
    if (came < headerBytes)
    {
        return false;
    }
    const uint32_t stated = vpd ? (static_cast<uint32_t>(answer.data[2]) << 8 | answer.data[3]) + 4
                                : static_cast<uint32_t>(answer.data[4]) + 5;
    return stated <= came;
}

// Only where the opener asked for it, and only on a plain SCSI device or the
// SAT path: the USB-to-NVMe bridges reuse SAT operation codes for packets of
// their own.
bool memo_Applies(const tDevice* device)
{
    const uint32_t type = device->drive_info.passThroughHackSet.passthroughType;
    return (device->deviceFlags & REMEMBER_ANSWERS) != 0 && (type == ATA_PASSTHROUGH_SAT || type == PASSTHROUGH_NONE);
}
} // namespace

bool is_Remembered_Question(const uint8_t* cdb, uint32_t cdbLength)
{
    if (cdb == nullptr || cdbLength == 0 || cdbLength > REMEMBERED_ANSWER_CDB_BYTES)
    {
        return false;
    }
    switch (cdb[0])
    {
    case SCSI_INQUIRY:
    case SCSI_READ_CAPACITY_10:
    case SCSI_MODE_SENSE_6:
    case SCSI_MODE_SENSE_10:
    case SCSI_REPORT_LUNS:
        return true;
    case SCSI_SERVICE_ACTION_IN_16:
        return cdbLength >= 2 && (cdb[1] & 0x1F) == SCSI_SA_READ_CAPACITY_16;
    case SCSI_MAINTENANCE_IN:
        return cdbLength >= 2 && (cdb[1] & 0x1F) == SCSI_SA_REPORT_SUPPORTED_OPERATION_CODES;
    default:
        break;
    }
    const satCommand ata = sat_Command(cdb, cdbLength);
    if (!ata.isSat)
    {
        return false;
    }
    switch (ata.command)
    {
    case ATA_IDENTIFY:
    case ATA_IDENTIFY_PACKET_DEVICE:
        return true;
    case ATA_READ_LOG_EXT:
    case ATA_READ_LOG_EXT_DMA:
        return ata.lbaLow == ATA_LOG_DIRECTORY || ata.lbaLow == ATA_LOG_IDENTIFY_DEVICE_DATA;
    case ATA_SMART_CMD:
        return ata.feature == ATA_SMART_READ_DATA;
    default:
        return false;
    }
}

bool is_Read_Only_Command(const ScsiIoCtx& ctx)
{
    const uint8_t* cdb = ctx.cdb;
    const uint32_t cdbLength = ctx.cdbLength;
    if (cdbLength == 0)
    {
        return false;
    }
    // SEND DIAGNOSTIC asking only for the list of supported diagnostic pages
    // (no self-test, page 00h) changes nothing.
    if (cdb[0] == SCSI_SEND_DIAGNOSTIC)
    {
        constexpr uint8_t SELF_TEST_BITS = 0xE4;   // self-test code and SELFTEST
        return cdbLength >= 6 && (cdb[1] & SELF_TEST_BITS) == 0 && ctx.direction == XFER_DATA_OUT &&
               ctx.pdata != nullptr && ctx.dataLength >= 4 && ctx.pdata[0] == 0x00;
    }
    if (is_Remembered_Question(cdb, cdbLength))
    {
        return true;
    }
    switch (cdb[0])
    {
    case SCSI_TEST_UNIT_READY:
    case SCSI_REQUEST_SENSE:
    case SCSI_RECEIVE_DIAGNOSTIC_RESULTS:
    case SCSI_LOG_SENSE:
    case SCSI_READ_BUFFER:
    case SCSI_READ_BUFFER_16:
    case SCSI_READ_6:
    case SCSI_READ_10:
    case SCSI_READ_12:
    case SCSI_READ_16:
    case SCSI_READ_DEFECT_DATA_10:
    case SCSI_READ_DEFECT_DATA_12:
    case SCSI_READ_ATTRIBUTE:
    case SCSI_PERSISTENT_RESERVE_IN:
    case SCSI_SECURITY_PROTOCOL_IN:
    case SCSI_SERVICE_ACTION_IN_16:
    case SCSI_MAINTENANCE_IN:
        return true;
    default:
        break;
    }
    const satCommand ata = sat_Command(cdb, cdbLength);
    return ata.isSat && is_Read_Only_Ata(ata);
}

namespace
{
// Hands the command a remembered answer: the refusal's sense, or the data
// (a longer question gets the same bytes, the rest of its buffer zero, and
// as many more bytes left over).
void replay(ScsiIoCtx& ctx, const tRememberedAnswer& answer)
{
    tDevice* device = ctx.device;
    if (ctx.psense != nullptr)
    {
        std::memset(ctx.psense, 0, ctx.senseDataSize);
        std::memcpy(ctx.psense, answer.sense, std::min<size_t>(ctx.senseDataSize, REMEMBERED_ANSWER_SENSE_BYTES));
    }
    ctx.returnStatus = scsiStatus{0xFF, 0, 0, 0, 0};  // no sense came back
    uint32_t residual = answer.residual;
    if (answer.refused)
    {
        ctx.returnStatus.format = answer.sense[0];
        get_Sense_Key_ASC_ASCQ_FRU(answer.sense, REMEMBERED_ANSWER_SENSE_BYTES, &ctx.returnStatus.senseKey,
                                   &ctx.returnStatus.asc, &ctx.returnStatus.ascq, &ctx.returnStatus.fru);
    }
    else
    {
        const uint32_t copied = std::min(ctx.dataLength, answer.dataLength);
        std::memcpy(ctx.pdata, answer.data, copied);
        std::memset(ctx.pdata + copied, 0, ctx.dataLength - copied);
        residual += ctx.dataLength - copied;
    }
    ctx.residual = residual;
    device->drive_info.lastCommandResidual = residual;
    device->drive_info.lastCommandDataLength = ctx.dataLength;
    device->drive_info.lastCommandTimeNanoSeconds = 0;
}
} // namespace

bool replay_Remembered_Answer(ScsiIoCtx& ctx)
{
    tDevice* device = ctx.device;
    if (!memo_Applies(device) || ctx.direction != XFER_DATA_IN || ctx.pdata == nullptr || ctx.cdbLength == 0 ||
        ctx.cdbLength > REMEMBERED_ANSWER_CDB_BYTES)
    {
        return false;
    }
    const tAnswerMemo& memo = device->answerMemo;
    // The same question, answered before.
    if (is_Remembered_Question(ctx.cdb, ctx.cdbLength))
    {
        for (const tRememberedAnswer& answer : memo.answers)
        {
            if (answer.cdbLength == 0 || !same_Question(answer, ctx))
            {
                continue;
            }
            if (is_Volatile_Question(ctx.cdb, ctx.cdbLength) &&
                now_Ns() - answer.answeredAtNs > VOLATILE_ANSWER_LIFETIME_NS)
            {
                return false;
            }
            replay(ctx, answer);
            return true;
        }
    }
    // A question whose answer the target already gave to another: an
    // operation it does not know, a mode page it refused by its code, or
    // INQUIRY data it gave whole to a shorter question.
    const uint16_t operation = operation_Of(ctx.cdb, ctx.cdbLength);
    for (const tRememberedAnswer& answer : memo.answers)
    {
        if (answer.cdbLength == 0)
        {
            continue;
        }
        if ((answer.refused && operation_Of(answer.cdb, answer.cdbLength) == operation &&
             is_Unknown_Operation(refusal_Of(answer))) ||
            refuses_Mode_Page(answer, ctx.cdb, ctx.cdbLength))
        {
            replay(ctx, answer);
            return true;
        }
        if (holds_Whole_Inquiry(answer, ctx))
        {
            replay(ctx, answer);
            return true;
        }
    }
    return false;
}

void note_Answer(const ScsiIoCtx& ctx, opStatus sendStatus)
{
    tDevice* device = ctx.device;
    tAnswerMemo& memo = device->answerMemo;
    if (!memo_Applies(device))
    {
        return;
    }
    if (!is_Read_Only_Command(ctx))
    {
        memo = tAnswerMemo{};
        return;
    }
    if (sendStatus != STATUS_SUCCESS || ctx.direction != XFER_DATA_IN || ctx.pdata == nullptr ||
        ctx.dataLength == 0 || ctx.cdbLength > REMEMBERED_ANSWER_CDB_BYTES)
    {
        return;
    }
    const bool rememberedQuestion = is_Remembered_Question(ctx.cdb, ctx.cdbLength);
    // An ATA command moves exactly the sectors it names: one that came back
    // short did not deliver its data, and asking again must reach the drive.
    if (sat_Command(ctx.cdb, ctx.cdbLength).isSat && ctx.residual != 0)
    {
        return;
    }
    // A whole clean answer (no sense at all), or the drive's plain refusal.
    const size_t senseBytes = ctx.psense != nullptr ? std::min<size_t>(ctx.senseDataSize, SPC3_SENSE_LEN) : 0;
    const bool clean = std::all_of(ctx.psense, ctx.psense + senseBytes, [](uint8_t byte) { return byte == 0; });
    refusalSense refusal;
    if (!clean)
    {
        uint8_t fru = 0;
        get_Sense_Key_ASC_ASCQ_FRU(ctx.psense, static_cast<uint32_t>(senseBytes), &refusal.senseKey, &refusal.asc,
                                   &refusal.ascq, &fru);
        if (refusal.senseKey != SENSE_KEY_ILLEGAL_REQUEST ||
            get_Returned_Sense_Data_Length(ctx.psense) > REMEMBERED_ANSWER_SENSE_BYTES)
        {
            return;
        }
    }
    const bool refused = !clean;
    // Besides the answers to remembered questions, the refusal of an
    // operation the target does not know is kept, whatever the question.
    const bool kept = refused ? rememberedQuestion || is_Unknown_Operation(refusal)
                              : rememberedQuestion && ctx.dataLength <= REMEMBERED_ANSWER_DATA_BYTES;
    if (!kept)
    {
        return;
    }
    tRememberedAnswer& place = memo.answers[memo.nextPlace % REMEMBERED_ANSWER_COUNT];
    memo.nextPlace = (memo.nextPlace + 1) % REMEMBERED_ANSWER_COUNT;
    place = tRememberedAnswer{};
    std::memcpy(place.cdb, ctx.cdb, ctx.cdbLength);
    place.cdbLength = ctx.cdbLength;
    place.refused = refused;
    place.dataLength = ctx.dataLength;
    place.residual = ctx.residual;
    place.answeredAtNs = now_Ns();
    if (refused)
    {
        std::memcpy(place.sense, ctx.psense, std::min(senseBytes, REMEMBERED_ANSWER_SENSE_BYTES));
    }
    else
    {
        std::memcpy(place.data, ctx.pdata, ctx.dataLength);
    }
}

// The commands that ask a target what it supports (INQUIRY, MODE SENSE,
// LOG SENSE, REPORT SUPPORTED OPERATION CODES), with what each learns from
// its own failures, and the operation-code support question.
//
// Many targets are USB or RAID bridges that implement part of SPC only. Each
// builder counts successes and ILLEGAL REQUEST answers in the device record
// and, past fixed thresholds, sets the quirk flags that later callers read
// before asking again. Learning never changes the status a builder returns.
#include "scsi_cmds.h"

#include "byte_order.h"
#include "checked_allocation.h"
#include "memory_safety.h"
#include "scsi_cmd_builder.h"
#include "scsi_opcodes.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"

#include <algorithm>
#include <cstdio>

using namespace scsi_builder;

namespace
{

// Saturates at 255 instead of wrapping. A wrap to 0 would make a target with 256 successes look as
// if it had none, and the learners could then set a quirk flag on it.
void count_Up(uint8_t& counter)
{
    if (counter < UINT8_MAX)
    {
        ++counter;
    }
}

// What an ILLEGAL REQUEST answer says, read from the device's sense data.
struct tRejection
{
    bool valid = false;          // the sense data decoded
    bool illegalRequest = false; // sense key 5
    bool invalidOpcode = false;  // 5/20h/00h
    bool invalidField = false;   // 5/24h/00h
    bool fieldPointer = false;   // a valid sense-key-specific field pointer
    bool inCdb = false;          // its C/D bit
    // Byte index of the rejected field, counted in the CDB when inCdb is set and in the parameter
    // data otherwise.
    uint16_t pointer = 0;
    bool bitPointerValid = false;
    // Bit number within that byte, meaningful only when bitPointerValid is set.
    uint8_t bitPointer = 0;
};

// Decodes the sense data stored in the device record by the last command, so it must run before
// another command is sent to the device.
tRejection read_Rejection(const tDevice* device)
{
    senseDataFields fields{};
    get_Sense_Data_Fields(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &fields);
    tRejection rejection;
    if (fields.validStructure == 0)
    {
        // Undecodable sense returns the defaults, all false. The learners then match none of their
        // cases and change no flag.
        return rejection;
    }
    rejection.valid = true;
    rejection.illegalRequest = fields.senseKey == SENSE_KEY_ILLEGAL_REQUEST;
    rejection.invalidOpcode = rejection.illegalRequest && fields.asc == 0x20 && fields.ascq == 0x00;
    rejection.invalidField = rejection.illegalRequest && fields.asc == 0x24 && fields.ascq == 0x00;
    const senseKeySpecific& specific = fields.senseKeySpecificInformation;
    // The sense-key-specific bytes have other layouts for other sense keys, so the pointer is read
    // only when they are marked valid and typed as a field pointer.
    if (specific.senseKeySpecificValid != 0 && specific.type == SENSE_KEY_SPECIFIC_FIELD_POINTER)
    {
        rejection.fieldPointer = true;
        rejection.inCdb = specific.fieldPointer.cdbOrData != 0;
        rejection.pointer = specific.fieldPointer.fieldPointer;
        rejection.bitPointerValid = specific.fieldPointer.bitPointerValid != 0;
        rejection.bitPointer = specific.fieldPointer.bitPointer;
    }
    return rejection;
}

// The C/D bit has to be checked as well: a pointer of 3 into the parameter data says nothing about
// CDB byte 3.
bool points_At_Cdb_Byte(const tRejection& rejection, uint16_t cdbByte)
{
    return rejection.fieldPointer && rejection.inCdb && rejection.pointer == cdbByte;
}

// Decides whether the target lacks VPD pages altogether (NVPD), as opposed to lacking the one page
// asked for. A success never clears the flag; it only stops the counting rule below from setting
// it.
void learn_From_Vpd_Inquiry(tDevice* device, opStatus status, uint8_t pageCode, bool cmdDt)
{
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    if (status == STATUS_SUCCESS)
    {
        count_Up(hacks.vpdInquirySuccesses);
        return;
    }
    const tRejection rejection = read_Rejection(device);
    // Any other failure, such as a target that is not ready, tells nothing about VPD support.
    if (!rejection.valid || !rejection.illegalRequest)
    {
        return;
    }
    if (rejection.invalidField && rejection.fieldPointer)
    {
        // Byte 1 holds the EVPD and CmdDt bits. With cmdDt clear, EVPD is the bit requested there,
        // so the target has refused VPD as such. A pointer elsewhere, for example at the page code
        // in byte 2, concerns this request only and is not even counted.
        if (points_At_Cdb_Byte(rejection, 1) && !cmdDt)
        {
            hacks.NVPD = true;
        }
        return;
    }
    count_Up(hacks.vpdInquiryFailures);
    // One VPD page ever returned proves the feature exists, so later refusals are put down to the
    // individual pages.
    if (hacks.vpdInquirySuccesses != 0)
    {
        return;
    }
    // Page 0x00 lists the supported pages, so its refusal settles the matter at once unless UNA is
    // set. Otherwise it takes the fifth counted refusal: the counter was raised just above, so it
    // reads 5 there and passes the > 4 test.
    if ((pageCode == 0x00 && !hacks.UNA) || hacks.vpdInquiryFailures > 4)
    {
        hacks.NVPD = true;
    }
}

// The record keeps the bytes the drive returned; the rest of its copy is cleared.
void keep_Standard_Inquiry(tDevice* device, const uint8_t* buffer, uint32_t dataLength)
{
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, buffer, dataLength);
    // An answer too short to hold byte 2 leaves scsiVersion as it was, instead of setting it to 0.
    const bool versionReturned = scsi_Field_Returned(returned, 2, 1);
    const uint8_t version = versionReturned ? returned[2] : 0;
    uint8_t* kept = device->drive_info.scsiVpdData.inquiryData;
    // With dataLength 36, 20 bytes returned and a record of at least 36 bytes, asked is 36 and
    // moved is 20: bytes 0-19 are copied and 20-35 cleared. Bytes past the length asked for keep
    // their earlier content.
    const size_t asked = std::min<size_t>(dataLength, INQ_RETURN_DATA_LENGTH);
    const size_t moved = std::min(returned.size(), asked);
    // A caller may pass the record itself as its buffer. The data is then already in place, and
    // copying it would overlap source and destination.
    if (buffer != kept)
    {
        safe_memcpy(kept, INQ_RETURN_DATA_LENGTH, buffer, moved);
    }
    safe_memset(kept + moved, INQ_RETURN_DATA_LENGTH - moved, 0, asked - moved);
    if (versionReturned)
    {
        device->drive_info.scsiVersion = scsi_Version_From_Inquiry_Version(version);
    }
}

void learn_From_Mode_Sense_6(tDevice* device, opStatus status, uint8_t subpageCode)
{
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    if (status == STATUS_SUCCESS)
    {
        count_Up(hacks.modeSense6Successes);
        // Counted apart because learn_From_Mode_Sense_10 reads it: it shows that the 6-byte
        // command can fetch plain pages when the 10-byte one is refused.
        if (subpageCode == 0)
        {
            count_Up(hacks.modeSense6NoSubpageSuccesses);
        }
        return;
    }
    const tRejection rejection = read_Rejection(device);
    if (rejection.invalidOpcode)
    {
        if (hacks.modeSense6Successes == 0 && hacks.modeSense6InvalidFieldCount > 7)
        {
            hacks.NMP = true;
        }
    }
    else if (rejection.invalidField && rejection.fieldPointer)
    {
        // Byte 3 is the subpage code, so a pointer there means that subpages are refused (NMSP). A
        // pointer at another byte is not counted, since it blames one argument and not the
        // command.
        if (points_At_Cdb_Byte(rejection, 3))
        {
            hacks.NMSP = true;
        }
    }
    else if (rejection.invalidField)
    {
        // Without a pointer the refusal could be about the page or the whole command, so it takes
        // repetition: the eighth refusal with no success so far sets NMP.
        count_Up(hacks.modeSense6InvalidFieldCount);
        if (hacks.modeSense6Successes == 0 && hacks.modeSense6InvalidFieldCount > 7)
        {
            hacks.NMP = true;
        }
    }
}

// Weighs the 10-byte form against what learn_From_Mode_Sense_6 has recorded. The tests run from
// the strongest conclusion to the weakest, and each returns once it applies, so their order
// matters.
void learn_From_Mode_Sense_10(tDevice* device, opStatus status, uint8_t subpageCode)
{
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    if (status == STATUS_SUCCESS)
    {
        count_Up(hacks.modeSense10Successes);
        return;
    }
    const tRejection rejection = read_Rejection(device);
    if (rejection.invalidOpcode)
    {
        // An unknown operation code is a clear answer, so the first one sets MP6, unless the
        // command has worked before.
        if (hacks.modeSense10Successes == 0)
        {
            hacks.MP6 = true;
        }
        return;
    }
    // A refusal with a field pointer blames a single field and is left out of the count, as are
    // failures of any other kind.
    if (!rejection.invalidField || rejection.fieldPointer)
    {
        return;
    }
    count_Up(hacks.modeSense10InvalidFieldCount);
    if (hacks.modeSense10Successes != 0)
    {
        return;
    }
    const bool manyRejections = hacks.modeSense10InvalidFieldCount > 7;
    // Both forms refused at least eight times and neither ever succeeded: mode pages as such are
    // taken to be absent.
    if (manyRejections && hacks.modeSense6Successes == 0 && hacks.modeSense6InvalidFieldCount > 7)
    {
        hacks.NMP = true;
        return;
    }
    // No threshold applies here. If the 6-byte form has returned one page without a subpage, the
    // first bare refusal of such a page by the 10-byte form is enough to switch plain pages over.
    if (hacks.modeSense6NoSubpageSuccesses != 0 && subpageCode == 0)
    {
        hacks.useModeSense6ForPages = true;
        return;
    }
    // From the eighth refusal on, with the 6-byte form known to work, MP6 is set, unless the
    // narrower useModeSense6ForPages already covers the case.
    if (manyRejections && hacks.modeSense6Successes != 0 && !hacks.useModeSense6ForPages)
    {
        hacks.MP6 = true;
    }
}

void learn_From_Log_Sense(tDevice* device, opStatus status, uint8_t pageCode, uint8_t subpageCode)
{
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    if (status == STATUS_SUCCESS)
    {
        count_Up(hacks.logSenseSuccesses);
        return;
    }
    const tRejection rejection = read_Rejection(device);
    // Sets NLP even after earlier successes, unlike the counting rules below.
    if (rejection.invalidOpcode)
    {
        hacks.NLP = true;
    }
    else if (rejection.invalidField && rejection.fieldPointer)
    {
        // A pointer at the subpage code, byte 3, rules out subpages only; plain log pages remain
        // usable.
        if (points_At_Cdb_Byte(rejection, 3))
        {
            hacks.NLPS = true;
        }
    }
    else if (rejection.invalidField)
    {
        count_Up(hacks.logSenseInvalidFieldCount);
        if (hacks.logSenseSuccesses != 0)
        {
            return;
        }
        // Page 0x00 with subpage 0xFF lists pages and subpages, so refusing it counts against
        // subpages alone. Page 0x00 with subpage 0x00 lists the pages, and a target refusing that
        // is taken to have no log pages. For any other page the fifth bare refusal decides, and
        // refused list requests count toward it.
        if (pageCode == 0x00 && subpageCode == 0xFF)
        {
            hacks.NLPS = true;
        }
        else if (pageCode == 0x00 && subpageCode == 0x00)
        {
            hacks.NLP = true;
        }
        else if (hacks.logSenseInvalidFieldCount > 4)
        {
            hacks.NLP = true;
        }
    }
}

// Uses no counters: a single rejection decides, because the command either exists or not, and the
// reporting options are the one argument judged here.
void learn_From_Supported_Op_Codes(tDevice* device, opStatus status, bool returnCommandTimeouts,
                                   uint8_t reportingOptions)
{
    if (status == STATUS_SUCCESS)
    {
        return;
    }
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    const tRejection rejection = read_Rejection(device);
    if (rejection.invalidOpcode)
    {
        hacks.NRSUPOP = true;
        return;
    }
    if (!rejection.invalidField)
    {
        return;
    }
    if (rejection.fieldPointer)
    {
        if (!points_At_Cdb_Byte(rejection, 2))
        {
            return;
        }
        // A field pointer names the leftmost bit of the field, and the reporting options occupy
        // bits 0-2 of byte 2, hence bit 2.
        const bool pointsAtOptions = rejection.bitPointerValid && rejection.bitPointer == 2;
        // Byte 2 also holds the timeouts bit. If that was set and the pointer does not single out
        // the options, the timeouts bit may be what the target refused, so nothing is learned.
        // Without it, the options are the only thing in the byte to blame.
        if (!pointsAtOptions && returnCommandTimeouts)
        {
            return;
        }
    }
    // Nonzero options ask about one command and 0 asks for the whole list. Only the form that was
    // refused is marked as unusable.
    if (reportingOptions != 0)
    {
        hacks.SUPSOP = false;
    }
    else
    {
        hacks.REPALLOP = false;
    }
}

// The CDB usage data of a one-command answer from offset: usageLength bytes
// as the answer states them, of which the record keeps the first CDB_LEN_MAX.
// False when the drive did not return the bytes kept (the question then has
// no answer).
bool keep_Cdb_Usage(std::span<const uint8_t> returned, size_t offset, size_t usageLength,
                    scsiOperationCodeInfoRequest* request)
{
    const size_t kept = std::min<size_t>(usageLength, CDB_LEN_MAX);
    if (!scsi_Field_Returned(returned, offset, kept))
    {
        return false;
    }
    // Stores the length as stated, which can exceed CDB_LEN_MAX, so code that walks cdbUsageData
    // has to cap it. On the failure path above, the request is left untouched.
    request->cdbUsageDataLength = static_cast<uint16_t>(usageLength);
    safe_memcpy(request->cdbUsageData, CDB_LEN_MAX, returned.data() + offset, kept);
    return true;
}

// Returns the target's three-bit support value, or -1 when the question has no answer this way. A
// buffer that cannot be allocated gives 0, which in the target's own coding means that no data is
// available.
int operation_Code_Support_By_CmdDt(tDevice* device, scsiOperationCodeInfoRequest* request)
{
    // INQUIRY CmdDt has room for an operation code but not for a service action, so such a
    // question cannot be put. WRITE BUFFER is let through and answered for the operation code
    // alone.
    if (request->serviceActionValid != 0 && request->operationCode != SCSI_WRITE_BUFFER)
    {
        return -1;
    }
    constexpr uint32_t REPLY_LENGTH = 255;
    tAlignedBuffer reply = make_Zeroed_Aligned_Buffer(REPLY_LENGTH, device->os_info.minimumAlignment);
    if (!reply)
    {
        return 0;
    }
    if (device->verbosityLevel >= 2)
    {
        printf("Sending SCSI Inquiry, CmdDt = %02Xh\n", request->operationCode);
    }
    tCdb cdb(6, SCSI_INQUIRY);
    // 0x02 is CmdDt without EVPD, and 0xFF is the one-byte allocation length that matches
    // REPLY_LENGTH.
    cdb.set(1, 0x02).set(2, request->operationCode).set(4, 0xFF);
    const opStatus status =
        send_Announced(device, {nullptr, "Inquiry"}, cdb, {XFER_DATA_IN, reply.get(), REPLY_LENGTH}, TIMEOUT_DEFAULT);
    if (status != STATUS_SUCCESS)
    {
        // Gives the value a target uses for "not supported". is_SCSI_Operation_Code_Supported
        // comes here only after its probe has shown that CmdDt works, so a failure is attributed
        // to the operation code.
        return 1;
    }
    constexpr size_t CMDDT_HEADER_LENGTH = 6;
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, reply.get(), REPLY_LENGTH);
    if (!scsi_Field_Returned(returned, 0, CMDDT_HEADER_LENGTH))
    {
        return -1;
    }
    // Byte 1 holds the support value in its low three bits, byte 5 the length of the usage data,
    // and the usage data starts at byte 6. A stated length of 255 is cut to 255 - 6 = 249.
    const int support = returned[1] & 0x07;
    // The stated usage length never reaches past the reply buffer.
    const size_t usageLength = std::min<size_t>(returned[5], REPLY_LENGTH - CMDDT_HEADER_LENGTH);
    if (!keep_Cdb_Usage(returned, CMDDT_HEADER_LENGTH, usageLength, request))
    {
        return -1;
    }
    if (request->serviceAction != 0)
    {
        // Tells the caller that the answer covers the operation code and does not take its service
        // action into account.
        request->opCodeOnly = 1;
    }
    return support;
}

// REPORT SUPPORTED OPERATION CODES form, with the one retry in the other form.
int operation_Code_Support_By_Report(tDevice* device, scsiOperationCodeInfoRequest* request)
{
    constexpr uint32_t REPLY_LENGTH = 264;
    tAlignedBuffer reply = make_Zeroed_Aligned_Buffer(REPLY_LENGTH, device->os_info.minimumAlignment);
    if (!reply)
    {
        return 0;
    }
    bool answered = false;
    // Targets refuse the form without a service action for commands that have one, and the other
    // way round, so a refusal in one form is followed by one try in the other. The switch is made
    // in the caller's request: serviceActionValid may have changed on return and must be set again
    // before the request is reused.
    for (int attempt = 0; attempt < 2 && !answered; ++attempt)
    {
        if (request->serviceActionValid != 0)
        {
            // Option 2 asks about an operation code with a service action, and option 1 in the
            // other branch about an operation code alone. Timeouts are not requested, so they
            // cannot be the cause of a rejection.
            answered = scsi_Report_Supported_Operation_Codes(device, false, 2, request->operationCode,
                                                             request->serviceAction, REPLY_LENGTH,
                                                             reply.get()) == STATUS_SUCCESS;
            if (!answered)
            {
                // Dropping a nonzero service action would answer for a different command, so the
                // search ends here. With service action 0, or for WRITE BUFFER, the next attempt
                // asks by operation code alone, and opCodeOnly records that.
                if (request->serviceAction != 0 && request->operationCode != SCSI_WRITE_BUFFER)
                {
                    return -1;
                }
                request->serviceActionValid = 0;
                request->opCodeOnly = 1;
            }
        }
        else
        {
            answered = scsi_Report_Supported_Operation_Codes(device, false, 1, request->operationCode, 0,
                                                             REPLY_LENGTH, reply.get()) == STATUS_SUCCESS;
            if (!answered)
            {
                // The next attempt sends whatever request->serviceAction holds, so callers should
                // leave it at 0 when they have no service action in mind.
                request->serviceActionValid = 1;
            }
        }
    }
    if (!answered)
    {
        return -1;
    }
    constexpr size_t ONE_COMMAND_HEADER_LENGTH = 4;
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, reply.get(), REPLY_LENGTH);
    // The usage length is a big-endian 16-bit value in bytes 2-3 and the data follows at byte 4.
    // keep_Cdb_Usage checks it against what was really returned, so a large stated length cannot
    // cause a read past the reply.
    if (!scsi_Field_Returned(returned, 0, ONE_COMMAND_HEADER_LENGTH) ||
        !keep_Cdb_Usage(returned, ONE_COMMAND_HEADER_LENGTH, be16_At(returned, 2), request))
    {
        return -1;
    }
    // For a byte 1 of 0x23, bits 5-6 give 1 here and the low three bits give a support value of 3.
    request->replyBits6To5 = static_cast<uint8_t>((returned[1] >> 5) & 0x03);
    return returned[1] & 0x07;
}
} // namespace

// Reduces the version byte of standard INQUIRY data to a plain level that can be compared by size,
// as is_SCSI_Operation_Code_Supported does with its > 4 test.
uint8_t scsi_Version_From_Inquiry_Version(uint8_t versionByte)
{
    switch (versionByte)
    {
    // These values are handled first because 0x80 breaks the low digit rule used below: its low
    // digit is 0, but it maps to 2.
    case 0x80:
    case 0x82:
        return 2;
    case 0x81:
        return 1;
    case 0x83:
        return 3;
    case 0x84:
        return 4;
    default:
        break;
    }
    // Versions that also claim an older ISO/ECMA standard: the low digit is the SPC level.
    struct tRange
    {
        uint8_t first;
        uint8_t last;
    };
    constexpr tRange combinedClaims[] = {{0x08, 0x0C}, {0x40, 0x44}, {0x48, 0x4C}, {0x88, 0x8C}};
    // 0x44 falls in the second range and gives 0x44 & 0x0F = 4. A value outside the ranges, such
    // as 0x06, is returned unchanged.
    for (const tRange& range : combinedClaims)
    {
        if (versionByte >= range.first && versionByte <= range.last)
        {
            return versionByte & 0x0F;
        }
    }
    return versionByte;
}

// Serves three kinds of request. Standard data is stored in the device record, a VPD request feeds
// learn_From_Vpd_Inquiry, and a CmdDt request alone does neither.
[[nodiscard]]
opStatus scsi_Inquiry(tDevice* device, uint8_t* buffer, uint32_t dataLength, uint8_t pageCode, bool evpd,
                      bool cmdDt)
{
    if (device != nullptr && device->verbosityLevel >= 2)
    {
        if (evpd)
        {
            printf("Sending SCSI Inquiry, VPD = %02Xh\n", pageCode);
        }
        else if (cmdDt)
        {
            printf("Sending SCSI Inquiry, CmdDt = %02Xh\n", pageCode);
        }
        else
        {
            printf("Sending SCSI Inquiry\n");
        }
    }
    tCdb cdb(6, SCSI_INQUIRY);
    // The allocation length field is two bytes wide (3-4), while the transfer is set up from the
    // full dataLength, so pass no more than 65535.
    cdb.set(1, static_cast<uint8_t>(bit(cmdDt, 1) | bit(evpd, 0))).set(2, pageCode).put(3, dataLength, 2);
    const opStatus status =
        send_Announced(device, {nullptr, "Inquiry"}, cdb, data_In_When(dataLength, buffer), TIMEOUT_DEFAULT);
    if (device == nullptr)
    {
        return status;
    }
    // Only a successful plain request that carried data may update the record. VPD or CmdDt data
    // has another layout and would overwrite the identity and version stored there.
    if (!evpd && !cmdDt && pageCode == 0 && dataLength != 0 && buffer != nullptr && status == STATUS_SUCCESS)
    {
        keep_Standard_Inquiry(device, buffer, dataLength);
    }
    else if (evpd)
    {
        learn_From_Vpd_Inquiry(device, status, pageCode, cmdDt);
    }
    return status;
}

[[nodiscard]]
opStatus scsi_Mode_Sense_6(tDevice* device, uint8_t pageCode, uint8_t allocationLength, uint8_t subpageCode,
                           bool disableBlockDescriptors, uint8_t pageControl, uint8_t* buffer)
{
    if (device != nullptr && device->verbosityLevel >= 2)
    {
        printf("Sending SCSI Mode Sense 6, page 0x%02x\n", pageCode);
    }
    tCdb cdb(6, SCSI_MODE_SENSE_6);
    // The page control sits above the six-bit page code: page control 2 with page 0x08 gives 0x88.
    // The length has a single byte here, which limits an answer to 255 bytes.
    cdb.set(1, bit(disableBlockDescriptors, 3))
        .set(2, static_cast<uint8_t>((pageControl << 6) | (pageCode & 0x3F)))
        .set(3, subpageCode)
        .set(4, allocationLength);
    const opStatus status = send_Announced(device, {nullptr, "Mode Sense 6"}, cdb,
                                           data_In_When(allocationLength, buffer), TIMEOUT_DEFAULT);
    if (device != nullptr)
    {
        // Runs after failures as well, since refusals are what sets the flags, and leaves status
        // as it was.
        learn_From_Mode_Sense_6(device, status, subpageCode);
    }
    return status;
}

[[nodiscard]]
opStatus scsi_Mode_Sense_10(tDevice* device, uint8_t pageCode, uint16_t allocationLength, uint8_t subpageCode,
                            bool disableBlockDescriptors, bool longLBAAccepted, uint8_t pageControl,
                            uint8_t* buffer)
{
    if (device != nullptr && device->verbosityLevel >= 2)
    {
        printf("Sending SCSI Mode Sense 10, page 0x%02x\n", pageCode);
    }
    tCdb cdb(10, SCSI_MODE_SENSE_10);
    // Bit 4 tells the target that long LBA block descriptors are accepted and bit 3 asks for none
    // at all; both together give 0x18.
    cdb.set(1, static_cast<uint8_t>(bit(longLBAAccepted, 4) | bit(disableBlockDescriptors, 3)))
        .set(2, static_cast<uint8_t>((pageControl << 6) | (pageCode & 0x3F)))
        .set(3, subpageCode)
        .put(7, allocationLength, 2);
    const opStatus status = send_Announced(device, {nullptr, "Mode Sense 10"}, cdb,
                                           data_In_When(allocationLength, buffer), TIMEOUT_DEFAULT);
    if (device != nullptr)
    {
        learn_From_Mode_Sense_10(device, status, subpageCode);
    }
    return status;
}

[[nodiscard]]
opStatus scsi_Log_Sense_Cmd(tDevice* device, bool saveParameters, uint8_t pageControl, uint8_t pageCode,
                            uint8_t subpageCode, uint16_t parameterPointer, uint8_t* buffer,
                            uint16_t allocationLength)
{
    if (device != nullptr && device->verbosityLevel >= 2)
    {
        printf("Sending SCSI Log Sense Command, page code: 0x%02x\n", pageCode);
    }
    tCdb cdb(10, SCSI_LOG_SENSE);
    // Page control 1 with page 0x0D gives 0x4D in byte 2. The parameter pointer in bytes 5-6 tells
    // the target at which parameter code to start.
    cdb.set(1, bit(saveParameters, 0))
        .set(2, static_cast<uint8_t>((pageControl << 6) | (pageCode & 0x3F)))
        .set(3, subpageCode)
        .put(5, parameterPointer, 2)
        .put(7, allocationLength, 2);
    const opStatus status = send_Announced(device, {nullptr, "Log Sense"}, cdb,
                                           data_In_When(allocationLength, buffer), TIMEOUT_DEFAULT);
    if (device != nullptr)
    {
        learn_From_Log_Sense(device, status, pageCode, subpageCode);
    }
    return status;
}

[[nodiscard]]
opStatus scsi_Report_Supported_Operation_Codes(tDevice* device, bool returnCommandTimeouts,
                                               uint8_t reportingOptions, uint8_t requestedOperationCode,
                                               uint16_t requestedServiceAction, uint32_t allocationLength,
                                               uint8_t* buffer)
{
    tCdb cdb(12, SCSI_MAINTENANCE_IN);
    // Service action 0x0C goes in byte 1. In byte 2 the timeouts flag and option 2 together give
    // 0x82.
    cdb.set(1, 0x0C)
        .set(2, static_cast<uint8_t>(bit(returnCommandTimeouts, 7) | (reportingOptions & 0x07)))
        .set(3, requestedOperationCode)
        .put(4, requestedServiceAction, 2)
        .put(6, allocationLength, 4);
    const opStatus status = send_Command(device, {"Requesting SCSI Supported Op Codes", "Supported Op Codes"}, cdb,
                                         data_In_When(allocationLength, buffer));
    if (device != nullptr)
    {
        // May set NRSUPOP, which moves later support questions to INQUIRY CmdDt, so a direct call
        // to this builder also affects is_SCSI_Operation_Code_Supported.
        learn_From_Supported_Op_Codes(device, status, returnCommandTimeouts, reportingOptions);
    }
    return status;
}

// Returns the three-bit support value from the target, or -1 when no answer could be had. Only one
// of the two methods is used per call: if the report form fails here, CmdDt is not tried until a
// later call finds NRSUPOP set.
int is_SCSI_Operation_Code_Supported(tDevice* device, scsiOperationCodeInfoRequest* request)
{
    if (device == nullptr || request == nullptr)
    {
        return -1;
    }
    passthroughHacks& hacks = device->drive_info.passThroughHackSet;
    // Both output fields are cleared first, so a reused request does not carry over results from
    // an earlier question.
    request->replyBits6To5 = 0;
    request->opCodeOnly = 0;
    const bool useReport = device->drive_info.scsiVersion > 4 && !hacks.NRSUPOP;
    if (useReport)
    {
        return operation_Code_Support_By_Report(device, request);
    }
    // Whether the target answers INQUIRY CmdDt at all is asked once, the first
    // time a question is to be asked that way.
    if (!hacks.cmdDtChecked)
    {
        constexpr uint32_t PROBE_LENGTH = 18;
        tAlignedBuffer probe = make_Zeroed_Aligned_Buffer(PROBE_LENGTH, device->os_info.minimumAlignment);
        if (!probe)
        {
            // Leaves cmdDtChecked unset, so the probe is tried again at the next question.
            return 0;
        }
        // Asks about INQUIRY itself, a command that SCSI targets have to implement, so a failure
        // points to CmdDt and not to the operation code in question. With evpd false, scsi_Inquiry
        // neither stores the reply nor learns from it.
        const opStatus status = scsi_Inquiry(device, probe.get(), PROBE_LENGTH, SCSI_INQUIRY, false, true);
        // Set after a failed probe too, so a target without CmdDt is not asked again for each
        // question.
        hacks.cmdDtChecked = true;
        hacks.cmdDtWorks = status == STATUS_SUCCESS;
    }
    // The probe told whether this target answers INQUIRY CmdDt at all: a target
    // that does not cannot answer the question this way.
    if (!hacks.cmdDtWorks)
    {
        return -1;
    }
    return operation_Code_Support_By_CmdDt(device, request);
}

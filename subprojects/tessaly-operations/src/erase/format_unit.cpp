// FORMAT UNIT: support, the parameter list, the block descriptor change, the
// format and its progress, and the Format Status log page.
#include "format_unit.h"

#include "byte_order.h"
#include "checked_allocation.h"
#include "destructive_command_scope.h"
#include "scsi_returned_data.h"
#include "device_helpers.h"
#include "scsi_cmds.h"
#include "scsi_opcodes.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "time_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t REQUEST_SENSE_LENGTH = 252;
// Enough for a command that returns once the format has started. Without the immediate bit the
// longest timeout is used instead, as the command then lasts as long as the format.
constexpr uint32_t IMMEDIATE_TIMEOUT_SECONDS = 15;
constexpr uint32_t FAST_POLL_SECONDS = 5;
constexpr uint32_t SLOW_POLL_SECONDS = 300;
constexpr uint16_t FORMAT_STATUS_LENGTH = SCSI_WHOLE_LOG_PAGE_LENGTH;   // the page whole, from its first parameter
constexpr uint8_t ASC_NOT_READY = 0x04;
constexpr uint8_t ASCQ_FORMAT_IN_PROGRESS = 0x04;

// The defaults describe a failed request, so a reply that was not filled in does not read as a
// finished or running format. The sense fields mean something only when status is STATUS_SUCCESS.
struct senseReply
{
    opStatus status = STATUS_FAILURE;
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    std::optional<double> percent;   // absent when the progress bytes did not come back
};

// REQUEST SENSE in fixed format; the progress indication of bytes 16-17.
senseReply request_Sense(tDevice* device)
{
    senseReply reply;
    scsiReturnedSense answer;
    reply.status = scsi_Request_Returned_Sense(device, false, REQUEST_SENSE_LENGTH, &answer);
    if (reply.status == STATUS_SUCCESS)
    {
        reply.key = answer.fields.senseKey;
        reply.asc = answer.fields.asc;
        reply.ascq = answer.fields.ascq;
        if (answer.progress)
        {
            // The indication is a fraction of 65536: 32768 gives 50.0 and the largest value,
            // 65535, gives about 99.998. A running format therefore does not reach exactly 100.
            reply.percent = static_cast<double>(*answer.progress) * 100.0 / 65536.0;
        }
    }
    return reply;
}

// All four conditions are needed. A drive can be not ready for other reasons, and a failed request
// carries zeroed sense fields, so neither counts as a running format.
bool format_In_Progress(const senseReply& reply)
{
    return reply.status == STATUS_SUCCESS && reply.key == SENSE_KEY_NOT_READY && reply.asc == ASC_NOT_READY &&
           reply.ascq == ASCQ_FORMAT_IN_PROGRESS;
}

// The FORMAT UNIT parameter list: header, initialization pattern descriptor,
// defect list. Empty when a length does not fit its field.
std::vector<uint8_t> build_Parameter_List(const runFormatUnitParameters& p, bool longHeader, uint8_t protectionType,
                                          uint8_t exponent)
{
    // A default format carries no pattern descriptor, even if a pattern was passed in. Otherwise
    // either a pattern or a security initialize request is enough to need one.
    const bool patternDescriptor = !p.defaultFormat && (p.pattern != nullptr || p.securityInitialize);
    const uint32_t patternLength = p.pattern != nullptr ? p.patternLength : 0;
    // The descriptor holds the pattern length in two bytes, so 65536 would be stored as 0. The
    // empty result tells run_Format_Unit to refuse the request.
    if (patternLength > UINT16_MAX)
    {
        return {};
    }
    const size_t headerLength = longHeader ? 8 : 4;
    // Sized once, with absent parts counting zero. A short header, a 4-byte pattern and no defect
    // list make 4 + 4 + 4 = 12 bytes. The copies below rely on this sum matching their offsets.
    std::vector<uint8_t> list(headerLength + (patternDescriptor ? 4 + patternLength : 0) +
                                  (p.gList != nullptr ? p.glistSize : 0),
                              0);
    // Protection types 2 and 3 share one FMTPINFO value in the CDB; this protection field usage
    // bit is what tells type 3 from type 2.
    list[0] = protectionType == 3 ? 0x01 : 0x00;
    // The option bits count only together with FOV, so a default format leaves them all zero.
    // Disabling certification alone gives 0x80 | 0x20 = 0xA0.
    if (!p.defaultFormat)
    {
        list[1] |= 0x80;   // FOV
        list[1] |= p.disablePrimaryList ? 0x40 : 0;
        list[1] |= p.disableCertification ? 0x20 : 0;
        list[1] |= p.stopOnListError ? 0x10 : 0;
        list[1] |= patternDescriptor ? 0x08 : 0;
    }
    // Set outside the FOV block because the immediate bit applies to a default format too. That is
    // why a default format still needs a parameter list when it is to return at once.
    list[1] |= p.disableImmediate ? 0 : 0x02;
    const uint32_t defectLength = p.gList != nullptr ? p.glistSize : 0;
    if (longHeader)
    {
        // The interval exponent exists only in the long header and fits in four bits. For other
        // protection types, or an exponent of 0, the byte stays zero.
        if ((protectionType == 2 || protectionType == 3) && exponent != 0)
        {
            list[3] = exponent & 0x0F;
        }
        (void)put_Be(list, 4, defectLength, 4);
    }
    else
    {
        (void)put_Be(list, 2, defectLength, 2);
    }
    size_t at = headerLength;
    if (patternDescriptor)
    {
        // The first descriptor byte carries the security initialize bit. The second is the pattern
        // type: 1 when the caller supplies a pattern, 0 for the drive's default pattern.
        list[at] = p.securityInitialize ? 0x20 : 0;
        list[at + 1] = p.pattern != nullptr ? 0x01 : 0x00;
        (void)put_Be(list, at + 2, patternLength, 2);
        // Security initialize may come without a pattern, so p.pattern can be null here; the
        // length test keeps memcpy away from it.
        if (patternLength != 0)
        {
            std::memcpy(&list[at + 4], p.pattern, patternLength);
        }
        at += 4 + patternLength;
    }
    if (defectLength != 0)
    {
        std::memcpy(&list[at], p.gList, defectLength);
    }
    return list;
}

// The new block length and capacity through the mode parameter block
// descriptor, in whichever MODE SENSE form the drive answers.
opStatus change_Block_Descriptor(tDevice* device, const runFormatUnitParameters& p)
{
    struct senseForm
    {
        bool tenByte;
        uint16_t length;
        bool longLba;
    };
    // Tried in this order, and the first form that answers is used. Lengths are header plus one
    // descriptor: 8 + 16 = 24, 8 + 8 = 16 and 4 + 8 = 12. The shared buffer is sized for the
    // largest, so a longer form needs a bigger buffer.
    constexpr senseForm FORMS[] = {{true, 24, true}, {true, 16, false}, {false, 12, false}};
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(24, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const senseForm* used = nullptr;
    size_t returned = 0;
    for (const senseForm& form : FORMS)
    {
        // Cleared before each attempt so that bytes from a refused form cannot mix with the next
        // answer.
        std::memset(data.get(), 0, 24);
        const opStatus sense =
            form.tenByte ? scsi_Mode_Sense_10(device, 0, form.length, 0, false, form.longLba, MPC_CURRENT_VALUES,
                                              data.get())
                         : scsi_Mode_Sense_6(device, 0, static_cast<uint8_t>(form.length), 0, false,
                                             MPC_CURRENT_VALUES, data.get());
        if (sense == STATUS_SUCCESS)
        {
            used = &form;
            returned = scsi_Returned_Data(device, data.get(), form.length).size();
            break;
        }
    }
    if (used == nullptr)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Only a header and block descriptor that came back whole are edited
    // and sent back.
    const std::span<uint8_t> header(data.get(), returned);
    // Checked before the header is read: the descriptor length is in bytes 6-7 of the ten-byte
    // header and in byte 3 of the six-byte one.
    if (header.size() < (used->tenByte ? 8u : 4u))
    {
        return STATUS_NOT_SUPPORTED;
    }
    size_t headerLength = 4;
    size_t descriptorLength = header[3];
    // The mode data length is reserved in MODE SELECT, so it is zeroed before the header goes
    // back, and the device-specific byte is cleared with it. The long-LBA flag in byte 4 is kept,
    // as it must agree with the descriptor being returned.
    if (used->tenByte)
    {
        headerLength = 8;
        descriptorLength = be16_At(header, 6);
        header[0] = 0;
        header[1] = 0;
        header[3] = 0;
    }
    else
    {
        header[0] = 0;
        header[2] = 0;
    }
    // Just one descriptor is accepted, of 8 or 16 bytes, lying wholly within the returned data.
    // The length, not the form that was requested, decides which layout is edited below.
    if ((descriptorLength != 8 && descriptorLength != 16) || headerLength + descriptorLength > header.size())
    {
        return STATUS_NOT_SUPPORTED;
    }
    const std::span<uint8_t> descriptor = header.subspan(headerLength, descriptorLength);
    const bool longDescriptor = descriptorLength == 16;
    const size_t countWidth = longDescriptor ? 8 : 4;
    // A short descriptor counts blocks in 32 bits, FFFFFFFFh meaning all of
    // them: a count it cannot hold would set another capacity.
    constexpr uint64_t SHORT_ALL_BLOCKS = UINT32_MAX;
    // The field holds a count, which is maxLBA + 1. FFFFFFFDh is the largest accepted value and is
    // stored as FFFFFFFEh; FFFFFFFEh would be stored as FFFFFFFFh and mean all blocks.
    if (!longDescriptor && p.newMaxLBA != 0 && p.newMaxLBA >= SHORT_ALL_BLOCKS - 1)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // Zero means no capacity was requested. All ones then asks for the full capacity, which
    // matters when the block size changes and the old count no longer fits.
    if (p.newMaxLBA == 0)
    {
        std::fill_n(descriptor.begin(), countWidth, uint8_t {0xFF});
    }
    else
    {
        (void)put_Be(descriptor, 0, p.newMaxLBA + 1, countWidth);
    }
    // With currentBlockSize set, the length bytes go back as the drive reported them. Otherwise
    // the new length goes in bytes 12-15 of a long descriptor, or in the three bytes 5-7 of a
    // short one.
    if (!p.currentBlockSize)
    {
        if (longDescriptor)
        {
            (void)put_Be(descriptor, 12, p.newBlockSize, 4);
        }
        else
        {
            (void)put_Be(descriptor, 5, p.newBlockSize, 3);
        }
    }
    const size_t listLength = headerLength + descriptorLength;
    return used->tenByte ? scsi_Mode_Select_10(device, static_cast<uint16_t>(listLength), false, true, false,
                                               data.get(), static_cast<uint32_t>(listLength))
                         : scsi_Mode_Select_6(device, static_cast<uint8_t>(listLength), false, true, false,
                                              data.get(), static_cast<uint32_t>(listLength));
}

// Polls REQUEST SENSE while the drive reports the format in progress; the
// result is the drive's state afterwards.
opStatus poll_Format(tDevice* device, uint32_t interval)
{
    // The first wait comes before the first query, giving the drive time to start reporting the
    // format in its sense data.
    const bool verbose = device->verbosityLevel != 0;
    (void)sleep_Seconds(2);
    if (verbose)
    {
        print_Progress_Interval(interval);
    }
    // Ends on the first reply that is not a running format, including a failed request. A reply
    // without progress bytes keeps the loop going but prints nothing. There is no time limit here.
    for (senseReply reply = request_Sense(device); format_In_Progress(reply); reply = request_Sense(device))
    {
        if (verbose && reply.percent)
        {
            printf("\r\tPercent Complete: %0.02f%%", *reply.percent);
            fflush(stdout);
        }
        (void)sleep_Seconds(interval);
    }
    double percent = 0.0;
    // Asks once more rather than judging by the reply that ended the loop, so success means the
    // drive now reports no sense key.
    const opStatus final = get_Format_Unit_Progress(device, &percent);
    if (verbose)
    {
        // The last figure printed in the loop is usually below 100, so a successful end writes the
        // full figure over it. Any other end just finishes the line.
        if (final == STATUS_SUCCESS && percent < 100.0)
        {
            printf("\r\tPercent Complete: 100.00%%\n");
            fflush(stdout);
        }
        else
        {
            printf("\n");
        }
    }
    return final;
}
} // namespace

// Asks the drive about the operation code and, for an answer of 3, also reads the usage map of the
// command. fastFormatSupported may be null, and is cleared first so that every early return leaves
// it false.
bool is_Format_Unit_Supported(tDevice* device, bool* fastFormatSupported)
{
    if (fastFormatSupported != nullptr)
    {
        *fastFormatSupported = false;
    }
    if (device == nullptr)
    {
        return false;
    }
    scsiOperationCodeInfoRequest request {};
    request.operationCode = SCSI_FORMAT_UNIT;
    const int support = is_SCSI_Operation_Code_Supported(device, &request);
    if (support == 3)
    {
        // Bytes 3 and 4 are read only if the map is long enough. A map of 00h, 03h reports fast
        // format; FFh, FFh does not, although its low bits are set too.
        if (fastFormatSupported != nullptr && request.cdbUsageDataLength > 4 &&
            !(request.cdbUsageData[3] == 0xFF && request.cdbUsageData[4] == 0xFF))
        {
            *fastFormatSupported = (request.cdbUsageData[4] & 0x03) != 0;
        }
        return true;
    }
    // An answer of -1 falls back on the drive type: a SCSI drive on a SCSI interface is assumed to
    // support the command, while one behind another interface is not.
    if (support == -1)
    {
        return device->drive_info.driveType == SCSI_DRIVE && device->drive_info.interfaceType == SCSI_INTERFACE;
    }
    return false;
}

// Validates the request, builds the parameter list, changes the block descriptor if needed, then
// sends the format and may poll it. Everything that can be refused without touching the drive's
// settings comes before the scope. With the immediate bit set and no polling, success means only
// that the drive accepted the command.
opStatus run_Format_Unit(tDevice* device, bool pollForProgress, runFormatUnitParameters p)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool supported = is_Format_Unit_Supported(device, nullptr);
    // A new block size must be given unless the current one is kept, and a defect list pointer
    // must come with a length.
    if ((!p.currentBlockSize && p.newBlockSize == 0) || (p.gList != nullptr && p.glistSize == 0))
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!supported || p.protectionType > 3)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // A defect list of 65536 bytes does not fit the short header's two-byte length, and the short
    // header has no place for an interval exponent. Either need selects the 8-byte header.
    const bool longHeader = (p.gList != nullptr && p.glistSize >= 65536) ||
                            ((p.protectionType == 2 || p.protectionType == 3) && p.protectionIntervalExponent != 0);
    uint8_t protectionType = p.protectionType;
    uint8_t exponent = p.protectionIntervalExponent;
    // Without a requested change the drive's present protection is sent again, since leaving the
    // fields at zero would ask for a format without protection.
    if (!p.changeProtectionType)
    {
        protectionType = device->drive_info.currentProtectionType;
        exponent = device->drive_info.piExponent;
    }
    // The one case that needs no list: default options, and no immediate bit to carry.
    const bool noParameterList = p.defaultFormat && p.disableImmediate;
    std::vector<uint8_t> list;
    if (!noParameterList)
    {
        list = build_Parameter_List(p, longHeader, protectionType, exponent);
        // A built list has at least its 4-byte header, so empty can only mean that a length did
        // not fit.
        if (list.empty())
        {
            return STATUS_BAD_PARAMETER;
        }
    }
    tAlignedBuffer parameters =
        make_Zeroed_Aligned_Buffer(list.empty() ? 1 : list.size(), device->os_info.minimumAlignment);
    if (!parameters)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (!list.empty())
    {
        std::memcpy(parameters.get(), list.data(), list.size());
    }
    // Indexed by protection type. Types 2 and 3 both give 3 and are told apart by the usage bit in
    // the list. Without a list the value is 0, and the range test protects the index when the type
    // came from the drive's record.
    constexpr uint8_t FMTPINFO_BY_TYPE[] = {0, 2, 3, 3};
    const uint8_t fmtpinfo = noParameterList || protectionType > 3 ? 0 : FMTPINFO_BY_TYPE[protectionType];

    // Created after the argument checks and held until return, so it spans the descriptor change,
    // the format and the polling. The drive must be off line before any of these are sent.
    DestructiveCommandScope scope(device);
    if (!scope.off_Line())
    {
        return scope.status();
    }
    // Must precede the format, which is what applies the new block length and capacity to the
    // medium. If the change fails, no format is sent.
    if (!p.currentBlockSize || p.newMaxLBA != 0)
    {
        const opStatus descriptor = change_Block_Descriptor(device, p);
        if (descriptor != STATUS_SUCCESS)
        {
            return descriptor;
        }
    }
    const uint32_t timeout = p.disableImmediate ? longest_Command_Timeout() : IMMEDIATE_TIMEOUT_SECONDS;
    if (device->verbosityLevel != 0)
    {
        printf("Performing SCSI drive format.\n");
        printf("Depending on the format request, this could take minutes to hours or days.\n");
        printf("Do not remove power or attempt other access as interrupting it may make\n");
        printf("the drive unusable or require performing this command again!!\n");
    }
    const uint8_t defectListFormat = p.gList != nullptr && p.glistSize > 1 ? (p.gList[1] & 0x03) : 0;
    const opStatus format =
        scsi_Format_Unit(device, fmtpinfo, longHeader, !noParameterList, p.completeList, defectListFormat, 0,
                         noParameterList ? nullptr : parameters.get(), static_cast<uint32_t>(list.size()),
                         static_cast<uint8_t>(p.formatType), timeout);
    // Nothing to poll if the command failed, or if it ran without the immediate bit and so has
    // already finished. The partition table is refreshed on this path as well as after polling.
    if (format != STATUS_SUCCESS || !pollForProgress || p.disableImmediate)
    {
        (void)os_Update_Partition_Table(device);
        return format;
    }
    const bool fast = is_Solid_State_Media(device) || p.formatType == 1 || p.formatType == 2;
    const opStatus final = poll_Format(device, fast ? FAST_POLL_SECONDS : SLOW_POLL_SECONDS);
    (void)os_Update_Partition_Table(device);
    return final;
}

// Success means no sense key, in-progress comes with a percentage, and unknown is a drive not
// ready for some other reason. The percentage is 0 for every result but in-progress, so the status
// must be read first.
opStatus get_Format_Unit_Progress(tDevice* device, double* percentComplete)
{
    if (device == nullptr || percentComplete == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *percentComplete = 0.0;
    const senseReply reply = request_Sense(device);
    if (reply.status != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    if (reply.key == 0)
    {
        return STATUS_SUCCESS;
    }
    if (format_In_Progress(reply))
    {
        if (!reply.percent)
        {
            return STATUS_FAILURE;   // in progress, but how far could not be read
        }
        *percentComplete = *reply.percent;
        return STATUS_IN_PROGRESS;
    }
    return reply.key == SENSE_KEY_NOT_READY ? STATUS_UNKNOWN : STATUS_FAILURE;
}

opStatus show_Format_Unit_Progress(tDevice* device)
{
    double percent = 0.0;
    const opStatus status = get_Format_Unit_Progress(device, &percent);
    if (status == STATUS_IN_PROGRESS)
    {
        printf("\tFormat Unit Progress = %3.2f%% \n", percent);
        // Catches figures that "%3.2f" rounds up to 100.00. A raw progress of 65533 is 99.9954
        // percent and prints as 100.00, so the warning is shown; 65532 prints as 99.99 and gets
        // none.
        if (percent + 0.005 >= 100.0)
        {
            printf("\tWARNING: Even though progress reports 100%%, the sense data indicates\n");
            printf("\t         that a format is still in progress! Please wait an additional\n");
            printf("\t         30 seconds and check again to see when the sense data no longer\n");
            printf("\t         indicates that a format is in progress!\n");
        }
    }
    else if (status == STATUS_SUCCESS)
    {
        printf("\tFormat Unit command is not currently in progress. It is either complete or has not been run.\n");
    }
    else
    {
        printf("\tError occurred while retrieving format unit progress!\n");
    }
    return status;
}

// Reads the log page once and walks its parameters twice: first a look at the first one, then all
// of them. Fields whose parameter is absent are not written, so pass in a zeroed record if they
// should read as not reported.
opStatus get_Format_Status(tDevice* device, formatStatus* status)
{
    if (device == nullptr || status == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(FORMAT_STATUS_LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The page asked for, read only inside the bytes that came back.
    const bool sent = scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, SCSI_LOG_PAGE_FORMAT_STATUS, 0, 0,
                                         page.get(), FORMAT_STATUS_LENGTH) == STATUS_SUCCESS;
    // The answer must be the page itself, not a subpage: the subpage format bit clear, the top bit
    // set and subpage code 0. Otherwise the valid flags are cleared, so show_Format_Status prints
    // no stale counters.
    scsiPageView view {};
    if (!sent ||
        scsi_Log_Page_View(scsi_Returned_Data(device, page.get(), FORMAT_STATUS_LENGTH), SCSI_LOG_PAGE_FORMAT_STATUS,
                           0, &view) != STATUS_SUCCESS ||
        (view.page[0] & 0x40) != 0 || (view.page[0] & 0x80) == 0 || view.page[1] != 0)
    {
        status->grownDefectsDuringCertificationValid = false;
        status->totalBlockReassignsDuringFormatValid = false;
        status->totalNewBlocksReassignedValid = false;
        status->powerOnMinutesSinceFormatValid = false;
        status->lastFormatParametersValid = false;
        return STATUS_NOT_SUPPORTED;
    }
    // A page without parameters, or whose first parameter is empty, tells of
    // no format.
    status->lastFormatUnsuccessful = false;
    // Parameters start after the 4-byte page header. The walk moves offset forward, which is why
    // it is set back to 4 before the main loop.
    size_t offset = 4;
    scsiLogParameter parameter{};
    if (!scsi_Next_Log_Parameter(view, &offset, &parameter) || parameter.length == 0)
    {
        return STATUS_SUCCESS;
    }
    // Every parameter by its code, each field where that parameter's own
    // length holds it; a parameter too short for a field leaves it not
    // reported and the walk goes on. A parameter the answer cut is the last.
    constexpr uint16_t FORMAT_DATA_OUT = 0x0000;
    constexpr uint16_t POWER_ON_MINUTES_SINCE_FORMAT = 0x0004;
    constexpr size_t VALUE_OFFSET = 4;
    bool formatDataAllZero = false;
    unsigned countersAllOnes = 0;
    offset = 4;
    while (scsi_Next_Log_Parameter(view, &offset, &parameter))
    {
        const std::span<const uint8_t> value = parameter.data;
        if (parameter.code == FORMAT_DATA_OUT)
        {
            // The parameter list header, taken whole: flags in bytes 0-1, the
            // defect list length in bytes 2-3 (short header) or 4-7 (long
            // header, a parameter of 8 bytes).
            const bool longHeader = parameter.length == 8;
            if (scsi_Parameter_Field(parameter, VALUE_OFFSET, longHeader ? 8 : 4) != eFieldAnswer::PRESENT)
            {
                continue;
            }
            status->lastFormatParametersValid = true;
            status->protectionFieldUsage = value[0] & 0x07;
            status->formatOptionsValid = (value[1] & 0x80) != 0;
            status->disablePrimaryList = (value[1] & 0x40) != 0;
            status->disableCertify = (value[1] & 0x20) != 0;
            status->stopFormat = (value[1] & 0x10) != 0;
            status->initializationPattern = (value[1] & 0x08) != 0;
            status->obsoleteDisableSaveParameters = (value[1] & 0x04) != 0;
            status->immediateResponse = (value[1] & 0x02) != 0;
            status->vendorSpecific = (value[1] & 0x01) != 0;
            if (parameter.length == 4)
            {
                status->defectListLength = static_cast<uint32_t>(be16_At(value, 2));
            }
            else if (longHeader)
            {
                status->longParameterHeader = true;
                status->defectListLength = be32_At(value, 4);
                status->pInformation = value[3] >> 4;
                status->protectionIntervalExponent = value[3] & 0x0F;
            }
            // Kept for the verdict after the loop, because the counters it is combined with arrive
            // in later parameters.
            formatDataAllZero = std::ranges::all_of(value, [](uint8_t each) { return each == 0; });
            continue;
        }
        // Code 0 was handled above, so codes 1 to 4 go on and others are skipped. This is what
        // lets the default case of the switch stand for code 4.
        if (parameter.code < 1 || parameter.code > POWER_ON_MINUTES_SINCE_FORMAT)
        {
            continue;
        }
        // Counters of 8 bytes, the power-on minutes of 4; all ones is no count.
        const size_t width = parameter.code == POWER_ON_MINUTES_SINCE_FORMAT ? 4 : 8;
        const std::optional<uint64_t> number = scsi_Parameter_Value(parameter, VALUE_OFFSET, width);
        if (!number)
        {
            continue;
        }
        // The all-ones value depends on the width: FFFFFFFFh marks missing power-on minutes but is
        // an ordinary number in an 8-byte counter. The number is stored either way, so readers
        // must check the valid flag.
        const bool ones = *number == (width == 8 ? UINT64_MAX : UINT64_C(0xFFFFFFFF));
        countersAllOnes += ones ? 1 : 0;
        switch (parameter.code)
        {
        case 1:
            status->grownDefectsDuringCertificationValid = !ones;
            status->grownDefectsDuringCertification = *number;
            break;
        case 2:
            status->totalBlockReassignsDuringFormatValid = !ones;
            status->totalBlockReassignsDuringFormat = *number;
            break;
        case 3:
            status->totalNewBlocksReassignedValid = !ones;
            status->totalNewBlocksReassigned = *number;
            break;
        default:
            status->powerOnMinutesSinceFormatValid = !ones;
            status->powerOnMinutesSinceFormat = static_cast<uint32_t>(*number);
            break;
        }
    }
    // Both signs are required: format data of zeros and all four counters at all ones. One real
    // counter value, or one missing counter, leaves the flag false.
    status->lastFormatUnsuccessful = formatDataAllZero && countersAllOnes == 4;
    return STATUS_SUCCESS;
}

void show_Format_Status(const formatStatus* status)
{
    if (status == nullptr)
    {
        return;
    }
    printf("Format Status:\n");
    // Returns before anything else is printed, since the parameters and counters do not describe a
    // completed format in this state.
    if (status->lastFormatUnsuccessful)
    {
        printf("Format unit currently in progress or the last format command failed!\n");
        return;
    }
    if (status->lastFormatParametersValid)
    {
        printf("The last format unit was performed with the following parameters:\n");
        printf("\tProtection Field Usage: %Xh\n", status->protectionFieldUsage);
        // Without the options-valid bit the drive used its defaults, so the four option flags are
        // not shown. The flags in the second table do not depend on that bit and are printed in
        // both cases.
        if (status->formatOptionsValid)
        {
            printf("\tFormat Options Valid\n");
            const std::pair<bool, const char*> options[] = {
                {status->disablePrimaryList, "\tPrimary List Disabled"},
                {status->disableCertify, "\tCertification Disabled"},
                {status->stopFormat, "\tStop format on list error"},
                {status->initializationPattern, "\tInitialization Pattern provided"},
            };
            for (const auto& [set, text] : options)
            {
                if (set)
                {
                    printf("%s\n", text);
                }
            }
        }
        else
        {
            printf("\tDefault format\n");
        }
        const std::pair<bool, const char*> others[] = {
            {status->obsoleteDisableSaveParameters, "\tObsolete disable save parameters bit set"},
            {status->immediateResponse, "\tImmediate Response Bit set"},
            {status->vendorSpecific, "\tVendor Specific Bit set"},
        };
        for (const auto& [set, text] : others)
        {
            if (set)
            {
                printf("%s\n", text);
            }
        }
        // These two values are filled in only from a long header; a short one has no place for
        // them.
        if (status->longParameterHeader)
        {
            printf("\tP_I_Information: %Xh", status->pInformation);
            printf("\tProtection Interval Exponent: %u\n", status->protectionIntervalExponent);
        }
        printf("\tDefect List Length: %u\n", status->defectListLength);
    }
    if (status->grownDefectsDuringCertificationValid)
    {
        printf("Grown Defects During Certification: %llu\n",
               static_cast<unsigned long long>(status->grownDefectsDuringCertification));
    }
    if (status->totalBlockReassignsDuringFormatValid)
    {
        printf("Total Block Reassigns During Format: %llu\n",
               static_cast<unsigned long long>(status->totalBlockReassignsDuringFormat));
    }
    if (status->totalNewBlocksReassignedValid)
    {
        printf("Total New Blocks Reassigned: %llu\n", static_cast<unsigned long long>(status->totalNewBlocksReassigned));
    }
    if (status->powerOnMinutesSinceFormatValid)
    {
        printf("Power On Minutes Since Last Format: %u\n", status->powerOnMinutesSinceFormat);
        uint8_t years = 0;
        uint16_t days = 0;
        uint8_t hours = 0;
        uint8_t minutes = 0;
        uint8_t seconds = 0;
        // Widened before multiplying, because minutes times 60 can exceed 32 bits. For 1500
        // minutes this passes 90000 seconds, which is 1 day and 1 hour.
        split_Seconds_Into_Time_Parts(static_cast<uint64_t>(status->powerOnMinutesSinceFormat) * 60, &years, &days,
                                      &hours, &minutes, &seconds);
        printf("Power On Time Since Last Format: ");
        print_Time_Parts(&years, &days, &hours, &minutes, &seconds);
        printf("\n");
    }
}

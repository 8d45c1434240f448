// The health checks of ATA, SCSI and NVMe drives: whether a drive's own
// failure prediction has tripped.
#include "smart_operations.h"

#include "ata_cmds.h"
#include "ata_log_sct.h"
#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "drive_family.h"
#include "nvme_cmds.h"
#include "nvme_opcodes.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "string_utils.h"
#include "time_utils.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// Answers whether a drive predicts its own failure, with one check per drive type behind
// run_SMART_Check. STATUS_SUCCESS means no trip, STATUS_FAILURE a trip, STATUS_IN_PROGRESS a
// warning, and STATUS_UNKNOWN that no answer was obtained. The ATA check asks the drive first,
// then the SCT status, then goes through the attributes, and may hand over to the SCSI check when
// it is left without an answer. The SCSI check may change a drive setting for the length of its
// question and put it back afterwards. Details go into an optional smartTripInfo, which may be
// null.
constexpr uint32_t SMART_SECTOR_SIZE = 512;
// This and the next constant are byte offsets into the SCT status sector.
constexpr size_t SCT_FORMAT_VERSION = 0;
constexpr size_t SCT_SMART_STATUS = 214;   // SCT status: 2CF4h tripped, C24Fh passed

// Cuts text that is too long for the record and stores the length of what was kept, so the string
// and its length agree. The count stops at 255 to fit the 8-bit field. tripInfo must not be null.
void set_Reason(smartTripInfo* tripInfo, const char* text)
{
    snprintf(tripInfo->reasonString, sizeof(tripInfo->reasonString), "%s", text);
    tripInfo->reasonStringLength = static_cast<uint8_t>(safe_strnlen(tripInfo->reasonString, UINT8_MAX));
}

// Fills the trip record for an attribute at or below its threshold.
void attribute_Trip(tDevice* device, smartTripInfo* tripInfo, const ataSMARTAnalyzedAttribute& slot,
                    const char* verdict)
{
    if (tripInfo == nullptr)
    {
        return;
    }
    const uint8_t number = slot.data.attributeNumber;
    const uint8_t threshold = slot.thresholdData.thresholdValue;
    // The worst value takes precedence in the message. With threshold 36, current 40 and worst 30,
    // the text says "Worst Ever Value 30"; the current value is named only when the worst one is
    // above the threshold.
    const bool worstEver = slot.data.worstEver <= threshold;
    const uint8_t value = worstEver ? slot.data.worstEver : slot.data.nominal;
    tripInfo->additionalInformationType = SMART_TRIP_INFO_TYPE_ATA;
    tripInfo->additionalInformation.ataAttribute.attributeNumber = number;
    tripInfo->additionalInformation.ataAttribute.thresholdValue = threshold;
    tripInfo->additionalInformation.ataAttribute.nominalValue = slot.data.nominal;
    tripInfo->additionalInformation.ataAttribute.worstValue = slot.data.worstEver;
    // The buffer starts empty, so an attribute for which no name is filled in falls through to the
    // text with the bare number.
    char name[MAX_ATTRIBUTE_NAME_LENGTH] = {};
    char* nameText = name;
    get_Attribute_Name(device, number, &nameText);
    char reason[SMART_TRIP_REASON_LENGTH] = {};
    const char* when = worstEver ? "Worst Ever" : "Current";
    if (name[0] != '\0')
    {
        snprintf(reason, sizeof(reason), "%s [%u] %s %s Value %u below Threshold %u", name, number, verdict, when,
                 value, threshold);
    }
    else
    {
        snprintf(reason, sizeof(reason), "Attribute %u %s %s Value %u below Threshold %u", number, verdict, when,
                 value, threshold);
    }
    set_Reason(tripInfo, reason);
}

// The SCT status fallback of the ATA check.
[[nodiscard]] opStatus sct_SMART_Status(tDevice* device)
{
    if (!is_SCT_Command_Transport_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer status = make_Zeroed_Aligned_Buffer(SMART_SECTOR_SIZE, device->os_info.minimumAlignment);
    if (!status)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus result = send_ATA_SCT_Status(device, status.get(), SMART_SECTOR_SIZE);
    if (result != STATUS_SUCCESS)
    {
        return result;
    }
    const drive_data::tBytes sct(status.get(), SMART_SECTOR_SIZE);
    // Not every format version carries the SMART status field, so the version is tested before the
    // word at 214 is given any meaning.
    if (!sct_Status_Has_SMART_Status(drive_data::le16(sct, SCT_FORMAT_VERSION)))
    {
        return STATUS_NOT_SUPPORTED;
    }
    switch (drive_data::le16(sct, SCT_SMART_STATUS))
    {
    case 0x2CF4:
        return STATUS_FAILURE;
    case 0xC24F:
        return STATUS_SUCCESS;
    // Any other value is neither a pass nor a trip, so the caller has to look elsewhere.
    default:
        return STATUS_UNKNOWN;
    }
}
} // namespace

// Combines several sources, and a failure reported by the drive itself is never softened by what
// the attributes say. tripInfo is written only when an attribute trips or warns, or by the SCSI
// check, so a failure known from the drive's status alone leaves it as it was.
[[nodiscard]] opStatus ata_SMART_Check(tDevice* device, smartTripInfo* tripInfo)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_SMART_Enabled(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    opStatus status = STATUS_UNKNOWN;
    // Stays false when the command fails or when its registers match neither signature; both cases
    // lead to the SCT fallback.
    bool settled = false;
    if (ata_SMART_Return_Status(device) == STATUS_SUCCESS)
    {
        // These registers belong to the most recent command, so they must be examined before
        // another command is sent to the drive.
        const ataReturnTFRs& registers = device->drive_info.lastCommandRTFRs;
        // The verdict comes back in two registers, and both must match. A single match counts as
        // no answer.
        if (registers.lbaMid == ATA_SMART_SIGNATURE_MID && registers.lbaHi == ATA_SMART_SIGNATURE_HI)
        {
            status = STATUS_SUCCESS;
            settled = true;
        }
        else if (registers.lbaMid == ATA_SMART_BAD_SIGNATURE_MID && registers.lbaHi == ATA_SMART_BAD_SIGNATURE_HI)
        {
            status = STATUS_FAILURE;
            settled = true;
        }
    }
    if (!settled)
    {
        status = sct_SMART_Status(device);
    }
    // The attributes are examined even after the drive has given its verdict, since they can add a
    // warning or a trip and supply the text for tripInfo.
    auto attributes = std::make_unique<smartLogData>();
    if (get_SMART_Attributes(device, attributes.get()) == STATUS_SUCCESS)
    {
        for (unsigned number = 0; number < 256; ++number)
        {
            const ataSMARTAnalyzedAttribute& slot = attributes->attributes.ataSMARTAttr.attributes[number];
            // Without both a value and a threshold there is nothing to compare, and such a slot
            // does not count as usable data either.
            if (!slot.valid || !slot.thresholdDataValid)
            {
                continue;
            }
            // One usable slot is enough to turn an unknown or unsupported status into a pass. An
            // earlier failure or warning is kept, so the order of the slots cannot erase it.
            if (status != STATUS_FAILURE && status != STATUS_IN_PROGRESS)
            {
                status = STATUS_SUCCESS;   // usable attribute data decides
            }
            const uint8_t threshold = slot.thresholdData.thresholdValue;
            // Thresholds 0 and 0xFE are not compared at all, so such an attribute can neither trip
            // nor warn.
            if (threshold == 0 || threshold == 0xFE)
            {
                continue;
            }
            // A threshold of 0xFF reports a trip whatever the attribute's value is, and the text
            // marks it as a test.
            if (threshold == 0xFF)
            {
                if (tripInfo != nullptr)
                {
                    tripInfo->additionalInformationType = SMART_TRIP_INFO_TYPE_ATA;
                    tripInfo->additionalInformation.ataAttribute.attributeNumber = slot.data.attributeNumber;
                    tripInfo->additionalInformation.ataAttribute.thresholdValue = threshold;
                    tripInfo->additionalInformation.ataAttribute.nominalValue = slot.data.nominal;
                    char name[MAX_ATTRIBUTE_NAME_LENGTH] = {};
                    char* nameText = name;
                    get_Attribute_Name(device, slot.data.attributeNumber, &nameText);
                    char reason[SMART_TRIP_REASON_LENGTH] = {};
                    if (name[0] != '\0')
                    {
                        snprintf(reason, sizeof(reason), "%s [%u] set to test trip!", name,
                                 slot.data.attributeNumber);
                    }
                    else
                    {
                        snprintf(reason, sizeof(reason), "Attribute %u set to test trip!",
                                 slot.data.attributeNumber);
                    }
                    set_Reason(tripInfo, reason);
                }
                return STATUS_FAILURE;
            }
            // Values 0, 254 and 255 are not treated as readings. With threshold 36, a value of 36
            // or 1 matches, while 37 and 0 do not.
            const auto atOrBelow = [threshold](uint8_t value) {
                return value >= 1 && value <= 253 && value <= threshold;
            };
            if (!atOrBelow(slot.data.nominal) && !atOrBelow(slot.data.worstEver))
            {
                continue;
            }
            // A warrantied attribute ends the search at once as a failure. Others only warn and
            // the loop goes on, so a later warning, or a later trip, overwrites the details
            // recorded so far.
            if (slot.isWarrantied)
            {
                attribute_Trip(device, tripInfo, slot, "tripped!");
                return STATUS_FAILURE;
            }
            attribute_Trip(device, tripInfo, slot, "is warning!");
            if (status != STATUS_FAILURE)
            {
                status = STATUS_IN_PROGRESS;   // 4: a warning; the drive's own "exceeded" stands
            }
        }
    }
    // Reached without a verdict from the drive or any usable attribute. A drive that is not on an
    // IDE interface may still answer the SCSI question, so that result is returned instead.
    if ((status == STATUS_NOT_SUPPORTED || status == STATUS_UNKNOWN) &&
        device->drive_info.interfaceType != IDE_INTERFACE)
    {
        return scsi_SMART_Check(device, tripInfo);
    }
    return status;
}

// The buffer must hold SMART_TRIP_REASON_LENGTH bytes and already contain a terminated string,
// because a code pair without a text leaves it unchanged and the length is then taken from the old
// contents.
void translate_SCSI_SMART_Sense_To_String(uint8_t asc, uint8_t ascq, char* reasonString, uint8_t* reasonStringLength)
{
    if (reasonString == nullptr || reasonStringLength == nullptr)
    {
        return;
    }
    static const std::map<uint8_t, const char*> WARNINGS = {
        {0x01, "Warning - Specified Temperature Exceeded"},
        {0x02, "Warning - Enclosure Degraded"},
        {0x03, "Warning - Background Self-Test Failed"},
        {0x04, "Warning - Background Pre-scan Detected Medium Error"},
        {0x05, "Warning - Background Medium Scan Detected Medium Error"},
        {0x06, "Warning - Non-Volatile Cache Now Volatile"},
        {0x07, "Warning - Degraded Power To Non-Volatile Cache"},
        {0x08, "Warning - Power Loss Expected"},
        {0x09, "Warning - Device Statistics Notification Active"},
        {0x0A, "Warning - High Critical Temperature Limit Exceeded"},
        {0x0B, "Warning - Low Critical Tempterure Limit Exceeded"},
        {0x0C, "Warning - High Operating Temperature Limit Exceeded"},
        {0x0D, "Warning - Low Operating Temperature Limit Exceeded"},
        {0x0E, "Warning - High Critical Humidity Limit Exceeded"},
        {0x0F, "Warning - Low Critical Humidity Limit Exceeded"},
        {0x10, "Warning - High Operating Humidity Limit Exceeded"},
        {0x11, "Warning - Low Operating Humidity Limit Exceeded"},
        {0x12, "Warning - Microcode Security At Risk"},
        {0x13, "Warning - Microcode Digital Signature Validation Failure"},
    };
    // Single codes that do not follow the part and reason scheme below. They are looked up first.
    static const std::map<uint8_t, const char*> FAILURES = {
        {0x00, "Failure Prediction Threshold Exceeded"},
        {0x01, "Media Failure Prediction Threshold Exceeded"},
        {0x02, "Logical Unit Failure Prediction Threshold Exceeded"},
        {0x03, "Spare Area Exhaustion Prediction Threshold Exceeded"},
        {0x73, "Media Impending Failure Endurance Limit Met"},
        {0xFF, "Failure Prediction Threshold Exceeded (False)"},
    };
    // Indexed by the upper four bits of the ASCQ. The range check lets through 1 to 6 only, so
    // entry 0 just keeps the positions aligned.
    constexpr const char* PARTS[] = {"Hardware Impending Failure",     "Hardware Impending Failure",
                                     "Controller Impending Failure",   "Data Channel Impending Failure",
                                     "Servo Impending Failure",        "Spindle Impending Failure",
                                     "Firmware Impending Failure"};
    // Indexed by the lower four bits of the ASCQ, 0x00 to 0x0D, so the order of the entries is
    // part of the decoding.
    constexpr const char* REASONS[] = {"General Hard Drive Failure",
                                       "Drive Error Rate Too High",
                                       "Data Error Rate Too High",
                                       "Seek Error Rate Too High",
                                       "Too Many Block Reassigns",
                                       "Access Times Too High",
                                       "Start Unit Times Too high",
                                       "Channel Parametrics",
                                       "Controller Detected",
                                       "Throughput Performance",
                                       "Seek Time Performance",
                                       "Spin-up Retry Count",
                                       "Drive Calibration Retry Count",
                                       "Power Loss Protection Circuit"};
    if (asc == 0x0B)
    {
        const auto row = WARNINGS.find(ascq);
        if (row != WARNINGS.end())
        {
            snprintf(reasonString, SMART_TRIP_REASON_LENGTH, "%s", row->second);
        }
    }
    else if (asc == 0x5D)
    {
        const auto row = FAILURES.find(ascq);
        if (row != FAILURES.end())
        {
            snprintf(reasonString, SMART_TRIP_REASON_LENGTH, "%s", row->second);
        }
        else if (ascq >= 0x10 && ascq <= 0x6F)
        {
            // The two halves of the code are independent: 0x32 gives part 3 and reason 2, "Data
            // Channel Impending Failure - Data Error Rate Too High".
            const char* part = PARTS[ascq >> 4];
            const unsigned reason = ascq & 0x0F;
            if (reason <= 0x0D)
            {
                snprintf(reasonString, SMART_TRIP_REASON_LENGTH, "%s - %s", part, REASONS[reason]);
            }
            else
            {
                // Lower halves 0x0E and 0x0F have no reason text. The whole code is then shown in
                // decimal, so 0x1E ends in "unknown ascq 30".
                snprintf(reasonString, SMART_TRIP_REASON_LENGTH, "%s - unknown ascq %u", part, ascq);
            }
        }
    }
    *reasonStringLength = static_cast<uint8_t>(safe_strnlen(reasonString, SMART_TRIP_REASON_LENGTH));
}

namespace
{
// Records the sense pair together with its text, and marks the record as valid. Callers need no
// null check of their own.
void sense_Trip(smartTripInfo* tripInfo, uint8_t asc, uint8_t ascq)
{
    if (tripInfo == nullptr)
    {
        return;
    }
    tripInfo->tripDataValid = true;
    tripInfo->additionalInformationType = SMART_TRIP_INFO_TYPE_SCSI;
    tripInfo->additionalInformation.scsiSenseCode.asc = asc;
    tripInfo->additionalInformation.scsiSenseCode.ascq = ascq;
    translate_SCSI_SMART_Sense_To_String(asc, ascq, tripInfo->reasonString, &tripInfo->reasonStringLength);
}
} // namespace

// Tries the cheapest answer first: the log page, then a sense request. For the request to mean
// something the drive must report exceptions on demand, so the mode page may be changed for a
// moment. From that change until the restore step there must be no early return, or the drive
// would keep the temporary settings.
[[nodiscard]] opStatus scsi_SMART_Check(tDevice* device, smartTripInfo* tripInfo)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->verbosityLevel >= 2)
    {
        printf("Starting SCSI SMART Check\n");
    }
    informationalExceptionsControl control{};
    informationalExceptionsLog log{};
    const opStatus modeStatus = get_SCSI_Informational_Exceptions_Info(device, MPC_CURRENT_VALUES, &control, &log);
    // The log's own flag decides here, not modeStatus, so a valid log page gives the answer even
    // when the mode page could not be read.
    if (log.isValid)
    {
        if (log.additionalSenseCode == 0x5D)
        {
            sense_Trip(tripInfo, log.additionalSenseCode, log.additionalSenseCodeQualifier);
            return STATUS_FAILURE;
        }
        if (log.additionalSenseCode == 0x0B)
        {
            sense_Trip(tripInfo, log.additionalSenseCode, log.additionalSenseCodeQualifier);
            return STATUS_IN_PROGRESS;
        }
        // A valid log with any other sense code means that the drive reports neither a failure nor
        // a warning.
        return STATUS_SUCCESS;
    }
    // usable says that the drive was set up, or asked to be, so that a sense reply without a trip
    // can count as a pass. restore says that the mode page may have been changed.
    bool usable = false;
    bool restore = false;
    if (modeStatus == STATUS_SUCCESS && control.isValid)
    {
        // Reporting methods 0 and above 6 are not handled, and the function leaves before touching
        // the drive's settings.
        if (control.mrie == 0 || control.mrie > 6)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // The page already suits a request, so it is left alone. The interval counts in units of
        // 100 ms, so the accepted 1 to 10 mean a wait of 100 ms to one second; a longer timer goes
        // to the branch below to keep the wait short.
        if (control.mrie == 6 && control.intervalTimer >= 1 && control.intervalTimer <= 10 && control.reportCount == 0)
        {
            sleep_Milliseconds(control.intervalTimer * 100);
            usable = true;
        }
        else
        {
            // Works on a copy because control must keep the original settings for the restore
            // step. Method 6 with an interval of 1 lets the wait below be just 100 ms.
            informationalExceptionsControl temporary = control;
            temporary.mrie = 6;
            temporary.intervalTimer = 1;
            temporary.reportCount = 0;
            temporary.ewasc = true;
            temporary.ps = false;
            // A drive that keeps its page as it was reports no test failure: the check below decides.
            (void)set_SCSI_Informational_Exceptions_Info(device, false, &temporary);
            // Set whether or not the change was accepted, since a failed command does not prove
            // that the page is untouched.
            restore = true;
            sleep_Milliseconds(100);
            usable = true;
        }
    }
    opStatus result = STATUS_UNKNOWN;
    {
        // The answer is the ASC and ASCQ the drive returned; a request that
        // failed or came back without them tells nothing, least of all "no
        // failure".
        scsiReturnedSense sense{};
        // Must come after the wait above, which gives the drive one interval in which to post its
        // condition.
        const bool answered = scsi_Request_Returned_Sense(device, false, SPC3_SENSE_LEN, &sense) == STATUS_SUCCESS;
        const uint8_t asc = sense.fields.asc;
        const uint8_t ascq = sense.fields.ascq;
        if (!answered)
        {
            result = STATUS_UNKNOWN;
        }
        else if (asc == 0x5D)
        {
            sense_Trip(tripInfo, asc, ascq);
            result = STATUS_FAILURE;
        }
        else if (asc == 0x0B)
        {
            result = STATUS_IN_PROGRESS;
        }
        else
        {
            // Without a readable mode page, a quiet reply may only mean that reporting is off, so
            // it stays unknown.
            result = usable ? STATUS_SUCCESS : STATUS_UNKNOWN;
        }
    }
    if (restore)
    {
        // Back to the saved settings; when they cannot be read or written,
        // at least back to the current settings found at the start.
        informationalExceptionsControl saved{};
        const bool savedRead =
            get_SCSI_Informational_Exceptions_Info(device, MPC_SAVED_VALUES, &saved, nullptr) == STATUS_SUCCESS &&
            saved.isValid;
        // The order matters: the second write is tried only if the first one fails, and the
        // settings found at the start are used when the saved page is unreadable or both writes
        // fail.
        if (!savedRead || (set_SCSI_Informational_Exceptions_Info(device, true, &saved) != STATUS_SUCCESS &&
                           set_SCSI_Informational_Exceptions_Info(device, false, &saved) != STATUS_SUCCESS))
        {
            // The last try to put the drive's page back; nothing is left to do when it fails too.
            (void)set_SCSI_Informational_Exceptions_Info(device, false, &control);
        }
    }
    return result;
}

// Judges by the critical warning byte alone: any set bit is a failure, with no separate warning
// result. Failing to get the log, even for lack of memory, gives STATUS_UNKNOWN and not a pass.
opStatus nvme_SMART_Check(tDevice* device, smartTripInfo* tripInfo)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    constexpr uint32_t HEALTH_LOG_LENGTH = 512;
    tAlignedBuffer health = make_Zeroed_Aligned_Buffer(HEALTH_LOG_LENGTH, device->os_info.minimumAlignment);
    if (!health)
    {
        return STATUS_UNKNOWN;
    }
    nvmeGetLogPageCmdOpts options{};
    options.nsid = 0xFFFFFFFF;
    options.addr = health.get();
    options.dataLen = HEALTH_LOG_LENGTH;
    options.lid = NVME_LOG_SMART_HEALTH;
    if (nvme_Get_Log_Page(device, &options) != STATUS_SUCCESS)
    {
        return STATUS_UNKNOWN;
    }
    // The critical warning is the first byte of the health log, with one condition per bit.
    const uint8_t warning = health[0];
    if (warning == 0)
    {
        return STATUS_SUCCESS;
    }
    if (tripInfo != nullptr)
    {
        static constexpr const char* REASONS[] = {
            "Available Spare Space has fallen below the threshold",
            "Temperature is above an over temperature threshold or below an under temperature threshold",
            ("NVM subsystem reliability has been degraded due to significant media related errors or an internal "
             "error that degrades reliability"),
            "Media has been placed in read only mode",
            "Volatile Memory backup device has failed",
            "Persistent Memory Region has become read-only or unreliable",
        };
        tripInfo->tripDataValid = true;
        tripInfo->additionalInformationType = SMART_TRIP_INFO_TYPE_NVME;
        auto& bits = tripInfo->additionalInformation.nvmeCriticalWarning;
        // The position in this array is the bit number, so the order must follow the log's bits.
        // Flags are only ever set here, so the caller should pass a cleared record.
        bool* flags[] = {&bits.spareSpaceBelowThreshold,         &bits.temperatureExceedsThreshold,
                         &bits.reliabilityDegraded,              &bits.mediaReadOnly,
                         &bits.volatileMemoryBackupFailed,       &bits.persistentMemoryRegionUnreliable,
                         &bits.reservedBit6,                     &bits.reservedBit7};
        for (unsigned bit = 0; bit < 8; ++bit)
        {
            if ((warning & (1u << bit)) == 0)
            {
                continue;
            }
            *flags[bit] = true;
            // Bits 6 and 7 have a flag but no text. Each text replaces the one before, so the
            // highest described bit remains: 0x05 sets flags 0 and 2 and leaves the reliability
            // text.
            if (bit < std::size(REASONS))
            {
                set_Reason(tripInfo, REASONS[bit]);
            }
        }
    }
    return STATUS_FAILURE;
}

// The usual entry point: it picks the check by drive type and passes its result on unchanged. A
// drive type without a check gives STATUS_UNKNOWN, so callers must not read that as healthy.
opStatus run_SMART_Check(tDevice* device, smartTripInfo* tripInfo)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_SMART_Check(device, tripInfo);
    case SCSI_DRIVE:
        return scsi_SMART_Check(device, tripInfo);
    case NVME_DRIVE:
        return nvme_SMART_Check(device, tripInfo);
    default:
        return STATUS_UNKNOWN;
    }
}

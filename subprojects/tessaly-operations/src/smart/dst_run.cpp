// Starting, aborting and following device self-tests on ATA, SCSI and NVMe
// drives. Polls sleep and measure time through the host clock.
#include "dst_operations.h"

#include "ata_cmds.h"
#include "checked_allocation.h"
#include "host_seams.h"
#include "nvme_cmds.h"
#include "nvme_opcodes.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "byte_order.h"
#include "smart_capability.h"
#include "time_utils.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace
{
constexpr uint32_t SMART_SECTOR_SIZE = 512;
// Also passed as a 16-bit allocation length in the log request, so it has to fit in 16 bits.
constexpr uint32_t SCSI_SELF_TEST_RESULTS_LENGTH = SCSI_WHOLE_LOG_PAGE_LENGTH;   // the page whole
constexpr size_t CONTROL_PAGE_SELF_TEST_TIME = 10;          // control mode page: seconds
constexpr size_t EXTENDED_INQUIRY_SELF_TEST_MINUTES = 10;   // VPD page 86h: minutes
constexpr uint32_t NVME_SELF_TEST_LOG_LENGTH = 564;
constexpr uint32_t ABORT_TIMEOUT_SECONDS = 15;
constexpr uint32_t NVME_ALL_NAMESPACES = 0xFFFFFFFF;
constexpr uint8_t ATA_ABORT_SELF_TEST = 0x7F;
constexpr uint8_t SCSI_ABORT_BACKGROUND_TEST = 4;
constexpr uint8_t NVME_ABORT_SELF_TEST = 0xF;
// The result nibble of a test that is still running. For NVMe, nvme_Get_DST_Progress produces it
// from the log's current operation byte.
constexpr uint8_t DST_IN_PROGRESS = 0xF;
constexpr const char* TAKING_LONGER = "WARNING: DST is taking longer than expected.";

// Monotonic time, so that setting the wall clock during a test can neither trigger nor delay a
// timeout. Only differences between two calls have a meaning.
uint64_t now_Seconds()
{
    return host_Services().monotonicNanoseconds() / UINT64_C(1000000000);
}

bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 1;
}

// Timings of one poll of a running test.
struct tDSTLimits
{
    uint32_t commandTimeout;
    // Command timeout for a captive test, where the command stays open until the test ends.
    uint32_t captiveTimeout;
    // The age in seconds beyond which a stalled test may be aborted.
    uint64_t maximumSeconds;
    uint64_t warningSeconds;
    uint32_t pollDelay;
    // Seconds that must pass since the last counted stall before unchanged progress counts as
    // another one.
    uint32_t stallWindow;
    // Compared with <= before counting, so one more doubling than this number takes place: a value
    // of 2 gives three.
    uint32_t doublingsAllowed;
    uint32_t warningAfterDoublings;
};

constexpr tDSTLimits SHORT_LIMITS = {15, 120, 600, 120, 5, 30, 2, 1};

// Chooses the limits for a test type and returns false for a type it does not know. Conveyance
// tests share the short limits. For a long test the drive's own estimate sets the scale: 2 hours
// 30 minutes is 9000 seconds, so the warning may come after 9000 and the abort after 45000
// seconds.
bool dst_Limits(tDevice* device, int dstType, tDSTLimits* limits)
{
    if (dstType == DST_TYPE_SHORT || dstType == DST_TYPE_CONVEYANCE)
    {
        *limits = SHORT_LIMITS;
        return true;
    }
    if (dstType != DST_TYPE_LONG)
    {
        return false;
    }
    uint8_t hours = 0;
    uint8_t minutes = 0;
    const bool known = get_Long_DST_Time(device, &hours, &minutes) == STATUS_SUCCESS;
    const uint32_t duration = static_cast<uint32_t>(hours) * 3600 + static_cast<uint32_t>(minutes) * 60;
    // A drive that reports zero minutes is treated like one that reports nothing. Otherwise the
    // maximum would be 0 seconds and the captive timeout 0 as well.
    if (known && duration > 0)
    {
        *limits = {15, duration, UINT64_C(5) * duration, duration, 15, 90, 6, 3};
    }
    else
    {
        *limits = {15, UINT32_MAX, 72000, 14400, 15, 90, 6, 3};
    }
    return true;
}

// The poll loop: status of the last read and how it ended.
struct tPollEnd
{
    opStatus status;   // 0 when every read worked, 5 aborted for taking too long, else the read's error
    uint8_t result;    // the last result nibble read (FFh: none)
};

void print_Progress_Line(const tDevice* device, uint32_t percent, bool warning)
{
    if (!verbose(device))
    {
        return;
    }
    if (warning)
    {
        printf("\r    Test progress: %u%% complete. %s", percent, TAKING_LONGER);
    }
    else
    {
        printf("\r    Test progress: %u%% complete.  ", percent);
    }
}

// Reads the progress until the test leaves the in-progress state, a read fails or the time runs
// out. The returned status says how the polling went and the result how the test went, so a failed
// test still returns STATUS_SUCCESS with its failure code. The limits are passed by value because
// the loop stretches them as it goes.
tPollEnd poll_DST(tDevice* device, tDSTLimits limits, bool ignoreMaxTime, bool printProgress)
{
    // Gives the drive a moment to take up a test that was just sent before its state is read.
    sleep_Seconds(1);
    const uint64_t start = now_Seconds();
    uint64_t stallTime = start;
    uint32_t doublings = 0;
    bool warning = false;
    uint32_t percent = 0;
    uint8_t status = 0xFF;
    for (;;)
    {
        const uint32_t lastPercent = percent;
        // Reset on each pass, so a read that writes no status cannot leave the previous one
        // standing.
        status = 0xFF;
        const opStatus read = get_DST_Progress(device, &percent, &status);
        if (read != STATUS_SUCCESS && read != STATUS_IN_PROGRESS)
        {
            return {read, status};   // a failed read says nothing about the test
        }
        if (printProgress)
        {
            print_Progress_Line(device, percent, warning);
            // Progress lines end without a newline and need the flush to appear. With result 0 the
            // loop ends at once, and run_DST overwrites the line and flushes.
            if (status != 0)
            {
                fflush(stdout);
            }
        }
        if (status <= 7)
        {
            break;
        }
        const uint64_t now = now_Seconds();
        // A stall needs two equal readings in a row and more than stallWindow seconds since the
        // last counted stall, or since the start. A drive that reports progress in steps of ten
        // percent will show equal readings in normal operation, so a stall first slows the polling
        // and does not abort at once.
        if (now - stallTime > limits.stallWindow && percent == lastPercent)
        {
            bool doubled = false;
            // With the short limits, the delay goes from 5 to 10, 20 and 40 seconds and the window
            // from 30 to 60, 120 and 240. After that both stay as they are.
            if (doublings <= limits.doublingsAllowed)
            {
                ++doublings;
                limits.pollDelay *= 2;
                limits.stallWindow *= 2;
                doubled = true;
            }
            stallTime = now;
            // Aborts only once the doublings are used up and the total time is exceeded, and only
            // on a pass that counted a stall. A test that is over its time but still advancing is
            // therefore left running. With ignoreMaxTime set, polling goes on without limit.
            if (!ignoreMaxTime && (!doubled || doublings > limits.doublingsAllowed) &&
                now - start > limits.maximumSeconds)
            {
                (void)abort_DST(device);   // the test is given up whatever the abort answers
                if (verbose(device))
                {
                    printf("\nDST was aborted for taking too long. This may happen if other disc activity\n");
                    printf("is too high! Please check to make sure no other disk IO is occurring so that DST\n");
                    printf("can complete as expected!\n");
                }
                return {STATUS_ABORTED, status};
            }
        }
        // Once set, the warning stays for the rest of the poll and shows from the next progress
        // line on. With the short limits it needs two doublings and more than 120 seconds.
        if (doublings > limits.warningAfterDoublings && now - start > limits.warningSeconds)
        {
            warning = true;
        }
        sleep_Seconds(limits.pollDelay);
        // Results 8 to 14, and FFh when no status was given, leave the loop here after one more
        // delay. Results 0 to 7 have already left above.
        if (status != DST_IN_PROGRESS)
        {
            break;
        }
    }
    return {STATUS_SUCCESS, status};
}

// Counts everything but 0, 1 and 2 as a failure, the in-progress nibble included, so callers must
// sort out a running test first.
opStatus judge_Result(uint8_t result)
{
    if (result == 0)
    {
        return STATUS_SUCCESS;
    }
    if (result == 1 || result == 2)
    {
        return STATUS_ABORTED;
    }
    return STATUS_FAILURE;
}

void print_Result_Text(const tDevice* device, uint8_t result)
{
    if (verbose(device))
    {
        // translate_DST_Status_To_String clears and fills the full MAX_DST_STATUS_STRING_LENGTH,
        // so the buffer must not be smaller.
        char text[MAX_DST_STATUS_STRING_LENGTH] = {};
        translate_DST_Status_To_String(result, text, true, device->drive_info.driveType == NVME_DRIVE);
        printf("\n%s\n", text);
    }
}
} // namespace

// Starts a test and returns the answer to the command, not the test's outcome. The type value goes
// to the drive as the self-test code, so the DST_TYPE constants must match the codes the commands
// use. On NVMe, neither the captive flag nor the timeout has an effect.
opStatus send_DST(tDevice* device, int dstType, bool captiveForeground, uint32_t timeoutSeconds)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Zero stands for no limit and becomes the largest timeout.
    if (timeoutSeconds == 0)
    {
        timeoutSeconds = UINT32_MAX;
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        if (dstType != DST_TYPE_SHORT && dstType != DST_TYPE_LONG)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // Adding 4 turns a background code into its foreground form: 1 becomes 5 and 2 becomes 6.
        return scsi_Send_Diagnostic(device,
                                    static_cast<uint8_t>(dstType + (captiveForeground ? 4 : 0)), false, false,
                                    false, false, 0, nullptr, 0, timeoutSeconds);
    case NVME_DRIVE:
        if (dstType != DST_TYPE_SHORT && dstType != DST_TYPE_LONG)
        {
            return STATUS_NOT_SUPPORTED;
        }
        return nvme_Device_Self_Test(device, NVME_ALL_NAMESPACES, static_cast<uint8_t>(dstType));
    case ATA_DRIVE:
        // Asked only for conveyance tests. The range check below then rejects any other type
        // outside short to conveyance.
        if (dstType == DST_TYPE_CONVEYANCE && !is_Conveyance_Self_Test_Supported(device))
        {
            return STATUS_NOT_SUPPORTED;
        }
        if (dstType < DST_TYPE_SHORT || dstType > DST_TYPE_CONVEYANCE)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // Bit 7 selects the captive form, so code 2 is sent as 82h.
        return ata_SMART_Offline(device, static_cast<uint8_t>(dstType | (captiveForeground ? 0x80 : 0)),
                                 timeoutSeconds);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// Stops a running test by sending the same command that starts one, with the abort code in place
// of a test type. poll_DST calls this when a test exceeds its time.
opStatus abort_DST(tDevice* device)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_SMART_Offline(device, ATA_ABORT_SELF_TEST, ABORT_TIMEOUT_SECONDS);
    case SCSI_DRIVE:
        return scsi_Send_Diagnostic(device, SCSI_ABORT_BACKGROUND_TEST, false, false, false, false, 0, nullptr, 0,
                                    ABORT_TIMEOUT_SECONDS);
    case NVME_DRIVE:
        return nvme_Device_Self_Test(device, NVME_ALL_NAMESPACES, NVME_ABORT_SELF_TEST);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// Reports the percentage remaining, unlike the SCSI and NVMe versions, which report the percentage
// complete; get_DST_Progress converts it. Byte 363 holds both values: F9h means result Fh, in
// progress, with 9 * 10 = 90 percent left. Neither output is written on failure.
opStatus ata_Get_DST_Progress(tDevice* device, uint32_t* percentRemaining, uint8_t* status)
{
    if (device == nullptr || percentRemaining == nullptr || status == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(SMART_SECTOR_SIZE, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read = ata_SMART_Read_Data(device, data.get(), SMART_SECTOR_SIZE);
    if (read == STATUS_WARN_INVALID_CHECKSUM)
    {
        return STATUS_FAILURE;   // a sector that fails its checksum carries no status
    }
    if (read == STATUS_SUCCESS)
    {
        *status = data[363] >> 4;
        *percentRemaining = (data[363] & 0x0Fu) * 10;
        return STATUS_SUCCESS;
    }
    return read;
}

// Takes two commands: the result comes from the self-test log page, the percentage from the sense
// data. Only the first must work. If there is no progress in the sense data, the percentage keeps
// the caller's value, which get_DST_Progress has set to 0.
opStatus scsi_Get_DST_Progress(tDevice* device, uint32_t* percentComplete, uint8_t* status)
{
    if (device == nullptr || percentComplete == nullptr || status == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(SCSI_SELF_TEST_RESULTS_LENGTH, device->os_info.minimumAlignment);
    if (!data)
    {
        perror("Calloc Failure!\n");
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read =
        scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, SCSI_LOG_PAGE_SELF_TEST_RESULTS, SCSI_LOG_SUBPAGE_NONE,
                           0, data.get(), static_cast<uint16_t>(SCSI_SELF_TEST_RESULTS_LENGTH));
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    // The newest result the page holds, read from its own parameter: a page
    // that is not the self-test results page, or holds no result byte that
    // came back, has no status to give.
    scsiPageView page{};
    uint8_t result = 0;
    if (scsi_Log_Page_View(scsi_Returned_Data(device, data.get(), SCSI_SELF_TEST_RESULTS_LENGTH),
                           SCSI_LOG_PAGE_SELF_TEST_RESULTS, SCSI_LOG_SUBPAGE_NONE, &page) != STATUS_SUCCESS ||
        scsi_Newest_Self_Test_Result(page, &result) != eFieldAnswer::PRESENT)
    {
        return STATUS_FAILURE;
    }
    *status = result;
    scsiReturnedSense sense{};
    // Progress is a fraction of 65536, so 8000h gives 32768 * 100 / 65536 = 50 percent. The
    // multiplication comes first to keep the precision, and even FFFFh * 100 fits in 32 bits.
    if (scsi_Request_Returned_Sense(device, false, SPC3_SENSE_LEN, &sense) == STATUS_SUCCESS && sense.progress)
    {
        *percentComplete = static_cast<uint32_t>(*sense.progress) * 100 / 65536;
    }
    return read;
}

// Builds the same kind of result nibble that ATA and SCSI give. A failed log read becomes
// STATUS_FAILURE whatever its cause.
opStatus nvme_Get_DST_Progress(tDevice* device, uint32_t* percentComplete, uint8_t* status)
{
    if (device == nullptr || percentComplete == nullptr || status == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(NVME_SELF_TEST_LOG_LENGTH, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    nvmeGetLogPageCmdOpts options{};
    options.nsid = NVME_ALL_NAMESPACES;
    options.addr = data.get();
    options.dataLen = NVME_SELF_TEST_LOG_LENGTH;
    options.lid = NVME_LOG_DEVICE_SELF_TEST;
    if (nvme_Get_Log_Page(device, &options) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    // Byte 0 is nonzero while a test runs, and byte 1 then holds the percentage complete. The
    // result entries describe finished tests, so they are read only when nothing is running.
    if (data[0] != 0)
    {
        *percentComplete = data[1];
        *status = DST_IN_PROGRESS;
    }
    else
    {
        *percentComplete = 0;
        // In a result entry, Fh marks an unused slot, not a running test. It is mapped to 0
        // because callers take Fh as in progress and would wait for a test that does not exist.
        const uint8_t newest = data[4] & 0x0F;
        *status = newest == DST_IN_PROGRESS ? 0 : newest;
    }
    return STATUS_SUCCESS;
}

// The common entry for all drive types. Both outputs are reset before the drive is asked, so after
// a failure they normally read 0 percent and FFh, a status no result nibble can equal.
opStatus get_DST_Progress(tDevice* device, uint32_t* percentComplete, uint8_t* status)
{
    if (device == nullptr || percentComplete == nullptr || status == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *percentComplete = 0;
    *status = 0xFF;
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        return scsi_Get_DST_Progress(device, percentComplete, status);
    case NVME_DRIVE:
        return nvme_Get_DST_Progress(device, percentComplete, status);
    case ATA_DRIVE:
    {
        uint32_t remaining = 0;
        const opStatus read = ata_Get_DST_Progress(device, &remaining, status);
        // Turns remaining into complete: 30 left gives 70. The nibble can hold up to 15, or 150
        // percent, and without the clamp the unsigned subtraction would wrap to a huge number.
        if (read == STATUS_SUCCESS)
        {
            *percentComplete = remaining > 100 ? 0 : 100 - remaining;
        }
        return read;
    }
    default:
        if (verbose(device))
        {
            printf("Not supported on this device type at this time");
        }
        return STATUS_NOT_SUPPORTED;
    }
}

// Gets the drive's estimate for an extended test, from the SMART data on ATA, the identify data on
// NVMe, and the control mode page or extended inquiry page on SCSI. The outputs are written only
// on success.
opStatus get_Long_DST_Time(tDevice* device, uint8_t* hours, uint8_t* minutes)
{
    if (device == nullptr || hours == nullptr || minutes == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // For sources that count in minutes: 150 becomes 2 hours and 30 minutes.
    const auto split = [&](uint32_t totalMinutes) {
        *hours = static_cast<uint8_t>(totalMinutes / 60);
        *minutes = static_cast<uint8_t>(totalMinutes % 60);
    };
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
    {
        if (!is_Self_Test_Supported(device))
        {
            return STATUS_UNKNOWN;
        }
        tAlignedBuffer data = make_Zeroed_Aligned_Buffer(SMART_SECTOR_SIZE, device->os_info.minimumAlignment);
        if (!data)
        {
            perror("calloc failure\n");
            return STATUS_MEMORY_FAILURE;
        }
        if (ata_SMART_Read_Data(device, data.get(), SMART_SECTOR_SIZE) != STATUS_SUCCESS)
        {
            return STATUS_UNKNOWN;
        }
        // One byte holds up to 254 minutes. FFh says that the time did not fit and is in the
        // 16-bit little-endian field at byte 375: 2Ch, 01h gives 300 minutes, or 5 hours.
        split(data[373] == 0xFF ? static_cast<uint32_t>(get_Le(std::span<const uint8_t>(data.get(), SMART_SECTOR_SIZE), 375, 2))
                                : data[373]);
        return STATUS_SUCCESS;
    }
    case NVME_DRIVE:
    {
        // Taken from identify data already held in the device structure, so no command is sent.
        split(device->drive_info.IdentifyData.nvme.ctrl.edstt);
        return STATUS_SUCCESS;
    }
    case SCSI_DRIVE:
    {
        tAlignedBuffer mode = make_Zeroed_Aligned_Buffer(20, device->os_info.minimumAlignment);
        if (!mode)
        {
            perror("calloc failure!");
            return STATUS_MEMORY_FAILURE;
        }
        // The EXTENDED SELF-TEST COMPLETION TIME (page bytes 10-11) of the
        // default values, from a MODE SENSE whose page came back that far.
        const auto mode_Seconds = [&](bool sixByte) -> std::optional<uint32_t> {
            // Both attempts share one buffer. Clearing it keeps bytes of a failed 10-byte attempt
            // from being read as the answer to the 6-byte one.
            memset(mode.get(), 0, 20);
            // The 12-byte control page follows a header of 4 bytes in the 6-byte command and 8
            // bytes in the 10-byte one.
            const uint32_t length = sixByte ? 16 : 20;
            const opStatus read =
                sixByte ? scsi_Mode_Sense_6(device, SCSI_MODE_PAGE_CONTROL, static_cast<uint8_t>(length), 0, true,
                                            MPC_DEFAULT_VALUES, mode.get())
                        : scsi_Mode_Sense_10(device, SCSI_MODE_PAGE_CONTROL, static_cast<uint16_t>(length), 0, true,
                                             false, MPC_DEFAULT_VALUES, mode.get());
            scsiModePageView page{};
            if (read != STATUS_SUCCESS ||
                scsi_Mode_Page_View(scsi_Returned_Data(device, mode.get(), length), sixByte, SCSI_MODE_PAGE_CONTROL, 0,
                                    &page) != STATUS_SUCCESS ||
                !scsi_Field_Returned(page.page, CONTROL_PAGE_SELF_TEST_TIME, 2))
            {
                return std::nullopt;
            }
            return static_cast<uint32_t>(get_Be(page.page, CONTROL_PAGE_SELF_TEST_TIME, 2));
        };
        std::optional<uint32_t> seconds = mode_Seconds(false);
        // The 6-byte command is tried only if the 10-byte one gave no usable page. A returned
        // value of FFFFh counts as an answer and is not asked for again.
        if (!seconds)
        {
            seconds = mode_Seconds(true);
        }
        // FFFFh means that the time does not fit in the seconds field, so the minutes in the VPD
        // page are used instead. Otherwise 9000 seconds gives 2 hours and 30 minutes, and any
        // seconds left over are dropped.
        if (seconds && *seconds != 0xFFFF)
        {
            *hours = static_cast<uint8_t>(*seconds / 3600);
            *minutes = static_cast<uint8_t>(*seconds % 3600 / 60);
            return STATUS_SUCCESS;
        }
        // Kept for the case that the VPD page gives nothing either: unknown if the mode page
        // answered without a usable time, not supported if it did not answer at all.
        const opStatus status = seconds ? STATUS_UNKNOWN : STATUS_NOT_SUPPORTED;
        tAlignedBuffer vpd = make_Zeroed_Aligned_Buffer(64, device->os_info.minimumAlignment);
        if (!vpd)
        {
            perror("calloc failure!\n");
            return STATUS_MEMORY_FAILURE;
        }
        scsiPageView page{};
        if (scsi_Inquiry(device, vpd.get(), 64, VPD_PAGE_EXTENDED_INQUIRY, true, false) == STATUS_SUCCESS &&
            scsi_Vpd_Page_View(scsi_Returned_Data(device, vpd.get(), 64), VPD_PAGE_EXTENDED_INQUIRY, &page) ==
                STATUS_SUCCESS &&
            scsi_Field_Returned(page.page, EXTENDED_INQUIRY_SELF_TEST_MINUTES, 2))
        {
            split(static_cast<uint32_t>(get_Be(page.page, EXTENDED_INQUIRY_SELF_TEST_MINUTES, 2)));
            return STATUS_SUCCESS;
        }
        return status;
    }
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// Follows a short test that is already under way, without printing progress, and aborts it when it
// stalls past the short limits. The last result is stored even when polling fails, so it can be
// FFh.
opStatus poll_Short_DST(tDevice* device, uint8_t* lastStatus)
{
    if (device == nullptr || lastStatus == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const tPollEnd end = poll_DST(device, SHORT_LIMITS, false, false);
    *lastStatus = end.result;
    return end.status;
}

// Starts a test, or joins one that is already running, and follows it if asked. A captive test is
// judged from the command's answer or the log, a background test by polling. Without polling, the
// return value only tells whether the test was started, or that one was in progress.
opStatus run_DST(tDevice* device, int dstType, bool pollForProgress, bool captiveForeground, bool ignoreMaxTime)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_Self_Test_Supported(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t percent = 0;
    uint8_t status = 0xF0;
    const opStatus progress = get_DST_Progress(device, &percent, &status);
    // A running test is not restarted. The given type then only chooses the limits for polling,
    // even if the running test is of another type.
    const bool running = progress == STATUS_SUCCESS && status == DST_IN_PROGRESS;
    if (!running && progress != STATUS_SUCCESS && progress != STATUS_IN_PROGRESS)
    {
        return progress;
    }
    tDSTLimits limits{};
    // Done before the command is sent, so an unknown type is refused without starting anything.
    if (!dst_Limits(device, dstType, &limits))
    {
        return STATUS_BAD_PARAMETER;
    }
    opStatus started = running ? STATUS_IN_PROGRESS : STATUS_SUCCESS;
    if (!running)
    {
        started = send_DST(device, dstType, captiveForeground,
                           captiveForeground ? limits.captiveTimeout : limits.commandTimeout);
    }
    if (captiveForeground)
    {
        // Also the way out when a test was already running: started is then STATUS_IN_PROGRESS, as
        // there is no captive answer to judge.
        if (started != STATUS_SUCCESS)
        {
            return started;
        }
        if (device->drive_info.driveType == ATA_DRIVE)
        {
            // These registers belong to the last command, so no other command may be sent between
            // send_DST and this point. The normal signature means the test passed, the altered one
            // that it failed, and anything else leaves the decision to the log.
            const ataReturnTFRs& registers = device->drive_info.lastCommandRTFRs;
            if (registers.lbaMid == ATA_SMART_SIGNATURE_MID && registers.lbaHi == ATA_SMART_SIGNATURE_HI)
            {
                return STATUS_SUCCESS;
            }
            if (registers.lbaMid == ATA_SMART_BAD_SIGNATURE_MID && registers.lbaHi == ATA_SMART_BAD_SIGNATURE_HI)
            {
                return STATUS_FAILURE;
            }
        }
        dstLogEntries log{};
        if (get_DST_Log_Entries(device, &log) != STATUS_SUCCESS || log.numberOfEntries == 0)
        {
            return STATUS_UNKNOWN;
        }
        // Entry 0 is the newest. The high nibble is the result, so 70h gives 7, a read failure.
        const uint8_t result = log.dstEntry[0].selfTestExecutionStatus >> 4;
        print_Result_Text(device, result);
        // Checked before judge_Result, which would count Fh as a failure.
        return result == DST_IN_PROGRESS ? STATUS_IN_PROGRESS : judge_Result(result);
    }
    if (!pollForProgress || (started != STATUS_SUCCESS && !running))
    {
        return started;
    }
    const tPollEnd end = poll_DST(device, limits, ignoreMaxTime, true);
    if (end.status != STATUS_SUCCESS)
    {
        // Any read error during polling is reported as a failure; only the abort for taking too
        // long keeps its own code.
        return end.status == STATUS_ABORTED ? STATUS_ABORTED : STATUS_FAILURE;
    }
    if (end.result == 0)
    {
        constexpr size_t MAX_ERASE = 36 + 45;
        // Comes to 36 + 44 = 80 blanks, enough to wipe the longest progress line with its warning,
        // which takes 78 columns. Without them, the end of the warning would remain behind the
        // shorter final text.
        const size_t erase = std::min(MAX_ERASE, 36 + std::string_view(TAKING_LONGER).size());
        printf("\r%*s", static_cast<int>(erase), "");
        printf("\r    Test progress: 100%% complete   ");
        fflush(stdout);
    }
    print_Result_Text(device, end.result);
    // The result cannot be Fh here, because poll_DST returns success only after the test has left
    // that state.
    return judge_Result(end.result);
}

// Gives the failing address of the newest log entry, and only if that test ended with result 7.
// Older failures are not searched, so a later test with another result hides them.
bool get_Error_LBA_From_DST_Log(tDevice* device, errorLBA* lba)
{
    if (device == nullptr || lba == nullptr)
    {
        return false;
    }
    // Set before the log is read, so every later false return leaves the all-ones value in place
    // of an old address.
    lba->errorAddress = UINT64_MAX;
    auto log = std::make_unique<dstLogEntries>();
    if (get_DST_Log_Entries(device, log.get()) != STATUS_SUCCESS || log->numberOfEntries == 0)
    {
        return false;
    }
    const dstLogEntry& newest = log->dstEntry[0];
    if (!newest.descriptorValid || newest.selfTestExecutionStatus >> 4 != 7 || newest.lba == UINT64_MAX)
    {
        return false;
    }
    lba->errorAddress = newest.lba;
    return true;
}

// Writes the sentence for a result nibble. The caller's buffer must hold
// MAX_DST_STATUS_STRING_LENGTH bytes, since all of them are cleared first. SCSI results use the
// ATA texts, as only NVMe has its own table.
void translate_DST_Status_To_String(uint8_t status, char* text, bool justRanDST, bool isNVMe)
{
    if (text == nullptr)
    {
        return;
    }
    memset(text, 0, MAX_DST_STATUS_STRING_LENGTH);
    static constexpr const char* NVME_TEXTS[] = {
        "Operation completed without error.",
        "Operation was aborted by a Device Self-test command.",
        "Operation was aborted by a Controller Level Reset.",
        "Operation was aborted due to a removal of a namespace from the namespace inventory.",
        "Operation was aborted due to the processing of a Format NVM command.",
        "A fatal error or unknown test error occurred while the controller was executing the device self-test "
        "operation and the operation did not complete.",
        "Operation completed with a segment that failed and the segment that failed is not known.",
        "Operation completed with one or more failed segments and the first segment that failed is indicated in the "
        "Segment Number field.",
        "Operation was aborted for unknown reason.",
    };
    // Two wordings of one result: for a test this program has just followed, and for one found on
    // the drive. A null in the second means that the first serves both.
    struct tAtaText
    {
        const char* justRan;
        const char* previous;
    };
    // Rows are indexed by the result, so their order must not change.
    static constexpr tAtaText ATA_TEXTS[] = {
        {"The self-test routine completed without error.",
         "The previous self-test routine completed without error or no self-test has ever been run."},
        {"The self-test routine was aborted by the host.", nullptr},
        {"The self-test routine was interrupted by the host with a hardware or software reset.", nullptr},
        {"A fatal error or unknown test error occurred while the device was executing its self-test routine and the "
         "device was unable to complete the self-test routine.",
         nullptr},
        {"The self-test completed having a test element that failed and the test element that failed is not known.",
         "The previous self-test completed having a test element that failed and the test element that failed is not "
         "known."},
        {"The self-test completed having the electrical element of the test failed.",
         "The previous self-test completed having the electrical element of the test failed."},
        {"The self-test completed having the servo (and/or seek) test element of the test failed.",
         "The previous self-test completed having the servo (and/or seek) test element of the test failed."},
        {"The self-test completed having the read element of the test failed.",
         "The previous self-test completed having the read element of the test failed."},
        {"The self-test completed having a test element that failed and the device is suspected of having handling "
         "damage.",
         "The previous self-test completed having a test element that failed and the device is suspected of having "
         "handling damage."},
    };
    const char* chosen = nullptr;
    if (isNVMe)
    {
        if (status < std::size(NVME_TEXTS))
        {
            chosen = NVME_TEXTS[status];
        }
        else if (status == DST_IN_PROGRESS)
        {
            chosen = "Operation in progress.";
        }
    }
    else if (status < std::size(ATA_TEXTS))
    {
        const tAtaText& row = ATA_TEXTS[status];
        // For result 0, the previous wording also covers a drive that has never run a test, since
        // both give the same value.
        chosen = justRanDST || row.previous == nullptr ? row.justRan : row.previous;
    }
    else if (status < DST_IN_PROGRESS)
    {
        chosen = "Reserved Status.";
    }
    else if (status == DST_IN_PROGRESS)
    {
        chosen = "Self-test in progress.";
    }
    if (chosen != nullptr)
    {
        snprintf(text, MAX_DST_STATUS_STRING_LENGTH, "%s", chosen);
    }
    else
    {
        // A status that was never read arrives as FFh and prints as "Error, unknown status: FFh."
        snprintf(text, MAX_DST_STATUS_STRING_LENGTH, "Error, unknown status: %Xh.", status);
    }
}

// The maker's in-drive diagnostic: support, time estimate, start, status and
// the poll that waits for the end of a run. ATA drives run it as vendor
// subcommands of SMART EXECUTE OFF-LINE IMMEDIATE and report it through the
// self-test status of the SMART data; SCSI drives through the vendor
// diagnostic page 98h.
#include "korvane_operations.h"

#include "ata_cmds.h"
#include "checked_allocation.h"
#include "drive_family.h"
#include "host_seams.h"
#include "korvane_vendor_codes.h"
#include "byte_order.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "scsi_sense.h"
#include "smart_attributes.h"
#include "smart_capability.h"
#include "time_utils.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace
{
// A four-byte header plus the eight bytes that the page's own length field announces.
constexpr uint16_t IDD_PAGE_LENGTH = 12;
constexpr size_t IDD_STATUS_OFFSET = 4;
constexpr uint32_t IDD_STATUS_TIMEOUT_SECONDS = 15;
// An off-line start should return once the drive has accepted the test, so this covers the start
// and not the run.
constexpr uint32_t OFFLINE_START_TIMEOUT_SECONDS = 300;
// A captive command returns only when the test is over, so its timeout has to cover the entire
// run.
constexpr uint32_t CAPTIVE_TIMEOUT_SECONDS = MAX_SLEEP_SECONDS;   // the largest the OS layer takes
// run_IDD does not look at the outcome until this much time has passed since the start command was
// issued.
constexpr uint32_t MINIMUM_RUN_SECONDS = 120;
constexpr uint32_t POLL_INTERVAL_SECONDS = 5;
constexpr uint64_t SHORT_IDD_SECONDS = 120;

bool verbose(const tDevice* device)
{
    return device->verbosityLevel > 0;
}

bool korvane(const tDevice* device)
{
    return get_Korvane_Family(device) == KORVANE;
}

// The self-test execution status of the SMART data (high nibble of byte 363).
opStatus ata_Self_Test_Status(tDevice* device, uint8_t* status)
{
    // The status is the upper half of byte 363, so F4h there gives 0Fh. When the buffer or the
    // read fails, the caller's status keeps its old value.
    constexpr uint32_t LENGTH = 512;
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(LENGTH, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (ata_SMART_Read_Data(device, data.get(), LENGTH) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;   // the drive refusing the read is no word on the diagnostic
    }
    *status = static_cast<uint8_t>(data[363] >> 4);
    return STATUS_SUCCESS;
}

// Reads the vendor page and reduces its status to four bits, the same range the ATA path gives, so
// callers can treat both alike. A running diagnostic can make the read itself fail, so the sense
// data is examined before the failure is reported.
opStatus scsi_Idd_Status(tDevice* device, uint8_t* status)
{
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(IDD_PAGE_LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_FAILURE;
    }
    const opStatus read = scsi_Receive_Diagnostic_Results(device, true, KORVANE_DIAGNOSTIC_PAGE_IDD, IDD_PAGE_LENGTH, page.get(),
                                                          IDD_STATUS_TIMEOUT_SECONDS);
    if (read != STATUS_SUCCESS)
    {
        uint8_t key = 0;
        uint8_t asc = 0;
        uint8_t ascq = 0;
        uint8_t fru = 0;
        get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &key, &asc, &ascq, &fru);
        // All four values have to match. Unit attention with 29h/01h is also the standard report
        // of a power-on, so without the FRU code 0Ah an ordinary restart would pass for a running
        // diagnostic.
        if (key == 0x06 && asc == 0x29 && ascq == 0x01 && fru == 0x0A)
        {
            *status = IDD_STATUS_IN_PROGRESS;   // the drive is busy with the diagnostic
            return STATUS_SUCCESS;
        }
        return STATUS_FAILURE;
    }
    // The status is byte 4 of a page 98h of length 0008h, when the drive
    // sent that far.
    const std::span<const uint8_t> returned = scsi_Returned_Data(device, page.get(), IDD_PAGE_LENGTH);
    // The first test comes first for a reason: once byte 4 is known to be there, bytes 0 to 3 can
    // be read too. The length field must hold 12 - 4 = 8, or the page has another layout.
    if (!scsi_Field_Returned(returned, IDD_STATUS_OFFSET, 1) || returned[0] != KORVANE_DIAGNOSTIC_PAGE_IDD ||
        get_Be(returned, 2, 2) != IDD_PAGE_LENGTH - 4)
    {
        return STATUS_FAILURE;
    }
    *status = returned[IDD_STATUS_OFFSET] & 0x0F;
    return STATUS_SUCCESS;
}

// Looks at the sense data of the last command, so it has to be called before anything else is sent
// to the device. Sense key 5h is ILLEGAL REQUEST.
bool illegal_Request(const tDevice* device)
{
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t fru = 0;
    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &key, &asc, &ascq, &fru);
    return key == 0x05;
}

// Uses the monotonic clock, so that setting the system time during a run neither shortens nor
// stretches the wait.
uint64_t now_Seconds()
{
    return host_Services().monotonicNanoseconds() / UINT64_C(1000000000);
}

// The text has no newline at its end, so it would sit in a line-buffered stdout without the flush.
void progress_Line(const tDevice* device)
{
    if (verbose(device))
    {
        printf("\n    IDD test is still in progress...please wait");
        fflush(stdout);
    }
}

// Waits for the end of a run. A status that cannot be read ends the wait as
// a failure; a run that outlasts the deadline ends it with TIMEOUT.
opStatus poll_Until_Done(tDevice* device)
{
    // Fixed once before the loop, so the time spent on status reads and pauses counts towards the
    // limit.
    const uint64_t deadline = now_Seconds() + IDD_POLL_DEADLINE_SECONDS;
    while (true)
    {
        // The status is read first and acted on after the pause, so even a run that has already
        // ended costs one poll interval.
        uint8_t status = IDD_STATUS_IN_PROGRESS;
        const opStatus read = get_IDD_Status(device, &status);
        progress_Line(device);
        (void)sleep_Seconds(POLL_INTERVAL_SECONDS);
        // All exits of the loop go through here, so that in verbose mode the unfinished progress
        // line is closed before the caller prints anything.
        const auto end = [&](opStatus result) -> opStatus {
            if (verbose(device))
            {
                printf("\n\n");
            }
            return result;
        };
        if (read != STATUS_SUCCESS)
        {
            return end(STATUS_FAILURE);
        }
        // Statuses 0 to 8 are final: 0 is success, 1 and 2 are aborts by the host and 3 to 8 are
        // failures. Higher ones keep the loop going until the deadline.
        if (status <= 8)
        {
            switch (status)
            {
            case 0:
                return end(STATUS_SUCCESS);
            case 1:
            case 2:
                return end(STATUS_ABORTED);
            default:
                return end(STATUS_FAILURE);
            }
        }
        // Tested only after the status, so a run found finished at the last moment still returns
        // its real result and not a timeout.
        if (now_Seconds() >= deadline)
        {
            return end(STATUS_TIMEOUT);
        }
    }
}
} // namespace

// ATA drives state the short and long test separately in the SMART data, while a SCSI drive counts
// as supporting both once it returns page 98h. An ATA drive with SMART off ends up as not
// supported. The caller's flags are written only on success.
opStatus get_IDD_Support(tDevice* device, iddSupportedFeatures* support)
{
    if (device == nullptr || support == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE && is_SMART_Enabled(device))
    {
        if (!korvane(device))
        {
            return STATUS_NOT_SUPPORTED;
        }
        constexpr uint32_t LENGTH = 512;
        tAlignedBuffer data = make_Zeroed_Aligned_Buffer(LENGTH, device->os_info.minimumAlignment);
        if (!data || ata_SMART_Read_Data(device, data.get(), LENGTH) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        // Bit 0 stands for the short test and bit 1 for the long one: 03h offers both, 01h only
        // the short.
        support->shortIddSupported = (data[494] & 0x01) != 0;
        support->longIddSupported = (data[494] & 0x02) != 0;
        return STATUS_SUCCESS;
    }
    if (device->drive_info.driveType == SCSI_DRIVE && korvane(device))
    {
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(IDD_PAGE_LENGTH, device->os_info.minimumAlignment);
        // The success of the read is the whole answer; the content of the page is not looked at
        // here.
        if (!page || scsi_Receive_Diagnostic_Results(device, true, KORVANE_DIAGNOSTIC_PAGE_IDD, IDD_PAGE_LENGTH, page.get(),
                                                     IDD_STATUS_TIMEOUT_SECONDS) != STATUS_SUCCESS)
        {
            return STATUS_NOT_SUPPORTED;
        }
        support->shortIddSupported = true;
        support->longIddSupported = true;
        return STATUS_SUCCESS;
    }
    return STATUS_NOT_SUPPORTED;
}

// The short test is given a fixed 120 seconds. For the long one an ATA drive is judged by its bad
// sector counts, and a SCSI drive yields a marker in place of a time. Once the pointers are
// accepted the result is set to 0, which is what remains on an error.
opStatus get_Approximate_IDD_Time(tDevice* device, int testType, uint64_t* seconds)
{
    if (device == nullptr || seconds == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    *seconds = 0;
    if (device->drive_info.driveType == ATA_DRIVE && is_SMART_Enabled(device) && korvane(device))
    {
        if (testType == IDD_TEST_SHORT)
        {
            *seconds = SHORT_IDD_SECONDS;
            return STATUS_SUCCESS;
        }
        if (testType != IDD_TEST_LONG)
        {
            return STATUS_NOT_SUPPORTED;
        }
        smartLogData smart{};
        const opStatus status = get_SMART_Attributes(device, &smart);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
        // The pending and the retired sectors the drive counts; a count the
        // drive does not keep (its raw field holds no count) adds none.
        uint64_t sectors = 0;
        // Attribute 197 holds the pending sectors and 5 the retired ones. Three seconds are added
        // per sector to the short test's time: 10 pending and 20 retired give 30 * 3 + 120 = 210
        // seconds. The sum is 64 bits wide, so two full 32-bit counts cannot overflow it.
        for (const uint8_t attribute : {uint8_t{197}, uint8_t{5}})
        {
            const ataSMARTAnalyzedAttribute& entry = smart.attributes.ataSMARTAttr.attributes[attribute];
            uint32_t counted = 0;
            if (entry.valid && smart_Raw_Count(entry.data.rawData, &counted))
            {
                sectors += counted;
            }
        }
        *seconds = sectors * 3 + SHORT_IDD_SECONDS;
        return STATUS_SUCCESS;
    }
    if (device->drive_info.driveType == SCSI_DRIVE && korvane(device))
    {
        if (testType == IDD_TEST_SHORT)
        {
            *seconds = SHORT_IDD_SECONDS;
            return STATUS_SUCCESS;
        }
        // This still returns success, so callers must compare the result with IDD_NO_TIME_ESTIMATE
        // before using it as a number of seconds.
        if (testType == IDD_TEST_LONG)
        {
            *seconds = IDD_NO_TIME_ESTIMATE;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_NOT_SUPPORTED;
}

// Does not check the drive family; run_IDD does so before it calls. Both paths leave the status
// unwritten when they fail, so a caller should look at the return value first.
opStatus get_IDD_Status(tDevice* device, uint8_t* status)
{
    if (device == nullptr || status == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Self_Test_Status(device, status);
    case SCSI_DRIVE:
        return scsi_Idd_Status(device, status);
    default:
        return STATUS_NOT_SUPPORTED;
    }
}

// The buffer must have room for MAX_DST_STATUS_STRING_LENGTH chars, since all of them are cleared
// before the text is written. The flag chooses between wording for a test that has just ended and
// for one found in the drive's record.
void translate_IDD_Status_To_String(uint8_t status, char* text, bool justRanDST)
{
    if (text == nullptr)
    {
        return;
    }
    memset(text, 0, MAX_DST_STATUS_STRING_LENGTH);
    struct tTexts
    {
        const char* justRan;
        const char* previous;   // null: the same
    };
    // Indexed by the status itself, 0 to 8, so the order of the rows must not change.
    static const tTexts TEXTS[] = {
        {"The IDD routine completed without error.",
         "The previous IDD routine completed without error or no IDD has ever been run."},
        {"The IDD routine was aborted by the host.", nullptr},
        {"The IDD routine was interrupted by the host with a hardware or software reset.", nullptr},
        {"A fatal error or unknown test error occurred while the device was executing its IDD routine and the "
         "device was unable to complete the IDD routine.",
         nullptr},
        {"The IDD completed having a test element that failed and the test element that failed is not known.",
         "The previous IDD completed having a test element that failed and the test element that failed is not "
         "known."},
        {"The IDD completed having the electrical element of the test failed.",
         "The previous IDD completed having the electrical element of the test failed."},
        {"The IDD completed having the servo (and/or seek) test element of the test failed.",
         "The previous IDD completed having the servo (and/or seek) test element of the test failed."},
        {"The IDD completed having the read element of the test failed.",
         "The previous IDD completed having the read element of the test failed."},
        {"The IDD completed having a test element that failed and the device is suspected of having handling "
         "damage.",
         "The previous IDD completed having a test element that failed and the device is suspected of having "
         "handling damage."},
    };
    if (status < std::size(TEXTS))
    {
        const tTexts& entry = TEXTS[status];
        // The second wording is used only if the test did not just run and the row has one. Status
        // 5 without justRanDST gives "The previous IDD completed having the electrical
        // element..."; status 1 reads the same either way.
        snprintf(text, MAX_DST_STATUS_STRING_LENGTH, "%s",
                 justRanDST || entry.previous == nullptr ? entry.justRan : entry.previous);
    }
    else if (status < IDD_STATUS_IN_PROGRESS)
    {
        snprintf(text, MAX_DST_STATUS_STRING_LENGTH, "Reserved Status.");
    }
    else if (status == IDD_STATUS_IN_PROGRESS)
    {
        snprintf(text, MAX_DST_STATUS_STRING_LENGTH, "IDD in progress.");
    }
    else
    {
        snprintf(text, MAX_DST_STATUS_STRING_LENGTH, "Error, unknown status: %Xh.", status);
    }
}

// Sends the start command only. Support and test type are not checked here, and a type other than
// IDD_TEST_LONG starts the short test, so run_IDD settles both beforehand.
opStatus start_IDD_Operation(tDevice* device, int testType, bool captive)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool longTest = testType == IDD_TEST_LONG;
    const uint32_t timeout = captive ? CAPTIVE_TIMEOUT_SECONDS : OFFLINE_START_TIMEOUT_SECONDS;
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        // The low bit selects the long test and the high digit the mode: 70h and 71h run off-line,
        // D0h and D1h captive.
        const uint8_t subcommand = captive ? (longTest ? 0xD1 : 0xD0) : (longTest ? 0x71 : 0x70);
        return ata_SMART_Offline(device, subcommand, timeout);
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(IDD_PAGE_LENGTH, device->os_info.minimumAlignment);
        if (!page)
        {
            return STATUS_FAILURE;
        }
        page[0] = KORVANE_DIAGNOSTIC_PAGE_IDD;
        // The upper digit's bits combine test and mode: 40h long or 80h short, with 10h captive or
        // 20h off-line. A captive short test gives 90h, an off-line long one 60h.
        page[1] = static_cast<uint8_t>((longTest ? 0x40 : 0x80) | (captive ? 0x10 : 0x20));
        // The number of bytes after the four-byte header, 12 - 4. The bytes not set here are zero
        // from the allocation.
        page[3] = 0x08;
        page[4] = 0x10;
        return scsi_Send_Diagnostic(device, 0, true, false, false, false, IDD_PAGE_LENGTH, page.get(),
                                    IDD_PAGE_LENGTH, timeout);
    }
    return STATUS_FAILURE;
}

// Checks family, test type, support and that no run is active, then starts the test and waits out
// the minimum time. With pollForProgress set the caller gets the outcome; without it, success of
// an off-line run means only that the test was started.
opStatus run_IDD(tDevice* device, int testType, bool pollForProgress, bool captive)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!korvane(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (testType != IDD_TEST_SHORT && testType != IDD_TEST_LONG)
    {
        return STATUS_BAD_PARAMETER;
    }
    iddSupportedFeatures support{};
    if (get_IDD_Support(device, &support) != STATUS_SUCCESS ||
        !(testType == IDD_TEST_SHORT ? support.shortIddSupported : support.longIddSupported))
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint8_t status = IDD_STATUS_IN_PROGRESS;
    if (get_IDD_Status(device, &status) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;   // an unread status says nothing of a run in progress
    }
    // Starting a second test could disturb the one under way, so the caller is told about it
    // instead.
    if (status == IDD_STATUS_IN_PROGRESS)
    {
        return STATUS_IN_PROGRESS;
    }
    // The short test runs captive whatever the caller asked for; only the long one can run
    // off-line.
    const bool captiveRun = captive || testType == IDD_TEST_SHORT;
    // A polling caller gets the exact error. For the others it becomes a plain STATUS_FAILURE,
    // with a message in verbose mode.
    const auto failed_Start = [&](opStatus result) -> opStatus {
        if (pollForProgress)
        {
            return result;
        }
        if (verbose(device))
        {
            printf("An error occured while trying to start an IDD test.\n");
        }
        return STATUS_FAILURE;
    };
    // Taken before the start command, so that the time a captive test spends inside it counts
    // towards the minimum.
    const uint64_t startNs = host_Services().monotonicNanoseconds();
    if (start_IDD_Operation(device, testType, captiveRun) != STATUS_SUCCESS)
    {
        // The sense data still belongs to the start command here; another command in between would
        // replace it. An ILLEGAL REQUEST means the drive does not know the test, which is
        // different from failing to start it.
        const bool refused = device->drive_info.driveType == SCSI_DRIVE && illegal_Request(device);
        return failed_Start(refused ? STATUS_NOT_SUPPORTED : STATUS_FAILURE);
    }
    const uint64_t tookSeconds = (host_Services().monotonicNanoseconds() - startNs) / UINT64_C(1000000000);
    // Waits only for the rest of the 120 seconds: a start command that took 45 leaves 75 to go.
    // The condition also keeps the unsigned subtraction from going below zero.
    if (tookSeconds < MINIMUM_RUN_SECONDS)
    {
        (void)sleep_Seconds(static_cast<uint32_t>(MINIMUM_RUN_SECONDS - tookSeconds));
    }
    if (!captiveRun)
    {
        return pollForProgress ? poll_Until_Done(device) : STATUS_SUCCESS;
    }
    // The start command's success does not carry the verdict of a captive test, so the status has
    // to be read once more.
    uint8_t after = IDD_STATUS_IN_PROGRESS;
    const opStatus read = get_IDD_Status(device, &after);
    opStatus result = STATUS_FAILURE;
    if (read != STATUS_SUCCESS)
    {
        result = STATUS_FAILURE;
    }
    else if (after == 0)
    {
        return STATUS_SUCCESS;
    }
    else if (after == 9)
    {
        return pollForProgress ? poll_Until_Done(device) : STATUS_SUCCESS;
    }
    else if (after == IDD_STATUS_IN_PROGRESS)
    {
        // A captive run that is still in progress is waited for even if the caller did not ask for
        // polling.
        result = poll_Until_Done(device);
    }
    else if (after == 1 || after == 2)
    {
        result = STATUS_ABORTED;
    }
    else
    {
        // The remaining statuses are a failure for the short test. For the long test the poll
        // reads the status afresh and its result decides.
        result = testType == IDD_TEST_LONG ? poll_Until_Done(device) : STATUS_FAILURE;
    }
    if (result == STATUS_SUCCESS || pollForProgress)
    {
        return result;
    }
    // Reached only by callers that do not poll, so an abort or a timeout arrives there as
    // STATUS_FAILURE.
    return failed_Start(result);
}

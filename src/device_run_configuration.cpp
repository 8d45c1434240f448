// Steps of the per-device run that configure a drive: download-support
// report, firmware download and activation; power modes, EPC, Kelmstead and
// the in-drive diagnostic join them. Each prints its result lines and sets
// the run status as the step table of device_run.cpp expects.
#include "orvik_device_run.h"
#include "orvik_exit_codes.h"

#include "firmware_download.h"
#include "korvane_operations.h"
#include "power_control.h"

#include "ata_identify.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "nvme_discovery.h"
#include "scsi_discovery.h"
#include "secure_file.h"
#include "time_utils.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace device_run
{
namespace
{
// Verbosity 0 silences the lines guarded by this test. The status is raised outside it, so a quiet
// run still reports a failure through its exit status.
bool verbose(const tTurn& turn)
{
    return turn.options.verbosity > 0;
}

void say(const tTurn& turn, const char* text)
{
    if (verbose(turn))
    {
        printf("%s\n", text);
    }
}

// Shared exit for a step that fails with a fixed text. The status is raised before the
// verbosity-dependent print, and EndTurn is returned so that a caller can leave with a single
// return statement.
eStepResult end_With(tTurn& turn, eUtilityExitCode status, const char* text)
{
    raise_Status(turn, status);
    say(turn, text);
    return eStepResult::EndTurn;
}

// Called after a successful change. With numberOfLUs at 0 or 1 nothing is printed; from 2 on the
// user is told that the other units may have changed too.
void logical_Unit_Note(const tTurn& turn)
{
    if (verbose(turn) && turn.device.drive_info.numberOfLUs > 1)
    {
        printf("NOTE: This command may have affected more than 1 logical unit\n");
    }
}

// Reads the drive's identity again after new code took effect.
void refresh_Drive_Information(tDevice& device)
{
    // The drive type picks the matching identify routine, and other types take the general one.
    // The results are dropped on purpose: a failed refresh does not turn a finished firmware
    // update into a failed step.
    switch (device.drive_info.driveType)
    {
    case ATA_DRIVE:
        (void)fill_In_ATA_Drive_Info(&device);
        break;
    case NVME_DRIVE:
        (void)fill_In_NVMe_Device_Info(&device);
        break;
    default:
        (void)fill_In_Device_Info(&device);
        break;
    }
}

void new_Firmware_Version(tTurn& turn)
{
    // The refresh has to come before the print, because product_revision is read from the record
    // it fills. In the other order the revision gathered earlier would be shown as the new one.
    refresh_Drive_Information(turn.device);
    if (verbose(turn))
    {
        printf("New firmware version is %s\n", turn.device.drive_info.product_revision);
    }
}

constexpr const char* POWER_CYCLE_TEXT =
    "The Operating system has reported that a power cycle is required to complete the firmware update";

// Returns the modes by value and the outcome of the query through status, which must not be null
// because it is written unconditionally.
supportedDLModes download_Modes(tDevice& device, opStatus* status)
{
    // Zeroing first makes a mode flag that the query does not fill read as false. Size and version
    // are set afterwards and before the call, since they describe the structure to the callee.
    supportedDLModes modes{};
    modes.size = sizeof(modes);
    modes.version = SUPPORTED_FWDL_MODES_VERSION;
    *status = get_Supported_FWDL_Modes(&device, &modes);
    return modes;
}

// Deleter that lets a unique_ptr own the file record, so that a return from a step closes and
// frees it without further code.
struct tSecureFileClose
{
    void operator()(secureFileInfo* file) const
    {
        // A record can exist although its open failed, so the close depends on opened. The close
        // comes before the release because it still needs the record, and a failed close is
        // reported but does not keep the record from being released.
        if (file != nullptr && file->opened && close_Secure_File(file) != SFE_OK)
        {
            printf("Error attempting to close file!\n");
        }
        release_Secure_File_Info(&file);
    }
};
using tSecureFile = std::unique_ptr<secureFileInfo, tSecureFileClose>;
} // namespace

// Query step that changes nothing on the drive. The report itself ignores verbosity because the
// user asked for it; the failure texts do not.
eStepResult download_Information(tTurn& turn)
{
    if (!turn.options.fwdlInfo)
    {
        return eStepResult::Continue;
    }
    opStatus status = STATUS_SUCCESS;
    const supportedDLModes modes = download_Modes(turn.device, &status);
    if (status == STATUS_SUCCESS)
    {
        show_Supported_FWDL_Modes(&turn.device, &modes);
        return eStepResult::Continue;
    }
    if (status == STATUS_NOT_SUPPORTED)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED,
                        "Getting supported download modes not supported on this drive");
    }
    return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "Failed to get supported download modes from the drive");
}

// Loads the whole image into memory, sends it in one request and reports the timing. Success, with
// or without a pending power cycle, returns Continue, so an activation asked for in the same run
// can still follow.
eStepResult firmware_Download(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    if (!options.downloadRequested)
    {
        return eStepResult::Continue;
    }
    // The owner is created before the checks, so a record whose open failed is released on the
    // early return as well.
    tSecureFile file(secure_Open_File(options.firmwareFile.c_str(), "rb", nullptr, nullptr, nullptr));
    if (!file || file->status != SFE_OK)
    {
        raise_Status(turn, UTIL_EXIT_OPERATION_FAILURE);
        if (verbose(turn))
        {
            printf("Couldn't open file %s\n", options.firmwareFile.c_str());
        }
        return eStepResult::EndTurn;
    }
    const size_t fileSize = static_cast<size_t>(file->fileSize);
    // The buffer is aligned to what the operating system layer demands for device transfers. An
    // empty file may yield no buffer without counting as a failed allocation, hence the size test
    // beside the null test.
    tAlignedBuffer image = make_Zeroed_Aligned_Buffer(fileSize, turn.device.os_info.minimumAlignment);
    if (!image && fileSize > 0)
    {
        perror("failed to allocate memory");
        // The file is closed after perror, because closing may change the errno that perror
        // reports.
        file.reset();
        // Lack of memory concerns the host and not this drive, so the status is assigned directly
        // and EndRun is returned, where the other failures in these steps return EndTurn.
        turn.exitStatus = UTIL_EXIT_NOT_ENOUGH_RESOURCES;
        return eStepResult::EndRun;
    }
    size_t numberRead = 0;
    // With an element size of 1 the count read is in bytes and can be compared with fileSize. A
    // short read counts as a failure even when the call reports SFE_OK, so that a truncated image
    // is not sent.
    if (fileSize > 0 && (read_Secure_File(file.get(), image.get(), fileSize, 1, fileSize, &numberRead) !=
                             SFE_OK ||
                         numberRead != fileSize))
    {
        return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "Error reading contents of firmware file!");
    }
    // imageLength has 32 bits. A file of 4294967295 bytes still fits, but one of 4294967296 would
    // be cast to length 0, so this test must stay ahead of the cast.
    if (fileSize > UINT32_MAX)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "Firmware Download failed");
    }
    fwdlRequest request{};
    request.size = sizeof(request);
    request.version = FWDL_REQUEST_VERSION;
    request.mode = static_cast<uint32_t>(options.downloadMode);
    // A segment size of 0 tells the callee that the user gave none.
    request.segmentSize = options.segmentSizeGiven ? options.segmentSize : 0;
    // The request borrows the buffer. The image must outlive the download call, which it does by
    // being a local of this function.
    request.image = image.get();
    request.imageLength = static_cast<uint32_t>(fileSize);
    request.slotOrBufferId = options.firmwareSlot;
    request.ignoreFinalSegmentStatus = options.ignoreFinalSegment;
    krvtimer_t timer{};
    // The timer encloses the download call alone, so the time for reading the file is not part of
    // the printed figure.
    start_Timer(&timer);
    // The leading :: selects the global function and not this step, which has the same name inside
    // device_run.
    const opStatus status = ::firmware_Download(&turn.device, &request);
    stop_Timer(&timer);
    // A required power cycle is a success with a condition: the drive took the image but does not
    // run it yet.
    if (status == STATUS_SUCCESS || status == STATUS_POWER_CYCLE_REQUIRED)
    {
        if (verbose(turn))
        {
            printf("Firmware Download successful\n");
            printf("Firmware Download time");
            print_Time(timer_Elapsed_Ns(timer));
            printf("Average time/segment ");
            // The average segment time and the activate time are results that the download call
            // writes back into the request, so they are read after it returns.
            print_Time(request.avgSegmentTime);
            // An activate time is shown when the new code took effect during the call. With a
            // power cycle pending, or a time of 0, there is none to show.
            if (status == STATUS_SUCCESS && request.activateTime != 0)
            {
                printf("Activate Time         ");
                print_Time(request.activateTime);
            }
        }
        // This notice stands outside the verbosity test, because the user has to act on it even
        // after a quiet run.
        if (status == STATUS_POWER_CYCLE_REQUIRED)
        {
            printf("%s\n", POWER_CYCLE_TEXT);
        }
        // A deferred download leaves the old code running until a reboot or an activate, so
        // reading the version again here would show the old revision. The other modes go on to the
        // refresh.
        if (options.downloadMode == DOWNLOAD_MODE_DEFERRED)
        {
            if (verbose(turn))
            {
                printf("Firmware download complete. Reboot or run the --%s command to finish installing the "
                       "firmware.\n",
                       "activateFW");
            }
        }
        else
        {
            new_Firmware_Version(turn);
        }
        logical_Unit_Note(turn);
        return eStepResult::Continue;
    }
    if (status == STATUS_NOT_SUPPORTED)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED, "Firmware Download not supported");
    }
    return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "Firmware Download failed");
}

// Activates an image that an earlier deferred download left on the drive, in this run or a
// previous one.
eStepResult firmware_Activation(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    if (!options.activateFW)
    {
        return eStepResult::Continue;
    }
    opStatus modesStatus = STATUS_SUCCESS;
    const supportedDLModes modes = download_Modes(turn.device, &modesStatus);
    // Refusal needs both flags clear. If deferred download is not reported but the information may
    // be incomplete, the command is tried and the drive's own answer decides.
    if (!modes.deferredSupported && !modes.infoPossiblyIncomplete)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED, "This drive does not support the activate command.");
    }
    // Activation carries no data: the zeroed request keeps a null image and length 0, and just the
    // mode and the slot are set.
    fwdlRequest request{};
    request.size = sizeof(request);
    request.version = FWDL_REQUEST_VERSION;
    request.mode = FWDL_MODE_ACTIVATE;
    request.slotOrBufferId = options.firmwareSlot;
    // When the same run has just downloaded the image, the drive gets one second before the
    // activate command. A separate activation run does not wait.
    if (options.downloadRequested)
    {
        sleep_Seconds(1);
    }
    const opStatus status = ::firmware_Download(&turn.device, &request);
    if (status == STATUS_SUCCESS || status == STATUS_POWER_CYCLE_REQUIRED)
    {
        if (verbose(turn))
        {
            printf("Firmware activation successful\n");
            // With a power cycle pending the old code is still running, so there is no new version
            // to read yet.
            if (status == STATUS_POWER_CYCLE_REQUIRED)
            {
                printf("%s\n", POWER_CYCLE_TEXT);
            }
            else
            {
                new_Firmware_Version(turn);
            }
            logical_Unit_Note(turn);
        }
        return eStepResult::Continue;
    }
    if (status == STATUS_NOT_SUPPORTED)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED, "Firmware activate not supported");
    }
    return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "Firmware activation failed");
}
} // namespace device_run

// ---------------------------------------------------------------------------
// Power modes and EPC
// ---------------------------------------------------------------------------
namespace device_run
{
namespace
{
// Called when epcFeature differs from EPC_FEATURE_NONE, so a value other than enable is reported
// as disable.
eStepResult epc_Feature(tTurn& turn)
{
    const opStatus status = enable_Disable_EPC_Feature(&turn.device, turn.options.epcFeature);
    const char* handle = turn.device.os_info.name;
    if (status == STATUS_SUCCESS)
    {
        if (verbose(turn))
        {
            // Both format strings must keep exactly one %s, since the same handle argument is
            // passed to whichever is chosen.
            printf(turn.options.epcFeature == EPC_FEATURE_ENABLE ? "Successfully Enabled EPC Feature Set on %s.\n"
                                                                 : "Successfully Disabled EPC Feature Set on %s.\n",
                   handle);
        }
        logical_Unit_Note(turn);
        return eStepResult::Continue;
    }
    if (status == STATUS_NOT_SUPPORTED)
    {
        raise_Status(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
        if (verbose(turn))
        {
            printf("EPC Feature is not supported by this device %s.\n", handle);
        }
        return eStepResult::EndTurn;
    }
    // The general failure does not tell its cause, so the text names the two likely ones, among
    // them a feature that is already in the wanted state.
    raise_Status(turn, UTIL_EXIT_OPERATION_FAILURE);
    if (verbose(turn))
    {
        printf("Failed to send EPC command to %s.\n", handle);
        printf("EPC Feature set might not be supported.\n");
        printf("Or EPC Feature might already be in the desired state.\n");
    }
    return eStepResult::EndTurn;
}

// Success means that the request was accepted, not that the drive has arrived in the new state. A
// power mode check in the same turn follows directly and may come before the transition is
// complete.
eStepResult power_Transition(tTurn& turn)
{
    const opStatus status = transition_Power_State(&turn.device, turn.options.powerState);
    if (status == STATUS_SUCCESS)
    {
        say(turn, "\nPower Mode Transition Successful.\nPlease give device a few seconds to transition.");
        say(turn, "\nHint:Use --checkPowerMode option to check the new Power Mode.\n");
        logical_Unit_Note(turn);
        return eStepResult::Continue;
    }
    if (status == STATUS_NOT_SUPPORTED)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED, "Transitioning power modes not allowed on this device");
    }
    return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "ERROR: Could not transition to the new power state");
}

eStepResult check_Power_Mode(tTurn& turn)
{
    const opStatus status = print_Current_Power_Mode(&turn.device);
    if (status == STATUS_SUCCESS)
    {
        return eStepResult::Continue;
    }
    if (status == STATUS_NOT_SUPPORTED)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED,
                        "Checking current power mode not supported on this device.");
    }
    return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "Failed checking current power mode.");
}

// Collects the conditions given by the user into one structure and sends them in a single call. A
// timer takes precedence over a mode, and a condition given with neither a timer, enable nor
// disable is restored to its default.
eStepResult power_Conditions(tTurn& turn)
{
    powerConditionTimers timers{};
    // The order here must match that of options.powerConditions, because one index addresses both:
    // index 3 is standby in either. If POWER_CONDITION_COUNT grew without a new entry, the missing
    // pointer would be null and be dereferenced below.
    powerConditionSettings* const entries[POWER_CONDITION_COUNT] = {
        &timers.idle, &timers.idleB, &timers.idleC, &timers.standby, &timers.standbyY};
    for (size_t index = 0; index < POWER_CONDITION_COUNT; ++index)
    {
        const powerConditionOption& option = turn.options.powerConditions[index];
        // A condition not given stays zeroed, with powerConditionValid false, which marks it as
        // not part of the request.
        if (!option.given)
        {
            continue;
        }
        powerConditionSettings& settings = *entries[index];
        settings.powerConditionValid = true;
        if (option.timerGiven)
        {
            // Setting a timer also enables the condition, as a timer on a disabled one would have
            // no effect. The value is passed on unconverted in units of 100 ms: 600 means 60
            // seconds.
            settings.timerValid = true;
            settings.timerInHundredMilliseconds = option.timer;
            settings.enableValid = true;
            settings.enable = true;
        }
        else if (option.mode == powerConditionOption::POWER_CONDITION_ENABLE)
        {
            settings.enableValid = true;
            settings.enable = true;
        }
        else if (option.mode == powerConditionOption::POWER_CONDITION_DISABLE)
        {
            // Disabling marks the enable field as valid and leaves enable at the false it got from
            // the zeroed structure.
            settings.enableValid = true;
        }
        else
        {
            settings.restoreToDefault = true;
        }
    }
    const opStatus status = set_EPC_Power_Conditions(&turn.device, false, &timers, true);
    if (status == STATUS_SUCCESS)
    {
        say(turn, "Successfully configured the requested EPC settings.");
        logical_Unit_Note(turn);
        return eStepResult::Continue;
    }
    if (status == STATUS_NOT_SUPPORTED)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED,
                        "Configuring EPC Settings is not supported on this device.");
    }
    // The steps of end_With are written out here because a second line may follow the error text,
    // depending on the status.
    raise_Status(turn, UTIL_EXIT_OPERATION_FAILURE);
    say(turn, "An Error occurred while trying to configure the EPC settings.");
    // A timer the drive cannot hold is refused before any condition is sent:
    // nothing was changed then.
    if (status != STATUS_BAD_PARAMETER)
    {
        say(turn, "NOTE: Some settings may have been changed, but at least one failed.");
    }
    return eStepResult::EndTurn;
}

eStepResult show_EPC_Settings(tTurn& turn)
{
    epcSettings settings{};
    const opStatus status = get_EPC_Settings(&turn.device, &settings);
    if (status == STATUS_SUCCESS)
    {
        print_EPC_Settings(&turn.device, &settings);
        return eStepResult::Continue;
    }
    if (status == STATUS_NOT_SUPPORTED)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED, "Showing EPC Settings not supported on this device.");
    }
    return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "An Error occurred while trying to get the EPC settings.");
}
} // namespace

// Runs the requested power steps in table order and stops at the first that does not return
// Continue, handing its result to the caller. If enabling EPC fails, for example, the timers are
// not sent. With nothing requested it returns Continue.
eStepResult power_Settings(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    // One given condition is enough to start power_Conditions, which then handles all of them
    // together, so the table needs a single row for the five.
    const bool conditionGiven = std::any_of(options.powerConditions.begin(), options.powerConditions.end(),
                                            [](const powerConditionOption& c) { return c.given; });
    // The row order is the run order and matters: the feature is switched before its conditions
    // are configured, and the settings are shown last so that they reflect the changes made in
    // this turn.
    const std::pair<bool, eStepResult (*)(tTurn&)> steps[] = {
        {options.epcFeature != EPC_FEATURE_NONE, epc_Feature},
        {options.transitionGiven, power_Transition},
        {options.checkPowerMode, check_Power_Mode},
        {conditionGiven, power_Conditions},
        {options.showEPCSettings, show_EPC_Settings},
    };
    for (const auto& [wanted, step] : steps)
    {
        if (!wanted)
        {
            continue;
        }
        const eStepResult result = step(turn);
        if (result != eStepResult::Continue)
        {
            return result;
        }
    }
    return eStepResult::Continue;
}
} // namespace device_run

// ---------------------------------------------------------------------------
// Kelmstead and the in-drive diagnostic
// ---------------------------------------------------------------------------
namespace device_run
{
// Setting comes before the query, so when both are requested the information shows the state after
// the change. A failed set returns at once and the query is not sent.
eStepResult kelmstead(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    if (options.kelmsteadSet)
    {
        const opStatus status = korvane_Set_Kelmstead(&turn.device, options.kelmsteadMode);
        if (status == STATUS_SUCCESS)
        {
            say(turn, options.kelmsteadMode == KELMSTEAD_MODE_ENABLE    ? "Successfully enabled Korvane Kelmstead!"
                      : options.kelmsteadMode == KELMSTEAD_MODE_LIMITED ? "Successfully limited Korvane Kelmstead!"
                                                                        : "Successfully disabled Korvane Kelmstead!");
            logical_Unit_Note(turn);
        }
        else if (status == STATUS_NOT_SUPPORTED)
        {
            return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED,
                            "Setting Korvane Kelmstead feature is not supported on this device.");
        }
        else
        {
            return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "Failed to set the Korvane Kelmstead feature!");
        }
    }
    if (options.kelmsteadInfo)
    {
        bool supported = false;
        bool enabled = false;
        const opStatus status = korvane_Get_Kelmstead(&turn.device, &supported, &enabled);
        if (status == STATUS_SUCCESS)
        {
            if (verbose(turn))
            {
                // Support is tested first, because the enabled flag says nothing about a drive
                // without the feature.
                printf("Korvane Kelmstead: %s\n", !supported ? "Not Supported" : (enabled ? "Enabled" : "Disabled"));
            }
        }
        else if (status == STATUS_NOT_SUPPORTED)
        {
            return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED,
                            "Getting Korvane Kelmstead info is not supported on this device.");
        }
        else
        {
            return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "Failed to get the Korvane Kelmstead info!");
        }
    }
    return eStepResult::Continue;
}

// Two values are at work: result tells whether the status could be read, and status is what the
// drive reported. The status is translated to text after a successful read.
eStepResult idd_Progress(tTurn& turn)
{
    say(turn, "Getting IDD progress.");
    uint8_t status = IDD_STATUS_IN_PROGRESS;
    const opStatus result = get_IDD_Status(&turn.device, &status);
    if (result == STATUS_SUCCESS)
    {
        char text[MAX_DST_STATUS_STRING_LENGTH] = {};
        translate_IDD_Status_To_String(status, text, false);
        printf("%s\n", text);
        return eStepResult::Continue;
    }
    // A status that cannot be read is no status at all: its text is not shown.
    switch (result)
    {
    // A result of in progress is no error: no status is raised, and the turn goes on to its next
    // step.
    case STATUS_IN_PROGRESS:
        return eStepResult::Continue;
    case STATUS_ABORTED:
        raise_Status(turn, UTIL_EXIT_OPERATION_ABORTED);
        return eStepResult::EndTurn;
    case STATUS_NOT_SUPPORTED:
        raise_Status(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED);
        return eStepResult::EndTurn;
    default:
        raise_Status(turn, UTIL_EXIT_OPERATION_FAILURE);
        return eStepResult::EndTurn;
    }
}

// Starts the short or long diagnostic, with a time estimate beforehand when the run is verbose.
// The poll option is handed to run_IDD and also decides how a success is worded.
eStepResult idd_Run(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    const int type = options.iddLong ? IDD_TEST_LONG : IDD_TEST_SHORT;
    const char* name = options.iddLong ? "long" : "short";
    if (verbose(turn))
    {
        uint64_t seconds = 0;
        // The estimate is a courtesy: it is requested only when it can be printed, and a failed
        // query is passed over without affecting the test.
        if (get_Approximate_IDD_Time(&turn.device, type, &seconds) == STATUS_SUCCESS)
        {
            // Both 0 and IDD_NO_TIME_ESTIMATE stand for no estimate and must not be printed as a
            // duration.
            if (seconds == 0 || seconds == IDD_NO_TIME_ESTIMATE)
            {
                printf("A time estimate is not available for this IDD operation\n");
            }
            else
            {
                printf("The In Drive Diagnostics (IDD) test will take approximately ");
                print_Seconds_As_Time_Parts(seconds);
                printf("\n");
            }
        }
    }
    const opStatus status = run_IDD(&turn.device, type, options.poll, false);
    switch (status)
    {
    case STATUS_SUCCESS:
        // Success means finished for a short test, polled or not, and for a long one that was
        // polled. A long test without polling has merely been started, so the user gets the
        // commands to follow or stop it.
        if (options.poll || type == IDD_TEST_SHORT)
        {
            printf("IDD - %s - completed without error!\n", name);
        }
        else
        {
            printf("IDD - %s - has been started.\n", name);
            printf("use --progress idd -d %s to monitor IDD progress\n", "/dev/sg?");
            printf("use --abortIDD -d %s to stop IDD\n", "/dev/sg?");
            printf("NOTE: Checking progress or aborting IDD within the first 120 seconds is not possible.\n");
            printf("      In this time, the drive is performing a unique test which prevents it from responding\n");
            printf("      to other requests. Attempting to get progress or abort during this time will fail and\n");
            printf("      may cause the IDD to stop running in some cases. The software may also hang until the\n");
            printf("      drive is able to respond to commands again.\n\n");
        }
        return eStepResult::Continue;
    // A test already under way is reported but not treated as a failure, so the exit status stays
    // as it was and the turn continues.
    case STATUS_IN_PROGRESS:
        say(turn, "A self test is currently in progress.");
        return eStepResult::Continue;
    case STATUS_ABORTED:
        return end_With(turn, UTIL_EXIT_OPERATION_ABORTED, "IDD aborted!");
    case STATUS_NOT_SUPPORTED:
        return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED, "IDD not supported");
    default:
        return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "IDD Failed!");
    }
}
} // namespace device_run

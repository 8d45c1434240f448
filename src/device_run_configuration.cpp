// Steps of the per-device run that configure a drive: download-support
// report, firmware download and activation; power modes, EPC, Kelmstead and
// the in-drive diagnostic join them. Each prints its result lines and sets
// the run status as the step table of device_run.cpp expects.
#include "orvik_device_run.h"
#include "orvik_exit_codes.h"

#include "firmware_download.h"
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

eStepResult end_With(tTurn& turn, int status, const char* text)
{
    turn.status = status;
    say(turn, text);
    return eStepResult::EndTurn;
}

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
    refresh_Drive_Information(turn.device);
    if (verbose(turn))
    {
        printf("New firmware version is %s\n", turn.device.drive_info.product_revision);
    }
}

constexpr const char* POWER_CYCLE_TEXT =
    "The Operating system has reported that a power cycle is required to complete the firmware update";

supportedDLModes download_Modes(tDevice& device, opStatus* status)
{
    supportedDLModes modes{};
    modes.size = sizeof(modes);
    modes.version = SUPPORTED_FWDL_MODES_VERSION;
    *status = get_Supported_FWDL_Modes(&device, &modes);
    return modes;
}

struct tSecureFileClose
{
    void operator()(secureFileInfo* file) const
    {
        if (file != nullptr && file->opened && close_Secure_File(file) != SFE_OK)
        {
            printf("Error attempting to close file!\n");
        }
        release_Secure_File_Info(&file);
    }
};
using tSecureFile = std::unique_ptr<secureFileInfo, tSecureFileClose>;
} // namespace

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

eStepResult firmware_Download(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    if (!options.downloadRequested)
    {
        return eStepResult::Continue;
    }
    tSecureFile file(secure_Open_File(options.firmwareFile.c_str(), "rb", nullptr, nullptr, nullptr));
    if (!file || file->status != SFE_OK)
    {
        turn.status = UTIL_EXIT_OPERATION_FAILURE;
        if (verbose(turn))
        {
            printf("Couldn't open file %s\n", options.firmwareFile.c_str());
        }
        return eStepResult::EndTurn;
    }
    const size_t fileSize = static_cast<size_t>(file->fileSize);
    tAlignedBuffer image = make_Zeroed_Aligned_Buffer(fileSize, turn.device.os_info.minimumAlignment);
    if (!image && fileSize > 0)
    {
        perror("failed to allocate memory");
        file.reset();
        turn.exitStatus = UTIL_EXIT_NOT_ENOUGH_RESOURCES;
        return eStepResult::EndRun;
    }
    size_t numberRead = 0;
    if (fileSize > 0 && (read_Secure_File(file.get(), image.get(), fileSize, 1, fileSize, &numberRead) !=
                             SFE_OK ||
                         numberRead != fileSize))
    {
        return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "Error reading contents of firmware file!");
    }
    if (fileSize > UINT32_MAX)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_FAILURE, "Firmware Download failed");
    }
    fwdlRequest request{};
    request.size = sizeof(request);
    request.version = FWDL_REQUEST_VERSION;
    request.mode = static_cast<uint32_t>(options.downloadMode);
    request.segmentSize = options.segmentSizeGiven ? options.segmentSize : 0;
    request.image = image.get();
    request.imageLength = static_cast<uint32_t>(fileSize);
    request.slotOrBufferId = options.firmwareSlot;
    request.ignoreFinalSegmentStatus = options.ignoreFinalSegment;
    krvtimer_t timer{};
    start_Timer(&timer);
    const opStatus status = ::firmware_Download(&turn.device, &request);
    stop_Timer(&timer);
    if (status == STATUS_SUCCESS || status == STATUS_POWER_CYCLE_REQUIRED)
    {
        if (verbose(turn))
        {
            printf("Firmware Download successful\n");
            printf("Firmware Download time");
            print_Time(timer_Elapsed_Ns(timer));
            printf("Average time/segment ");
            print_Time(request.avgSegmentTime);
            if (status == STATUS_SUCCESS && request.activateTime != 0)
            {
                printf("Activate Time         ");
                print_Time(request.activateTime);
            }
        }
        if (status == STATUS_POWER_CYCLE_REQUIRED)
        {
            printf("%s\n", POWER_CYCLE_TEXT);
        }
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

eStepResult firmware_Activation(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    if (!options.activateFW)
    {
        return eStepResult::Continue;
    }
    opStatus modesStatus = STATUS_SUCCESS;
    const supportedDLModes modes = download_Modes(turn.device, &modesStatus);
    if (!modes.deferredSupported && !modes.infoPossiblyIncomplete)
    {
        return end_With(turn, UTIL_EXIT_OPERATION_NOT_SUPPORTED, "This drive does not support the activate command.");
    }
    fwdlRequest request{};
    request.size = sizeof(request);
    request.version = FWDL_REQUEST_VERSION;
    request.mode = FWDL_MODE_ACTIVATE;
    request.slotOrBufferId = options.firmwareSlot;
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
eStepResult epc_Feature(tTurn& turn)
{
    const opStatus status = enable_Disable_EPC_Feature(&turn.device, turn.options.epcFeature);
    const char* handle = turn.device.os_info.name;
    if (status == STATUS_SUCCESS)
    {
        if (verbose(turn))
        {
            printf(turn.options.epcFeature == EPC_ENABLE_FEATURE ? "Successfully Enabled EPC Feature Set on %s.\n"
                                                                 : "Successfully Disabled EPC Feature Set on %s.\n",
                   handle);
        }
        logical_Unit_Note(turn);
        return eStepResult::Continue;
    }
    if (status == STATUS_NOT_SUPPORTED)
    {
        turn.status = UTIL_EXIT_OPERATION_NOT_SUPPORTED;
        if (verbose(turn))
        {
            printf("EPC Feature is not supported by this device %s.\n", handle);
        }
        return eStepResult::EndTurn;
    }
    turn.status = UTIL_EXIT_OPERATION_FAILURE;
    if (verbose(turn))
    {
        printf("Failed to send EPC command to %s.\n", handle);
        printf("EPC Feature set might not be supported.\n");
        printf("Or EPC Feature might already be in the desired state.\n");
    }
    return eStepResult::EndTurn;
}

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

eStepResult power_Conditions(tTurn& turn)
{
    powerConditionTimers timers{};
    powerConditionSettings* const entries[POWER_CONDITION_COUNT] = {
        &timers.idle, &timers.idleB, &timers.idleC, &timers.standby, &timers.standbyY};
    for (size_t index = 0; index < POWER_CONDITION_COUNT; ++index)
    {
        const powerConditionOption& option = turn.options.powerConditions[index];
        if (!option.given)
        {
            continue;
        }
        powerConditionSettings& settings = *entries[index];
        settings.powerConditionValid = true;
        if (option.timerGiven)
        {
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
    turn.status = UTIL_EXIT_OPERATION_FAILURE;
    say(turn, "An Error occurred while trying to configure the EPC settings.");
    say(turn, "NOTE: Some settings may have been changed, but at least one failed.");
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

eStepResult power_Settings(tTurn& turn)
{
    const utilityOptions& options = turn.options;
    const bool conditionGiven = std::any_of(options.powerConditions.begin(), options.powerConditions.end(),
                                            [](const powerConditionOption& c) { return c.given; });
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

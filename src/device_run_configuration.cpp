// Steps of the per-device run that configure a drive: download-support
// report, firmware download and activation; power modes, EPC, Kelmstead and
// the in-drive diagnostic join them. Each prints its result lines and sets
// the run status as the step table of device_run.cpp expects.
#include "orvik_device_run.h"
#include "orvik_exit_codes.h"

#include "firmware_download.h"

#include "ata_identify.h"
#include "checked_allocation.h"
#include "device_helpers.h"
#include "nvme_discovery.h"
#include "scsi_discovery.h"
#include "secure_file.h"
#include "time_utils.h"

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
